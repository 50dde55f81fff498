/*
 * powx_method.h - y = a^b for a vector a and one scalar b, single and
 * double precision, written once over the SIMD traits: the general path
 * (PowxOp), the exact small-integer powers (PowIntOp), and the kernel body
 * that first tries the exponent shortcuts (powx_run).
 *
 * General path (double lanes; single precision runs the same reduction on
 * its lanes widened to double in plain double arithmetic, with shorter
 * polynomials, and rounds once):
 *   1. |a| = 2^E m, m in [1, 2); i = the 7 leading mantissa bits; c_i = a
 *      9-bit reciprocal of the interval's midpoint, so r = m c_i - 1 is exact
 *      (one fused multiply-add, or an exact product and sum);
 *      ln|a| = E ln2 - ln(c_i) + ln(1 + r) as a double-double L, with r^2/2
 *      exact and r^3 .. r^8 in double.
 *   2. w = b L as a double-double (exact product of the high parts).
 *   3. w = (k/128) ln2 + rr with k rounded to an integer (shifter), rr from a
 *      three-part ln2/128; e^w = 2^(k div 128) T[k mod 128] (1 + p(rr)), T =
 *      2^(j/128) in two parts, p of degree 6; one final rounding.
 *   The three classes share it (error about 0.51 ulp double, 0.5 ulp plus
 *   2^-20 single).
 *
 * Fast range: a positive, normal and finite; |w| <= 700 (double lanes;
 * single results out of range come out of the rounding to float as
 * infinities, denormals or zeros); |b| < 2^1017.  Every other lane goes to
 * the rare routine (one element, the same outcomes in all classes):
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

#include <cmath>
#include <limits>

#include "vor/common/kernel_frame.h"
#include "vor/roots/rootspow_common.h"

ZARN_VOR_ISA_BEGIN
namespace rootspow {

// ln|a| (|a| = ax, positive normal, times 2^eoff) as lh + ll.
template <class Tr>
ZARN_VOR_INLINE void pow_log(typename Tr::V ax, typename Tr::V eoff, typename Tr::V &lh, typename Tr::V &ll) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const I xb = Tr::to_bits(ax);
    const V Ef = Tr::add(Tr::sub(int_to_double<Tr>(Tr::template ishr<52>(xb)), Tr::set1(1023.0)), eoff);
    const I i = Tr::iand(Tr::template ishr<45>(xb), Tr::iset1(127));
    const V m = Tr::from_bits(Tr::ior(Tr::iand(xb, Tr::iset1(Elem<double>::kMantMask)), Tr::iset1(Elem<double>::kOne)));
    const V c = lookup<Tr>(zarn_vor_pow_c, i);
    V p, q, rh, rl;
    two_prod<Tr>(m, c, p, q);
    fast_two_sum<Tr>(Tr::sub(p, Tr::set1(1.0)), q, rh, rl);  // r = m c - 1
    V r2h, r2l;
    two_prod<Tr>(rh, rh, r2h, r2l);
    // r^3 (1/3 - r/4 + r^2/5 - r^3/6 + r^4/7 - r^5/8)
    V poly = Tr::fma(rh, Tr::set1(-1.0 / 8), Tr::set1(1.0 / 7));
    poly = Tr::fma(poly, rh, Tr::set1(-1.0 / 6));
    poly = Tr::fma(poly, rh, Tr::set1(1.0 / 5));
    poly = Tr::fma(poly, rh, Tr::set1(-1.0 / 4));
    poly = Tr::fma(poly, rh, Tr::set1(1.0 / 3));
    poly = Tr::mul(Tr::mul(poly, rh), r2h);
    V s1, e1, s2, e2, s3, e3;
    two_sum<Tr>(Tr::mul(Ef, Tr::set1(0x1.62e42fefa0000p-1)), lookup<Tr>(zarn_vor_pow_logc_hi, i), s1, e1);
    two_sum<Tr>(s1, rh, s2, e2);
    two_sum<Tr>(s2, Tr::mul(Tr::set1(-0.5), r2h), s3, e3);
    V lo = Tr::fma(Ef, Tr::set1(0x1.cf79abc9e3b3ap-40), lookup<Tr>(zarn_vor_pow_logc_lo, i));
    lo = Tr::add(lo, Tr::fnma(rh, rl, Tr::fnma(Tr::set1(0.5), r2l, rl)));
    lo = Tr::add(lo, poly);
    lo = Tr::add(lo, Tr::add(Tr::add(e1, e2), e3));
    fast_two_sum<Tr>(s3, lo, lh, ll);
}

// w = b (lh + ll) as wh + wl.
template <class Tr>
ZARN_VOR_INLINE void pow_mul(typename Tr::V b, typename Tr::V lh, typename Tr::V ll, typename Tr::V &wh,
                             typename Tr::V &wl) {
    typename Tr::V p, e;
    two_prod<Tr>(b, lh, p, e);
    fast_two_sum<Tr>(p, Tr::fma(b, ll, e), wh, wl);
}

// e^(wh + wl) = v 2^q for -746 <= wh <= 710: v (unscaled, in [1, 2) up to
// rounding) and the biased exponent field q + 1023 of the scale.
template <class Tr>
ZARN_VOR_INLINE typename Tr::V pow_exp(typename Tr::V wh, typename Tr::V wl, typename Tr::I &field,
                                       typename Tr::V *hi_out = nullptr, typename Tr::V *lo_out = nullptr) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const V shifter = Tr::set1(0x1.8p52);
    const V kt = Tr::fma(wh, Tr::set1(0x1.71547652b82fep+7), shifter);  // 128/ln2
    const V kf = Tr::sub(kt, shifter);
    V rr = Tr::fnma(kf, Tr::set1(0x1.62e42ff000000p-8), wh);  // exact
    rr = Tr::add(Tr::fnma(kf, Tr::set1(-0x1.718432a1b0e26p-42), rr), wl);
    const I tb = Tr::to_bits(kt);
    const I j = Tr::iand(tb, Tr::iset1(127));
    const I kk = Tr::isub(tb, Tr::iset1(to_u<double>(0x1.8p52) - 262144));  // k + 2^18
    field = Tr::isub(Tr::template ishr<7>(kk), Tr::iset1(1025));
    V q = Tr::fma(rr, Tr::set1(1.0 / 720), Tr::set1(1.0 / 120));
    q = Tr::fma(q, rr, Tr::set1(1.0 / 24));
    q = Tr::fma(q, rr, Tr::set1(1.0 / 6));
    q = Tr::fma(q, rr, Tr::set1(0.5));
    const V p = Tr::fma(Tr::mul(rr, rr), q, rr);
    const V th = lookup<Tr>(zarn_vor_pow_exp_hi, j);
    const V lo = Tr::fma(th, p, lookup<Tr>(zarn_vor_pow_exp_lo, j));
    if (hi_out != nullptr) {  // v = hi + lo before its rounding
        *hi_out = th;
        *lo_out = lo;
    }
    return Tr::add(th, lo);
}

// |a|^b on double lanes with a positive normal; wh returned for the range
// test (the result is meaningful for |wh| <= 700 only).
template <class Tr>
ZARN_VOR_INLINE typename Tr::V pow_core(typename Tr::V a, typename Tr::V b, typename Tr::V &wh) {
    using V = typename Tr::V;
    V lh, ll, wl;
    pow_log<Tr>(a, Tr::zero(), lh, ll);
    pow_mul<Tr>(b, lh, ll, wh, wl);
    const V wc = Tr::min(Tr::max(wh, Tr::set1(-700.0)), Tr::set1(700.0));
    typename Tr::I field;
    const V v = pow_exp<Tr>(wc, wl, field);
    return Tr::mul(v, Tr::from_bits(Tr::template ishl<52>(field)));
}

// |a|^b on double lanes for single-precision results: the same reduction
// in plain double arithmetic (relative error near 2^-44, far below the
// float rounding); a positive normal, |b ln a| clamped to 700.
template <class Tr>
ZARN_VOR_INLINE typename Tr::V pow_core_single(typename Tr::V a, typename Tr::V b) {
    using V = typename Tr::V;
    using I = typename Tr::I;
    const I xb = Tr::to_bits(a);
    const V Ef = Tr::sub(int_to_double<Tr>(Tr::template ishr<52>(xb)), Tr::set1(1023.0));
    const I i = Tr::iand(Tr::template ishr<45>(xb), Tr::iset1(127));
    const V m = Tr::from_bits(Tr::ior(Tr::iand(xb, Tr::iset1(Elem<double>::kMantMask)), Tr::iset1(Elem<double>::kOne)));
    const V r = Tr::fma(m, lookup<Tr>(zarn_vor_pow_c, i), Tr::set1(-1.0));
    // ln(1 + r) = r + r^2 (-1/2 + r (1/3 + r (-1/4 + r (1/5 - r/6))))
    V q = Tr::fma(r, Tr::set1(-1.0 / 6), Tr::set1(1.0 / 5));
    q = Tr::fma(q, r, Tr::set1(-1.0 / 4));
    q = Tr::fma(q, r, Tr::set1(1.0 / 3));
    q = Tr::fma(q, r, Tr::set1(-0.5));
    const V lnm = Tr::fma(Tr::mul(r, r), q, r);
    const V L = Tr::add(Tr::fma(Ef, Tr::set1(0x1.62e42fefa39efp-1), lookup<Tr>(zarn_vor_pow_logc_hi, i)), lnm);
    const V w = Tr::min(Tr::max(Tr::mul(b, L), Tr::set1(-700.0)), Tr::set1(700.0));
    const V shifter = Tr::set1(0x1.8p52);
    const V kt = Tr::fma(w, Tr::set1(0x1.71547652b82fep+7), shifter);  // 128/ln2
    const V kf = Tr::sub(kt, shifter);
    const V rr = Tr::fnma(kf, Tr::set1(0x1.62e42fefa39efp-8), w);
    const I tb = Tr::to_bits(kt);
    const I j = Tr::iand(tb, Tr::iset1(127));
    const I kk = Tr::isub(tb, Tr::iset1(to_u<double>(0x1.8p52) - 262144));  // k + 2^18
    const I field = Tr::isub(Tr::template ishr<7>(kk), Tr::iset1(1025));
    V p = Tr::fma(rr, Tr::set1(1.0 / 24), Tr::set1(1.0 / 6));
    p = Tr::fma(p, rr, Tr::set1(0.5));
    p = Tr::fma(Tr::mul(rr, rr), p, rr);
    const V th = lookup<Tr>(zarn_vor_pow_exp_hi, j);
    return Tr::mul(Tr::fma(th, p, th), Tr::from_bits(Tr::template ishl<52>(field)));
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
    pow_log<S>(S::set1(ax), S::set1(eoff), lh, ll);
    pow_mul<S>(S::set1(b), lh, ll, wh, wl);
    const double w = lane0<S>(wh);
    double r;
    if (w > 710.0) {
        r = inf;
    } else if (w < -746.0) {
        r = 0.0;
    } else {
        // e^w = v 2^q, q = field - 1023 in [-1077, 1025]; results below the
        // normal range are rounded once from the unrounded parts of v.
        S::I fieldv;
        S::V hv, lv;
        const double v = lane0<S>(pow_exp<S>(wh, wl, fieldv, &hv, &lv));
        const int q = static_cast<int>(_mm_cvtsi128_si64(fieldv)) - 1023;
        if (q > 1023) {
            r = v * pow2d(q - 512) * 0x1p512;  // 2^q itself does not exist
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

template <class Tr>
struct PowxOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = T(1);
    static const char *name() { return sizeof(T) == 4 ? "vsPowx" : "vdPowx"; }

    T b;
    bool every_lane;  // b infinite, NaN or huge: every lane to the rare routine
    explicit PowxOp(T b_) : b(b_), every_lane(!(std::fabs(static_cast<double>(b_)) < 0x1p1017)) {}

    ZARN_VOR_INLINE V compute(V a, V, M &special) const {
        special = Tr::mor(Tr::unord(a, a), Tr::mor(Tr::lt(a, Tr::set1(std::numeric_limits<T>::min())),
                                                   Tr::gt(a, Tr::set1(std::numeric_limits<T>::max()))));
        if (every_lane) special = all_lanes<Tr>(a);
        if constexpr (sizeof(T) == 8) {
            V wh;
            const V y = pow_core<Tr>(a, Tr::set1(b), wh);
            special = Tr::mor(special, Tr::gt(Tr::abs(wh), Tr::set1(700.0)));
            return y;
        } else {
            // a = 1 exactly: its table logarithm is a rounding residue, not
            // 0, which a huge b would blow up; the rare routine gives 1.
            special = Tr::mor(special, Tr::eq(a, Tr::set1(T(1))));
            using W = Wide<Tr>;
            using D = typename W::D;
            typename D::V lo, hi;
            W::widen(a, lo, hi);
            const typename D::V bd = D::set1(static_cast<double>(b));
            return W::narrow(pow_core_single<D>(lo, bd), pow_core_single<D>(hi, bd));
        }
    }
    int rare(const T *a, const T *, T *r) const {
        int code;
        *r = static_cast<T>(pow_rare(static_cast<double>(*a), static_cast<double>(b), &code));
        return code;
    }
};

// y = a^kPow for kPow = 2, 3, 4 by multiplications.
template <class Tr, int kPow>
struct PowIntOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = false;
    static constexpr T kFill = T(1);
    static const char *name() { return sizeof(T) == 4 ? "vsPowx" : "vdPowx"; }
    ZARN_VOR_INLINE V compute(V a, V, M &special) const {
        special = no_lanes<Tr>(a);
        const V a2 = Tr::mul(a, a);
        if constexpr (kPow == 2) return a2;
        if constexpr (kPow == 3) return Tr::mul(a, a2);
        return Tr::mul(a2, a2);
    }
    int rare(const T *, const T *, T *) const { return 0; }
};

}  // namespace rootspow
ZARN_VOR_ISA_END

#endif
