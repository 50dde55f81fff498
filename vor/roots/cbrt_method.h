/*
 * cbrt_method.h - the table-driven root family: Cbrt (x^(1/3)), InvCbrt
 * (x^(-1/3)), Pow2o3 (x^(2/3)) and Pow3o2 (x^(3/2)), single and double
 * precision, three accuracy classes, written once over the SIMD traits.
 *
 * Skeleton (double precision; single precision runs it on its lanes
 * widened to double and rounds once):
 *   1. |x| = 2^(3(k - 341) + j) m with E the biased exponent, k = E div 3,
 *      j = E - 3k (Pow3o2: |x| = 2^(2k' + j) m, j = exponent parity), m in
 *      [1, 2).  k comes from (E - 1)/3 rounded to an integer.
 *   2. i = the 5 leading mantissa bits, m_i = 1 + (2i + 1)/64, t = (m - m_i)
 *      (1/m_i) with m - m_i exact.
 *   3. T = (2^j m_i)^p from a table (high and low parts).
 *   4. y = s (T_hi + (T_lo + T_hi t P(t))), with P the binomial series of
 *      (1 + t)^p truncated by class and s the power of two of the exponent
 *      (carrying the sign of x for Cbrt and InvCbrt).
 *   class   terms of P   T_lo     (|t| < 1/64)
 *   HA      8            used
 *   LA      7            dropped
 *   EP      3            dropped
 *   Single precision: HA runs the double LA method, LA and EP the double
 *   EP method, each rounded once to float.
 *
 * AVX-512 kernels of Cbrt, InvCbrt and Pow2o3 (both precisions, single in
 * single precision): |x| = 2^e m from getexp/getmant; c = the 14-bit
 * reciprocal estimate of m rounded to a multiple of 1/32 (17 values 16/32
 * .. 32/32, told apart by the 5 bits of c below its leading bit, i);
 * r = c m - 1 (exact, |r| <= 1/32); k = floor(e/3), j = e - 3k;
 * A = (2^j / c)^p from a 51-entry table at 17 j + i (two parts), picked
 * lane by lane with two-register permutes; y = A (1 + r P(r)) scaled by
 * 2^(3pk) with scalef, the sign of x ORed in (Cbrt, InvCbrt).  P: the
 * binomial series of (1 + r)^p, terms by class and precision
 *   single  HA 4 (Cbrt: the minimax 0.3333333, -0.11115148, 0.06177281),
 *           LA 3, EP 2;   double  HA 10, LA 9, EP 4;
 * HA adds A's low part: y = A_hi + (A_lo + A_hi r P(r)).
 *
 * Pow3o2 on sets with fused multiply-add (AVX2, AVX-512): x sqrt(x) from the
 * reciprocal-square-root estimate: Goldschmidt steps give g ~ sqrt(x) and
 * h ~ 1/(2 sqrt(x)), then y = x g + (x h)(x - g^2) (EP: x g, or x (x r0)
 * from the 14-bit estimate in single precision; single LA from that
 * estimate: x g), HA with x g formed with its rounding error, so that y is
 * rounded once.  Steps: single 1; double
 * AVX-512 EP, LA 1, HA 2; double AVX2 EP 1, LA and HA 2 (its estimate is
 * the 12-bit single-precision one of the mantissa, scaled).
 *
 * Bounds: HA <= 1 ulp, LA <= 4 ulp, EP relative error <= 2^-11 (single),
 * 2^-26 (double).
 *
 * Fast range: normal |x| (Pow3o2: 2^-678 <= x < 2^680 double, 2^-82 <= x <
 * 2^82 single; HA from the estimate: from 2^-640 and 2^-64).  The rare
 * routine (all classes, double precision):
 *   Cbrt:    NaN -> NaN; +-inf -> +-inf; +-0 -> +-0; denormal -> exact via
 *            scaling.
 *   InvCbrt: NaN -> NaN; +-inf -> +-0; +-0 -> +-inf, status 2; denormal.
 *   Pow2o3:  NaN -> NaN; +-inf -> +inf; +-0 -> +0; negative x -> |x|^(2/3).
 *   Pow3o2:  NaN -> NaN; +inf -> +inf; x < 0 (-inf too) -> NaN, status 1;
 *            +-0 -> +0; tiny x -> the denormal or zero result; results
 *            above the range -> +inf (no report).
 *   Under the flush-to-zero mode a denormal x is a zero (DAZ), with the
 *   results of +-0 above.
 */
#ifndef ZARN_VOR_CBRT_METHOD_H
#define ZARN_VOR_CBRT_METHOD_H

#include <cmath>
#include <limits>

#include "vor/roots/rootspow_common.h"
#include "vor/sqrt/sqrt_method.h"

ZARN_VOR_ISA_BEGIN
namespace rootspow {

enum class Root { Cbrt, InvCbrt, Pow2o3, Pow3o2 };

// Binomial coefficient (p choose n) of the series of (1 + t)^p.
constexpr double binom(double p, int n) {
    double c = 1.0;
    for (int k = 1; k <= n; ++k) c = c * (p - (k - 1)) / k;
    return c;
}
template <Root F>
constexpr double kPower = F == Root::Cbrt      ? 1.0 / 3
                          : F == Root::InvCbrt ? -1.0 / 3
                          : F == Root::Pow2o3  ? 2.0 / 3
                                               : 1.5;

template <Root F> struct RootTab;
template <> struct RootTab<Root::Cbrt> {
    static const uint64_t *hi() { return zarn_vor_cbrt_hi; }
    static const uint64_t *lo() { return zarn_vor_cbrt_lo; }
};
template <> struct RootTab<Root::InvCbrt> {
    static const uint64_t *hi() { return zarn_vor_invcbrt_hi; }
    static const uint64_t *lo() { return zarn_vor_invcbrt_lo; }
};
template <> struct RootTab<Root::Pow2o3> {
    static const uint64_t *hi() { return zarn_vor_pow2o3_hi; }
    static const uint64_t *lo() { return zarn_vor_pow2o3_lo; }
};
template <> struct RootTab<Root::Pow3o2> {
    static const uint64_t *hi() { return zarn_vor_pow3o2_hi; }
    static const uint64_t *lo() { return zarn_vor_pow3o2_lo; }
};

// t P(t), P with kTerms binomial coefficients of (1 + t)^p.
template <class Tr, Root F, int kTerms> ZARN_VOR_INLINE typename Tr::V root_series(typename Tr::V t) {
    using V = typename Tr::V;
    V p = Tr::set1(binom(kPower<F>, kTerms));
    if constexpr (kTerms >= 8) p = Tr::fma(p, t, Tr::set1(binom(kPower<F>, 7)));
    if constexpr (kTerms >= 7) p = Tr::fma(p, t, Tr::set1(binom(kPower<F>, 6)));
    if constexpr (kTerms >= 6) p = Tr::fma(p, t, Tr::set1(binom(kPower<F>, 5)));
    if constexpr (kTerms >= 5) p = Tr::fma(p, t, Tr::set1(binom(kPower<F>, 4)));
    if constexpr (kTerms >= 4) p = Tr::fma(p, t, Tr::set1(binom(kPower<F>, 3)));
    if constexpr (kTerms >= 3) p = Tr::fma(p, t, Tr::set1(binom(kPower<F>, 2)));
    p = Tr::fma(p, t, Tr::set1(binom(kPower<F>, 1)));
    return Tr::mul(t, p);
}

// The skeleton on double lanes: x normal (Pow3o2: positive, in its fast
// range), kTerms series terms, kLow: T in two parts.
template <class Tr, Root F, int kTerms, bool kLow> ZARN_VOR_INLINE typename Tr::V root_core(typename Tr::V x) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const V shifter = Tr::set1(0x1.8p52);
    const I xb = Tr::to_bits(Tr::abs(x));
    const I E = Tr::template ishr<52>(xb);
    const I i = Tr::iand(Tr::template ishr<47>(xb), Tr::iset1(31));
    const V m = Tr::from_bits(Tr::ior(Tr::iand(xb, Tr::iset1(Elem<double>::kMantMask)), Tr::iset1(Elem<double>::kOne)));
    const V mi = Tr::from_bits(Tr::ior(Tr::iset1(Elem<double>::kOne | (1ull << 46)), Tr::template ishl<47>(i)));
    const V t = Tr::mul(Tr::sub(m, mi), lookup<Tr>(zarn_vor_root_rcp, i));
    I j, field;
    if constexpr (F == Root::Pow3o2) {
        const I e1 = Tr::iadd(E, Tr::iset1(1));
        j = Tr::iand(e1, Tr::iset1(1));
        const I h = Tr::template ishr<1>(e1);
        field = Tr::isub(Tr::iadd(h, Tr::template ishl<1>(h)), Tr::iset1(513));
    } else {
        const V Ef = int_to_double<Tr>(E);
        const V kt = Tr::add(Tr::mul(Tr::sub(Ef, Tr::set1(1.0)), Tr::set1(1.0 / 3)), shifter);
        const V kf = Tr::sub(kt, shifter);
        const V jf = Tr::fnma(kf, Tr::set1(3.0), Ef);
        j = Tr::iand(Tr::to_bits(Tr::add(jf, shifter)), Tr::iset1(3));
        const I k = Tr::iand(Tr::to_bits(kt), Tr::iset1(0xFFFF));
        if constexpr (F == Root::Cbrt) field = Tr::iadd(k, Tr::iset1(682));
        if constexpr (F == Root::InvCbrt) field = Tr::isub(Tr::iset1(1364), k);
        if constexpr (F == Root::Pow2o3) field = Tr::iadd(Tr::template ishl<1>(k), Tr::iset1(341));
    }
    const I idx = Tr::iadd(Tr::template ishl<5>(j), i);
    V s = Tr::from_bits(Tr::template ishl<52>(field));
    if constexpr (F == Root::Cbrt || F == Root::InvCbrt) s = Tr::bor(s, Tr::sign(x));
    const V Th = lookup<Tr>(RootTab<F>::hi(), idx);
    const V tp = root_series<Tr, F, kTerms>(t);
    V y;
    if constexpr (kLow) {
        const V Tl = lookup<Tr>(RootTab<F>::lo(), idx);
        y = Tr::add(Th, Tr::fma(Th, tp, Tl));
    } else {
        y = Tr::fma(Th, tp, Th);
    }
    return Tr::mul(y, s);
}

// One double element by the HA skeleton (x normal, in the fast range).
template <Root F> ZARN_VOR_INLINE double root_one(double x) {
    return lane0<Sse<double>>(root_core<Sse<double>, F, 8, true>(Sse<double>::set1(x)));
}

// Rare routine of every class, computed in double precision.
template <Root F, class T> ZARN_VOR_INLINE int root_rare(T xin, T *y) {
    const double x = static_cast<double>(xin);
    const double inf = std::numeric_limits<double>::infinity();
    double r;
    int code = 0;
    if (x != x) {
        *y = xin + xin;
        return 0;
    }
    if (F == Root::Pow3o2) {
        if (x < 0) {
            *y = sizeof(T) == 4 ? static_cast<T>(qnan_f()) : static_cast<T>(qnan_d());
            return VOR_STATUS_ERRDOM;
        }
        if (x == 0) {
            r = 0;
        } else if (x == inf) {
            r = inf;
        } else if (x < 0x1p-678) {
            r = root_one<F>(x * 0x1p600) * 0x1p-900;
        } else if (x >= 0x1p680) {
            r = root_one<F>(x * 0x1p-600) * 0x1p900;
        } else {
            r = root_one<F>(x);
        }
    } else if (x == 0) {
        if (F == Root::InvCbrt) {
            r = std::signbit(x) ? -inf : inf;
            code = VOR_STATUS_SING;
        } else {
            // +-0, or a denormal under the flush-to-zero mode (DAZ: it
            // compares equal to 0 and is a zero): the zero of its sign.
            r = F == Root::Pow2o3 ? 0.0 : std::copysign(0.0, x);
        }
    } else if (std::fabs(x) == inf) {
        r = F == Root::Cbrt ? x : F == Root::Pow2o3 ? inf : (x > 0 ? 0.0 : -0.0);
    } else if (std::fabs(x) < std::numeric_limits<double>::min()) {
        // Denormal double: x 2^180, then the result's power of two back.
        const double v = root_one<F>(x * 0x1p180);
        r = F == Root::Cbrt ? v * 0x1p-60 : F == Root::InvCbrt ? v * 0x1p60 : v * 0x1p-120;
    } else {
        r = root_one<F>(x);
    }
    *y = static_cast<T>(r);
    return code;
}

// x^(3/2) from the reciprocal-square-root estimate (sets with fused
// multiply-add), x positive in the fast range.
template <class Tr, Acc kAcc> ZARN_VOR_INLINE typename Tr::V pow3o2_rsqrt(typename Tr::V x) {
    using V = typename Tr::V;
    using T = typename Tr::T;
    V r0;
    if constexpr (sizeof(T) == 8 && !Tr::kAvx512) {
        // The single-precision estimate of m, x = 2^2k m, scaled by 2^-k.
        V m, scale;
        split_even<Tr>(x, m, scale);
        r0 = Tr::mul(rsqrt_estimate<Tr>(m), scale);
    } else {
        r0 = rsqrt_estimate<Tr>(x);
    }
    if constexpr (sizeof(T) == 4 && Tr::kAvx512 && kAcc == Acc::EP) return Tr::mul(x, Tr::mul(x, r0));
    V g, h;
    goldschmidt<Tr>(x, r0, g, h);
    if constexpr (sizeof(T) == 8 && (kAcc == Acc::HA || (kAcc == Acc::LA && !Tr::kAvx512))) {
        const V r = Tr::fnma(h, g, Tr::set1(T(0.5)));
        g = Tr::fma(r, g, g);
        h = Tr::fma(r, h, h);
    }
    // EP, and single LA from the 14-bit estimate (g within 2^-27): x g.
    if constexpr ((kAcc == Acc::EP && (sizeof(T) == 4 || Tr::kAvx512)) ||
                  (kAcc == Acc::LA && sizeof(T) == 4 && Tr::kAvx512))
        return Tr::mul(x, g);
    const V d = Tr::fnma(g, g, x); // x - g^2
    const V xh = Tr::mul(x, h);
    if constexpr (kAcc == Acc::EP) return Tr::mul(x, Tr::fma(h, d, g));
    const V xg = Tr::mul(x, g);
    if constexpr (kAcc == Acc::LA) return Tr::fma(xh, d, xg);
    const V xg_err = Tr::fma(x, g, neg<Tr>(xg));
    return Tr::add(xg, Tr::fma(xh, d, xg_err));
}

#if defined(ZARN_VOR_HAVE_AVX512)
template <Root F> struct RootZTab;
template <> struct RootZTab<Root::Cbrt> {
    static const uint32_t *shi() { return zarn_vor_cbrt_z_s_hi; }
    static const uint32_t *slo() { return zarn_vor_cbrt_z_s_lo; }
    static const uint64_t *dhi() { return zarn_vor_cbrt_z_d_hi; }
    static const uint64_t *dlo() { return zarn_vor_cbrt_z_d_lo; }
};
template <> struct RootZTab<Root::InvCbrt> {
    static const uint32_t *shi() { return zarn_vor_invcbrt_z_s_hi; }
    static const uint32_t *slo() { return zarn_vor_invcbrt_z_s_lo; }
    static const uint64_t *dhi() { return zarn_vor_invcbrt_z_d_hi; }
    static const uint64_t *dlo() { return zarn_vor_invcbrt_z_d_lo; }
};
template <> struct RootZTab<Root::Pow2o3> {
    static const uint32_t *shi() { return zarn_vor_pow2o3_z_s_hi; }
    static const uint32_t *slo() { return zarn_vor_pow2o3_z_s_lo; }
    static const uint64_t *dhi() { return zarn_vor_pow2o3_z_d_hi; }
    static const uint64_t *dlo() { return zarn_vor_pow2o3_z_d_lo; }
};

// Entry q (0 .. 63) of a 64-entry row, lane by lane: two-register permutes
// over 32 entries, the half chosen by bit 5 of q (double: four permutes
// over 16 entries, by bits 4 and 5).
ZARN_VOR_INLINE __m512 pick64(const uint32_t *row, __m512i q) {
    const float *r = reinterpret_cast<const float *>(row);
    const __m512 lo = _mm512_permutex2var_ps(_mm512_load_ps(r), q, _mm512_load_ps(r + 16));
    const __m512 hi = _mm512_permutex2var_ps(_mm512_load_ps(r + 32), q, _mm512_load_ps(r + 48));
    return _mm512_mask_blend_ps(_mm512_test_epi32_mask(q, _mm512_set1_epi32(32)), lo, hi);
}
ZARN_VOR_INLINE __m512d pick64(const uint64_t *row, __m512i q) {
    const double *r = reinterpret_cast<const double *>(row);
    __m512d v[4];
    for (int h = 0; h < 4; ++h)
        v[h] = _mm512_permutex2var_pd(_mm512_load_pd(r + 16 * h), q, _mm512_load_pd(r + 16 * h + 8));
    const __mmask8 b4 = _mm512_test_epi64_mask(q, _mm512_set1_epi64(16));
    const __mmask8 b5 = _mm512_test_epi64_mask(q, _mm512_set1_epi64(32));
    return _mm512_mask_blend_pd(b5, _mm512_mask_blend_pd(b4, v[0], v[1]), _mm512_mask_blend_pd(b4, v[2], v[3]));
}

// Cbrt, InvCbrt, Pow2o3 on AVX-512 lanes, |x| normal.
template <class Tr, Root F, Acc kAcc> ZARN_VOR_INLINE typename Tr::V root_z(typename Tr::V x) {
    using V = typename Tr::V;
    using T = typename Tr::T;
    constexpr bool kS = sizeof(T) == 4;
    const V ax = Tr::abs(x);
    const V m = Tr::getmant(ax), e = Tr::getexp(ax);
    V c, kf;
    __m512i i, ji;
    if constexpr (kS) {
        c = _mm512_roundscale_ps(_mm512_rcp14_ps(m), (5 << 4) | _MM_FROUND_TO_NEAREST_INT);
        i = _mm512_and_si512(_mm512_srli_epi32(_mm512_castps_si512(c), 19), _mm512_set1_epi32(31));
        kf = _mm512_roundscale_ps(_mm512_mul_ps(_mm512_add_ps(e, _mm512_set1_ps(0.5f)), _mm512_set1_ps(1.0f / 3)),
                                  _MM_FROUND_TO_NEG_INF);
        ji = _mm512_cvtps_epi32(_mm512_fnmadd_ps(kf, _mm512_set1_ps(3.0f), e));
    } else {
        c = _mm512_roundscale_pd(_mm512_rcp14_pd(m), (5 << 4) | _MM_FROUND_TO_NEAREST_INT);
        i = _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(c), 48), _mm512_set1_epi64(31));
        kf = _mm512_roundscale_pd(_mm512_mul_pd(_mm512_add_pd(e, _mm512_set1_pd(0.5)), _mm512_set1_pd(1.0 / 3)),
                                  _MM_FROUND_TO_NEG_INF);
        ji = _mm512_cvtpd_epi64(_mm512_fnmadd_pd(kf, _mm512_set1_pd(3.0), e));
    }
    // q = 17 j + i
    const __m512i q = kS ? _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(ji, 4), ji), i)
                         : _mm512_add_epi64(_mm512_add_epi64(_mm512_slli_epi64(ji, 4), ji), i);
    const V r = Tr::fma(c, m, Tr::set1(T(-1)));
    constexpr int kTerms = kS ? (kAcc == Acc::HA   ? 4
                                 : kAcc == Acc::LA ? 3
                                                   : 2)
                              : (kAcc == Acc::HA   ? 10
                                 : kAcc == Acc::LA ? 9
                                                   : 4);
    V rp;
    if constexpr (kS && F == Root::Cbrt && kAcc == Acc::HA) {
        V p = Tr::fma(r, Tr::set1(0.06177281f), Tr::set1(-0.11115148f));
        p = Tr::fma(p, r, Tr::set1(0.3333333f));
        rp = Tr::mul(r, p);
    } else {
        V p = Tr::set1(T(binom(kPower<F>, kTerms)));
        for (int k = kTerms - 1; k >= 1; --k) p = Tr::fma(p, r, Tr::set1(T(binom(kPower<F>, k))));
        rp = Tr::mul(r, p);
    }
    V A, y;
    if constexpr (kS)
        A = pick64(RootZTab<F>::shi(), q);
    else
        A = pick64(RootZTab<F>::dhi(), q);
    if constexpr (kAcc == Acc::HA) {
        V Al;
        if constexpr (kS)
            Al = pick64(RootZTab<F>::slo(), q);
        else
            Al = pick64(RootZTab<F>::dlo(), q);
        y = Tr::add(A, Tr::fma(A, rp, Al));
    } else {
        y = Tr::fma(A, rp, A);
    }
    // 2^(3pk): k for Cbrt, -k for InvCbrt, 2k for Pow2o3.
    const V scale = F == Root::Cbrt ? kf : F == Root::InvCbrt ? neg<Tr>(kf) : Tr::add(kf, kf);
    y = Tr::scalef(y, scale);
    if constexpr (F != Root::Pow2o3) y = Tr::bor(y, Tr::sign(x));
    return y;
}
#endif

template <Root F> struct RootName;
template <> struct RootName<Root::Cbrt> {
    static const char *s() { return "vsCbrt"; }
    static const char *d() { return "vdCbrt"; }
};
template <> struct RootName<Root::InvCbrt> {
    static const char *s() { return "vsInvCbrt"; }
    static const char *d() { return "vdInvCbrt"; }
};
template <> struct RootName<Root::Pow2o3> {
    static const char *s() { return "vsPow2o3"; }
    static const char *d() { return "vdPow2o3"; }
};
template <> struct RootName<Root::Pow3o2> {
    static const char *s() { return "vsPow3o2"; }
    static const char *d() { return "vdPow3o2"; }
};

template <class Tr, Root F, Acc kAcc> struct RootOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = T(1);
    static const char *name() { return op_name<T>(RootName<F>::s(), RootName<F>::d()); }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        using E = Elem<T>;
        if constexpr (F == Root::Pow3o2) {
            // [2^-82, 2^82) single, [2^-678, 2^680) double.  The HA form
            // from the estimate needs the rounding error of x g, about
            // y 2^-24 (2^-53): from 2^-64 (2^-640) up, so that it stays a
            // normal number under flush-to-zero.
            constexpr bool kErr = kAcc == Acc::HA && Tr::kFma;
            constexpr int kLo = sizeof(T) == 4 ? (kErr ? -64 : -82) : (kErr ? -640 : -678);
            constexpr int kHi = sizeof(T) == 4 ? 82 : 680;
            special = outside_bits<Tr>(x, static_cast<typename E::U>(kLo + E::kBias) << E::kMantBits,
                                       static_cast<typename E::U>(kHi + E::kBias) << E::kMantBits);
        } else {
            special = outside_bits<Tr>(Tr::abs(x), E::kMantMask + 1, E::kExpMask);
        }
#if defined(ZARN_VOR_HAVE_AVX512)
        if constexpr (Tr::kAvx512 && F != Root::Pow3o2) return root_z<Tr, F, kAcc>(x);
#endif
        if constexpr (F == Root::Pow3o2 && Tr::kFma) return pow3o2_rsqrt<Tr, kAcc>(x);
        if constexpr (sizeof(T) == 8) {
            if constexpr (kAcc == Acc::HA) return root_core<Tr, F, 8, true>(x);
            if constexpr (kAcc == Acc::LA) return root_core<Tr, F, 7, false>(x);
            if constexpr (kAcc == Acc::EP) return root_core<Tr, F, 3, false>(x);
        } else {
            using W = Wide<Tr>;
            using D = typename W::D;
            typename D::V lo, hi;
            W::widen(x, lo, hi);
            constexpr int kTerms = kAcc == Acc::HA ? 7 : 3;
            return W::narrow(root_core<D, F, kTerms, false>(lo), root_core<D, F, kTerms, false>(hi));
        }
    }
    int rare(const T *a, const T *, T *r) const { return root_rare<F, T>(*a, r); }
};

} // namespace rootspow
ZARN_VOR_ISA_END

#endif
