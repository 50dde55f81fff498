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
 * Bounds: HA <= 1 ulp, LA <= 4 ulp, EP relative error <= 2^-11 (single),
 * 2^-26 (double).
 *
 * Fast range: normal |x| (Pow3o2: 2^-678 <= x < 2^680 double, 2^-82 <= x <
 * 2^82 single).  The rare routine (all classes, double precision):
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

ZARN_VOR_ISA_BEGIN
namespace rootspow {

enum class Root { Cbrt, InvCbrt, Pow2o3, Pow3o2 };

// Binomial coefficient (p choose n) of the series of (1 + t)^p.
constexpr double binom(double p, int n) {
    double c = 1.0;
    for (int k = 1; k <= n; ++k) c = c * (p - (k - 1)) / k;
    return c;
}
template <Root F> constexpr double kPower = F == Root::Cbrt ? 1.0 / 3 : F == Root::InvCbrt ? -1.0 / 3
                                                                     : F == Root::Pow2o3 ? 2.0 / 3 : 1.5;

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
template <class Tr, Root F, int kTerms>
ZARN_VOR_INLINE typename Tr::V root_series(typename Tr::V t) {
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
template <class Tr, Root F, int kTerms, bool kLow>
ZARN_VOR_INLINE typename Tr::V root_core(typename Tr::V x) {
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
template <Root F>
ZARN_VOR_INLINE double root_one(double x) {
    return lane0<Sse<double>>(root_core<Sse<double>, F, 8, true>(Sse<double>::set1(x)));
}

// Rare routine of every class, computed in double precision.
template <Root F, class T>
ZARN_VOR_INLINE int root_rare(T xin, T *y) {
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

template <Root F> struct RootName;
template <> struct RootName<Root::Cbrt> { static const char *s() { return "vsCbrt"; } static const char *d() { return "vdCbrt"; } };
template <> struct RootName<Root::InvCbrt> { static const char *s() { return "vsInvCbrt"; } static const char *d() { return "vdInvCbrt"; } };
template <> struct RootName<Root::Pow2o3> { static const char *s() { return "vsPow2o3"; } static const char *d() { return "vdPow2o3"; } };
template <> struct RootName<Root::Pow3o2> { static const char *s() { return "vsPow3o2"; } static const char *d() { return "vdPow3o2"; } };

template <class Tr, Root F, Acc kAcc>
struct RootOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = T(1);
    static const char *name() { return sizeof(T) == 4 ? RootName<F>::s() : RootName<F>::d(); }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        if constexpr (F == Root::Pow3o2) {
            const T lo = sizeof(T) == 4 ? T(0x1p-82) : T(0x1p-678);
            const T hi = sizeof(T) == 4 ? T(0x1p82) : T(0x1p680);
            special = Tr::mor(Tr::unord(x, x), Tr::mor(Tr::lt(x, Tr::set1(lo)), Tr::ge(x, Tr::set1(hi))));
        } else {
            const V ax = Tr::abs(x);
            special = Tr::mor(Tr::unord(x, x), Tr::mor(Tr::lt(ax, Tr::set1(std::numeric_limits<T>::min())),
                                                       Tr::gt(ax, Tr::set1(std::numeric_limits<T>::max()))));
        }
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

}  // namespace rootspow
ZARN_VOR_ISA_END

#endif
