/*
 * log1p_method.h - y = ln(1 + x), single and double precision, three
 * accuracy classes, over the SIMD traits; instantiated per kernel column
 * (log1p.<isa>.cpp).
 *
 * u = 1 + x is formed with its rounding error e exactly (fast two-sum of
 * max(1, x) and min(1, x)); u goes through the logarithm reduction of
 * ln_method.h and e, scaled like the reduced argument, joins the low-order
 * part of r, so that small x keep all their bits (log1p(x) = x for tiny x).
 * The sign bit of x is ORed into the result: -0 gives -0.
 *
 * Bounds: HA <= 1 ulp, LA <= 4 ulp, EP relative error <= 2^-11 / 2^-26.
 *
 * Fast range: -1 < x < 2^118 (single) or < 0x1.ffffffffff000p+1012 (double).
 * Rare routine (all classes): NaN -> quiet NaN; +inf -> +inf; x < -1 or
 * -inf -> NaN, domain error (1); x = -1 -> -inf, singularity (2); large x ->
 * ln(1 + x) (no report).
 */
#ifndef ZARN_VOR_LOG1P_METHOD_H
#define ZARN_VOR_LOG1P_METHOD_H

#include "vor/ln/ln_method.h"

ZARN_VOR_ISA_BEGIN
namespace explog {

template <class Tr> ZARN_VOR_INLINE void one_plus(typename Tr::V x, typename Tr::V &u, typename Tr::V &e) {
    const typename Tr::V one = Tr::set1(static_cast<typename Tr::T>(1));
    fast_two_sum<Tr>(Tr::max(x, one), Tr::min(x, one), u, e);
}

template <class Tr, Acc kAcc> struct Log1pS {
    using T = float;
    using V = typename Tr::V;
    using M = typename Tr::M;
    using I = typename Tr::I;
    using Traits = Tr;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = 0.0f;
    static const char *name() { return "vsLog1p"; }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        special =
            Tr::mor(Tr::mor(Tr::unord(x, x), Tr::lt(x, Tr::set1(-0x1.fffffep-1f))), Tr::ge(x, Tr::set1(0x1p118f)));
        V u, e;
        one_plus<Tr>(x, u, e);
        V k, rhi;
        I d;
        ln_s_reduce<Tr>(u, k, rhi, d);
        // e * 2^-k: 2^-k from the exponent part of d = bits(u) - bits(2/3).
        const V scale = Tr::from_bits(Tr::isub(Tr::iset1(0x3F800000u), Tr::iand(d, Tr::iset1(0xFF800000u))));
        const V y = ln_s_finish<Tr, kAcc, true, true>(k, rhi, Tr::mul(e, scale));
        return Tr::bor(y, Tr::sign(x));
    }
    int rare(const T *a, const T *, T *y) const {
        const float x = *a;
        int code;
        if (ln_special(x, -1.0f, y, &code)) return code;
        // Large x: ln(1 + x) = ln x to within far less than an ulp.
        using S = Sse<float>;
        *y = lane0<S>(ln_s_core<S, Acc::HA>(S::set1(x), S::zero()));
        return 0;
    }
};

template <class Tr, Acc kAcc, bool kExact> struct Log1pD {
    using T = double;
    using V = typename Tr::V;
    using M = typename Tr::M;
    using Traits = Tr;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = 0.0;
    static const char *name() { return "vdLog1p"; }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        V u, e;
        if constexpr (Tr::kAvx512 && !kExact) {
            // e = x - (u - 1) is the exact rounding error of u up to x =
            // 2^53 (u - 1 is exact for u >= 1/2); above, it is off by at
            // most ulp(u), worth under 2^-51 (1/64 ulp) against ln u > 36.
            u = Tr::add(x, Tr::set1(1.0));
            e = Tr::sub(x, Tr::sub(u, Tr::set1(1.0)));
            // x >= -1 + 2^-53 (the largest double above -1) exactly when u
            // > 0, u = x at the upper limit, u is NaN with x: one range test.
            special = outside_bits<Tr>(u, 1, 0x7F3FFFFFFFFFF000ull);
        } else {
            special = Tr::mor(Tr::mor(Tr::unord(x, x), Tr::lt(x, Tr::set1(-0x1.fffffffffffffp-1))),
                              Tr::ge(x, Tr::set1(0x1.ffffffffff000p+1012)));
            one_plus<Tr>(x, u, e);
        }
        const V y = ln_d_fast<Tr, kAcc, kExact, true>(u, e);
        return Tr::bor(y, Tr::sign(x));
    }
    int rare(const T *a, const T *, T *y) const {
        const double x = *a;
        int code;
        if (ln_special(x, -1.0, y, &code)) return code;
        using S = Sse<double>;
        *y = lane0<S>(ln_d_core<S, Acc::HA, true, false>(S::set1(x), S::zero(), S::zero()));
        return 0;
    }
};

} // namespace explog
ZARN_VOR_ISA_END

#endif
