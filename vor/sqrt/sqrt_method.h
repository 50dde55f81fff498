/*
 * sqrt_method.h - y = sqrt(x) and y = 1/sqrt(x), single and double
 * precision, three accuracy classes, written once over the SIMD traits.
 *
 *   Sqrt, single: r0 = the reciprocal-square-root estimate of x;
 *     EP  y = x r0;
 *     LA  s = x r0, y = s + (r0/2)(x - s s);
 *     HA  (AVX2, AVX-512) u = x r0, v = r0/2, K = 1/2 - v u, w = u + K u,
 *         y = w + (x - w w)(v + K v); (the sets without fused multiply-add
 *         and the estimate-free kernels) the hardware root, correctly
 *         rounded.
 *   Sqrt, double, AVX-512: r0 = the 14-bit estimate of x, h = r0/2,
 *     g = x r0, r = 1/2 - h g, g1 = g + r g, h1 = h + r h;
 *     EP  s = x r0, y = s + s (1/2 - s h);
 *     LA  y = g1 + g1 (1/2 - g1 h1);
 *     HA  y = g1 + h1 (x - g1 g1); from 2^-916 up, so that the residual
 *         does not fall into the denormal range (smaller x go to the rare
 *         routine, which is exact).
 *   Sqrt, double, AVX2: the hardware root in every class (faster there
 *     than the series below, and correctly rounded).
 *   Sqrt, double, sets without fused multiply-add: x = 2^2k m, m in [1, 4);
 *     r0 = the single-precision estimate of m scaled by 2^-k;
 *     e = 1 - x r0^2; with the series of (1 - e)^(-1/2):
 *     EP  y = x (c0 + e (c1 + e c2)) r0;
 *     LA  y = x r0 (1 + e P(e)), P of degree 3;
 *     HA  the hardware root.
 *   InvSqrt (sets with fused multiply-add): y0 = the estimate, e = 1 - x y0^2
 *     formed exactly (x y0 split into its rounded value and error), then
 *     y = y0 + y0 e P(e) with the series P(e) = 1/2 + 3/8 e + ... of
 *     (1 - e)^(-1/2) - 1 over e, as many terms as the class and the
 *     estimate need; no division and no hardware root.
 *     single: EP the 14-bit estimate alone (AVX-512; one Newton step below);
 *       LA one Newton step; HA 2 terms.
 *     double, AVX-512: EP 2 terms, LA 4 terms (e not split), HA 4 terms;
 *     double, AVX2: x = 2^2k m as for Sqrt; EP y = r0 (c0 + e (c1 + e c2)),
 *       HA y = r0 + r0 e P(e), P of degree 3.
 *   InvSqrt (sets without fused multiply-add): single HA 1/sqrt in double
 *     precision, rounded once; LA one Newton step; double LA, EP 1/sqrt(x);
 *     HA y0 = 1/s with s = sqrt(x), corrected by the exact residuals of
 *     s*s against x and of s*y0 against 1.
 *   The estimate-free kernels (kExact: the E2 column) use only the
 *     hardware root, division and exact products, so that their results
 *     are the same on every processor.
 *
 * Bounds: HA <= 1 ulp (Sqrt HA with the hardware root: correctly rounded),
 * LA <= 4 ulp, EP relative error <= 2^-11 (single), 2^-26 (double).
 *
 * Fast range: positive normal x below +inf (single-precision LA and HA
 * with the estimate: from 2^-100, so that the correction's residual stays
 * a normal number under flush-to-zero; double-precision HA on AVX-512:
 * from 2^-916).  Everything else goes to the rare
 * routine (the same in all classes):
 *   Sqrt:    NaN -> NaN; +inf -> +inf; x < 0 (-inf too) -> NaN (sign set),
 *            status 1; +-0 -> +-0; denormal -> its root (exact rounding),
 *            under the flush-to-zero mode the zero of its sign.
 *   InvSqrt: NaN -> NaN; +inf -> +0; x < 0 -> NaN, status 1; +-0 -> +-inf,
 *            status 2; denormal -> 1/sqrt(x), under the flush-to-zero mode
 *            +-inf, status 2 (a denormal is a zero there).
 */
#ifndef ZARN_VOR_SQRT_METHOD_H
#define ZARN_VOR_SQRT_METHOD_H

#include <cmath>
#include <limits>

#include "vor/roots/rootspow_common.h"

ZARN_VOR_ISA_BEGIN
namespace rootspow {

template <class Tr> ZARN_VOR_INLINE typename Tr::M outside_positive_normal(typename Tr::V x) {
    using E = Elem<typename Tr::T>;
    // from the smallest normal up to, not including, +inf
    return outside_bits<Tr>(x, E::kMantMask + 1, E::kExpMask);
}

// Lanes outside [2^kLowExp, +inf): the fast range of the methods whose
// residual x - s s must stay a normal number.
template <class Tr, int kLowExp> ZARN_VOR_INLINE typename Tr::M outside_from(typename Tr::V x) {
    using E = Elem<typename Tr::T>;
    return outside_bits<Tr>(x, static_cast<typename E::U>(kLowExp + E::kBias) << E::kMantBits, E::kExpMask);
}

// Rare routines (scalar, exact by the hardware root).
template <class T> ZARN_VOR_INLINE int sqrt_rare(T x, T *y) {
    if (x != x) {
        *y = x + x;
        return 0;
    }
    if (x < 0) {
        *y = sizeof(T) == 4 ? static_cast<T>(qnan_f()) : static_cast<T>(qnan_d());
        return VOR_STATUS_ERRDOM;
    }
    // +-0 keep their sign.  Under the flush-to-zero mode (DAZ) a denormal
    // compares equal to 0 here and is a zero: its root is the zero of its
    // sign, never the denormal itself (x == 0 does not make x a zero).
    if (x == 0) {
        *y = std::copysign(T(0), x);
        return 0;
    }
    // Single precision: the double root rounded to float is correctly
    // rounded; double precision: the hardware root of the denormal.
    *y = static_cast<T>(__builtin_sqrt(static_cast<double>(x)));
    return 0;
}

// x = 2^2k m with m in [1, 4) (the parity of the exponent goes into m):
// m, and 2^-k as a double.  x positive and normal.
template <class Tr> ZARN_VOR_INLINE void split_even(typename Tr::V x, typename Tr::V &m, typename Tr::V &scale) {
    using I = typename Tr::I;
    const I xb = Tr::to_bits(x);
    const I e1 = Tr::iadd(Tr::template ishr<52>(xb), Tr::iset1(1)); // E + 1
    m = Tr::from_bits(Tr::ior(Tr::iand(xb, Tr::iset1(Elem<double>::kMantMask)),
                              Tr::template ishl<52>(Tr::iadd(Tr::iand(e1, Tr::iset1(1)), Tr::iset1(1023)))));
    scale = Tr::from_bits(Tr::template ishl<52>(Tr::isub(Tr::iset1(1535), Tr::template ishr<1>(e1))));
}

// 1/sqrt(x) of a positive normal double: x = 2^2k m; the correctly rounded
// root s of m, y0 = 1/s, corrected by the exact residuals of s*s against m
// and of s*y0 against 1; times 2^-k.
template <class Tr> ZARN_VOR_INLINE typename Tr::V invsqrt_d_ha(typename Tr::V x) {
    using V = typename Tr::V;
    V m, scale;
    split_even<Tr>(x, m, scale);
    const V s = Tr::sqrt(m);
    const V y0 = Tr::div(Tr::set1(1.0), s);
    V p, q;
    two_prod<Tr>(s, s, p, q);
    const V delta = Tr::sub(Tr::sub(m, p), q); // m - s^2
    two_prod<Tr>(s, y0, p, q);
    const V t = Tr::sub(Tr::sub(Tr::set1(1.0), p), q); // 1 - s y0
    const V corr = Tr::sub(t, Tr::mul(Tr::mul(Tr::set1(0.5), delta), Tr::mul(y0, y0)));
    return Tr::mul(Tr::fma(y0, corr, y0), scale);
}

template <class T> ZARN_VOR_INLINE int invsqrt_rare(T x, T *y) {
    if (x != x) {
        *y = x + x;
        return 0;
    }
    if (x < 0) {
        *y = sizeof(T) == 4 ? static_cast<T>(qnan_f()) : static_cast<T>(qnan_d());
        return VOR_STATUS_ERRDOM;
    }
    if (x == 0) {
        *y = std::signbit(x) ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return VOR_STATUS_SING;
    }
    if (x == std::numeric_limits<T>::infinity()) {
        *y = 0;
        return 0;
    }
    if (sizeof(T) == 4) {
        *y = static_cast<T>(1.0 / __builtin_sqrt(static_cast<double>(x)));
    } else {
        // A denormal: scale into the normal range, then back (exact).
        const double xs = static_cast<double>(x) * 0x1p200;
        *y = static_cast<T>(lane0<Sse<double>>(invsqrt_d_ha<Sse<double>>(Sse<double>::set1(xs))) * 0x1p100);
    }
    return 0;
}

// One Goldschmidt step from the estimate r0 of 1/sqrt(x): g1 ~ sqrt(x),
// h1 ~ 1/(2 sqrt(x)), each with about twice the estimate's bits.
template <class Tr>
ZARN_VOR_INLINE void goldschmidt(typename Tr::V x, typename Tr::V r0, typename Tr::V &g1, typename Tr::V &h1) {
    using V = typename Tr::V;
    using T = typename Tr::T;
    const V h = Tr::mul(Tr::set1(T(0.5)), r0), g = Tr::mul(x, r0);
    const V r = Tr::fnma(h, g, Tr::set1(T(0.5)));
    g1 = Tr::fma(r, g, g);
    h1 = Tr::fma(r, h, h);
}

// e = 1 - x y0^2 for an estimate y0 of 1/sqrt(x); kSplit: with the
// rounding error of x y0, so that e is exact but for its own rounding.
template <class Tr, bool kSplit> ZARN_VOR_INLINE typename Tr::V rsqrt_residual(typename Tr::V x, typename Tr::V y0) {
    using V = typename Tr::V;
    using T = typename Tr::T;
    const V p = Tr::mul(x, y0);
    const V e = Tr::fnma(p, y0, Tr::set1(T(1)));
    if constexpr (!kSplit) return e;
    const V pl = Tr::fma(x, y0, neg<Tr>(p));
    return Tr::fnma(pl, y0, e);
}

// e P(e) with the first kTerms coefficients 1/2, 3/8, 5/16, 35/128 of the
// series of (1 - e)^(-1/2) - 1 over e.
template <class Tr, int kTerms> ZARN_VOR_INLINE typename Tr::V rsqrt_series(typename Tr::V e) {
    using V = typename Tr::V;
    using T = typename Tr::T;
    const T c[4] = {T(0.5), T(0.375), T(0.3125), T(0.2734375)};
    V p = Tr::set1(c[kTerms - 1]);
    for (int k = kTerms - 2; k >= 0; --k) p = Tr::fma(p, e, Tr::set1(c[k]));
    return Tr::mul(e, p);
}

template <class Tr, Acc kAcc, bool kExact> struct SqrtOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = T(1);
    static const char *name() { return op_name<T>("vsSqrt", "vdSqrt"); }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        if constexpr (sizeof(T) == 4) {
            if constexpr (kExact || (kAcc == Acc::HA && !Tr::kFma)) {
                special = outside_positive_normal<Tr>(x);
                return Tr::sqrt(x);
            } else {
                // LA, HA: the correction's residual x - s s is about
                // x 2^-12: below 2^-100 it would fall under the normal
                // range, where flush-to-zero drops it; the rare routine
                // takes these arguments.
                special = kAcc == Acc::EP ? outside_positive_normal<Tr>(x) : outside_from<Tr, -100>(x);
                const V r0 = rsqrt_estimate<Tr>(x);
                if constexpr (kAcc == Acc::EP) {
                    return Tr::mul(x, r0);
                } else if constexpr (kAcc == Acc::LA) {
                    const V s = Tr::mul(x, r0);
                    return Tr::fma(Tr::mul(Tr::set1(0.5f), r0), Tr::fnma(s, s, x), s);
                } else {
                    const V u = Tr::mul(x, r0), v = Tr::mul(Tr::set1(0.5f), r0);
                    const V K = Tr::fnma(v, u, Tr::set1(0.5f));
                    const V w = Tr::fma(K, u, u);
                    return Tr::fma(Tr::fnma(w, w, x), Tr::fma(K, v, v), w);
                }
            }
        } else if constexpr (Tr::kAvx512 && !kExact) {
            // HA: x - g1 g1 keeps its bits only while x is well above the
            // denormal range; the rare routine takes x below 2^-916.
            special = kAcc == Acc::HA ? outside_from<Tr, -916>(x) : outside_positive_normal<Tr>(x);
            const V r0 = rsqrt_estimate<Tr>(x);
            if constexpr (kAcc == Acc::EP) {
                const V s = Tr::mul(x, r0);
                return Tr::fma(s, Tr::fnma(s, Tr::mul(Tr::set1(0.5), r0), Tr::set1(0.5)), s);
            }
            V g1, h1;
            goldschmidt<Tr>(x, r0, g1, h1);
            if constexpr (kAcc == Acc::LA) return Tr::fma(g1, Tr::fnma(g1, h1, Tr::set1(0.5)), g1);
            return Tr::fma(h1, Tr::fnma(g1, g1, x), g1);
        } else {
            special = outside_positive_normal<Tr>(x);
            // HA, and every class with fused multiply-add (AVX2): the
            // hardware root, faster there than the series.
            if constexpr (kExact || kAcc == Acc::HA || Tr::kFma) {
                return Tr::sqrt(x);
            } else {
                // x = 2^2k m, m in [1, 4): r0 = estimate(m) 2^-k.
                V m, scale;
                split_even<Tr>(x, m, scale);
                const V r0 = Tr::mul(rsqrt_estimate<Tr>(m), scale);
                const V xr = Tr::mul(x, r0);
                const V e = Tr::fnma(xr, r0, Tr::set1(1.0));
                if constexpr (kAcc == Acc::EP) {
                    V p = Tr::fma(e, Tr::set1(0.37500018328707924), Tr::set1(0.5000001256825531));
                    p = Tr::fma(p, e, Tr::set1(0.9999999999999803));
                    return Tr::mul(xr, p);
                } else {
                    V p = Tr::fma(e, Tr::set1(0.27343754675366555), Tr::set1(0.31250016501874495));
                    p = Tr::fma(p, e, Tr::set1(0.37500000000001366));
                    p = Tr::fma(p, e, Tr::set1(0.49999999999997785));
                    return Tr::fma(xr, Tr::mul(e, p), xr);
                }
            }
        }
    }
    int rare(const T *a, const T *, T *r) const { return sqrt_rare<T>(*a, r); }
};

template <class Tr, Acc kAcc, bool kExact> struct InvSqrtOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = T(1);
    static const char *name() { return op_name<T>("vsInvSqrt", "vdInvSqrt"); }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        special = outside_positive_normal<Tr>(x);
        if constexpr (Tr::kFma && !kExact && (sizeof(T) == 4 || Tr::kAvx512)) {
            const V y0 = rsqrt_estimate<Tr>(x);
            if constexpr (sizeof(T) == 4) {
                if constexpr (kAcc == Acc::EP && Tr::kRcpBits >= 14) return y0;
                if constexpr (kAcc == Acc::HA)
                    return Tr::fma(y0, rsqrt_series<Tr, 2>(rsqrt_residual<Tr, true>(x, y0)), y0);
                // one Newton step: y1 = y0 + y0 (1/2 - (x y0 / 2) y0)
                const V h = Tr::mul(Tr::mul(Tr::set1(0.5f), x), y0);
                const V e = Tr::fnma(h, y0, Tr::set1(0.5f));
                return Tr::fma(y0, e, y0);
            } else {
                // 14-bit estimate: e < 2^-13.
                const V e = rsqrt_residual<Tr, kAcc == Acc::HA>(x, y0);
                return Tr::fma(y0, rsqrt_series < Tr, kAcc == Acc::EP ? 2 : 4 > (e), y0);
            }
        } else if constexpr (Tr::kFma && !kExact && kAcc != Acc::LA) {
            // Double, AVX2: x = 2^2k m, r0 = estimate(m) 2^-k (about 12 bits).
            V m, scale;
            split_even<Tr>(x, m, scale);
            const V r0 = Tr::mul(rsqrt_estimate<Tr>(m), scale);
            if constexpr (kAcc == Acc::EP) {
                const V e = rsqrt_residual<Tr, false>(x, r0);
                V p = Tr::fma(e, Tr::set1(0.37500018328707924), Tr::set1(0.5000001256825531));
                p = Tr::fma(p, e, Tr::set1(0.9999999999999803));
                return Tr::mul(r0, p);
            } else {
                const V e = rsqrt_residual<Tr, true>(x, r0);
                V p = Tr::fma(e, Tr::set1(0.27343754675366555), Tr::set1(0.31250016501874495));
                p = Tr::fma(p, e, Tr::set1(0.37500000000001366));
                p = Tr::fma(p, e, Tr::set1(0.49999999999997785));
                return Tr::fma(r0, Tr::mul(e, p), r0);
            }
        } else if constexpr (sizeof(T) == 4) {
            if constexpr (kExact || kAcc == Acc::HA) {
                using W = Wide<Tr>;
                using D = typename W::D;
                typename D::V lo, hi;
                W::widen(x, lo, hi);
                lo = D::div(D::set1(1.0), D::sqrt(lo));
                hi = D::div(D::set1(1.0), D::sqrt(hi));
                return W::narrow(lo, hi);
            } else {
                const V y0 = rsqrt_estimate<Tr>(x);
                if constexpr (kAcc == Acc::EP && Tr::kRcpBits >= 14) return y0;
                // y1 = y0 + y0 (1/2 - (x y0 / 2) y0)
                const V h = Tr::mul(Tr::mul(Tr::set1(0.5f), x), y0);
                const V e = Tr::fnma(h, y0, Tr::set1(0.5f));
                return Tr::fma(y0, e, y0);
            }
        } else {
            if constexpr (kExact || kAcc == Acc::HA) {
                return invsqrt_d_ha<Tr>(x);
            } else {
                return Tr::div(Tr::set1(1.0), Tr::sqrt(x));
            }
        }
    }
    int rare(const T *a, const T *, T *r) const { return invsqrt_rare<T>(*a, r); }
};

} // namespace rootspow
ZARN_VOR_ISA_END

#endif
