/*
 * powx_method.h - y = a^b for a vector a and one scalar b, single and
 * double precision, written once over the SIMD traits: the general path
 * (PowxOp), the exact small-integer powers (PowIntOp), and the kernel body
 * that first tries the exponent shortcuts (powx_run).
 *
 * General path, double precision (every class): w = b log2|a| in double
 * length, then 2^w.
 *   1. |a| = 2^E m, m in [1, 2); three chained reciprocal stages (33, 33
 *      and 129 entries) give m r1 r2 r3 = 1 + t with |t| < 2^-17.8 and the
 *      product R = r1 r2 r3 exact, so t is exact as th + tl;
 *      log2|a| = E + log2(1/r1) + log2(1/r2) + log2(1/r3) + log2(1 + t),
 *      the table logarithms in two parts, log2(e) t in double length, the
 *      polynomial's higher terms in double: relative error below 2^-70.
 *      Arguments near 1 reduce with index 0 (r = 1) and no rounding.
 *   2. w = b log2|a| as a double-double (exact product of the high parts).
 *   3. w = k/128 + f, k rounded to an integer, |f| <= 2^-8;
 *      2^w = 2^(k div 128) T[k mod 128] (1 + p(f)), T = 2^(j/128) in two
 *      parts, p of degree 5; one final rounding (error about 0.51 ulp).
 * Short path (single precision HA and LA, computed on the lanes widened to
 * double and rounded once; double precision EP):
 *   ln|a| = (E - B) ln2 + T[c] + ln(1 + r), c = 1/(m 2^-10) rounded to an
 *   integer from the reciprocal estimate (512..1024, 513-entry table),
 *   r = c m 2^-10 - 1, ln(1 + r) a cubic; z = b ln|a|;
 *   single: e^z = 2^(k/2048) (1 + r' (c1 + r'/2)) with k = round(z 2048/ln2);
 *   double EP: e^z = 2^(k/2048) (1 + f ln2/2048), k = floor(z 2048/ln2),
 *   f the fraction (relative error near 2^-24).
 *
 * Single precision EP, on the float lanes: ln a by the table-free
 * reduction of the single logarithm and a degree-5 polynomial, z = b ln a,
 * e^z by the single EP exponential (see pow_core_single_ep).
 *
 * Fast range: a positive, normal and finite; |b| < 2^1017; double HA and
 * LA |w| <= 1021, double EP |z| below 708.3964 (high word 0x4086232B), so
 * that the result is a normal number.  Single precision HA and LA: z
 * clamped to +-110 (results out of range come out of the rounding to float
 * as infinities, denormals or zeros); EP: |z| <= 87.30078125.  Every other
 * lane
 * goes to the rare routine (one element, the same outcomes in all classes):
 *   b = +-0 -> 1; a = +1 -> 1; NaN a or b -> NaN (a + b); a = -1: b = +-inf
 *   -> 1, integer b -> +-1; a = +-0: b < 0 -> +-inf (-inf for -0 and odd b),
 *   status 1; b > 0 -> +-0; finite a < 0 and finite non-integer b -> NaN,
 *   status 1; b = +-inf by |a| against 1; a = +-inf by the sign of b (odd
 *   integers keep the sign of -inf); otherwise |a|^b with the sign of a for
 *   odd integer b, infinite or denormal results without a report.
 *
 * Shortcuts (b compared by its bit pattern): see powx_run.
 */
#ifndef ZARN_VOR_POWX_METHOD_H
#define ZARN_VOR_POWX_METHOD_H

#include <string.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "vor/common/kernel_frame.h"
#include "vor/exp/exp_method.h"
#include "vor/gen/pow_tables.h"
#include "vor/ln/ln_method.h"
#include "vor/roots/rootspow_common.h"

ZARN_VOR_ISA_BEGIN
namespace rootspow {

// Rows of a table of 4 doubles per entry: out[k] = table[4 idx + k] for k <
// K, lane by lane.  Whole rows are loaded and transposed, which costs far
// less than K gathers.
template <class Tr, int K>
ZARN_VOR_INLINE void lookup_rows(const uint64_t *table, typename Tr::I idx, typename Tr::V (&out)[K]) {
    const double *t = reinterpret_cast<const double *>(table);
    alignas(64) uint64_t ix[Tr::W];
    memcpy(ix, &idx, sizeof ix);
#if defined(ZARN_VOR_HAVE_AVX)
    if constexpr (std::is_same<typename Tr::V, __m256d>::value) {
        const __m256d e0 = _mm256_load_pd(t + 4 * ix[0]), e1 = _mm256_load_pd(t + 4 * ix[1]);
        const __m256d e2 = _mm256_load_pd(t + 4 * ix[2]), e3 = _mm256_load_pd(t + 4 * ix[3]);
        const __m256d a = _mm256_unpacklo_pd(e0, e1), b = _mm256_unpacklo_pd(e2, e3);
        out[0] = _mm256_permute2f128_pd(a, b, 0x20);
        if constexpr (K > 2) out[2] = _mm256_permute2f128_pd(a, b, 0x31);
        if constexpr (K > 1) {
            const __m256d c = _mm256_unpackhi_pd(e0, e1), d = _mm256_unpackhi_pd(e2, e3);
            out[1] = _mm256_permute2f128_pd(c, d, 0x20);
        }
        return;
    }
#endif
#if defined(ZARN_VOR_HAVE_AVX512)
    if constexpr (std::is_same<typename Tr::V, __m512d>::value) {
        // Row offsets in doubles, scaled once in the vector register (one
        // shift instead of eight; slower on AVX2 as measured, so only here).
        const __m512i off = _mm512_slli_epi64(idx, 2);
        memcpy(ix, &off, sizeof ix);
        // Entries l and l + 4 share a register: e_l = (row l, row l + 4).
        __m512d e[4];
        for (int l = 0; l < 4; ++l)
            e[l] =
                _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(t + ix[l])), _mm256_load_pd(t + ix[l + 4]), 1);
        const __m512d a = _mm512_unpacklo_pd(e[0], e[1]), b = _mm512_unpacklo_pd(e[2], e[3]);
        // a = (r0 r1 lo0 lo1 | r4 r5 lo4 lo5), b likewise for 2, 3, 6, 7.
        const __m512i first = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
        const __m512i third = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
        out[0] = _mm512_permutex2var_pd(a, first, b);
        if constexpr (K > 2) out[2] = _mm512_permutex2var_pd(a, third, b);
        if constexpr (K > 1) {
            const __m512d c = _mm512_unpackhi_pd(e[0], e[1]), d = _mm512_unpackhi_pd(e[2], e[3]);
            out[1] = _mm512_permutex2var_pd(c, first, d);
        }
        return;
    }
#endif
    for (int k = 0; k < K; ++k) {
        alignas(64) double o[Tr::W];
        for (int l = 0; l < Tr::W; ++l) o[l] = t[4 * ix[l] + k];
        out[k] = Tr::load(o);
    }
}

// log2|a| (|a| = ax, positive normal, times 2^eoff) as lh + ll, relative
// error below 2^-70 (the error of w = b log2|a| then stays below 2^-59 over
// the whole range of w).  Three chained reciprocal stages (tables in
// vor/gen/pow_tables.h) bring the mantissa m to 1 + t, |t| < 2^-17.8, with
// R = r1 r2 r3 exact, so t = m R - 1 is found exactly as th + tl; log2(1/R)
// comes in two parts whose high parts add to the exponent exactly.  Index 0
// of each stage is r = 1 and index 32 of the first is r = 1/2, so arguments
// near 1 are reduced without any rounding (log2(1) = 0 exactly).
#if defined(ZARN_VOR_HAVE_AVX512)
// Entries 0..31 of a 40-entry column (tables *_cols) at idx, bits 0..4 of
// each lane, from registers (lookup32); where last is set, entry 32 instead.
template <class Tr> ZARN_VOR_INLINE __m512d column_lookup(const uint64_t *column, __m512i idx, __mmask8 last) {
    return _mm512_mask_mov_pd(explog::lookup32<Tr>(column, idx), last, _mm512_set1_pd(from_u<double>(column[32])));
}
#endif

// The r, log2(1/r) high and low of stage 1 (index 0..31 in bits 0..4 of
// each lane) or stage 2 (0..32 in bits 0..5); the bits above are ignored.
// From registers on AVX-512, by rows elsewhere.
template <class Tr, int kStage> ZARN_VOR_INLINE void stage_lookup(typename Tr::I idx, typename Tr::V (&out)[3]) {
#if defined(ZARN_VOR_HAVE_AVX512)
    if constexpr (std::is_same<typename Tr::V, __m512d>::value) {
        const uint64_t *cols = kStage == 1 ? zarn_vor_pow_log2_s1_cols : zarn_vor_pow_log2_s2_cols;
        const __mmask8 last = kStage == 1 ? 0 : _mm512_test_epi64_mask(idx, _mm512_set1_epi64(32));
        for (int k = 0; k < 3; ++k) out[k] = column_lookup<Tr>(cols + 40 * k, idx, last);
        return;
    }
#endif
    const typename Tr::I i = Tr::iand(idx, Tr::iset1(kStage == 1 ? 31 : 63));
    lookup_rows<Tr, 3>(kStage == 1 ? zarn_vor_pow_log2_s1 : zarn_vor_pow_log2_s2, i, out);
}

// log2|a| (|a| = ax, positive normal, times 2^eoff) as lh + ll, relative
// error below 2^-70 (the error of w = b log2|a| then stays below 2^-59 over
// the whole range of w).  Three chained reciprocal stages (tables in
// vor/gen/pow_tables.h) bring the mantissa m to 1 + t, |t| < 2^-17.8, with
// R = r1 r2 r3 exact, so t = m R - 1 is found exactly as th + tl; log2(1/R)
// comes in two parts whose high parts add to the exponent exactly.  Index 0
// of each stage is r = 1, so arguments near 1 are reduced without any
// rounding (log2(1) = 0 exactly).  Stage 1 rounds the 5 leading fraction
// bits with the carry running into the exponent: a mantissa that rounds up
// to 2 reduces as m/2 in [1 - 2^-6, 1) at index 0 with E one higher, which
// is exactly what entry 32 (r = 1/2, log2(1/r) = 1) would give.  Each
// stage's index is the low bits of one fused multiply-add with a shifter.
template <class Tr>
ZARN_VOR_INLINE void pow_log2(typename Tr::V ax, typename Tr::V eoff, typename Tr::V &lh, typename Tr::V &ll) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const V one = Tr::set1(1.0);
    const I xb = Tr::to_bits(ax);
    const I rb = Tr::iadd(xb, Tr::iset1(1ull << 46));
    const I eb = Tr::iand(rb, Tr::iset1(Elem<double>::kExpMask));
    const V E = Tr::add(Tr::sub(int_to_double<Tr>(Tr::template ishr<52>(eb)), Tr::set1(1023.0)), eoff);
    const V m = Tr::from_bits(Tr::iadd(Tr::isub(xb, eb), Tr::iset1(Elem<double>::kOne)));
    // Stage 1: the 5 leading fraction bits, rounded (0..31 after the carry).
    V s1[3], s2[3], s3[3]; // r, log2(1/r) high, low
    stage_lookup<Tr, 1>(Tr::template ishr<47>(rb), s1);
    const V r1 = s1[0];
    // Stage 2: round((m r1 - 1) 2^10) + 16, 0..32, from the exact product.
    const V k2f = Tr::fma(Tr::mul(m, Tr::set1(1024.0)), r1, Tr::set1(0x1.8p52 - 1024 + 16));
    stage_lookup<Tr, 2>(Tr::to_bits(k2f), s2);
    const V r2 = s2[0];
    // Stage 3: round(t2 2^23 / 65) + 64, 0..128, t2 = (m r1) r2 - 1 in one
    // rounding (within 2^-52 of m r1 r2 - 1).
    const V u2 = Tr::fma(Tr::mul(m, r1), r2, Tr::set1(-1.0));
    const V k3f = Tr::fma(u2, Tr::set1(0x1p23 / 65), Tr::set1(0x1.8p52 + 64));
    lookup_rows<Tr, 3>(zarn_vor_pow_log2_s3, Tr::iand(Tr::to_bits(k3f), Tr::iset1(255)), s3);
    const V r3 = s3[0];
    // t = m R - 1 exactly as th + tl: th = m R - 1 rounded once; m R = p + q
    // exactly, p - 1 and (p - 1) - th are exact (all of them multiples of
    // 2^-103 below 2^-50), so tl = q + ((p - 1) - th) is exact.
    const V R = Tr::mul(Tr::mul(r1, r2), r3);
    V p, q;
    two_prod<Tr>(m, R, p, q);
    const V th = Tr::fma(m, R, Tr::set1(-1.0));
    const V tl = Tr::add(q, Tr::sub(Tr::sub(p, one), th));
    // log2(1 + t) = log2(e) (t - t^2/2 + t^3/3 - t^4/4 + t^5/5), the
    // truncation below 2^-88 relative: log2(e) t in double length, the rest
    // in double, the cubic by halves.
    const V l2e_hi = Tr::set1(0x1.71547652b82fep0), l2e_lo = Tr::set1(0x1.777d0ffda0d24p-56);
    V ph, pe;
    two_prod<Tr>(th, l2e_hi, ph, pe);
    const V t2 = Tr::mul(th, th);
    const V c =
        Tr::fma(t2, Tr::fma(th, Tr::set1(1.0 / 5), Tr::set1(-1.0 / 4)), Tr::fma(th, Tr::set1(1.0 / 3), Tr::set1(-0.5)));
    const V corr = Tr::fma(t2, c, tl);
    const V rest = Tr::fma(corr, l2e_hi, Tr::fma(th, l2e_lo, pe));
    // E + the high parts is exact (multiples of 2^-42 below 2^11).
    const V S = Tr::add(Tr::add(Tr::add(E, s1[1]), s2[1]), s3[1]);
    const V tlo = Tr::add(Tr::add(s1[2], s2[2]), s3[2]);
    // lh + ll, not renormalised: |ll| stays below 2^-51 |lh| (lh is S + ph
    // rounded, and |S + ph| is not much below |S| where S is not zero).
    V se;
    two_sum<Tr>(S, ph, lh, se);
    ll = Tr::add(se, Tr::add(rest, tlo));
}

// w = b (lh + ll) as wh + wl, not renormalised: wh = b lh rounded, wl the
// rest, |wl| below about 2^-51 |wh|.
template <class Tr>
ZARN_VOR_INLINE void pow_mul(typename Tr::V b, typename Tr::V lh, typename Tr::V ll, typename Tr::V &wh,
                             typename Tr::V &wl) {
    typename Tr::V e;
    two_prod<Tr>(b, lh, wh, e);
    wl = Tr::fma(b, ll, e);
}

// 2^(wh + wl) = (hi + lo) 2^q for |wh| <= 1100: hi + lo in [2^-1/256,
// 2^(1/256)) (hi = 2^(j/128) rounded, lo the rest), and the biased
// exponent field q + 1023.  w = k/128 + f with k rounded to an integer, so
// f = (wh - k/128) + wl has |f| <= 2^-8 and 2^f - 1 is a degree-5
// polynomial (truncation error 2^-60).
template <class Tr>
ZARN_VOR_INLINE void pow_exp2(typename Tr::V wh, typename Tr::V wl, typename Tr::V &hi, typename Tr::V &lo,
                              typename Tr::I &field) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const V shifter = Tr::set1(0x1.8p52);
    const V kt = Tr::fma(wh, Tr::set1(128.0), shifter);
    const V f = Tr::add(Tr::fnma(Tr::sub(kt, shifter), Tr::set1(1.0 / 128), wh), wl); // exact before + wl
    const I tb = Tr::to_bits(kt);
    const I j = Tr::iand(tb, Tr::iset1(127));
    const I kk = Tr::isub(tb, Tr::iset1(to_u<double>(0x1.8p52) - 262144)); // k + 2^18
    field = Tr::isub(Tr::template ishr<7>(kk), Tr::iset1(1025));
    V p = Tr::fma(f, Tr::set1(0.0013333558146428443), Tr::set1(0.009618129107628477));
    p = Tr::fma(p, f, Tr::set1(0.055504108664821576));
    p = Tr::fma(p, f, Tr::set1(0.2402265069591007));
    p = Tr::fma(p, f, Tr::set1(0x1.62e42fefa39efp-1));
    p = Tr::mul(p, f);
    V t[2];
    lookup_rows<Tr, 2>(zarn_vor_pow_exp2, j, t);
    hi = t[0];
    lo = Tr::fma(hi, p, t[1]);
}

// |a|^b on double lanes with a positive normal; wh returned for the range
// test (the result is meaningful for |wh| <= 1021 only, where it is a
// normal number).
template <class Tr> ZARN_VOR_INLINE typename Tr::V pow_core(typename Tr::V a, typename Tr::V b, typename Tr::V &wh) {
    using V = typename Tr::V;
    V lh, ll, wl, hi, lo;
    pow_log2<Tr>(a, Tr::zero(), lh, ll);
    pow_mul<Tr>(b, lh, ll, wh, wl);
    typename Tr::I field;
    pow_exp2<Tr>(wh, wl, hi, lo, field);
    return Tr::mul(Tr::add(hi, lo), Tr::from_bits(Tr::template ishl<52>(field)));
}

// The short path on double lanes: ln|a| through the 513-entry table.  L =
// m 2^-10 (the mantissa with the exponent field replaced), c = 1/L rounded
// to an integer (512..1024) from the reciprocal estimate (or from a
// division with kExactRcp, so that the result does not depend on the
// processor), r = c L - 1; ln|a| = (E - B) ln2 + T[c] + ln(1 + r) with the
// bias B = 1023 for c > 724 and 1022 below (then T[c] = ln(512/c), so
// arguments just below 1 reduce to small terms; a = 1 gives exactly 0).
// ln(1 + r) = r + r^2 (c2 + r c3), |r| < 2^-9.
template <class Tr, bool kExactRcp> ZARN_VOR_INLINE typename Tr::V pow_ln_short(typename Tr::V ax) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const V shifter = Tr::set1(0x1.8p52);
    const I xb = Tr::to_bits(ax);
    const V E = int_to_double<Tr>(Tr::template ishr<52>(xb));
    const V L = Tr::from_bits(Tr::ior(Tr::iand(xb, Tr::iset1(Elem<double>::kMantMask)), Tr::iset1(1013ull << 52)));
    const V est = kExactRcp ? Tr::div(Tr::set1(1.0), L) : Tr::rcp(L);
    const V ct = Tr::add(est, shifter);
    const V c = Tr::sub(ct, shifter);
    const I idx = Tr::isub(Tr::to_bits(ct), Tr::iset1(to_u<double>(0x1.8p52) + 512));
    const V r = Tr::fma(c, L, Tr::set1(-1.0));
    const V k = Tr::sub(E, Tr::select(Tr::le(c, Tr::set1(724.0)), Tr::set1(1022.0), Tr::set1(1023.0)));
    const V p = Tr::fma(r, Tr::set1(0.33333333333308374), Tr::set1(-0.49999999999988803));
    const V lnr = Tr::fma(Tr::mul(r, r), p, r);
    return Tr::add(Tr::fma(k, Tr::set1(0x1.62e42fefa39efp-1), lookup<Tr>(zarn_vor_ln513, idx)), lnr);
}

// 2^(e) T[j] for the integer k = 2048 e + j (given as the shifter sum kt,
// |k| < 2^22), T = 2^(j/2048); e must keep 2^e a normal number.
template <class Tr> ZARN_VOR_INLINE typename Tr::V pow_exp2048_scale(typename Tr::V kt) {
    using I = typename Tr::I;
    const I tb = Tr::to_bits(kt);
    const I j = Tr::iand(tb, Tr::iset1(2047));
    const I kk = Tr::isub(tb, Tr::iset1(to_u<double>(0x1.8p52) - (1ull << 22))); // k + 2^22
    const I field = Tr::isub(Tr::template ishr<11>(kk), Tr::iset1(2048 - 1023));
    return Tr::mul(lookup<Tr>(zarn_vor_pow_exp2048, j), Tr::from_bits(Tr::template ishl<52>(field)));
}

// Single-precision results on double lanes: a positive normal; z = b ln a
// clamped to +-110, beyond which every float result is an infinity or a
// zero, which the clamped value still gives.  e^z = 2^(k/2048) (1 + r (c1 +
// r/2)), k = round(z 2048/ln2), r = z - k ln2/2048; rounded once to float
// by the caller (error 0.5 ulp plus about 2^-30).
template <class Tr, bool kExactRcp> ZARN_VOR_INLINE typename Tr::V pow_core_single(typename Tr::V a, typename Tr::V b) {
    using V = typename Tr::V;
    const V shifter = Tr::set1(0x1.8p52);
    const V z = Tr::min(Tr::max(Tr::mul(b, pow_ln_short<Tr, kExactRcp>(a)), Tr::set1(-110.0)), Tr::set1(110.0));
    const V kt = Tr::fma(z, Tr::set1(2954.639443740597), shifter);
    const V r = Tr::fnma(Tr::sub(kt, shifter), Tr::set1(0x1.62e42fefa39efp-12), z); // ln2/2048
    const V p = Tr::fma(Tr::fma(r, Tr::set1(0.5), Tr::set1(0.9999999928394805)), r, Tr::set1(1.0));
    return Tr::mul(pow_exp2048_scale<Tr>(kt), p);
}

// Single precision, enhanced performance, on the float lanes themselves:
// ln a by the table-free reduction of the single logarithm (a = 2^k m, m in
// [2/3, 4/3), r = m - 1 exact), ln(1 + r) = r + r^2 P(r) with P of degree 5;
// z = b ln a; e^z by the single EP exponential.  Lanes with |z| above
// 87.30078125 (NaN included) are flagged: their results may leave the
// normal range.
template <class Tr>
ZARN_VOR_INLINE typename Tr::V pow_core_single_ep(typename Tr::V a, typename Tr::V b, typename Tr::M &special) {
    using V = typename Tr::V;
    V k, r;
    typename Tr::I d;
    explog::ln_s_reduce<Tr>(a, k, r, d);
    V p = Tr::fma(r, Tr::set1(0.16719455f), Tr::set1(-0.18974027f));
    p = Tr::fma(p, r, Tr::set1(0.19861889f));
    p = Tr::fma(p, r, Tr::set1(-0.24908088f));
    p = Tr::fma(p, r, Tr::set1(0.33335122f));
    p = Tr::fma(p, r, Tr::set1(-0.5f));
    const V z = Tr::mul(b, Tr::fma(k, Tr::set1(0x1.62e43p-1f), Tr::fma(Tr::mul(r, r), p, r)));
    typename Tr::M out;
    const V y = explog::ExpS<Tr, explog::Acc::EP>{}.compute(z, z, out);
    special = Tr::mor(out, Tr::mor(Tr::unord(z, z), Tr::gt(Tr::abs(z), Tr::set1(87.30078125f))));
    return y;
}

// Double precision, enhanced performance: z = b ln|a| by the short path;
// k = floor(z 2048/ln2), f = z 2048/ln2 - k in [0, 1];
// e^z = 2^(k/2048) (1 + f ln2/2048) (relative error near 2^-24).  z is
// returned for the range test (the result is meaningful while the high
// word of |z| is below 0x4086232B).
template <class Tr, bool kExactRcp>
ZARN_VOR_INLINE typename Tr::V pow_core_ep(typename Tr::V a, typename Tr::V b, typename Tr::V &z) {
    using V = typename Tr::V;
    const V shifter = Tr::set1(0x1.8p52);
    z = Tr::mul(b, pow_ln_short<Tr, kExactRcp>(a));
    const V y = Tr::mul(z, Tr::set1(2954.639443740597));
    const V kt = Tr::add(Tr::sub(y, Tr::set1(0.5)), shifter);
    const V f = Tr::sub(y, Tr::sub(kt, shifter));
    return Tr::mul(pow_exp2048_scale<Tr>(kt), Tr::fma(f, Tr::set1(0.00033850805268231294), Tr::set1(1.0)));
}

// b as an exponent: integer, odd integer.
ZARN_VOR_INLINE bool pow_is_int(double b) {
    if (!(std::fabs(b) < 0x1p53)) return std::fabs(b) != std::numeric_limits<double>::infinity() && b == b;
    return b == static_cast<double>(static_cast<int64_t>(b));
}
ZARN_VOR_INLINE bool pow_is_odd(double b) {
    return std::fabs(b) < 0x1p53 && pow_is_int(b) && (static_cast<int64_t>(b) & 1) != 0;
}

// The rare routine in double precision (single precision rounds the result).
ZARN_VOR_INLINE double pow_rare(double a, double b, int *code) {
    const double inf = std::numeric_limits<double>::infinity();
    *code = 0;
    if (b == 0) return 1.0;
    if (a == 1.0) return 1.0;
    if (a != a || b != b) return a + b;
    const bool bint = pow_is_int(b), bodd = pow_is_odd(b);
    if (a == -1.0 && (std::fabs(b) == inf || bint)) return bodd ? -1.0 : 1.0;
    if (a == 0) {
        const bool negres = std::signbit(a) && bodd;
        if (b < 0) {
            *code = VOR_STATUS_ERRDOM;
            return negres ? -inf : inf;
        }
        return negres ? -0.0 : 0.0;
    }
    if (std::fabs(b) == inf) {
        const bool small = std::fabs(a) < 1.0;
        return (small == (b < 0)) ? inf : 0.0;
    }
    if (std::fabs(a) == inf) {
        const bool negres = a < 0 && bodd;
        const double r = b < 0 ? 0.0 : inf;
        return negres ? -r : r;
    }
    if (a < 0 && !bint) {
        *code = VOR_STATUS_ERRDOM;
        return qnan_d();
    }
    const bool negres = a < 0 && bodd;
    double ax = std::fabs(a), eoff = 0;
    if (ax < std::numeric_limits<double>::min()) {
        ax *= 0x1p64;
        eoff = -64;
    }
    using S = Sse<double>;
    S::V lh, ll, wh, wl;
    pow_log2<S>(S::set1(ax), S::set1(eoff), lh, ll);
    pow_mul<S>(S::set1(b), lh, ll, wh, wl);
    const double w = lane0<S>(wh);
    double r;
    if (w > 1024.0) {
        r = inf;
    } else if (w < -1076.0) {
        r = 0.0;
    } else {
        // 2^w = v 2^q, q = field - 1023 in [-1077, 1024]; results below the
        // normal range are rounded once from the unrounded parts of v.
        S::I fieldv;
        S::V hv, lv;
        pow_exp2<S>(wh, wl, hv, lv, fieldv);
        const double v = lane0<S>(S::add(hv, lv));
        const int q = static_cast<int>(_mm_cvtsi128_si64(fieldv)) - 1023;
        if (q > 1023) {
            r = v * pow2d(q - 512) * 0x1p512; // 2^q itself does not exist
        } else if (q >= -1022) {
            r = v * pow2d(q);
        } else {
            // A denormal result: (hi + lo) 2^q in units of the smallest
            // denormal (exact scalings), rounded once to an integer n.
            const double scale = pow2d(q + 1074);
            const double a = lane0<S>(hv) * scale, bb = lane0<S>(lv) * scale;
            const double hi = a + bb, lo = bb - (hi - a);
            double nn = (hi + 0x1.8p52) - 0x1.8p52;
            const double rest = (hi - nn) + lo;
            if (rest > 0.5 || (rest == 0.5 && std::fmod(nn, 2.0) != 0)) nn += 1.0;
            if (rest < -0.5 || (rest == -0.5 && std::fmod(nn, 2.0) != 0)) nn -= 1.0;
            r = nn * 0x1p-1074;
        }
    }
    return negres ? -r : r;
}

// kShort: the short path for double precision (enhanced performance);
// kExactRcp: the short path's reciprocal by division (columns whose results
// must not depend on the processor's estimate).
template <class Tr, bool kShort, bool kExactRcp> struct PowxOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = T(1);
    static const char *name() { return op_name<T>("vsPowx", "vdPowx"); }

    T b;
    bool every_lane; // b infinite, NaN or huge: every lane to the rare routine
    explicit PowxOp(T b_) : b(b_), every_lane(!(std::fabs(static_cast<double>(b_)) < 0x1p1017)) {}

    ZARN_VOR_INLINE V compute(V a, V, M &special) const {
        special = outside_bits<Tr>(a, Elem<T>::kMantMask + 1, Elem<T>::kExpMask); // not positive normal
        if (every_lane) special = all_lanes<Tr>(a);
        if constexpr (sizeof(T) == 8 && kShort) {
            V z;
            const V y = pow_core_ep<Tr, kExactRcp>(a, Tr::set1(b), z);
            const V zlim = Tr::from_bits(Tr::iset1(0x4086232B00000000ull));
            special = Tr::mor(special, Tr::mor(Tr::unord(z, z), Tr::ge(Tr::abs(z), zlim)));
            return y;
        } else if constexpr (sizeof(T) == 8) {
            V wh;
            const V y = pow_core<Tr>(a, Tr::set1(b), wh);
            special = Tr::mor(special, Tr::mor(Tr::unord(wh, wh), Tr::gt(Tr::abs(wh), Tr::set1(1021.0))));
            return y;
        } else if constexpr (kShort) {
            M range;
            const V y = pow_core_single_ep<Tr>(a, Tr::set1(b), range);
            special = Tr::mor(special, range);
            return y;
        } else {
            using W = Wide<Tr>;
            using D = typename W::D;
            typename D::V lo, hi;
            W::widen(a, lo, hi);
            const typename D::V bd = D::set1(static_cast<double>(b));
            return W::narrow(pow_core_single<D, kExactRcp>(lo, bd), pow_core_single<D, kExactRcp>(hi, bd));
        }
    }
    int rare(const T *a, const T *, T *r) const {
        int code;
        *r = static_cast<T>(pow_rare(static_cast<double>(*a), static_cast<double>(b), &code));
        return code;
    }
};

// y = a^kPow for kPow = 2, 3, 4 by multiplications.
template <class Tr, int kPow> struct PowIntOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = false;
    static constexpr T kFill = T(1);
    static const char *name() { return op_name<T>("vsPowx", "vdPowx"); }
    ZARN_VOR_INLINE V compute(V a, V, M &special) const {
        special = no_lanes<Tr>(a);
        const V a2 = Tr::mul(a, a);
        if constexpr (kPow == 2) return a2;
        if constexpr (kPow == 3) return Tr::mul(a, a2);
        return Tr::mul(a2, a2);
    }
    int rare(const T *, const T *, T *) const { return 0; }
};

} // namespace rootspow
ZARN_VOR_ISA_END

#endif
