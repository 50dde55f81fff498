/*
 * simd_traits.h - the small SIMD vocabulary every vector kernel is written
 * in.  A kernel method is a template over one traits struct; each kernel
 * column instantiates it in its own translation unit, compiled with exactly
 * that column's instruction-set flags (file suffix .sse2/.ssse3/.sse41/
 * .sse42/.avx/.avx2/.avx512.cpp).
 *
 * Everything in this header lives in a namespace named after the instruction
 * set the including unit is compiled for (zarn::vor::sse2, ..., ::avx512),
 * chosen from the compiler's target macros.  Two units built for different
 * sets therefore never share an inline function or template instance, and
 * the linker cannot hand an AVX-encoded copy to code that runs on an older
 * processor.  Open it with ZARN_VOR_ISA_BEGIN / ZARN_VOR_ISA_END.
 *
 * Traits available per set (T = float or double):
 *   sse2, ssse3, sse41, sse42   Sse<T>      4 floats / 2 doubles
 *   avx                         Sse<T>, Avx<T>      8 / 4 (integer ops split
 *                                                   into 128-bit halves)
 *   avx2 (+FMA)                 Sse<T>, Avx<T>      with fused multiply-add
 *   avx512 (F, DQ, BW, VL)      Sse<T>, Avx<T>, Avx512<T>  16 / 8, k-masks
 *
 * Contract of a traits struct Tr:
 *   types     T (element), V (vector), M (lane mask), I (integer vector of
 *             the same width), U (unsigned integer of T's width)
 *   constants W (lanes); kFma (fma is fused, else multiply then add);
 *             kRcpBits (precision of rcp: 12 or 14); kMaskedMemory (native
 *             masked loads and stores: the frame peels to an aligned start);
 *             kAvx512 (getexp / getmant / scalef / fixed rcp14 available)
 *   memory    load(p), store(p, v)            unaligned, W lanes
 *             load_n(p, k, fill), store_n(p, v, k)   first k < W lanes only,
 *             other lanes read as fill and never written; never touch memory
 *             beyond p[k-1]
 *             bcast(p): *p in every lane
 *   masked    (Avx, Avx512) first(k): the mask of lanes 0 .. k-1, k in
 *             [0, W]; load_m(p, m) (lanes outside m read as zero), store_m(p,
 *             v, m) (lanes outside m not written), both never touching the
 *             memory of a lane outside m
 *   sums      (Avx, Avx512) hsum(v): the lanes' sum by halves (lanes i and
 *             i + W/2 added until one is left); hsum_pairs(v): by halves down
 *             to the lowest 128 bits, then in adjacent pairs, (l0 + l1) +
 *             (l2 + l3) (the pairing of two horizontal adds); the two orders
 *             give different bits for float, the same for double
 *   shuffles  (Avx, Avx512) transpose(r): rows r[0 .. W-1] of W elements
 *             transposed in registers
 *   arith     set1, zero, add, sub, mul, div, sqrt, min, max (SSE semantics:
 *             the second operand is returned when either is NaN),
 *             fma(a,b,c) = a*b+c, fnma(a,b,c) = c-a*b; fma1(a, b, c): the
 *             scalar a*b+c rounded once (on every set)
 *   bits      band, bor, bxor, bandnot(a, b) = ~a & b, abs (clear sign),
 *             sign (sign bit only), opaque (value hidden from the optimiser,
 *             so that x+0 or x*1 survives as an instruction)
 *   compares  eq, neq, lt, le, gt, ge (ordered, quiet; neq is unordered),
 *             unord; the mask is M
 *   masks     mand, mor, mandnot(a, b) = ~a & b, bits(m) (lane l -> bit l),
 *             any(m), select(m, a, b) = m ? a : b
 *   casts     to_bits(V) -> I, from_bits(I) -> V; iset1(U), iadd, isub, iand,
 *             ior, ishl<k>, ishr<k> (logical) on I; ieq(i, j) -> M
 *   estimates rcp(v): reciprocal estimate (rcpps / rcp14, for doubles through
 *             float rcpps below AVX-512), kRcpBits correct bits
 *   avx512    getexp(v), getmant(v) (mantissa in [1, 2) with the sign of v),
 *             getmant34(v) (mantissa in [3/4, 3/2), the exponent one higher
 *             where the mantissa in [1, 2) would be 3/2 or more),
 *             scalef(v, e) = v * 2^floor(e)
 */
#ifndef ZARN_VOR_SIMD_TRAITS_H
#define ZARN_VOR_SIMD_TRAITS_H

#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512BW__) && defined(__AVX512VL__)
// The tests run from the widest set to the narrowest, because the flags for a wide set also define
// the macros of the sets below it. With the order reversed, an AVX-512 unit would match an SSE
// test first. All four AVX-512 subsets must be present; with the F part alone the unit falls
// through to the tests below.
#define ZARN_VOR_ISA avx512
// Both HAVE macros are set here, since the Avx structs and the avx_detail helpers are also needed
// in this set: the 512-bit sums finish in the 128-bit helpers of avx_detail.
#define ZARN_VOR_HAVE_AVX512 1
#define ZARN_VOR_HAVE_AVX 1
#elif defined(__AVX2__) && defined(__FMA__)
#define ZARN_VOR_ISA avx2
#define ZARN_VOR_HAVE_AVX 1
#elif defined(__AVX__)
#define ZARN_VOR_ISA avx
// A unit with AVX2 but without FMA also ends here. It takes the namespace avx, yet the helpers
// below test __AVX2__ themselves and still use the 256-bit integer instructions.
#define ZARN_VOR_HAVE_AVX 1
#elif defined(__SSE4_2__)
#define ZARN_VOR_ISA sse42
#elif defined(__SSE4_1__)
#define ZARN_VOR_ISA sse41
#elif defined(__SSSE3__)
#define ZARN_VOR_ISA ssse3
#else
// SSE2 belongs to the x86-64 baseline, so the last branch needs no test of its own.
#define ZARN_VOR_ISA sse2
#endif

// ZARN_VOR_ISA is expanded where this macro is used, so the same text opens a differently named
// inner namespace in each unit. Use it at global scope and after the system includes, which must
// not be pulled into these namespaces.
#define ZARN_VOR_ISA_BEGIN                                                                                             \
    namespace zarn {                                                                                                   \
    namespace vor {                                                                                                    \
    namespace ZARN_VOR_ISA {
// Closes exactly the three namespaces that the BEGIN macro opens, so the two have to be used as a
// pair.
#define ZARN_VOR_ISA_END                                                                                               \
    }                                                                                                                  \
    }                                                                                                                  \
    }

// Forced inlining holds even in a build without optimisation. The wrappers mostly stand for one
// instruction each, so a real call would cost more than the work and would push vectors through
// the calling convention.
#define ZARN_VOR_INLINE inline __attribute__((always_inline))

// The intrinsics and integer headers are already included at this point, outside the namespace.
// Moving an include below this line would declare its contents inside zarn::vor.
ZARN_VOR_ISA_BEGIN

template <class T> struct Sse;
#if defined(ZARN_VOR_HAVE_AVX)
// The primary template is declared but not defined. Only the float and double specialisations
// exist, so another element type stops at compile time with an incomplete type. In an SSE unit
// even the name Avx is unknown.
template <class T> struct Avx;
#endif
#if defined(ZARN_VOR_HAVE_AVX512)
// Declared under the same condition as its specialisations, so a kernel column that names it in a
// unit built with weaker flags does not compile.
template <class T> struct Avx512;
#endif

// Hide a register value from the optimiser (no instruction is emitted).
template <class V> ZARN_VOR_INLINE V opaque_value(V v) {
    // The empty assembly claims to read and rewrite v in a vector register, so the compiler must
    // treat the result as an unknown value. A later multiply by one is then really executed and
    // can, for instance, quiet a signalling NaN.
    __asm__("" : "+x"(v));
    return v;
}

// Element-type facts shared by every set.
template <class T> struct Elem;
// Bit layout of a single-precision number: one sign bit, eight exponent bits and 23 mantissa bits.
// The masks are of type U so that they go straight into iset1 of the traits struct with the same
// element type.
template <> struct Elem<float> {
    using U = uint32_t;
    // The masks partition the word: kSign and kAbs together cover all 32 bits, and kExpMask and
    // kMantMask together make up kAbs. kOne is the bit pattern of 1.0, which equals kBias shifted
    // left by kMantBits, 127 << 23 = 0x3F800000.
    static constexpr U kSign = 0x80000000u, kAbs = 0x7FFFFFFFu, kExpMask = 0x7F800000u, kMantMask = 0x007FFFFFu,
                       kOne = 0x3F800000u;
    // A normal number stores its exponent plus kBias in the bits above kMantBits. For 8.0 the
    // stored field is 130, and 130 - 127 gives the exponent 3.
    static constexpr int kMantBits = 23, kBias = 127;
};
// The same facts for double precision, with eleven exponent bits and 52 mantissa bits. The member
// names match those of the float version, so code templated on T can use either.
template <> struct Elem<double> {
    using U = uint64_t;
    // The relations between the masks are as for float, here over 64 bits: kOne is 1023 << 52 =
    // 0x3FF0000000000000.
    static constexpr U kSign = 0x8000000000000000ull, kAbs = 0x7FFFFFFFFFFFFFFFull, kExpMask = 0x7FF0000000000000ull,
                       kMantMask = 0x000FFFFFFFFFFFFFull, kOne = 0x3FF0000000000000ull;
    static constexpr int kMantBits = 52, kBias = 1023;
};

// ===================================================================
// SSE: 128-bit registers; masks are all-ones lanes of a vector.
// ===================================================================
template <> struct Sse<float> {
    using T = float;
    using V = __m128;
    using M = __m128;
    using I = __m128i;
    using U = uint32_t;
    // W also sizes the stack buffers of load_n and store_n, so it has to agree with the width of
    // V.
    static constexpr int W = 4;
#if defined(__FMA__)
    // kFma follows the compiler's __FMA__ macro, the same test that fma and fnma use below, so the
    // constant and the code cannot disagree. A kernel whose error bounds depend on a single
    // rounding can branch on it at compile time.
    static constexpr bool kFma = true;
#else
    static constexpr bool kFma = false;
#endif
    static constexpr int kRcpBits = 12;
    // There is no masked memory access in this struct, and the members first, load_m and store_m
    // are absent. Code that uses them has to sit behind this constant.
    static constexpr bool kMaskedMemory = false;
    static constexpr bool kAvx512 = false;

    // The unaligned form is used so that a caller may pass any element address. It reads all W
    // elements, so at the end of an array load_n has to take over.
    static ZARN_VOR_INLINE V load(const T *p) { return _mm_loadu_ps(p); }
    static ZARN_VOR_INLINE void store(T *p, V v) { _mm_storeu_ps(p, v); }
    // The lanes are first filled on the stack and the first k are then overwritten from memory.
    // With k = 3 and fill 0 the result is p[0], p[1], p[2], 0. With k = 0 the pointer is not read
    // at all. The aligned load is allowed because t is declared with 16-byte alignment.
    static ZARN_VOR_INLINE V load_n(const T *p, int k, T fill) {
        alignas(16) T t[W] = {fill, fill, fill, fill};
        for (int l = 0; l < k; ++l) t[l] = p[l];
        return _mm_load_ps(t);
    }
    // The whole vector goes to a stack buffer and k elements are copied out one by one. Elements
    // from p[k] onward are neither read nor rewritten, so another thread may own them.
    static ZARN_VOR_INLINE void store_n(T *p, V v, int k) {
        alignas(16) T t[W];
        _mm_store_ps(t, v);
        for (int l = 0; l < k; ++l) p[l] = t[l];
    }
    static ZARN_VOR_INLINE V set1(T x) { return _mm_set1_ps(x); }
    static ZARN_VOR_INLINE V bcast(const T *p) { return _mm_set1_ps(*p); }
    static ZARN_VOR_INLINE V zero() { return _mm_setzero_ps(); }
    static ZARN_VOR_INLINE V add(V a, V b) { return _mm_add_ps(a, b); }
    static ZARN_VOR_INLINE V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static ZARN_VOR_INLINE V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static ZARN_VOR_INLINE V div(V a, V b) { return _mm_div_ps(a, b); }
    static ZARN_VOR_INLINE V sqrt(V a) { return _mm_sqrt_ps(a); }
    // The operand order is part of the result and must not be swapped. min(NaN, 1) gives 1, but
    // min(1, NaN) gives NaN. Two zeros of opposite sign also yield the second operand, so min(-0,
    // +0) is +0. The max below behaves in the same way.
    static ZARN_VOR_INLINE V min(V a, V b) { return _mm_min_ps(a, b); }
    static ZARN_VOR_INLINE V max(V a, V b) { return _mm_max_ps(a, b); }
    static ZARN_VOR_INLINE V fma(V a, V b, V c) {
#if defined(__FMA__)
        return _mm_fmadd_ps(a, b, c);
#else
        // Here the product is rounded before the addition. With a = b = 1 + 2^-12 and c = -(1 +
        // 2^-11) in float, the exact sum is 2^-24. The rounded product is 1 + 2^-11, so this path
        // returns 0, while the fused path returns 2^-24.
        return _mm_add_ps(_mm_mul_ps(a, b), c);
#endif
    }
    static ZARN_VOR_INLINE V fnma(V a, V b, V c) {
#if defined(__FMA__)
        return _mm_fnmadd_ps(a, b, c);
#else
        // The product is subtracted from c, rather than negating a*b - c, so an exact cancellation
        // gives +0 in the default rounding mode, as the fused instruction does.
        return _mm_sub_ps(c, _mm_mul_ps(a, b));
#endif
    }
    // Without FMA hardware the builtin becomes a call to the maths library, which still rounds
    // once. The result therefore has the same bits on each set, unlike the vector fma, but the
    // call is slow inside a hot loop.
    static ZARN_VOR_INLINE T fma1(T a, T b, T c) { return __builtin_fmaf(a, b, c); }
    static ZARN_VOR_INLINE V band(V a, V b) { return _mm_and_ps(a, b); }
    static ZARN_VOR_INLINE V bor(V a, V b) { return _mm_or_ps(a, b); }
    static ZARN_VOR_INLINE V bxor(V a, V b) { return _mm_xor_ps(a, b); }
    // The first operand is the one that is complemented, as in the instruction. Passing the value
    // first and the mask second would keep the wrong bits.
    static ZARN_VOR_INLINE V bandnot(V a, V b) { return _mm_andnot_ps(a, b); }
    // Clearing the top bit is a pure bit operation: it raises no floating-point exception, turns
    // -0 into +0, and keeps the payload of a NaN.
    static ZARN_VOR_INLINE V abs(V a) { return _mm_and_ps(a, from_bits(iset1(Elem<T>::kAbs))); }
    // For -2.5 the result is the pattern 0x80000000, which is -0, and for a positive value it is
    // +0. Combined through bor with an abs result, it transfers a sign from one value to another.
    static ZARN_VOR_INLINE V sign(V a) { return _mm_and_ps(a, from_bits(iset1(Elem<T>::kSign))); }
    static ZARN_VOR_INLINE V opaque(V a) { return opaque_value(a); }
    static ZARN_VOR_INLINE M eq(V a, V b) { return _mm_cmpeq_ps(a, b); }
    // This is true in a lane where either operand is NaN, while eq is false there, so neq(x, x)
    // finds the NaN lanes just as unord(x, x) does.
    static ZARN_VOR_INLINE M neq(V a, V b) { return _mm_cmpneq_ps(a, b); }
    static ZARN_VOR_INLINE M lt(V a, V b) { return _mm_cmplt_ps(a, b); }
    static ZARN_VOR_INLINE M le(V a, V b) { return _mm_cmple_ps(a, b); }
    // A NaN in either operand gives false for gt as well as for le, so the complement of one is
    // not the other. Code that needs the NaN lanes has to add unord.
    static ZARN_VOR_INLINE M gt(V a, V b) { return _mm_cmpgt_ps(a, b); }
    static ZARN_VOR_INLINE M ge(V a, V b) { return _mm_cmpge_ps(a, b); }
    static ZARN_VOR_INLINE M unord(V a, V b) { return _mm_cmpunord_ps(a, b); }
    static ZARN_VOR_INLINE M mand(M a, M b) { return _mm_and_ps(a, b); }
    static ZARN_VOR_INLINE M mor(M a, M b) { return _mm_or_ps(a, b); }
    static ZARN_VOR_INLINE M mandnot(M a, M b) { return _mm_andnot_ps(a, b); }
    // The instruction gathers the top bit of each lane. With lanes 0 and 2 true the result is
    // binary 0101, that is 5; all four lanes true give 15.
    static ZARN_VOR_INLINE unsigned bits(M m) { return static_cast<unsigned>(_mm_movemask_ps(m)); }
    static ZARN_VOR_INLINE bool any(M m) { return _mm_movemask_ps(m) != 0; }
    static ZARN_VOR_INLINE V select(M m, V a, V b) {
#if defined(__SSE4_1__)
        // The blend takes its second operand where the mask is set, hence b before a. It looks
        // only at the top bit of each mask lane, while the branch below uses every bit. The two
        // agree because a mask lane is either all ones or all zeros, so m must be a true mask and
        // not an arbitrary vector.
        return _mm_blendv_ps(b, a, m);
#else
        return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
#endif
    }
    // The casts in this pair reinterpret the register without converting it or emitting an
    // instruction: 1.0 becomes the integer 0x3F800000, not 1.
    static ZARN_VOR_INLINE I to_bits(V a) { return _mm_castps_si128(a); }
    static ZARN_VOR_INLINE V from_bits(I a) { return _mm_castsi128_ps(a); }
    // The intrinsic takes a signed int, and the cast keeps the bit pattern, so constants with the
    // top bit set, such as kSign, arrive unchanged.
    static ZARN_VOR_INLINE I iset1(U x) { return _mm_set1_epi32(static_cast<int>(x)); }
    // Integer addition wraps around in each lane and no carry enters the neighbouring lane. Adding
    // n << 23 to the bits of a normal float multiplies it by 2^n as long as the exponent field
    // stays in the normal range.
    static ZARN_VOR_INLINE I iadd(I a, I b) { return _mm_add_epi32(a, b); }
    static ZARN_VOR_INLINE I isub(I a, I b) { return _mm_sub_epi32(a, b); }
    static ZARN_VOR_INLINE I iand(I a, I b) { return _mm_and_si128(a, b); }
    static ZARN_VOR_INLINE I ior(I a, I b) { return _mm_or_si128(a, b); }
    template <int k> static ZARN_VOR_INLINE I ishl(I a) { return _mm_slli_epi32(a, k); }
    // The count is a template argument so that the instruction can encode it as an immediate.
    // Zeros enter from the top: ishr<23> of 8.0, bits 0x41000000, gives 130. For -8.0 the sign bit
    // comes along and gives 386, so the sign has to be cleared before the exponent is read this
    // way.
    template <int k> static ZARN_VOR_INLINE I ishr(I a) { return _mm_srli_epi32(a, k); }
    // The comparison is on bits, which differs from eq: two NaNs with the same pattern are equal
    // here, and +0 and -0 are not.
    static ZARN_VOR_INLINE M ieq(I a, I b) { return _mm_castsi128_ps(_mm_cmpeq_epi32(a, b)); }
    // A zero input gives an infinity of the same sign, and so does a subnormal input, which the
    // instruction treats as zero. The estimate is a starting point for refinement, and its exact
    // bits may differ between processor models.
    static ZARN_VOR_INLINE V rcp(V a) { return _mm_rcp_ps(a); }
};

template <> struct Sse<double> {
    using T = double;
    using V = __m128d;
    using M = __m128d;
    using I = __m128i;
    using U = uint64_t;
    // With only two lanes, a partial access below W can cover no element or one, which is why
    // load_n and store_n need no loop.
    static constexpr int W = 2;
#if defined(__FMA__)
    static constexpr bool kFma = true;
#else
    static constexpr bool kFma = false;
#endif
    // The double estimate is made by the float instruction in rcp, so it has the float precision
    // and not more.
    static constexpr int kRcpBits = 12;
    static constexpr bool kMaskedMemory = false;
    static constexpr bool kAvx512 = false;

    static ZARN_VOR_INLINE V load(const T *p) { return _mm_loadu_pd(p); }
    static ZARN_VOR_INLINE void store(T *p, V v) { _mm_storeu_pd(p, v); }
    static ZARN_VOR_INLINE V load_n(const T *p, int k, T fill) {
        // _mm_set_pd lists the high lane first, so p[0] lands in lane 0 and fill in lane 1. The
        // test on k keeps p untouched when there is nothing to read.
        return k > 0 ? _mm_set_pd(fill, p[0]) : _mm_set1_pd(fill);
    }
    static ZARN_VOR_INLINE void store_n(T *p, V v, int k) {
        // _mm_store_sd writes just the eight bytes of lane 0, so p[1] is left alone, and nothing
        // is written for k = 0.
        if (k > 0) _mm_store_sd(p, v);
    }
    static ZARN_VOR_INLINE V set1(T x) { return _mm_set1_pd(x); }
    static ZARN_VOR_INLINE V bcast(const T *p) { return _mm_set1_pd(*p); }
    static ZARN_VOR_INLINE V zero() { return _mm_setzero_pd(); }
    static ZARN_VOR_INLINE V add(V a, V b) { return _mm_add_pd(a, b); }
    static ZARN_VOR_INLINE V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static ZARN_VOR_INLINE V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static ZARN_VOR_INLINE V div(V a, V b) { return _mm_div_pd(a, b); }
    static ZARN_VOR_INLINE V sqrt(V a) { return _mm_sqrt_pd(a); }
    // The rule of the float version holds here too: the second operand wins for NaN and for zeros
    // of opposite sign, so a clamp has to place its bound and its value deliberately.
    static ZARN_VOR_INLINE V min(V a, V b) { return _mm_min_pd(a, b); }
    static ZARN_VOR_INLINE V max(V a, V b) { return _mm_max_pd(a, b); }
    static ZARN_VOR_INLINE V fma(V a, V b, V c) {
#if defined(__FMA__)
        return _mm_fmadd_pd(a, b, c);
#else
        // Two roundings, and also two chances to overflow: a product beyond the range becomes
        // infinite here, even if adding c would have brought the exact result back into range.
        return _mm_add_pd(_mm_mul_pd(a, b), c);
#endif
    }
    static ZARN_VOR_INLINE V fnma(V a, V b, V c) {
#if defined(__FMA__)
        return _mm_fnmadd_pd(a, b, c);
#else
        return _mm_sub_pd(c, _mm_mul_pd(a, b));
#endif
    }
    // This is the double version of the builtin and not the float one, which would round its
    // arguments to float first.
    static ZARN_VOR_INLINE T fma1(T a, T b, T c) { return __builtin_fma(a, b, c); }
    static ZARN_VOR_INLINE V band(V a, V b) { return _mm_and_pd(a, b); }
    static ZARN_VOR_INLINE V bor(V a, V b) { return _mm_or_pd(a, b); }
    static ZARN_VOR_INLINE V bxor(V a, V b) { return _mm_xor_pd(a, b); }
    static ZARN_VOR_INLINE V bandnot(V a, V b) { return _mm_andnot_pd(a, b); }
    // Elem<T> resolves to the 64-bit mask through this struct's own T, so the text matches the
    // float version while the constant differs.
    static ZARN_VOR_INLINE V abs(V a) { return _mm_and_pd(a, from_bits(iset1(Elem<T>::kAbs))); }
    static ZARN_VOR_INLINE V sign(V a) { return _mm_and_pd(a, from_bits(iset1(Elem<T>::kSign))); }
    static ZARN_VOR_INLINE V opaque(V a) { return opaque_value(a); }
    static ZARN_VOR_INLINE M eq(V a, V b) { return _mm_cmpeq_pd(a, b); }
    static ZARN_VOR_INLINE M neq(V a, V b) { return _mm_cmpneq_pd(a, b); }
    static ZARN_VOR_INLINE M lt(V a, V b) { return _mm_cmplt_pd(a, b); }
    static ZARN_VOR_INLINE M le(V a, V b) { return _mm_cmple_pd(a, b); }
    static ZARN_VOR_INLINE M gt(V a, V b) { return _mm_cmpgt_pd(a, b); }
    static ZARN_VOR_INLINE M ge(V a, V b) { return _mm_cmpge_pd(a, b); }
    static ZARN_VOR_INLINE M unord(V a, V b) { return _mm_cmpunord_pd(a, b); }
    static ZARN_VOR_INLINE M mand(M a, M b) { return _mm_and_pd(a, b); }
    static ZARN_VOR_INLINE M mor(M a, M b) { return _mm_or_pd(a, b); }
    static ZARN_VOR_INLINE M mandnot(M a, M b) { return _mm_andnot_pd(a, b); }
    // Two lanes give a value from 0 to 3. Code that compares bits with an all-lanes value should
    // derive it from W, as (1u << W) - 1.
    static ZARN_VOR_INLINE unsigned bits(M m) { return static_cast<unsigned>(_mm_movemask_pd(m)); }
    static ZARN_VOR_INLINE bool any(M m) { return _mm_movemask_pd(m) != 0; }
    static ZARN_VOR_INLINE V select(M m, V a, V b) {
#if defined(__SSE4_1__)
        // As in the float version, the operands are reversed for the blend, and just the top bit
        // of each 64-bit mask lane counts.
        return _mm_blendv_pd(b, a, m);
#else
        return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b));
#endif
    }
    static ZARN_VOR_INLINE I to_bits(V a) { return _mm_castpd_si128(a); }
    static ZARN_VOR_INLINE V from_bits(I a) { return _mm_castsi128_pd(a); }
    static ZARN_VOR_INLINE I iset1(U x) { return _mm_set1_epi64x(static_cast<long long>(x)); }
    static ZARN_VOR_INLINE I iadd(I a, I b) { return _mm_add_epi64(a, b); }
    static ZARN_VOR_INLINE I isub(I a, I b) { return _mm_sub_epi64(a, b); }
    static ZARN_VOR_INLINE I iand(I a, I b) { return _mm_and_si128(a, b); }
    static ZARN_VOR_INLINE I ior(I a, I b) { return _mm_or_si128(a, b); }
    template <int k> static ZARN_VOR_INLINE I ishl(I a) { return _mm_slli_epi64(a, k); }
    // For 8.0, bits 0x4020000000000000, ishr<52> gives 1026, and 1026 - 1023 is the exponent 3.
    // There is no arithmetic 64-bit right shift in this vocabulary, so an exponent difference
    // should stay non-negative before it is shifted.
    template <int k> static ZARN_VOR_INLINE I ishr(I a) { return _mm_srli_epi64(a, k); }
    static ZARN_VOR_INLINE M ieq(I a, I b) {
        // 64-bit lane equality from 32-bit compares: both halves must match.
        const __m128i e = _mm_cmpeq_epi32(a, b);
        // The shuffle swaps the two 32-bit halves inside each 64-bit lane, and the AND then leaves
        // all ones only where both halves matched. If just the low halves agree, e holds (ones,
        // zero), the swapped copy holds (zero, ones), and the lane becomes zero. The direct 64-bit
        // compare first appears in SSE4.1, and this form also works below it.
        return _mm_castsi128_pd(_mm_and_si128(e, _mm_shuffle_epi32(e, _MM_SHUFFLE(2, 3, 0, 1))));
    }
    // Double estimate through the float instruction (its input rounded to
    // float, so only for arguments inside float range).
    static ZARN_VOR_INLINE V rcp(V a) { return _mm_cvtps_pd(_mm_rcp_ps(_mm_cvtpd_ps(a))); }
};

#if defined(ZARN_VOR_HAVE_AVX)
// ===================================================================
// AVX / AVX2: 256-bit registers; masks are all-ones lanes of a vector.
// Without AVX2 the integer operations run on the two 128-bit halves.
// ===================================================================
namespace avx_detail {
#if defined(__AVX2__)
// With AVX2 the 256-bit intrinsic does the work and the op128 argument is ignored. Both forms of
// the macro take the same arguments, so the list of operations below is written once.
#define ZARN_VOR_I256_OP(name, op128, op256)                                                                           \
    static ZARN_VOR_INLINE __m256i name(__m256i a, __m256i b) { return op256(a, b); }
#else
// Each operation works within its own lane, so applying it to the low and the high half separately
// gives the same result as one wide instruction. setr takes the low half first; exchanging the two
// arguments would swap the halves.
#define ZARN_VOR_I256_OP(name, op128, op256)                                                                           \
    static ZARN_VOR_INLINE __m256i name(__m256i a, __m256i b) {                                                        \
        return _mm256_setr_m128i(op128(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b)),                          \
                                 op128(_mm256_extractf128_si256(a, 1), _mm256_extractf128_si256(b, 1)));               \
    }
#endif
// This trick suits lane-wise operations only. An operation that moves data between lanes would
// give a different result when it is cut at the 128-bit boundary.
ZARN_VOR_I256_OP(add32, _mm_add_epi32, _mm256_add_epi32)
ZARN_VOR_I256_OP(sub32, _mm_sub_epi32, _mm256_sub_epi32)
ZARN_VOR_I256_OP(add64, _mm_add_epi64, _mm256_add_epi64)
ZARN_VOR_I256_OP(sub64, _mm_sub_epi64, _mm256_sub_epi64)
ZARN_VOR_I256_OP(eq32, _mm_cmpeq_epi32, _mm256_cmpeq_epi32)
ZARN_VOR_I256_OP(eq64, _mm_cmpeq_epi64, _mm256_cmpeq_epi64)
#undef ZARN_VOR_I256_OP
static ZARN_VOR_INLINE __m256i and256(__m256i a, __m256i b) {
    // The 256-bit integer AND needs AVX2, while the floating-point AND is already in AVX. It works
    // on raw bits, so integer lanes that happen to look like NaNs pass through unchanged, and no
    // split into halves is needed.
    return _mm256_castps_si256(_mm256_and_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b)));
}
static ZARN_VOR_INLINE __m256i or256(__m256i a, __m256i b) {
    // The same detour through the float type as in and256, for the same reason.
    return _mm256_castps_si256(_mm256_or_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b)));
}
template <int k> static ZARN_VOR_INLINE __m256i shl32(__m256i a) {
#if defined(__AVX2__)
    return _mm256_slli_epi32(a, k);
#else
    // The count has to be a compile-time constant for the immediate form, hence the template
    // parameter. Bits shifted out of a lane are lost and do not reach the next one, which is what
    // makes the split exact.
    return _mm256_setr_m128i(_mm_slli_epi32(_mm256_castsi256_si128(a), k),
                             _mm_slli_epi32(_mm256_extractf128_si256(a, 1), k));
#endif
}
template <int k> static ZARN_VOR_INLINE __m256i shr32(__m256i a) {
#if defined(__AVX2__)
    return _mm256_srli_epi32(a, k);
#else
    // The logical form fills with zeros, so a lane with its top bit set becomes a small positive
    // integer and does not stay negative.
    return _mm256_setr_m128i(_mm_srli_epi32(_mm256_castsi256_si128(a), k),
                             _mm_srli_epi32(_mm256_extractf128_si256(a, 1), k));
#endif
}
template <int k> static ZARN_VOR_INLINE __m256i shl64(__m256i a) {
#if defined(__AVX2__)
    return _mm256_slli_epi64(a, k);
#else
    // Splitting between the halves cuts between lanes 1 and 2, so no 64-bit lane is torn apart.
    return _mm256_setr_m128i(_mm_slli_epi64(_mm256_castsi256_si128(a), k),
                             _mm_slli_epi64(_mm256_extractf128_si256(a, 1), k));
#endif
}
template <int k> static ZARN_VOR_INLINE __m256i shr64(__m256i a) {
#if defined(__AVX2__)
    return _mm256_srli_epi64(a, k);
#else
    // The low half is taken by a plain cast, which costs nothing. Only the upper half needs an
    // extract, and the two results are joined again at the end.
    return _mm256_setr_m128i(_mm_srli_epi64(_mm256_castsi256_si128(a), k),
                             _mm_srli_epi64(_mm256_extractf128_si256(a, 1), k));
#endif
}
// Lane mask of the first k lanes (k in [0, W]) for maskload / maskstore.
static ZARN_VOR_INLINE __m256i first_lanes32(int64_t k) {
    // Lane i is selected when k > i, so the mask is a comparison of k with the lane numbers. For k
    // = 3, lanes 0, 1 and 2 become all ones and the rest zero; k = 0 selects none and k = 8
    // selects all.
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // k lies between 0 and 8, so the narrowing to int loses nothing.
    const __m256i kk = _mm256_set1_epi32(static_cast<int>(k));
#if defined(__AVX2__)
    return _mm256_cmpgt_epi32(kk, iota);
#else
    // The 256-bit integer compare needs AVX2, so both vectors are compared half by half, with lane
    // numbers 0 to 3 in the low half and 4 to 7 in the high half.
    return _mm256_setr_m128i(_mm_cmpgt_epi32(_mm256_castsi256_si128(kk), _mm256_castsi256_si128(iota)),
                             _mm_cmpgt_epi32(_mm256_extractf128_si256(kk, 1), _mm256_extractf128_si256(iota, 1)));
#endif
}
static ZARN_VOR_INLINE __m256i first_lanes64(int64_t k) {
#if defined(__AVX2__)
    // The same comparison with four 64-bit lanes: k = 2 gives ones in lanes 0 and 1.
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(k), _mm256_setr_epi64x(0, 1, 2, 3));
#else
    // Here the lanes are built from scalar tests. The value -1 has all bits set, so the result
    // serves both maskload, which looks at the top bit, and mask operations that combine whole
    // lanes.
    return _mm256_setr_epi64x(k > 0 ? -1 : 0, k > 1 ? -1 : 0, k > 2 ? -1 : 0, k > 3 ? -1 : 0);
#endif
}
// Sums of the four or two lanes of a 128-bit vector: by halves ((l0 + l2)
// + (l1 + l3)) or in adjacent pairs ((l0 + l1) + (l2 + l3)).
static ZARN_VOR_INLINE float sum4_halves(__m128 s) {
    // movehl brings lanes 2 and 3 down, so lanes 0 and 1 now hold l0 + l2 and l1 + l3. The upper
    // two lanes hold values that are not used again.
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    // movehdup copies lane 1 into lane 0 for the last addition. For the lanes 1e8, 1, -1e8, 1 this
    // order gives 0 + 2 = 2, while sum4_pairs loses both ones to rounding and gives 0. The two
    // functions are therefore not interchangeable where results must match bit for bit.
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehdup_ps(s)));
}
static ZARN_VOR_INLINE float sum4_pairs(__m128 s) {
    s = _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1))); // l0+l1, l1+l0, l2+l3, l3+l2
    // After the first step lane 0 holds l0 + l1 and lane 2 holds l2 + l3, so movehl is what brings
    // the second pair next to the first.
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehl_ps(s, s)));
}
// With two lanes there is a single addition, so no choice of order remains.
static ZARN_VOR_INLINE double sum2(__m128d s) { return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s))); }
} // namespace avx_detail

template <> struct Avx<float> {
    using T = float;
    using V = __m256;
    using M = __m256;
    using I = __m256i;
    using U = uint32_t;
    // In this struct the 128-bit halves matter: the in-lane shuffles used by transpose treat lanes
    // 0 to 3 and 4 to 7 separately.
    static constexpr int W = 8;
#if defined(__FMA__)
    static constexpr bool kFma = true;
#else
    static constexpr bool kFma = false;
#endif
    static constexpr int kRcpBits = 12;
    // True because AVX has maskload and maskstore, which first, load_m and store_m wrap.
    static constexpr bool kMaskedMemory = true;
    static constexpr bool kAvx512 = false;

    static ZARN_VOR_INLINE V load(const T *p) { return _mm256_loadu_ps(p); }
    static ZARN_VOR_INLINE void store(T *p, V v) { _mm256_storeu_ps(p, v); }
    // Called with k below W by contract, although the mask would also be correct for k = W, where
    // the blend simply keeps all the loaded lanes.
    static ZARN_VOR_INLINE V load_n(const T *p, int k, T fill) {
        const __m256i m = avx_detail::first_lanes32(k);
        // maskload returns zero in the unselected lanes, so a blend with the same mask is needed
        // to put fill there. A masked-off lane causes no fault, even if its address lies on an
        // unmapped page.
        return _mm256_blendv_ps(_mm256_set1_ps(fill), _mm256_maskload_ps(p, m), _mm256_castsi256_ps(m));
    }
    // maskstore leaves the memory of unselected lanes untouched, so there is no read and
    // write-back of the elements past the end.
    static ZARN_VOR_INLINE void store_n(T *p, V v, int k) { _mm256_maskstore_ps(p, avx_detail::first_lanes32(k), v); }
    // The lanes are all ones or all zeros, so the result can be used like a comparison mask, for
    // instance in mand or select as well as in load_m.
    static ZARN_VOR_INLINE M first(int64_t k) { return _mm256_castsi256_ps(avx_detail::first_lanes32(k)); }
    // The instruction tests only the top bit of each mask lane, so any mask made by a compare or
    // by first is suitable.
    static ZARN_VOR_INLINE V load_m(const T *p, M m) { return _mm256_maskload_ps(p, _mm256_castps_si256(m)); }
    static ZARN_VOR_INLINE void store_m(T *p, V v, M m) { _mm256_maskstore_ps(p, _mm256_castps_si256(m), v); }
    static ZARN_VOR_INLINE V set1(T x) { return _mm256_set1_ps(x); }
    // The broadcast reads one element directly from memory, so p may point at the last element of
    // an array.
    static ZARN_VOR_INLINE V bcast(const T *p) { return _mm256_broadcast_ss(p); }
    static ZARN_VOR_INLINE V zero() { return _mm256_setzero_ps(); }
    static ZARN_VOR_INLINE V add(V a, V b) { return _mm256_add_ps(a, b); }
    static ZARN_VOR_INLINE V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static ZARN_VOR_INLINE V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static ZARN_VOR_INLINE V div(V a, V b) { return _mm256_div_ps(a, b); }
    static ZARN_VOR_INLINE V sqrt(V a) { return _mm256_sqrt_ps(a); }
    // The 256-bit instruction keeps the rule of returning the second operand for NaN and for zeros
    // of opposite sign, so a kernel clamps identically in the SSE and AVX columns.
    static ZARN_VOR_INLINE V min(V a, V b) { return _mm256_min_ps(a, b); }
    static ZARN_VOR_INLINE V max(V a, V b) { return _mm256_max_ps(a, b); }
    static ZARN_VOR_INLINE V fma(V a, V b, V c) {
#if defined(__FMA__)
        return _mm256_fmadd_ps(a, b, c);
#else
        // Taken in the plain AVX set. The separate rounding of the product matches the SSE path
        // without FMA, so the two widths give the same lane values for the same inputs.
        return _mm256_add_ps(_mm256_mul_ps(a, b), c);
#endif
    }
    static ZARN_VOR_INLINE V fnma(V a, V b, V c) {
#if defined(__FMA__)
        return _mm256_fnmadd_ps(a, b, c);
#else
        return _mm256_sub_ps(c, _mm256_mul_ps(a, b));
#endif
    }
    static ZARN_VOR_INLINE T fma1(T a, T b, T c) { return __builtin_fmaf(a, b, c); }
    static ZARN_VOR_INLINE V band(V a, V b) { return _mm256_and_ps(a, b); }
    static ZARN_VOR_INLINE V bor(V a, V b) { return _mm256_or_ps(a, b); }
    static ZARN_VOR_INLINE V bxor(V a, V b) { return _mm256_xor_ps(a, b); }
    static ZARN_VOR_INLINE V bandnot(V a, V b) { return _mm256_andnot_ps(a, b); }
    static ZARN_VOR_INLINE V abs(V a) { return _mm256_and_ps(a, from_bits(iset1(Elem<T>::kAbs))); }
    static ZARN_VOR_INLINE V sign(V a) { return _mm256_and_ps(a, from_bits(iset1(Elem<T>::kSign))); }
    static ZARN_VOR_INLINE V opaque(V a) { return opaque_value(a); }
    // AVX compares take the predicate as an argument. In its name, O means that a NaN operand
    // gives false, U that it gives true, and Q that a quiet NaN does not raise the invalid flag.
    static ZARN_VOR_INLINE M eq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    // The unordered predicate is deliberate here: with the ordered form, neq(x, x) would be false
    // for NaN and a NaN test written that way would find nothing.
    static ZARN_VOR_INLINE M neq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static ZARN_VOR_INLINE M lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static ZARN_VOR_INLINE M le(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static ZARN_VOR_INLINE M gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static ZARN_VOR_INLINE M ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static ZARN_VOR_INLINE M unord(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }
    static ZARN_VOR_INLINE M mand(M a, M b) { return _mm256_and_ps(a, b); }
    static ZARN_VOR_INLINE M mor(M a, M b) { return _mm256_or_ps(a, b); }
    static ZARN_VOR_INLINE M mandnot(M a, M b) { return _mm256_andnot_ps(a, b); }
    // Lane 7 is bit 7, so a full mask is 255. To find the first true lane, count the trailing
    // zeros of the result, after any has ruled out an empty mask.
    static ZARN_VOR_INLINE unsigned bits(M m) { return static_cast<unsigned>(_mm256_movemask_ps(m)); }
    static ZARN_VOR_INLINE bool any(M m) { return _mm256_movemask_ps(m) != 0; }
    // The blend picks its second operand where the mask is set, so a goes second and b first.
    static ZARN_VOR_INLINE V select(M m, V a, V b) { return _mm256_blendv_ps(b, a, m); }
    static ZARN_VOR_INLINE I to_bits(V a) { return _mm256_castps_si256(a); }
    static ZARN_VOR_INLINE V from_bits(I a) { return _mm256_castsi256_ps(a); }
    static ZARN_VOR_INLINE I iset1(U x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    // The integer operations go through avx_detail, which hides whether they run as one
    // instruction or on two halves. Calling a 256-bit integer intrinsic here directly would not
    // compile in the plain AVX set.
    static ZARN_VOR_INLINE I iadd(I a, I b) { return avx_detail::add32(a, b); }
    static ZARN_VOR_INLINE I isub(I a, I b) { return avx_detail::sub32(a, b); }
    static ZARN_VOR_INLINE I iand(I a, I b) { return avx_detail::and256(a, b); }
    static ZARN_VOR_INLINE I ior(I a, I b) { return avx_detail::or256(a, b); }
    template <int k> static ZARN_VOR_INLINE I ishl(I a) { return avx_detail::shl32<k>(a); }
    template <int k> static ZARN_VOR_INLINE I ishr(I a) { return avx_detail::shr32<k>(a); }
    static ZARN_VOR_INLINE M ieq(I a, I b) { return _mm256_castsi256_ps(avx_detail::eq32(a, b)); }
    static ZARN_VOR_INLINE V rcp(V a) { return _mm256_rcp_ps(a); }
    // The first round of both sums: lane i is added to lane i + 4, leaving four partial sums.
    // Since hsum and hsum_pairs share this step, they differ only in how the last four values are
    // combined.
    static ZARN_VOR_INLINE __m128 fold(V v) {
        return _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    }
    // In full, the order is ((l0+l4) + (l2+l6)) + ((l1+l5) + (l3+l7)). A scalar reference that has
    // to reproduce the float bits must add in this order.
    static ZARN_VOR_INLINE T hsum(V v) { return avx_detail::sum4_halves(fold(v)); }
    // Here the order is ((l0+l4) + (l1+l5)) + ((l2+l6) + (l3+l7)), so the neighbours are paired
    // after the fold and not before it.
    static ZARN_VOR_INLINE T hsum_pairs(V v) { return avx_detail::sum4_pairs(fold(v)); }
    // The array is transposed in place. All eight rows are read into t before the first r is
    // written, so the assignments at the end do not destroy an input. Element c of row i moves to
    // element i of row c.
    static ZARN_VOR_INLINE void transpose(V r[8]) {
        // Writing rc for row r, column c, t0 is 00 10 01 11 in the low half and 04 14 05 15 in the
        // high half. t1 holds columns 2, 3 and 6, 7 of the same two rows. Unpacking works within
        // each 128-bit half, which is why columns c and c + 4 travel together until the last step.
        const V t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const V t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const V t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
        const V t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
        // The selector (1, 0, 1, 0) takes the low pair of t0 and of t2, so s0 is 00 10 20 30 and
        // then 04 14 24 34: column 0 and column 4 of rows 0 to 3. The selector (3, 2, 3, 2) takes
        // the high pairs and gives columns 1 and 5.
        const V s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const V s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const V s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const V s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        // s4 to s7 are the same columns as s0 to s3, but for rows 4 to 7.
        const V s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const V s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const V s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const V s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        // The control 0x20 joins the low halves of both sources: column 0 of rows 0 to 3 from s0
        // and of rows 4 to 7 from s4.
        r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
        r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
        r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
        r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
        // The control 0x31 joins the high halves, which hold the columns four places further on,
        // so s0 and s4 now give column 4.
        r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
        r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
        r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
        r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
    }
};

template <> struct Avx<double> {
    using T = double;
    using V = __m256d;
    using M = __m256d;
    using I = __m256i;
    using U = uint64_t;
    // Four lanes need just two rounds of shuffles in transpose and two additions in hsum.
    static constexpr int W = 4;
#if defined(__FMA__)
    static constexpr bool kFma = true;
#else
    static constexpr bool kFma = false;
#endif
    static constexpr int kRcpBits = 12;
    static constexpr bool kMaskedMemory = true;
    static constexpr bool kAvx512 = false;

    static ZARN_VOR_INLINE V load(const T *p) { return _mm256_loadu_pd(p); }
    static ZARN_VOR_INLINE void store(T *p, V v) { _mm256_storeu_pd(p, v); }
    static ZARN_VOR_INLINE V load_n(const T *p, int k, T fill) {
        const __m256i m = avx_detail::first_lanes64(k);
        // The mask comes from first_lanes64, with one 64-bit entry per double. A mask of 32-bit
        // entries would have its top bits in the wrong places. As in the float version, the blend
        // replaces the zeros of maskload by fill.
        return _mm256_blendv_pd(_mm256_set1_pd(fill), _mm256_maskload_pd(p, m), _mm256_castsi256_pd(m));
    }
    // For k = 0 the mask is empty and no element is written.
    static ZARN_VOR_INLINE void store_n(T *p, V v, int k) { _mm256_maskstore_pd(p, avx_detail::first_lanes64(k), v); }
    static ZARN_VOR_INLINE M first(int64_t k) { return _mm256_castsi256_pd(avx_detail::first_lanes64(k)); }
    static ZARN_VOR_INLINE V load_m(const T *p, M m) { return _mm256_maskload_pd(p, _mm256_castpd_si256(m)); }
    static ZARN_VOR_INLINE void store_m(T *p, V v, M m) { _mm256_maskstore_pd(p, _mm256_castpd_si256(m), v); }
    static ZARN_VOR_INLINE V set1(T x) { return _mm256_set1_pd(x); }
    // Reads one double from memory and nothing beyond it.
    static ZARN_VOR_INLINE V bcast(const T *p) { return _mm256_broadcast_sd(p); }
    static ZARN_VOR_INLINE V zero() { return _mm256_setzero_pd(); }
    static ZARN_VOR_INLINE V add(V a, V b) { return _mm256_add_pd(a, b); }
    static ZARN_VOR_INLINE V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static ZARN_VOR_INLINE V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static ZARN_VOR_INLINE V div(V a, V b) { return _mm256_div_pd(a, b); }
    static ZARN_VOR_INLINE V sqrt(V a) { return _mm256_sqrt_pd(a); }
    // As with the other widths, which operand is NaN decides the result, so an argument order
    // chosen to pass NaN on must be kept when a kernel is edited.
    static ZARN_VOR_INLINE V min(V a, V b) { return _mm256_min_pd(a, b); }
    static ZARN_VOR_INLINE V max(V a, V b) { return _mm256_max_pd(a, b); }
    static ZARN_VOR_INLINE V fma(V a, V b, V c) {
#if defined(__FMA__)
        return _mm256_fmadd_pd(a, b, c);
#else
        // Product and sum are rounded separately, so an error term computed as fma(a, b, -(a*b))
        // would be zero for finite results here instead of the rounding error. Such tricks need
        // kFma or the scalar fma1.
        return _mm256_add_pd(_mm256_mul_pd(a, b), c);
#endif
    }
    static ZARN_VOR_INLINE V fnma(V a, V b, V c) {
#if defined(__FMA__)
        return _mm256_fnmadd_pd(a, b, c);
#else
        return _mm256_sub_pd(c, _mm256_mul_pd(a, b));
#endif
    }
    static ZARN_VOR_INLINE T fma1(T a, T b, T c) { return __builtin_fma(a, b, c); }
    static ZARN_VOR_INLINE V band(V a, V b) { return _mm256_and_pd(a, b); }
    static ZARN_VOR_INLINE V bor(V a, V b) { return _mm256_or_pd(a, b); }
    static ZARN_VOR_INLINE V bxor(V a, V b) { return _mm256_xor_pd(a, b); }
    static ZARN_VOR_INLINE V bandnot(V a, V b) { return _mm256_andnot_pd(a, b); }
    static ZARN_VOR_INLINE V abs(V a) { return _mm256_and_pd(a, from_bits(iset1(Elem<T>::kAbs))); }
    static ZARN_VOR_INLINE V sign(V a) { return _mm256_and_pd(a, from_bits(iset1(Elem<T>::kSign))); }
    static ZARN_VOR_INLINE V opaque(V a) { return opaque_value(a); }
    static ZARN_VOR_INLINE M eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static ZARN_VOR_INLINE M neq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
    static ZARN_VOR_INLINE M lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static ZARN_VOR_INLINE M le(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    static ZARN_VOR_INLINE M gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static ZARN_VOR_INLINE M ge(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static ZARN_VOR_INLINE M unord(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_UNORD_Q); }
    static ZARN_VOR_INLINE M mand(M a, M b) { return _mm256_and_pd(a, b); }
    static ZARN_VOR_INLINE M mor(M a, M b) { return _mm256_or_pd(a, b); }
    static ZARN_VOR_INLINE M mandnot(M a, M b) { return _mm256_andnot_pd(a, b); }
    // Four lanes use bits 0 to 3, and a full mask is 15.
    static ZARN_VOR_INLINE unsigned bits(M m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
    static ZARN_VOR_INLINE bool any(M m) { return _mm256_movemask_pd(m) != 0; }
    static ZARN_VOR_INLINE V select(M m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
    static ZARN_VOR_INLINE I to_bits(V a) { return _mm256_castpd_si256(a); }
    static ZARN_VOR_INLINE V from_bits(I a) { return _mm256_castsi256_pd(a); }
    static ZARN_VOR_INLINE I iset1(U x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
    static ZARN_VOR_INLINE I iadd(I a, I b) { return avx_detail::add64(a, b); }
    static ZARN_VOR_INLINE I isub(I a, I b) { return avx_detail::sub64(a, b); }
    static ZARN_VOR_INLINE I iand(I a, I b) { return avx_detail::and256(a, b); }
    static ZARN_VOR_INLINE I ior(I a, I b) { return avx_detail::or256(a, b); }
    template <int k> static ZARN_VOR_INLINE I ishl(I a) { return avx_detail::shl64<k>(a); }
    template <int k> static ZARN_VOR_INLINE I ishr(I a) { return avx_detail::shr64<k>(a); }
    // eq64 can use the direct 64-bit compare in both of its forms, because AVX includes SSE4.1.
    // The two-step comparison of Sse<double> is not needed.
    static ZARN_VOR_INLINE M ieq(I a, I b) { return _mm256_castsi256_pd(avx_detail::eq64(a, b)); }
    // The four doubles shrink to four floats in a 128-bit register, are estimated there and
    // widened again. An argument too large for float becomes infinite on the way and gives 0, and
    // one too small becomes zero or subnormal and gives infinity, so the caller has to scale its
    // input into the float range.
    static ZARN_VOR_INLINE V rcp(V a) { return _mm256_cvtps_pd(_mm_rcp_ps(_mm256_cvtpd_ps(a))); }
    static ZARN_VOR_INLINE T hsum(V v) {
        // The order is (l0 + l2) + (l1 + l3). Adding the neighbours l0 + l1 first could round
        // differently.
        return avx_detail::sum2(_mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1)));
    }
    // Once the vector has been folded to 128 bits only two doubles are left. They form a single
    // pair, so both orders are the same sum.
    static ZARN_VOR_INLINE T hsum_pairs(V v) { return hsum(v); }
    static ZARN_VOR_INLINE void transpose(V r[4]) {
        // t0 is 00 10 in the low half and 02 12 in the high half, and t1 holds columns 1 and 3 of
        // the same rows. t2 and t3 are the same for rows 2 and 3.
        const V t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
        const V t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
        // Joining the low halves of t0 and t2 gives 00 10 20 30, the whole of column 0; the high
        // halves selected by 0x31 give column 2. The sources are all copies in t, so writing r in
        // place is harmless.
        r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
};
#endif // ZARN_VOR_HAVE_AVX

#if defined(ZARN_VOR_HAVE_AVX512)
// ===================================================================
// AVX-512: 512-bit registers with k-mask registers as lane masks.
// ===================================================================
template <> struct Avx512<float> {
    using T = float;
    using V = __m512;
    using M = __mmask16;
    using I = __m512i;
    using U = uint32_t;
    // W equals the number of bits in M, so a full mask is 0xFFFF.
    static constexpr int W = 16;
    // A constant here, since fused multiply-add is part of the AVX-512 foundation and needs no
    // separate test.
    static constexpr bool kFma = true;
    // rcp14 has a relative error below 2^-14, so a refinement that doubles the correct bits starts
    // two bits ahead of the narrower sets.
    static constexpr int kRcpBits = 14;
    static constexpr bool kMaskedMemory = true;
    static constexpr bool kAvx512 = true;

    // The shift is done in 32-bit unsigned arithmetic, so k = 16 is valid: 65536 - 1 = 0xFFFF. For
    // k = 3 the mask is binary 111, and for k = 0 it is empty. It takes one or two scalar
    // instructions, with no vector compare.
    static ZARN_VOR_INLINE M first(int k) { return static_cast<M>((1u << k) - 1u); }
    static ZARN_VOR_INLINE V load(const T *p) { return _mm512_loadu_ps(p); }
    static ZARN_VOR_INLINE void store(T *p, V v) { _mm512_storeu_ps(p, v); }
    static ZARN_VOR_INLINE V load_n(const T *p, int k, T fill) {
        // Lanes outside the mask keep the first argument, so fill needs no separate blend as in
        // the AVX version. Faults are suppressed for these lanes, so the load may reach past the
        // end of a page.
        return _mm512_mask_loadu_ps(_mm512_set1_ps(fill), first(k), p);
    }
    static ZARN_VOR_INLINE void store_n(T *p, V v, int k) { _mm512_mask_storeu_ps(p, first(k), v); }
    // The maskz form sets the unselected lanes to zero. load_n uses the mask form instead, because
    // its lanes need a value chosen by the caller.
    static ZARN_VOR_INLINE V load_m(const T *p, M m) { return _mm512_maskz_loadu_ps(m, p); }
    static ZARN_VOR_INLINE void store_m(T *p, V v, M m) { _mm512_mask_storeu_ps(p, m, v); }
    static ZARN_VOR_INLINE V set1(T x) { return _mm512_set1_ps(x); }
    static ZARN_VOR_INLINE V bcast(const T *p) { return _mm512_set1_ps(*p); }
    static ZARN_VOR_INLINE V zero() { return _mm512_setzero_ps(); }
    static ZARN_VOR_INLINE V add(V a, V b) { return _mm512_add_ps(a, b); }
    static ZARN_VOR_INLINE V sub(V a, V b) { return _mm512_sub_ps(a, b); }
    static ZARN_VOR_INLINE V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static ZARN_VOR_INLINE V div(V a, V b) { return _mm512_div_ps(a, b); }
    static ZARN_VOR_INLINE V sqrt(V a) { return _mm512_sqrt_ps(a); }
    // The 512-bit minimum keeps the second-operand rule, so the choice of column does not change
    // how a kernel treats NaN.
    static ZARN_VOR_INLINE V min(V a, V b) { return _mm512_min_ps(a, b); }
    static ZARN_VOR_INLINE V max(V a, V b) { return _mm512_max_ps(a, b); }
    static ZARN_VOR_INLINE V fma(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }
    static ZARN_VOR_INLINE V fnma(V a, V b, V c) { return _mm512_fnmadd_ps(a, b, c); }
    static ZARN_VOR_INLINE T fma1(T a, T b, T c) { return __builtin_fmaf(a, b, c); }
    // The floating-point logic operations on 512 bits belong to the DQ subset, one reason why the
    // set is selected only when DQ is present.
    static ZARN_VOR_INLINE V band(V a, V b) { return _mm512_and_ps(a, b); }
    static ZARN_VOR_INLINE V bor(V a, V b) { return _mm512_or_ps(a, b); }
    static ZARN_VOR_INLINE V bxor(V a, V b) { return _mm512_xor_ps(a, b); }
    static ZARN_VOR_INLINE V bandnot(V a, V b) { return _mm512_andnot_ps(a, b); }
    static ZARN_VOR_INLINE V abs(V a) { return _mm512_and_ps(a, from_bits(iset1(Elem<T>::kAbs))); }
    static ZARN_VOR_INLINE V sign(V a) { return _mm512_and_ps(a, from_bits(iset1(Elem<T>::kSign))); }
    static ZARN_VOR_INLINE V opaque(V a) {
        // The constraint v allows all 32 vector registers, whereas x, used by opaque_value, stands
        // for the older register class. That is why this struct has its own copy of the function.
        __asm__("" : "+v"(a));
        return a;
    }
    // The compare writes one bit per lane into a mask register and not a lane of ones. A mask can
    // therefore not be passed to band or from_bits here; portable kernels have to go through mand,
    // mor and select.
    static ZARN_VOR_INLINE M eq(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    static ZARN_VOR_INLINE M neq(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
    static ZARN_VOR_INLINE M lt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static ZARN_VOR_INLINE M le(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    static ZARN_VOR_INLINE M gt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static ZARN_VOR_INLINE M ge(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static ZARN_VOR_INLINE M unord(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_UNORD_Q); }
    static ZARN_VOR_INLINE M mand(M a, M b) { return static_cast<M>(a & b); }
    static ZARN_VOR_INLINE M mor(M a, M b) { return static_cast<M>(a | b); }
    // The complement is computed in int, which sets the bits above the mask as well. The AND with
    // b and the cast bring the value back to 16 bits.
    static ZARN_VOR_INLINE M mandnot(M a, M b) { return static_cast<M>(~a & b); }
    // The mask is already the bit set, so this is only a widening. In the other sets the same call
    // has to extract the bits from a vector.
    static ZARN_VOR_INLINE unsigned bits(M m) { return m; }
    static ZARN_VOR_INLINE bool any(M m) { return m != 0; }
    // The blend returns its last argument where the bit is set, so a comes last.
    static ZARN_VOR_INLINE V select(M m, V a, V b) { return _mm512_mask_blend_ps(m, b, a); }
    static ZARN_VOR_INLINE I to_bits(V a) { return _mm512_castps_si512(a); }
    static ZARN_VOR_INLINE V from_bits(I a) { return _mm512_castsi512_ps(a); }
    static ZARN_VOR_INLINE I iset1(U x) { return _mm512_set1_epi32(static_cast<int>(x)); }
    static ZARN_VOR_INLINE I iadd(I a, I b) { return _mm512_add_epi32(a, b); }
    static ZARN_VOR_INLINE I isub(I a, I b) { return _mm512_sub_epi32(a, b); }
    static ZARN_VOR_INLINE I iand(I a, I b) { return _mm512_and_si512(a, b); }
    static ZARN_VOR_INLINE I ior(I a, I b) { return _mm512_or_si512(a, b); }
    template <int k> static ZARN_VOR_INLINE I ishl(I a) { return _mm512_slli_epi32(a, k); }
    template <int k> static ZARN_VOR_INLINE I ishr(I a) { return _mm512_srli_epi32(a, k); }
    static ZARN_VOR_INLINE M ieq(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b); }
    static ZARN_VOR_INLINE V rcp(V a) { return _mm512_rcp14_ps(a); }
    // The exponent is returned as a floating-point value: getexp(10) is 3, as 10 = 1.25 * 2^3. The
    // sign is ignored, subnormals give their true exponent, and a zero gives minus infinity, so a
    // logarithm kernel has to treat zero separately.
    static ZARN_VOR_INLINE V getexp(V a) { return _mm512_getexp_ps(a); }
    // For 10 the result is 1.25 and for -10 it is -1.25. With getexp it splits a finite non-zero
    // value exactly, and scalef(getmant(a), getexp(a)) restores it.
    static ZARN_VOR_INLINE V getmant(V a) { return _mm512_getmant_ps(a, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src); }
    // For 14 = 1.75 * 2^3 the result is 0.875, since 1.75 is halved. getexp still returns 3, so
    // the caller has to add one in such lanes to keep 0.875 * 2^4 = 14. For 10 the result stays at
    // 1.25 and nothing is added.
    static ZARN_VOR_INLINE V getmant34(V a) { return _mm512_getmant_ps(a, _MM_MANT_NORM_p75_1p5, _MM_MANT_SIGN_src); }
    // Overflow gives infinity and a tiny result becomes subnormal or zero with one rounding, so no
    // split of e into two steps is needed, as it would be with a power of two built in the
    // exponent bits.
    static ZARN_VOR_INLINE V scalef(V a, V e) { return _mm512_scalef_ps(a, e); }
    static ZARN_VOR_INLINE __m128 fold(V v) {
        // First round: lane i plus lane i + 8. The casts through double only change the type for
        // the extract instruction, and no value is converted.
        const __m256 h =
            _mm256_add_ps(_mm512_castps512_ps256(v), _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
        // Second round: lane i plus lane i + 4 of the eight partial sums, so lane i of the result
        // has collected l(i), l(i+8), l(i+4) and l(i+12). The 128-bit helpers finish the sum.
        return _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
    }
    static ZARN_VOR_INLINE T hsum(V v) { return avx_detail::sum4_halves(fold(v)); }
    static ZARN_VOR_INLINE T hsum_pairs(V v) { return avx_detail::sum4_pairs(fold(v)); }
    // pairs within 128-bit lanes, then quadruples, then the lanes themselves
    // in two rounds
    static ZARN_VOR_INLINE void transpose(V r[16]) {
        // Each stage reads one array and writes the other, so no input is overwritten too early.
        // The loops are fully unrolled so that the array indices become constants and the rows can
        // stay in registers.
        V t[16], u[16];
#pragma clang loop unroll(full)
        for (int i = 0; i < 8; ++i) {
            // Rows 2i and 2i + 1 are interleaved within each 128-bit lane. Lane l of t[2i] holds
            // columns 4l and 4l + 1 of both rows, and lane l of t[2i + 1] holds columns 4l + 2 and
            // 4l + 3.
            t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
        }
        /* u[4i + j], lane l: column 4l + j of rows 4i .. 4i + 3 */
#pragma clang loop unroll(full)
        for (int i = 0; i < 4; ++i) {
            // Taking the low pairs of two interleaved row pairs collects four rows of one column
            // in each 128-bit lane, so from here on whole lanes are moved and their contents stay
            // as they are.
            u[4 * i] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], _MM_SHUFFLE(1, 0, 1, 0));
            u[4 * i + 1] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], _MM_SHUFFLE(3, 2, 3, 2));
            u[4 * i + 2] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], _MM_SHUFFLE(1, 0, 1, 0));
            u[4 * i + 3] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        /* t[8h + j]: columns j, 8 + j (0x88) or 4 + j, 12 + j (0xdd) of rows
         * 8h .. 8h + 7 */
#pragma clang loop unroll(full)
        for (int h = 0; h < 2; ++h)
#pragma clang loop unroll(full)
            for (int j = 0; j < 4; ++j) {
                // The selector 0x88 takes lanes 0 and 2 of each source, and 0xdd lanes 1 and 3.
                // Element 9 of row 5 sits in lane 2 of u[5]; with h = 0 and j = 1 it moves to lane
                // 3 of t[1].
                t[8 * h + j] = _mm512_shuffle_f32x4(u[8 * h + j], u[8 * h + 4 + j], 0x88);
                t[8 * h + 4 + j] = _mm512_shuffle_f32x4(u[8 * h + j], u[8 * h + 4 + j], 0xdd);
            }
#pragma clang loop unroll(full)
        for (int j = 0; j < 8; ++j) {
            // Repeating the lane selection over the two row halves brings the four lanes of a
            // column together in row order. The element followed above is in lane 3 of t[1]; 0xdd
            // puts it in lane 1 of r[9], where it is element 5, as wanted.
            r[j] = _mm512_shuffle_f32x4(t[j], t[8 + j], 0x88);
            r[8 + j] = _mm512_shuffle_f32x4(t[j], t[8 + j], 0xdd);
        }
    }
};

template <> struct Avx512<double> {
    using T = double;
    using V = __m512d;
    using M = __mmask8;
    using I = __m512i;
    using U = uint64_t;
    // The mask has eight bits here, one for each double, so a full mask is 0xFF.
    static constexpr int W = 8;
    static constexpr bool kFma = true;
    static constexpr int kRcpBits = 14;
    static constexpr bool kMaskedMemory = true;
    static constexpr bool kAvx512 = true;

    // For k = 8 the expression is 256 - 1 = 255, which still fits the 8-bit mask. The caller must
    // keep k within the lane count, because bits beyond it would be cut off by the cast.
    static ZARN_VOR_INLINE M first(int k) { return static_cast<M>((1u << k) - 1u); }
    static ZARN_VOR_INLINE V load(const T *p) { return _mm512_loadu_pd(p); }
    static ZARN_VOR_INLINE void store(T *p, V v) { _mm512_storeu_pd(p, v); }
    static ZARN_VOR_INLINE V load_n(const T *p, int k, T fill) {
        // One masked load does both jobs, reading k elements and leaving fill in the other lanes.
        return _mm512_mask_loadu_pd(_mm512_set1_pd(fill), first(k), p);
    }
    static ZARN_VOR_INLINE void store_n(T *p, V v, int k) { _mm512_mask_storeu_pd(p, first(k), v); }
    static ZARN_VOR_INLINE V load_m(const T *p, M m) { return _mm512_maskz_loadu_pd(m, p); }
    static ZARN_VOR_INLINE void store_m(T *p, V v, M m) { _mm512_mask_storeu_pd(p, m, v); }
    static ZARN_VOR_INLINE V set1(T x) { return _mm512_set1_pd(x); }
    static ZARN_VOR_INLINE V bcast(const T *p) { return _mm512_set1_pd(*p); }
    static ZARN_VOR_INLINE V zero() { return _mm512_setzero_pd(); }
    static ZARN_VOR_INLINE V add(V a, V b) { return _mm512_add_pd(a, b); }
    static ZARN_VOR_INLINE V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static ZARN_VOR_INLINE V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static ZARN_VOR_INLINE V div(V a, V b) { return _mm512_div_pd(a, b); }
    static ZARN_VOR_INLINE V sqrt(V a) { return _mm512_sqrt_pd(a); }
    // With -0 and +0 as operands the second one is returned, so even an equal comparison has an
    // order that matters for the sign of the result.
    static ZARN_VOR_INLINE V min(V a, V b) { return _mm512_min_pd(a, b); }
    static ZARN_VOR_INLINE V max(V a, V b) { return _mm512_max_pd(a, b); }
    static ZARN_VOR_INLINE V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static ZARN_VOR_INLINE V fnma(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
    static ZARN_VOR_INLINE T fma1(T a, T b, T c) { return __builtin_fma(a, b, c); }
    static ZARN_VOR_INLINE V band(V a, V b) { return _mm512_and_pd(a, b); }
    static ZARN_VOR_INLINE V bor(V a, V b) { return _mm512_or_pd(a, b); }
    static ZARN_VOR_INLINE V bxor(V a, V b) { return _mm512_xor_pd(a, b); }
    static ZARN_VOR_INLINE V bandnot(V a, V b) { return _mm512_andnot_pd(a, b); }
    static ZARN_VOR_INLINE V abs(V a) { return _mm512_and_pd(a, from_bits(iset1(Elem<T>::kAbs))); }
    static ZARN_VOR_INLINE V sign(V a) { return _mm512_and_pd(a, from_bits(iset1(Elem<T>::kSign))); }
    static ZARN_VOR_INLINE V opaque(V a) {
        // The value is tied to a vector register and not to memory, so hiding it does not force a
        // trip through the stack.
        __asm__("" : "+v"(a));
        return a;
    }
    static ZARN_VOR_INLINE M eq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static ZARN_VOR_INLINE M neq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_NEQ_UQ); }
    static ZARN_VOR_INLINE M lt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static ZARN_VOR_INLINE M le(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
    static ZARN_VOR_INLINE M gt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static ZARN_VOR_INLINE M ge(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    static ZARN_VOR_INLINE M unord(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_UNORD_Q); }
    static ZARN_VOR_INLINE M mand(M a, M b) { return static_cast<M>(a & b); }
    static ZARN_VOR_INLINE M mor(M a, M b) { return static_cast<M>(a | b); }
    // The cast is needed for the 8-bit mask as well, since C++ promotes both operands to int
    // before the complement.
    static ZARN_VOR_INLINE M mandnot(M a, M b) { return static_cast<M>(~a & b); }
    static ZARN_VOR_INLINE unsigned bits(M m) { return m; }
    static ZARN_VOR_INLINE bool any(M m) { return m != 0; }
    static ZARN_VOR_INLINE V select(M m, V a, V b) { return _mm512_mask_blend_pd(m, b, a); }
    static ZARN_VOR_INLINE I to_bits(V a) { return _mm512_castpd_si512(a); }
    static ZARN_VOR_INLINE V from_bits(I a) { return _mm512_castsi512_pd(a); }
    static ZARN_VOR_INLINE I iset1(U x) { return _mm512_set1_epi64(static_cast<long long>(x)); }
    static ZARN_VOR_INLINE I iadd(I a, I b) { return _mm512_add_epi64(a, b); }
    static ZARN_VOR_INLINE I isub(I a, I b) { return _mm512_sub_epi64(a, b); }
    static ZARN_VOR_INLINE I iand(I a, I b) { return _mm512_and_si512(a, b); }
    static ZARN_VOR_INLINE I ior(I a, I b) { return _mm512_or_si512(a, b); }
    template <int k> static ZARN_VOR_INLINE I ishl(I a) { return _mm512_slli_epi64(a, k); }
    template <int k> static ZARN_VOR_INLINE I ishr(I a) { return _mm512_srli_epi64(a, k); }
    static ZARN_VOR_INLINE M ieq(I a, I b) { return _mm512_cmpeq_epi64_mask(a, b); }
    // This estimate works on doubles directly. Arguments outside the float range therefore need no
    // scaling for a conversion, unlike in the narrower structs.
    static ZARN_VOR_INLINE V rcp(V a) { return _mm512_rcp14_pd(a); }
    static ZARN_VOR_INLINE V getexp(V a) { return _mm512_getexp_pd(a); }
    static ZARN_VOR_INLINE V getmant(V a) { return _mm512_getmant_pd(a, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src); }
    static ZARN_VOR_INLINE V getmant34(V a) { return _mm512_getmant_pd(a, _MM_MANT_NORM_p75_1p5, _MM_MANT_SIGN_src); }
    static ZARN_VOR_INLINE V scalef(V a, V e) { return _mm512_scalef_pd(a, e); }
    static ZARN_VOR_INLINE T hsum(V v) {
        // The sum runs as ((l0+l4) + (l2+l6)) + ((l1+l5) + (l3+l7)), the same halving order as
        // Avx<float> uses for its eight lanes.
        const __m256d h = _mm256_add_pd(_mm512_castpd512_pd256(v), _mm512_extractf64x4_pd(v, 1));
        return avx_detail::sum2(_mm_add_pd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1)));
    }
    // The halving has reached the two doubles of the lowest 128 bits, where adding by halves and
    // adding in a pair are the same operation.
    static ZARN_VOR_INLINE T hsum_pairs(V v) { return hsum(v); }
    // pairs within 128-bit lanes, then the lanes in two rounds
    static ZARN_VOR_INLINE void transpose(V r[8]) {
        V t[8], u[8];
#pragma clang loop unroll(full)
        for (int i = 0; i < 4; ++i) {
            // Lane l of t[2i] holds column 2l of rows 2i and 2i + 1, and lane l of t[2i + 1] holds
            // column 2l + 1.
            t[2 * i] = _mm512_unpacklo_pd(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_pd(r[2 * i], r[2 * i + 1]);
        }
        /* u[4h + j]: columns j, 4 + j of rows 4h .. 4h + 3 (lane pairs) */
#pragma clang loop unroll(full)
        for (int h = 0; h < 2; ++h) {
            // Lanes 0 and 2 of t[0] and t[2] hold columns 0 and 4, so u[0] becomes column 0 and
            // column 4 of rows 0, 1, followed by the same columns of rows 2, 3. The selector 0xdd
            // picks lanes 1 and 3 and so gives columns 2 and 6, or 3 and 7.
            u[4 * h] = _mm512_shuffle_f64x2(t[4 * h], t[4 * h + 2], 0x88);
            u[4 * h + 1] = _mm512_shuffle_f64x2(t[4 * h + 1], t[4 * h + 3], 0x88);
            u[4 * h + 2] = _mm512_shuffle_f64x2(t[4 * h], t[4 * h + 2], 0xdd);
            u[4 * h + 3] = _mm512_shuffle_f64x2(t[4 * h + 1], t[4 * h + 3], 0xdd);
        }
#pragma clang loop unroll(full)
        for (int j = 0; j < 4; ++j) {
            // The second round separates the column pairs. Element 3 of row 6 starts in lane 1 of
            // t[7], moves to lane 2 of u[7], and ends in lane 3 of r[3], where it is element 6.
            r[j] = _mm512_shuffle_f64x2(u[j], u[4 + j], 0x88);
            r[4 + j] = _mm512_shuffle_f64x2(u[j], u[4 + j], 0xdd);
        }
    }
};
#endif // ZARN_VOR_HAVE_AVX512

// The per-set namespace is closed here. A kernel unit opens it again with the BEGIN macro, so that
// its own templates get the same separation by instruction set as the traits.
ZARN_VOR_ISA_END

#endif
