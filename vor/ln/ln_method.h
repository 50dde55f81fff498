/*
 * ln_method.h - y = ln(x), single and double precision, three accuracy
 * classes; written once over the SIMD traits and instantiated per kernel
 * column (ln.<isa>.cpp).  The reductions here are shared with log1p.
 *
 * Single: x = 2^k * m with m in [2/3, 4/3) by integer arithmetic on the
 * bits; ln x = k ln2 + r + r^2 P(r), r = m - 1 (exact), P(r) = -1/2 + r Q(r).
 * HA sums k*ln2_hi, r and the exact head of -r^2/2 exactly and folds the
 * rounding errors with k*ln2_lo, the rest of r^2/2 and r^3 Q(r) into one
 * final addition; LA and EP use a one-part ln2 and shorter polynomials.
 *
 * Double: x = 2^e * m, m in [1, 2); L = m * 2^-10; c = round(1/L) (from
 * the reciprocal estimate, or a division on columns that must give the
 * same bits on every processor), 512 <= c <= 1024; r = c L - 1 exactly;
 * ln x = e ln2 + (-ln(c/1024)) + ln(1 + r).  HA keeps ln2 and the table
 * value in two parts, with the unbiased exponent e, so that e*ln2_hi +
 * T_hi[c] is exact and vanishes where the result is small, and adds r with
 * a two-sum.  LA and EP read one table value per lane: ln(1024/c), or
 * ln(512/c) for c <= 724 with the exponent one higher, so that x = 1 and x
 * just below 1 give exactly 0 before ln(1 + r) (ln(1) = +0, results near 1
 * keep their relative accuracy); EP also shortens the polynomial.  On
 * AVX-512 (column Z0) every class reduces with getmant/getexp and 32-entry
 * tables held in registers instead (ln_d_core_reg).
 *
 * Bounds: HA <= 1 ulp, LA <= 4 ulp, EP relative error <= 2^-11 / 2^-26.
 *
 * Fast range: positive normal finite x.  Rare routine (all classes):
 *   NaN -> quiet NaN; +inf -> +inf; x < 0 or -inf -> NaN, domain error
 *   (1); +-0 -> -inf, singularity (2); positive denormal -> ln x computed
 *   from x * 2^60 with the exponent lowered by 60 (no report).
 */
#ifndef ZARN_VOR_LN_METHOD_H
#define ZARN_VOR_LN_METHOD_H

#include "vor/common/explog_common.h"
#include "vor/gen/pow_tables.h"

ZARN_VOR_ISA_BEGIN
namespace explog {

// ------------------------------------------------------------------ single
// k (as a float) and m - 1 for x = 2^k m, m in [2/3, 4/3); d = bits(x) -
// bits(2/3) is returned for callers that need 2^-k.
template <class Tr>
ZARN_VOR_INLINE void ln_s_reduce(typename Tr::V x, typename Tr::V &k, typename Tr::V &r, typename Tr::I &d) {
    using I = typename Tr::I;
    const I two_thirds = Tr::iset1(0x3F2AAAABu);
    d = Tr::isub(Tr::to_bits(x), two_thirds);
    const typename Tr::V m = Tr::from_bits(Tr::iadd(Tr::iand(d, Tr::iset1(0x007FFFFFu)), two_thirds));
    // Arithmetic d >> 23 through a biased logical shift: (k + 256) read as
    // the low mantissa bits of 2^23.
    const I kb = Tr::template ishr<23>(Tr::iadd(d, Tr::iset1(0x80000000u)));
    k = Tr::sub(Tr::from_bits(Tr::ior(kb, Tr::iset1(0x4B000000u))), Tr::set1(8388864.0f));
    r = Tr::sub(m, Tr::set1(1.0f));
}

// Q(r) with ln(1 + r) = r - r^2/2 + r^3 Q(r) for the single logarithm of
// class kAcc (kLog1p: the LA polynomial of log1p).
template <class Tr, Acc kAcc, bool kLog1p> ZARN_VOR_INLINE typename Tr::V ln_s_q(typename Tr::V r) {
    using V = typename Tr::V;
    V p;
    if constexpr (kAcc == Acc::HA) {
        // Degree 8, fitted by tools/fit_ln_poly.py (relative error of the
        // result, coefficients rounded to float one by one).
        p = Tr::fma(r, Tr::set1(0x1.e97916p-4f), Tr::set1(-0x1.06e67p-3f));
        p = Tr::fma(p, r, Tr::set1(0x1.b9354cp-4f));
        p = Tr::fma(p, r, Tr::set1(-0x1.f39efcp-4f));
        p = Tr::fma(p, r, Tr::set1(0x1.24ea86p-3f));
        p = Tr::fma(p, r, Tr::set1(-0x1.559834p-3f));
        p = Tr::fma(p, r, Tr::set1(0x1.9997f4p-3f));
        p = Tr::fma(p, r, Tr::set1(-0x1.ffff14p-3f));
        p = Tr::fma(p, r, Tr::set1(0x1.555556p-2f));
    } else if constexpr (kAcc == Acc::LA && kLog1p) {
        p = Tr::fma(r, Tr::set1(0.13820238f), Tr::set1(-0.1512218f));
        p = Tr::fma(p, r, Tr::set1(0.14042309f));
        p = Tr::fma(p, r, Tr::set1(-0.16472326f));
        p = Tr::fma(p, r, Tr::set1(0.2000792f));
        p = Tr::fma(p, r, Tr::set1(-0.25004238f));
        p = Tr::fma(p, r, Tr::set1(0.33333266f));
    } else if constexpr (kAcc == Acc::LA) {
        p = Tr::fma(r, Tr::set1(-0.15177205f), Tr::set1(0.16964881f));
        p = Tr::fma(p, r, Tr::set1(-0.16462457f));
        p = Tr::fma(p, r, Tr::set1(0.19822504f));
        p = Tr::fma(p, r, Tr::set1(-0.25004664f));
        p = Tr::fma(p, r, Tr::set1(0.33336565f));
    } else {
        p = Tr::fma(r, Tr::set1(0.21988373f), Tr::set1(-0.26740259f));
        p = Tr::fma(p, r, Tr::set1(0.33289623f));
    }
    return p;
}

// k ln2 + ln(1 + r) with r = rhi + rlo (kLow: rlo small, else r = rhi).
template <class Tr, Acc kAcc, bool kLog1p, bool kLow>
ZARN_VOR_INLINE typename Tr::V ln_s_finish(typename Tr::V k, typename Tr::V rhi, typename Tr::V rlo) {
    using V = typename Tr::V;
    const V r = kLow ? Tr::add(rhi, rlo) : rhi;
    const V r2 = Tr::mul(r, r);
    const V q = ln_s_q<Tr, kAcc, kLog1p>(r);
    if constexpr (kAcc == Acc::HA) {
        // r^2/2 = hh + hl with hh exact: r split at 12 bits (rh^2 is exact)
        // and r^2 - rh^2 = (r - rh)(r + rh).
        const V rh = Tr::from_bits(Tr::iand(Tr::to_bits(r), Tr::iset1(0xFFFFF000u)));
        const V rl = Tr::sub(r, rh);
        const V hh = Tr::mul(Tr::mul(rh, rh), Tr::set1(0.5f));
        const V hl = Tr::mul(Tr::mul(rl, Tr::add(r, rh)), Tr::set1(0.5f));
        V tail = Tr::fnma(k, Tr::set1(-0x1.7f7d1cp-20f), Tr::fma(Tr::mul(r2, r), q, Tr::sub(Tr::zero(), hl)));
        if constexpr (kLow) {
            // The rounding error d = rhi + rlo - r of r (exact) adds
            // d (1 - r + r^2) to the result.
            const V d = Tr::add(Tr::sub(rhi, r), rlo);
            tail = Tr::fma(d, Tr::fma(r, Tr::sub(r, Tr::set1(1.0f)), Tr::set1(1.0f)), tail);
        }
        // k ln2_hi + r - hh summed exactly (k ln2_hi is exact; each leading
        // term is at least as large as the next unless it is zero).
        V s, e1, s2, e2;
        fast_two_sum<Tr>(Tr::mul(k, Tr::set1(0x1.62e4p-1f)), r, s, e1);
        fast_two_sum<Tr>(s, Tr::sub(Tr::zero(), hh), s2, e2);
        return Tr::add(s2, Tr::add(Tr::add(e1, e2), tail));
    } else {
        const V rp = Tr::mul(r2, Tr::fma(q, r, Tr::set1(-0.5f)));
        return Tr::fma(k, Tr::set1(0x1.62e43p-1f), Tr::add(r, rp));
    }
}

template <class Tr, Acc kAcc> ZARN_VOR_INLINE typename Tr::V ln_s_core(typename Tr::V x, typename Tr::V koff) {
    typename Tr::V k, r;
    typename Tr::I d;
    ln_s_reduce<Tr>(x, k, r, d);
    return ln_s_finish<Tr, kAcc, false, false>(Tr::add(k, koff), r, Tr::zero());
}

// Shared special cases of the logarithms, whose pole is at x = pole (0 for
// ln, -1 for log1p): NaN -> quiet NaN; +inf -> +inf; x < pole -> NaN, domain
// error; x = pole -> -inf, singularity.  Returns true when *y is final.
template <class T> ZARN_VOR_INLINE bool ln_special(T x, T pole, T *y, int *code) {
    if (x != x) {
        *y = x * x;
        *code = 0;
        return true;
    }
    if (x == static_cast<T>(__builtin_inf())) {
        *y = x;
        *code = 0;
        return true;
    }
    if (x < pole) {
        *y = from_u<T>(sizeof(T) == 4 ? 0xFFC00000u : 0xFFF8000000000000ull);
        *code = VOR_STATUS_ERRDOM;
        return true;
    }
    if (x == pole) {
        *y = static_cast<T>(-__builtin_inf());
        *code = VOR_STATUS_SING;
        return true;
    }
    return false;
}

template <class Tr, Acc kAcc> struct LnS {
    using T = float;
    using V = typename Tr::V;
    using M = typename Tr::M;
    using Traits = Tr;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = 1.0f;
    static const char *name() { return "vsLn"; }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        special = outside_bits<Tr>(x, Elem<float>::kMantMask + 1, Elem<float>::kExpMask); // not positive normal
        return ln_s_core<Tr, kAcc>(x, Tr::zero());
    }
    int rare(const T *a, const T *, T *y) const {
        const float x = *a;
        int code;
        if (ln_special(x, 0.0f, y, &code)) return code;
        using S = Sse<float>;
        *y = lane0<S>(ln_s_core<S, Acc::HA>(S::set1(x * 0x1p60f), S::set1(-60.0f)));
        return 0;
    }
};

// ------------------------------------------------------------------ double
// ln(x * 2^eoff + extra) for a positive normal x; extra (kExtra) is a small
// correction of x (the rounding error of 1 + a in log1p).  kExact takes c
// from a division instead of the reciprocal estimate; kOffset false skips
// eoff (the kernels' fast path, where it is 0).
template <class Tr, Acc kAcc, bool kExact, bool kExtra, bool kOffset = true>
ZARN_VOR_INLINE typename Tr::V ln_d_core(typename Tr::V x, typename Tr::V eoff, typename Tr::V extra) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const I xb = Tr::to_bits(x);
    const I expo = Tr::iand(xb, Tr::iset1(0x7FF0000000000000ull));
    // Unbiased exponent as a double: E read as the low bits of 2^52.
    V e = Tr::sub(Tr::from_bits(Tr::ior(Tr::template ishr<52>(xb), Tr::iset1(0x4330000000000000ull))),
                  Tr::set1(0x1p52 + 1023.0));
    if constexpr (kOffset) e = Tr::add(e, eoff);
    const V L = Tr::from_bits(
        Tr::ior(Tr::iand(xb, Tr::iset1(0x000FFFFFFFFFFFFFull)), Tr::iset1(static_cast<uint64_t>(1023 - 10) << 52)));
    V rc;
    if constexpr (kExact)
        rc = Tr::div(Tr::set1(1.0), L);
    else
        rc = Tr::rcp(L);
    const V shifter = Tr::set1(0x1.8p52);
    const V t = Tr::add(rc, shifter);
    const V c = Tr::sub(t, shifter);
    const I ci = Tr::isub(Tr::iand(Tr::to_bits(t), Tr::iset1(0x7FF)), Tr::iset1(512));
    // r = c L - 1 exactly, as rhi (+ rlo without fused multiply-add).
    V rhi, rlo = Tr::zero();
    if constexpr (Tr::kFma) {
        rhi = Tr::fma(c, L, Tr::set1(-1.0));
    } else {
        const V Lh = Tr::from_bits(Tr::iand(Tr::to_bits(L), Tr::iset1(0xFFFFFFFFFC000000ull)));
        // c Lh - 1 and c (L - Lh) are exact but of similar size: renormalise.
        two_sum<Tr>(Tr::sub(Tr::mul(c, Lh), Tr::set1(1.0)), Tr::mul(c, Tr::sub(L, Lh)), rhi, rlo);
    }
    if constexpr (kExtra) {
        // extra scaled like L: times c * 2^-(E - 1023) * 2^-10 (exact factor).
        const V f = Tr::from_bits(Tr::isub(Tr::iset1(static_cast<uint64_t>(2 * 1023 - 10) << 52), expo));
        const V scaled = Tr::mul(extra, Tr::mul(c, f));
        rlo = Tr::kFma ? scaled : Tr::add(rlo, scaled); // with FMA rlo is still 0
        // The correction may be as large as c L - 1 itself (tiny arguments
        // of log1p): renormalise so that rhi carries the leading bits.
        if constexpr (kAcc == Acc::HA) two_sum<Tr>(rhi, rlo, rhi, rlo);
    }
    const V r = (Tr::kFma && !kExtra) ? rhi : Tr::add(rhi, rlo);
    // ln(1 + r) - r
    // |r| reaches 2^-9.5 with a 12-bit reciprocal estimate: HA uses the
    // series to r^7 (truncation below 2^-60 relative), LA the series to r^6
    // (truncation r^7/7, below 2^-59.8 relative to r, and far less against
    // the result where a table term joins), EP the short one.
    V p;
    if constexpr (kAcc == Acc::EP) {
        p = Tr::fma(r, Tr::set1(0.33333333333308374), Tr::set1(-0.49999999999988803));
    } else {
        if constexpr (kAcc == Acc::HA)
            p = Tr::fma(Tr::fma(r, Tr::set1(1.0 / 7), Tr::set1(-1.0 / 6)), r, Tr::set1(0.2));
        else
            p = Tr::fma(r, Tr::set1(-1.0 / 6), Tr::set1(0.2));
        p = Tr::fma(p, r, Tr::set1(-0.25));
        p = Tr::fma(p, r, Tr::set1(1.0 / 3));
        p = Tr::fma(p, r, Tr::set1(-0.5));
    }
    const V rp = Tr::mul(Tr::mul(r, r), p);
    if constexpr (kAcc == Acc::HA) {
        // ln2 is split exactly as the table entry of c = 512 (-ln(1/2)): e
        // ln2_hi + T_hi is then exact (both multiples of 2^-43, below 2^10),
        // and for x just below 1 (e = -1, c = 512) both parts cancel exactly,
        // so that ln(1 + r) alone remains and keeps its relative accuracy.
        const V Thi = lookup<Tr>(zarn_vor_ln_d_hi, ci);
        const V Tlo = lookup<Tr>(zarn_vor_ln_d_lo, ci);
        const V A = Tr::fma(e, Tr::set1(from_u<double>(zarn_vor_ln_d_hi[0])), Thi);
        const V B = Tr::fma(e, Tr::set1(from_u<double>(zarn_vor_ln_d_lo[0])), Tlo);
        V s, err;
        two_sum<Tr>(A, rhi, s, err);
        return Tr::add(s, Tr::add(err, Tr::add(rlo, Tr::add(rp, B))));
    } else {
        // One lookup: P[c] = ln(1024/c) for c > 724 and ln(512/c) below,
        // where the exponent counts one more.  x = 1 (c = 1024) and x just
        // below 1 (e = -1, c = 512) both give e' = 0 and P[c] = 0, so ln(1)
        // = +0 and results near 1 are ln(1 + r) alone; elsewhere e' ln2 in
        // one fused step and P[c] rounded to nearest stay within 2 ulp.
        const V P = lookup<Tr>(zarn_vor_ln513, ci);
        const V ep = Tr::select(Tr::le(c, Tr::set1(724.0)), Tr::add(e, Tr::set1(1.0)), e);
        return Tr::add(Tr::fma(ep, Tr::set1(0x1.62e42fefa39efp-1), P), Tr::add(rhi, Tr::add(rlo, rp)));
    }
}

// Column Z0: the same sum with tables small enough to live in registers.
// m = getmant34(x) in [3/4, 3/2) and e the exponent of x / m, so that x = 1
// and x just below 1 both have e = 0; c = k/32, the reciprocal estimate of
// m rounded to a multiple of 1/32 (21 <= k <= 43); r = c m - 1 is exact and
// |r| < 0.0236; ln x = e ln2 + (-ln(k/32)) + ln(1 + r) with ln(1 + r) = r +
// r^2 (-1/2 + r Q(r)), Q fitted by tools/fit_ln_poly.py (--double 0.0236 6
// for HA, 5 for LA, 2 for EP).  The tables hold +0 for k = 32, so ln(1) =
// +0 and results near 1 are ln(1 + r) alone; elsewhere |e ln2 - ln(k/32)|
// >= 0.03 > |r| and the terms do not cancel badly.  HA keeps ln2 and the
// table value in two parts (e ln2_hi + T_hi exact) and adds r to them
// exactly.  extra (kExtra) joins r scaled by c 2^-e.
template <class Tr, Acc kAcc, bool kExtra>
ZARN_VOR_INLINE typename Tr::V ln_d_core_reg(typename Tr::V x, typename Tr::V extra) {
    using V = typename Tr::V;
    const V m = Tr::getmant34(x);
    const V ne = Tr::sub(Tr::getexp(m), Tr::getexp(x)); // -e
    // k/32 rounded by the shifter 1.5 * 2^47 (unit 2^-5): k in the low bits.
    const V shifter = Tr::set1(0x1.8p47);
    const V t = Tr::add(Tr::rcp(m), shifter);
    const V c = Tr::sub(t, shifter);
    const V rhi = Tr::fma(c, m, Tr::set1(-1.0));
    V rlo = Tr::zero(), r = rhi;
    if constexpr (kExtra) {
        rlo = Tr::mul(c, Tr::scalef(extra, ne));
        r = Tr::add(rhi, rlo);
    }
    V q;
    if constexpr (kAcc == Acc::EP) {
        q = Tr::fma(r, Tr::set1(0x1.99c9313798e07p-3), Tr::set1(-0x1.0015284941830p-2));
        q = Tr::fma(q, r, Tr::set1(0x1.555554b01c448p-2));
    } else if constexpr (kAcc == Acc::LA) {
        q = Tr::fma(r, Tr::set1(-0x1.003bc799c96d2p-3), Tr::set1(0x1.24d0a56fec032p-3));
        q = Tr::fma(q, r, Tr::set1(-0x1.55554fe98ae11p-3));
        q = Tr::fma(q, r, Tr::set1(0x1.99999471ea77ap-3));
        q = Tr::fma(q, r, Tr::set1(-0x1.0000000012f1ap-2));
        q = Tr::fma(q, r, Tr::set1(0x1.5555555564d64p-2));
    } else {
        q = Tr::fma(r, Tr::set1(0x1.c796df752ba6cp-4), Tr::set1(-0x1.003be78bcd0f3p-3));
        q = Tr::fma(q, r, Tr::set1(0x1.249242643a4a4p-3));
        q = Tr::fma(q, r, Tr::set1(-0x1.55554fe39f00bp-3));
        q = Tr::fma(q, r, Tr::set1(0x1.99999999e0c96p-3));
        q = Tr::fma(q, r, Tr::set1(-0x1.00000000130e5p-2));
        q = Tr::fma(q, r, Tr::set1(0x1.555555555554fp-2));
    }
    const V p = Tr::fma(q, r, Tr::set1(-0.5));
    const typename Tr::I idx = Tr::to_bits(t);
    if constexpr (kAcc == Acc::HA) {
        const V A = Tr::fnma(ne, Tr::set1(from_u<double>(zarn_vor_ln_d_hi[0])), lookup32<Tr>(zarn_vor_ln_d32_hi, idx));
        const V B = Tr::fnma(ne, Tr::set1(from_u<double>(zarn_vor_ln_d_lo[0])), lookup32<Tr>(zarn_vor_ln_d32_lo, idx));
        // A is 0 or larger than |r| in magnitude: a fast two-sum is exact.
        V s, err;
        fast_two_sum<Tr>(A, rhi, s, err);
        return Tr::add(s, Tr::add(err, Tr::add(rlo, Tr::fma(Tr::mul(r, r), p, B))));
    } else {
        const V T = lookup32<Tr>(zarn_vor_ln_d32, idx);
        return Tr::add(Tr::fnma(ne, Tr::set1(0x1.62e42fefa39efp-1), T), Tr::fma(Tr::mul(r, r), p, r));
    }
}

// ln(x + extra) for a positive normal x on the kernels' fast path.
template <class Tr, Acc kAcc, bool kExact, bool kExtra>
ZARN_VOR_INLINE typename Tr::V ln_d_fast(typename Tr::V x, typename Tr::V extra) {
    if constexpr (Tr::kAvx512 && !kExact)
        return ln_d_core_reg<Tr, kAcc, kExtra>(x, extra);
    else
        return ln_d_core<Tr, kAcc, kExact, kExtra, false>(x, Tr::zero(), extra);
}

template <class Tr, Acc kAcc, bool kExact> struct LnD {
    using T = double;
    using V = typename Tr::V;
    using M = typename Tr::M;
    using Traits = Tr;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = 1.0;
    static const char *name() { return "vdLn"; }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        special = outside_bits<Tr>(x, Elem<double>::kMantMask + 1, Elem<double>::kExpMask); // not positive normal
        return ln_d_fast<Tr, kAcc, kExact, false>(x, Tr::zero());
    }
    int rare(const T *a, const T *, T *y) const {
        const double x = *a;
        int code;
        if (ln_special(x, 0.0, y, &code)) return code;
        using S = Sse<double>;
        *y = lane0<S>(ln_d_core<S, Acc::HA, true, false>(S::set1(x * 0x1p60), S::set1(-60.0), S::zero()));
        return 0;
    }
};

} // namespace explog
ZARN_VOR_ISA_END

#endif
