/*
 * tanh_method.h - y = tanh(x), single and double precision, three accuracy
 * classes, written once over the SIMD traits.
 *
 * tanh is approximated on t = |x| piecewise: the range is cut into equal
 * fractions of an octave, selected from the bit pattern of t, and a table
 * holds one polynomial per interval; the sign of x is ORed into the result,
 * so results are exactly odd.  Entry 0 covers t below the first boundary,
 * the last entry (the constant 1) every t from the last boundary up.
 *
 *   table                 intervals  entries  polynomial        used by
 *   single HA (double)    4/octave   27       deg 6 in t        single HA
 *   single LA (double)    16/octave  134      cubic in t        single LA, EP
 *   single LA (float)     16/octave  134      cubic in t        single E7 EP
 *   double                8/octave   60       deg 10 in t - p   double
 *   double SSE LA         4/octave   31       deg 13 in t - p   double E7 LA
 *   single AVX-512        4/octave   32       deg 6 in t - m    single Z0 HA, LA
 *                                             cubic in t - m    single Z0 EP
 *   double AVX-512        2/octave   16       deg 16/15/10      double Z0 HA/LA/EP
 *                                             in t - m
 *
 * The AVX-512 tables are small enough to sit in registers: each coefficient
 * of every interval is one row of 32 floats or 16 doubles (two registers),
 * and each lane takes its interval's coefficient with one two-register
 * permute instead of a gather; single precision is evaluated in single
 * precision.  The double intervals are half an octave wide, so their
 * polynomials need degree 16 (HA) and 15 (LA) to stay within the bounds.  Their HA polynomials keep the constant term in two
 * parts and add the high part last: y = c0 + (u c1 + (u^2 q(u) + c0_lo)).
 *
 * Single precision evaluates the double tables on its lanes widened to
 * double and rounds once (the float table: in single precision).  Double
 * HA adds the tail to the head c0_hi + c1 u formed with its rounding error,
 * so that the final result is rounded once; LA and EP evaluate by Horner's
 * rule.  The coefficients are generated (tools/gen_rootspow_tables.cpp).
 *
 * Bounds: HA <= 1 ulp, LA <= 4 ulp, EP relative error <= 2^-11 (single),
 * 2^-26 (double).  No status is ever reported.
 *
 * Special lanes: NaN and infinities (and finite |x| >= 2^127 / 2^1023; on
 * AVX-512 from the next interval boundary, 1.25 * 2^127 / 1.5 * 2^1023) go
 * to the rare routine: NaN -> quiet NaN (x + x); otherwise +-1.
 */
#ifndef ZARN_VOR_TANH_METHOD_H
#define ZARN_VOR_TANH_METHOD_H

#include "vor/roots/rootspow_common.h"

ZARN_VOR_ISA_BEGIN
namespace rootspow {

// Interval index of t on double lanes from the high word of t: (hw & mask -
// S) >> shift, 0 below t0 and last from t1.
template <class Tr, uint32_t kMask, uint32_t kS, int kShift>
ZARN_VOR_INLINE typename Tr::I tanh_index_d(typename Tr::V t, double t0, double t1, int last) {
    using I = typename Tr::I;
    const I hw = Tr::template ishr<32>(Tr::to_bits(t));
    const I raw = Tr::template ishr<kShift>(Tr::isub(Tr::iand(hw, Tr::iset1(kMask)), Tr::iset1(kS)));
    I idx = iselect<Tr>(Tr::lt(t, Tr::set1(t0)), Tr::iset1(0), raw);
    return iselect<Tr>(Tr::ge(t, Tr::set1(t1)), Tr::iset1(static_cast<uint64_t>(last)), idx);
}

// The table entries of the lanes' intervals as columns: c[k] holds word k
// of every lane's entry (kWords per entry, a multiple of 4).  Four-lane
// AVX registers load each lane's entry with full-width loads and transpose
// them; other sets look every word up.
template <class Tr, int kWords>
ZARN_VOR_INLINE void entries(const uint64_t *tab, typename Tr::I idx, typename Tr::V (&c)[kWords]) {
#if defined(ZARN_VOR_HAVE_AVX)
    if constexpr (std::is_same<typename Tr::V, __m256d>::value) {
        alignas(32) uint64_t ix[4];
        memcpy(ix, &idx, sizeof ix);
        const double *row[4];
        for (int l = 0; l < 4; ++l) row[l] = reinterpret_cast<const double *>(tab) + ix[l] * kWords;
        for (int q = 0; q < kWords; q += 4) {
            const __m256d r0 = _mm256_loadu_pd(row[0] + q), r1 = _mm256_loadu_pd(row[1] + q);
            const __m256d r2 = _mm256_loadu_pd(row[2] + q), r3 = _mm256_loadu_pd(row[3] + q);
            const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
            const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
            c[q] = _mm256_permute2f128_pd(t0, t2, 0x20);
            c[q + 1] = _mm256_permute2f128_pd(t1, t3, 0x20);
            c[q + 2] = _mm256_permute2f128_pd(t0, t2, 0x31);
            c[q + 3] = _mm256_permute2f128_pd(t1, t3, 0x31);
        }
        return;
    }
#endif
    const typename Tr::I base = Tr::template ishl < kWords == 16 ? 4 : kWords == 8 ? 3 : 2 > (idx);
    for (int k = 0; k < kWords; ++k) c[k] = lookup<Tr>(tab, Tr::iadd(base, Tr::iset1(static_cast<uint64_t>(k))));
}

// Double lanes, t = |x| finite.
template <class Tr, Acc kAcc> ZARN_VOR_INLINE typename Tr::V tanh_d_core(typename Tr::V t) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const I idx = tanh_index_d<Tr, 0x7FFE0000u, 0x3FBE0000u, 17>(t, 0.125, 20.0, 59);
    V c[16];
    entries<Tr, 16>(zarn_vor_tanh_d, idx, c);
    const V u = Tr::add(t, c[12]); // t - p, exact
    V q = c[11];
    for (int k = 10; k >= 3; --k) q = Tr::fma(q, u, c[k]); // c10 .. c2
    const V c1 = c[2], c0h = c[1], c0l = c[0];
    if constexpr (kAcc == Acc::HA) {
        // head c0h + c1 u with its error; tail u^2 (c2 + ...) + c0l
        V p, pe, s, se;
        two_prod<Tr>(c1, u, p, pe);
        two_sum<Tr>(c0h, p, s, se);
        const V tail = Tr::fma(Tr::mul(u, u), q, c0l);
        return Tr::add(s, Tr::add(Tr::add(se, pe), tail));
    } else {
        q = Tr::fma(q, u, c1);
        return Tr::fma(q, u, c0h);
    }
}

// Double lanes, t = |x| finite: the 31-entry table of the SSE LA kernels,
// P = c0 + u (c1 + ... + u c13), u = t - p.
template <class Tr> ZARN_VOR_INLINE typename Tr::V tanh_d_sse_la(typename Tr::V t) {
    using V = typename Tr::V;
    const typename Tr::I idx = tanh_index_d<Tr, 0x7FFC0000u, 0x3FBC0000u, 18>(t, 0.125, 20.0, 30);
    V c[16];
    entries<Tr, 16>(zarn_vor_tanh_d_la, idx, c);
    const V u = Tr::sub(t, c[14]);
    V p = c[13];
    for (int k = 12; k >= 0; --k) p = Tr::fma(p, u, c[k]);
    return p;
}

// Single lanes widened to double: the HA table (deg 6 in t) or the LA
// table (cubic in t), indexed by the float scheme through the double bits.
template <class Tr, bool kHa> ZARN_VOR_INLINE typename Tr::V tanh_s_core(typename Tr::V t) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    if constexpr (kHa) {
        const I idx = tanh_index_d<Tr, 0x7FFC0000u, 0x3FBC0000u, 18>(t, 0.125, 10.0, 26);
        V c[8];
        entries<Tr, 8>(zarn_vor_tanh_s_ha, idx, c);
        V p = c[6];
        for (int k = 5; k >= 0; --k) p = Tr::fma(p, t, c[k]);
        return p;
    } else {
        const I idx = tanh_index_d<Tr, 0x7FFF0000u, 0x3F9F0000u, 16>(t, 0.03125, 10.0, 133);
        V c[4];
        entries<Tr, 4>(zarn_vor_tanh_s_la, idx, c);
        V p = c[3];
        for (int k = 2; k >= 0; --k) p = Tr::fma(p, t, c[k]);
        return p;
    }
}

// Single lanes in single precision from the float table.
template <class Tr> ZARN_VOR_INLINE typename Tr::V tanh_s_float(typename Tr::V t) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const I raw =
        Tr::template ishr<19>(Tr::isub(Tr::iand(Tr::to_bits(t), Tr::iset1(0x7FF80000u)), Tr::iset1(0x3CF80000u)));
    I idx = iselect<Tr>(Tr::lt(t, Tr::set1(0.03125f)), Tr::iset1(0), raw);
    idx = iselect<Tr>(Tr::ge(t, Tr::set1(10.0f)), Tr::iset1(133), idx);
    const I base = Tr::template ishl<2>(idx);
    const uint32_t *tab = zarn_vor_tanh_s_ep_f;
    V p = lookup<Tr>(tab, Tr::iadd(base, Tr::iset1(3)));
    for (int k = 2; k >= 0; --k)
        p = Tr::fma(p, t, lookup<Tr>(tab, Tr::iadd(base, Tr::iset1(static_cast<uint32_t>(k)))));
    return p;
}

#if defined(__AVX2__)
// Eight float lanes, LA/EP table: the same evaluation as tanh_s_core on the
// lanes widened to double, with the interval index formed once on the float
// bits (clamp of the masked bits, as a byte offset of the 32-byte entry) and
// each lane's entry read as two 16-byte halves: one half loaded into the low
// 128 bits and the partner lane's broadcast into the high 128 bits, blended,
// then one unpack per coefficient pair gives the columns.
ZARN_VOR_INLINE void tanh_s_la_cols(const char *tab, const uint32_t *off, __m256d (&c)[4]) {
    const char *r0 = tab + off[0], *r1 = tab + off[1], *r2 = tab + off[2], *r3 = tab + off[3];
    for (int q = 0; q < 4; q += 2) {
        const __m256d a = _mm256_blend_pd(_mm256_castpd128_pd256(_mm_load_pd(reinterpret_cast<const double *>(r0) + q)),
                                          _mm256_broadcast_pd(reinterpret_cast<const __m128d *>(r2) + q / 2), 0xC);
        const __m256d b = _mm256_blend_pd(_mm256_castpd128_pd256(_mm_load_pd(reinterpret_cast<const double *>(r1) + q)),
                                          _mm256_broadcast_pd(reinterpret_cast<const __m128d *>(r3) + q / 2), 0xC);
        c[q] = _mm256_unpacklo_pd(a, b);
        c[q + 1] = _mm256_unpackhi_pd(a, b);
    }
}

ZARN_VOR_INLINE __m256 tanh_s_la_avx2(__m256 t) {
    const __m256i bits = _mm256_castps_si256(t);
    __m256i k = _mm256_sub_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FF80000)), _mm256_set1_epi32(0x3CF80000));
    k = _mm256_min_epi32(_mm256_max_epi32(k, _mm256_setzero_si256()), _mm256_set1_epi32(133 * 0x80000));
    k = _mm256_srli_epi32(k, 19 - 5); // entry * 32 bytes
    alignas(32) uint32_t off[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(off), k);
    const char *tab = reinterpret_cast<const char *>(zarn_vor_tanh_s_la);
    __m256d c[4], d[4];
    tanh_s_la_cols(tab, off, c);
    tanh_s_la_cols(tab, off + 4, d);
    const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(t));
    const __m256d hi = _mm256_cvtps_pd(_mm256_extractf128_ps(t, 1));
    __m256d p = _mm256_fmadd_pd(c[3], lo, c[2]), q = _mm256_fmadd_pd(d[3], hi, d[2]);
    p = _mm256_fmadd_pd(p, lo, c[1]);
    q = _mm256_fmadd_pd(q, hi, d[1]);
    p = _mm256_fmadd_pd(p, lo, c[0]);
    q = _mm256_fmadd_pd(q, hi, d[0]);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(p)), _mm256_cvtpd_ps(q), 1);
}
#endif

#if defined(ZARN_VOR_HAVE_AVX512)
// Row r of a 32-entry float table, each lane's entry k (0..31) picked.
ZARN_VOR_INLINE __m512 tanh_z_row(const uint32_t *tab, int r, __m512i k) {
    const float *row = reinterpret_cast<const float *>(tab) + 32 * r;
    return _mm512_permutex2var_ps(_mm512_load_ps(row), k, _mm512_load_ps(row + 16));
}
// Row r of a 16-entry double table, each lane's entry k (0..15) picked.
ZARN_VOR_INLINE __m512d tanh_z_row(const uint64_t *tab, int r, __m512i k) {
    const double *row = reinterpret_cast<const double *>(tab) + 16 * r;
    return _mm512_permutex2var_pd(_mm512_load_pd(row), k, _mm512_load_pd(row + 8));
}

// Sixteen float lanes, t = |x| at most 16: 32 intervals of a quarter octave
// (masked bits 0x7FE00000 less 0x3D400000, clamped to 0 .. 31 steps of
// 0x200000), polynomials in u = t - m.
template <Acc kAcc> ZARN_VOR_INLINE __m512 tanh_z_s(__m512 t) {
    __m512i k = _mm512_sub_epi32(_mm512_and_si512(_mm512_castps_si512(t), _mm512_set1_epi32(0x7FE00000)),
                                 _mm512_set1_epi32(0x3D400000));
    k = _mm512_min_epi32(_mm512_max_epi32(k, _mm512_setzero_si512()), _mm512_set1_epi32(31 * 0x200000));
    k = _mm512_srli_epi32(k, 21);
    if constexpr (kAcc == Acc::EP) {
        const uint32_t *tab = zarn_vor_tanh_z_s_ep; // m, c0 .. c3
        const __m512 u = _mm512_sub_ps(t, tanh_z_row(tab, 0, k));
        __m512 p = _mm512_fmadd_ps(tanh_z_row(tab, 4, k), u, tanh_z_row(tab, 3, k));
        p = _mm512_fmadd_ps(p, u, tanh_z_row(tab, 2, k));
        return _mm512_fmadd_ps(p, u, tanh_z_row(tab, 1, k));
    } else {
        const uint32_t *tab = zarn_vor_tanh_z_s; // m, c0, c0 low, c1 .. c6
        const __m512 u = _mm512_sub_ps(t, tanh_z_row(tab, 0, k));
        __m512 q = _mm512_fmadd_ps(tanh_z_row(tab, 8, k), u, tanh_z_row(tab, 7, k));
        for (int r = 6; r >= 4; --r) q = _mm512_fmadd_ps(q, u, tanh_z_row(tab, r, k));
        const __m512 c0 = tanh_z_row(tab, 1, k), c1 = tanh_z_row(tab, 3, k);
        if constexpr (kAcc == Acc::HA) {
            const __m512 tail = _mm512_fmadd_ps(_mm512_mul_ps(u, u), q, tanh_z_row(tab, 2, k));
            return _mm512_add_ps(c0, _mm512_fmadd_ps(u, c1, tail));
        } else {
            q = _mm512_fmadd_ps(q, u, c1);
            return _mm512_fmadd_ps(q, u, c0);
        }
    }
}

// Eight double lanes, t = |x| at most 32: 16 intervals of half an octave
// (high word masked with 0x7FF80000 less 0x3FC00000, clamped to 0 .. 15
// steps of 0x80000), polynomials in u = t - m of degree 16 (HA), 15 (LA) or
// 10 (EP).
template <Acc kAcc> ZARN_VOR_INLINE __m512d tanh_z_d(__m512d t) {
    __m512i k = _mm512_srli_epi64(_mm512_castpd_si512(t), 32);
    k = _mm512_sub_epi64(_mm512_and_si512(k, _mm512_set1_epi64(0x7FF80000)), _mm512_set1_epi64(0x3FC00000));
    k = _mm512_min_epi64(_mm512_max_epi64(k, _mm512_setzero_si512()), _mm512_set1_epi64(15 * 0x80000));
    k = _mm512_srli_epi64(k, 19);
    constexpr int deg = kAcc == Acc::HA ? 16 : kAcc == Acc::LA ? 15 : 10;
    // Row of c_i (i >= 1): HA has c0 low before c1.
    constexpr int c1row = kAcc == Acc::HA ? 3 : 2;
    const uint64_t *tab = kAcc == Acc::HA   ? zarn_vor_tanh_z_d_ha
                          : kAcc == Acc::LA ? zarn_vor_tanh_z_d_la
                                            : zarn_vor_tanh_z_d_ep;
    const __m512d u = _mm512_sub_pd(t, tanh_z_row(tab, 0, k));
    __m512d q = tanh_z_row(tab, c1row + deg - 1, k);
    for (int r = c1row + deg - 2; r >= c1row + 1; --r) q = _mm512_fmadd_pd(q, u, tanh_z_row(tab, r, k));
    const __m512d c0 = tanh_z_row(tab, 1, k), c1 = tanh_z_row(tab, c1row, k);
    if constexpr (kAcc == Acc::HA) {
        const __m512d tail = _mm512_fmadd_pd(_mm512_mul_pd(u, u), q, tanh_z_row(tab, 2, k));
        return _mm512_add_pd(c0, _mm512_fmadd_pd(u, c1, tail));
    } else {
        q = _mm512_fmadd_pd(q, u, c1);
        return _mm512_fmadd_pd(q, u, c0);
    }
}
#endif

template <class T> ZARN_VOR_INLINE int tanh_rare(T x, T *y) {
    if (x != x) {
        *y = x + x;
        return 0;
    }
    *y = x < 0 ? T(-1) : T(1);
    return 0;
}

// kOwnTable: the single E7 EP kernel's single-precision evaluation from the
// float table; the double E7 LA kernel's 31-entry table.
template <class Tr, Acc kAcc, bool kOwnTable = false> struct TanhOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = T(0);
    static const char *name() { return op_name<T>("vsTanh", "vdTanh"); }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
#if defined(ZARN_VOR_HAVE_AVX512)
        if constexpr (std::is_same<V, __m512>::value) {
            const __m512i ax = _mm512_castps_si512(Tr::abs(x));
            special = _mm512_cmpge_epi32_mask(ax, _mm512_set1_epi32(0x7F200000));
            return Tr::bor(tanh_z_s<kAcc>(Tr::min(Tr::abs(x), Tr::set1(T(16)))), Tr::sign(x));
        } else if constexpr (std::is_same<V, __m512d>::value) {
            const __m512i ax = _mm512_castpd_si512(Tr::abs(x));
            special = _mm512_cmpge_epi64_mask(ax, _mm512_set1_epi64(0x7FE8000000000000LL));
            return Tr::bor(tanh_z_d<kAcc>(Tr::min(Tr::abs(x), Tr::set1(T(32)))), Tr::sign(x));
        }
#endif
#if defined(__AVX2__)
        if constexpr (std::is_same<V, __m256>::value && kAcc != Acc::HA && !kOwnTable) {
            const __m256 ax = Tr::abs(x);
            special = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_castps_si256(ax), _mm256_set1_epi32(0x7EFFFFFF)));
            return Tr::bor(tanh_s_la_avx2(ax), Tr::sign(x));
        }
#endif
        // Beyond the last boundary every polynomial is the constant 1.
        const V t = Tr::min(Tr::abs(x), Tr::set1(T(32)));
        special = Tr::mor(Tr::unord(x, x), Tr::ge(Tr::abs(x), Tr::set1(sizeof(T) == 4 ? T(0x1p127) : T(0x1p1023))));
        V y;
        if constexpr (sizeof(T) == 8 && kOwnTable) {
            y = tanh_d_sse_la<Tr>(t);
        } else if constexpr (sizeof(T) == 8) {
            y = tanh_d_core<Tr, kAcc>(t);
        } else if constexpr (kOwnTable) {
            y = tanh_s_float<Tr>(t);
        } else {
            using W = Wide<Tr>;
            using D = typename W::D;
            typename D::V lo, hi;
            W::widen(t, lo, hi);
            y = W::narrow(tanh_s_core<D, kAcc == Acc::HA>(lo), tanh_s_core<D, kAcc == Acc::HA>(hi));
        }
        return Tr::bor(y, Tr::sign(x));
    }
    int rare(const T *a, const T *, T *r) const { return tanh_rare<T>(*a, r); }
};

} // namespace rootspow
ZARN_VOR_ISA_END

#endif
