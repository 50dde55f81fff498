/*
 * arith_ops.h - the arithmetic vector functions as operations of the kernel
 * frame (vor/common/kernel_frame.h), generic over a traits struct.  Each
 * column's unit instantiates them with its own traits and the variant
 * parameters its table slots call for (see arith_kernels.h).
 *
 * Add, Sub, Mul (two inputs, never report)
 *   y = a + b, a - b, a * b: one IEEE operation under the kernel's MXCSR,
 *   exact (correctly rounded) in every accuracy class.  No special lanes.
 *
 * Abs (one input, never reports).  -0 gives +0 in every method.
 *   AbsMethod::kClearSign     bits AND 0x7F..F: NaN payload and quiet bit
 *                             kept, sign cleared; denormals kept.
 *   AbsMethod::kMulSignedOne  x * (1.0 OR sign(x)): NaN quieted with its
 *                             sign; denormals as the caller's MXCSR gives.
 *   AbsMethod::kAndPlusZero   (x AND 0x7F..F) + 0.0: NaN quieted and
 *                             positive; denormals flushed to +0 under DAZ.
 *
 * Div (two inputs) and Inv (one input, dividend 1); report VOR_STATUS_SING
 * for a zero divisor, as ZeroTest says:
 *   ZeroTest::kCompare        divisor == 0 as a float compare (+-0, and a
 *                             denormal under DAZ), whatever the dividend
 *   ZeroTest::kCompareNotNaN  divisor == 0 (compare), dividend not NaN
 *   ZeroTest::kBitsNotNaN     divisor bits +-0, dividend not NaN
 *   ZeroTest::kBitsFinite     divisor bits +-0, dividend finite
 * The stored result is always the IEEE quotient (+-inf, NaN, +-0).
 *   DivMethod::kHardware   the division instruction; correctly rounded (HA).
 *   DivMethod::kRcpLA      reciprocal estimate of the divisor refined once.
 *                          float: r1 = r0 + r0 (1 - b r0) (fused), else
 *                          r0 (2 - r0 b); y = a r1, about 22 bits.
 *                          double: mantissa m in [1, 2) of b, r0 = its
 *                          estimate, e = 1 - m r0, r = r0 (1 + e + .. + e^4),
 *                          y = a (r 2^-eb) with the sign of b, about 52 bits.
 *   DivMethod::kRcpEP      float: y = a r0 (about 11-14 bits); double: as LA
 *                          with r = r0 (1 + e + e^2) (about 35 bits).
 *     LA and EP send divisors outside [2^-126, 2^126) (float) or
 *     [2^-1021, 2^1022) (double), infinities and NaNs to the rare path,
 *     which divides exactly.
 *   DivMethod::kMantissaFma  (AVX-512 only) mantissas m_a, m_b in [1, 2),
 *                          r = 14-bit estimate of 1/m_b (refined twice by
 *                          FMA for double), q0 = m_a r, q1 = q0 + r (m_a -
 *                          q0 m_b), y = q1 2^(e_a - e_b); within 1 ulp.
 *                          Zero, denormal, infinite and NaN operands take
 *                          the rare path.
 */
#ifndef ZARN_VOR_ARITH_OPS_H
#define ZARN_VOR_ARITH_OPS_H

#include <string.h>

#include "vor/common/kernel_frame.h"

ZARN_VOR_ISA_BEGIN
namespace arith {

template <class T> ZARN_VOR_INLINE typename Elem<T>::U bits_of(T x) {
    typename Elem<T>::U u;
    memcpy(&u, &x, sizeof u);
    return u;
}

// ---------------------------------------------------------------- Add, Sub, Mul
template <class Tr, class Fn> struct BinaryOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 2;
    static constexpr bool kSpecial = false;
    static constexpr T kFill = T(1);
    static const char *name() { return Fn::template name<T>(); }
    ZARN_VOR_INLINE V compute(V a, V b, M &) const { return Fn::template apply<Tr>(a, b); }
    int rare(const T *, const T *, T *) const { return 0; }
};
struct AddFn {
    template <class Tr> static ZARN_VOR_INLINE typename Tr::V apply(typename Tr::V a, typename Tr::V b) {
        return Tr::add(a, b);
    }
    template <class T> static const char *name() { return op_name<T>("vsAdd", "vdAdd"); }
};
struct SubFn {
    template <class Tr> static ZARN_VOR_INLINE typename Tr::V apply(typename Tr::V a, typename Tr::V b) {
        return Tr::sub(a, b);
    }
    template <class T> static const char *name() { return op_name<T>("vsSub", "vdSub"); }
};
struct MulFn {
    template <class Tr> static ZARN_VOR_INLINE typename Tr::V apply(typename Tr::V a, typename Tr::V b) {
        return Tr::mul(a, b);
    }
    template <class T> static const char *name() { return op_name<T>("vsMul", "vdMul"); }
};
template <class Tr> using AddOp = BinaryOp<Tr, AddFn>;
template <class Tr> using SubOp = BinaryOp<Tr, SubFn>;
template <class Tr> using MulOp = BinaryOp<Tr, MulFn>;

// ---------------------------------------------------------------- Abs
enum class AbsMethod { kClearSign, kMulSignedOne, kAndPlusZero };

template <class Tr, AbsMethod kMethod> struct AbsOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = false;
    static constexpr T kFill = T(1);
    static const char *name() { return op_name<T>("vsAbs", "vdAbs"); }
    ZARN_VOR_INLINE V compute(V a, V, M &) const {
        if constexpr (kMethod == AbsMethod::kClearSign) {
            return Tr::abs(a);
        } else if constexpr (kMethod == AbsMethod::kMulSignedOne) {
            // +-1 carrying the argument's sign; hidden from the optimiser so
            // the multiply (which quiets NaNs and meets DAZ) stays.
            return Tr::mul(a, Tr::opaque(Tr::bor(Tr::set1(T(1)), Tr::sign(a))));
        } else {
            return Tr::add(Tr::abs(a), Tr::opaque(Tr::zero()));
        }
    }
    int rare(const T *, const T *, T *) const { return 0; }
};

// ---------------------------------------------------------------- Div, Inv
enum class ZeroTest { kCompare, kCompareNotNaN, kBitsNotNaN, kBitsFinite };
enum class DivMethod { kHardware, kRcpLA, kRcpEP, kMantissaFma };

// Exact quotient of one element and whether it is reported.
template <class T, ZeroTest kTest> __attribute__((noinline)) int div_rare(T a, T b, T *r) {
    using E = Elem<T>;
    *r = a / b;
    bool zero;
    if constexpr (kTest == ZeroTest::kCompare || kTest == ZeroTest::kCompareNotNaN) {
        // A compare, so a denormal divisor counts as zero under DAZ.
        volatile T vb = b;
        zero = (vb == T(0));
    } else {
        zero = (bits_of(b) & E::kAbs) == 0;
    }
    if (!zero) return 0;
    if constexpr (kTest == ZeroTest::kCompareNotNaN || kTest == ZeroTest::kBitsNotNaN)
        return (bits_of(a) & E::kAbs) > E::kExpMask ? 0 : VOR_STATUS_SING;
    else if constexpr (kTest == ZeroTest::kBitsFinite)
        return (bits_of(a) & E::kExpMask) == E::kExpMask ? 0 : VOR_STATUS_SING;
    else
        return VOR_STATUS_SING;
}

// Quotient num / den of one block (num is ignored when kUnit), with the mask
// of lanes the rare path must recompute.
template <class Tr, DivMethod kMethod, ZeroTest kTest, bool kUnit>
ZARN_VOR_INLINE typename Tr::V div_block(typename Tr::V num, typename Tr::V den, typename Tr::M &special) {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using E = Elem<T>;
    const V one = Tr::set1(T(1));
    if constexpr (kMethod == DivMethod::kHardware) {
        if constexpr (kTest == ZeroTest::kCompare || kTest == ZeroTest::kCompareNotNaN)
            special = Tr::eq(den, Tr::zero());
        else
            special = Tr::ieq(Tr::to_bits(Tr::abs(den)), Tr::iset1(0));
        return Tr::div(kUnit ? one : num, den);
    } else if constexpr (kMethod == DivMethod::kMantissaFma) {
        static_assert(Tr::kAvx512, "mantissa method needs getexp/getmant/scalef");
        // Normal finite non-zero operands only; everything else is rare.
        const T lo = sizeof(T) == 4 ? T(0x1p-126) : T(0x1p-1022);
        const T hi = sizeof(T) == 4 ? T(0x1.fffffep127) : T(0x1.fffffffffffffp1023);
        const auto all = Tr::eq(one, one);
        const V ad = Tr::abs(den);
        special = Tr::mandnot(Tr::mand(Tr::ge(ad, Tr::set1(lo)), Tr::le(ad, Tr::set1(hi))), all);
        const V mb = Tr::getmant(den);
        V r = Tr::rcp(mb);
        if constexpr (sizeof(T) == 8) {
            V e = Tr::fnma(mb, r, one);
            r = Tr::fma(r, Tr::fma(e, e, e), r);
            e = Tr::fnma(mb, r, one);
            r = Tr::fma(r, e, r);
        }
        V ma, ea;
        if constexpr (kUnit) {
            ma = one;
            ea = Tr::zero();
        } else {
            const V an = Tr::abs(num);
            special = Tr::mor(special, Tr::mandnot(Tr::mand(Tr::ge(an, Tr::set1(lo)), Tr::le(an, Tr::set1(hi))), all));
            ma = Tr::getmant(num);
            ea = Tr::getexp(num);
        }
        const V q0 = Tr::mul(ma, r);
        const V q1 = Tr::fma(r, Tr::fnma(q0, mb, ma), q0);
        return Tr::scalef(q1, Tr::sub(ea, Tr::getexp(den)));
    } else if constexpr (sizeof(T) == 4) {
        const V ad = Tr::abs(den);
        special =
            Tr::mandnot(Tr::mand(Tr::ge(ad, Tr::set1(0x1p-126f)), Tr::lt(ad, Tr::set1(0x1p126f))), Tr::eq(one, one));
        const V r0 = Tr::rcp(den);
        V r = r0;
        if constexpr (kMethod == DivMethod::kRcpLA) {
            if constexpr (Tr::kFma)
                r = Tr::fma(r0, Tr::fnma(den, r0, one), r0);
            else
                r = Tr::mul(r0, Tr::sub(Tr::set1(2.0f), Tr::mul(r0, den)));
        }
        return kUnit ? r : Tr::mul(num, r);
    } else {
        const V ad = Tr::abs(den);
        special =
            Tr::mandnot(Tr::mand(Tr::ge(ad, Tr::set1(0x1p-1021)), Tr::lt(ad, Tr::set1(0x1p1022))), Tr::eq(one, one));
        const auto db = Tr::to_bits(den);
        // m in [1, 2), and s = 2^-eb carrying the sign of the divisor.
        const V m = Tr::from_bits(Tr::ior(Tr::iand(db, Tr::iset1(E::kMantMask)), Tr::iset1(E::kOne)));
        const V s =
            Tr::bor(Tr::from_bits(Tr::isub(Tr::iset1(uint64_t(2046) << 52), Tr::iand(db, Tr::iset1(E::kExpMask)))),
                    Tr::sign(den));
        const V r0 = Tr::rcp(m);
        const V e = Tr::fnma(m, r0, one);
        V t = Tr::fma(e, e, e);
        if constexpr (kMethod == DivMethod::kRcpLA) {
            t = Tr::fma(e, t, e);
            t = Tr::fma(e, t, e);
        }
        const V r = Tr::mul(Tr::fma(r0, t, r0), s); // exact: a power-of-two scaling
        return kUnit ? r : Tr::mul(num, r);
    }
}

template <class Tr, DivMethod kMethod, ZeroTest kTest> struct DivOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 2;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = T(1);
    static const char *name() { return op_name<T>("vsDiv", "vdDiv"); }
    ZARN_VOR_INLINE V compute(V a, V b, M &special) const {
        return div_block<Tr, kMethod, kTest, false>(a, b, special);
    }
    int rare(const T *a, const T *b, T *r) const { return div_rare<T, kTest>(*a, *b, r); }
};

template <class Tr, DivMethod kMethod, ZeroTest kTest> struct InvOp {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = T(1);
    static const char *name() { return op_name<T>("vsInv", "vdInv"); }
    ZARN_VOR_INLINE V compute(V a, V, M &special) const { return div_block<Tr, kMethod, kTest, true>(a, a, special); }
    int rare(const T *a, const T *, T *r) const { return div_rare<T, kTest>(T(1), *a, r); }
};

} // namespace arith
ZARN_VOR_ISA_END

#endif
