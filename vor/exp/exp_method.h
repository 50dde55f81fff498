/*
 * exp_method.h - y = e^x, single and double precision, three accuracy
 * classes; one method per precision and class, written once over the SIMD
 * traits and instantiated per kernel column (exp.<isa>.cpp).
 *
 * Scheme: x = k * ln2 / 2^m + r, |r| <= ln2 / 2^(m+1); e^x = 2^floor(k/2^m) *
 * 2^(j/2^m) * e^r with j = k mod 2^m.  k comes from the shifter trick
 * (x * 2^m/ln2 + 1.5 * 2^p leaves k in the low mantissa bits), r from a two-
 * part ln2/2^m whose high part times k is exact, 2^(j/2^m) from a table,
 * e^r from a short polynomial, and floor(k/2^m) goes straight into the
 * exponent field of the result.
 *
 *   class  single                          double
 *   HA     2^m = 16, table T + L, deg 4    2^m = 64, table T + L, deg 5
 *   LA     no table, deg 5                 2^m = 1024, table T, deg 3
 *   EP     no table, deg 3, one-part ln2   2^m = 128, table T, deg 2
 *
 * Bounds: HA <= 1 ulp, LA <= 4 ulp, EP relative error <= 2^-11 (single) or
 * 2^-26 (double).
 *
 * Fast range: |x| <= 87.33654 (single), |x| <= 708.396 (double): the result
 * is a normal number.  Every other lane (NaN included) goes to the rare
 * routine, the same in all classes:
 *   NaN -> quiet NaN; +inf -> +inf; -inf -> +0 (no report);
 *   x > ln(max) -> +inf, overflow (3);
 *   x below the normal range -> the denormal (or zero) result, underflow (4);
 *   other large arguments -> e^x with the scaling split in two steps.
 */
#ifndef ZARN_VOR_EXP_METHOD_H
#define ZARN_VOR_EXP_METHOD_H

#include <cmath>

#include "vor/common/explog_common.h"

ZARN_VOR_ISA_BEGIN
namespace explog {

// ------------------------------------------------------------------ double
// Double HA core: v = 2^(j/64) * e^r with x = k ln2/64 + r; tb holds k in the
// low bits of the shifted sum.  The caller puts floor(k/64) into v's
// exponent.  Also the core of every rare routine (single rare routines run
// it in double precision).
template <class Tr>
ZARN_VOR_INLINE typename Tr::V exp_d_ha_core(typename Tr::V x, typename Tr::I &tb, typename Tr::V *T_out = nullptr,
                                             typename Tr::V *c_out = nullptr) {
    using V = typename Tr::V;
    const V shifter = Tr::set1(0x1.8p52);
    const V t = Tr::fma(x, Tr::set1(0x1.71547652b82fep+6), shifter); // 64/ln2
    const V k = Tr::sub(t, shifter);
    V r = Tr::fnma(k, Tr::set1(0x1.62e42fefa0000p-7), x); // k * C_hi is exact
    r = Tr::fnma(k, Tr::set1(0x1.cf79abc9e3b3ap-46), r);
    tb = Tr::to_bits(t);
    const typename Tr::I j = Tr::iand(tb, Tr::iset1(63));
    const V T = lookup<Tr>(zarn_vor_exp_d64_t, j);
    const V L = lookup<Tr>(zarn_vor_exp_d64_l, j);
    // p = r + r^2 (c2 + r (c3 + r (c4 + r c5)))
    V q = Tr::fma(r, Tr::set1(0x1.111112d9f549bp-7), Tr::set1(0x1.555573f218b93p-5));
    q = Tr::fma(q, r, Tr::set1(0x1.555555555653ep-3));
    q = Tr::fma(q, r, Tr::set1(0x1.fffffffffdb3bp-2));
    const V p = Tr::fma(Tr::mul(r, r), q, r);
    const V c = Tr::add(p, L);
    if (T_out != nullptr) { // v = T + T c, the parts for an exact final rounding
        *T_out = T;
        *c_out = c;
    }
    return Tr::fma(T, c, T);
}

// 2^n as a double, -1022 <= n <= 1023.
ZARN_VOR_INLINE double pow2i(int n) { return from_u<double>(static_cast<uint64_t>(n + 1023) << 52); }

// e^x for one double element outside the fast range (all classes).
template <class Tr> ZARN_VOR_INLINE int exp_rare_d(double x, double *y) {
    if (x != x) {
        *y = x * x;
        return 0;
    }
    if (x > 0x1.62e42fefa39efp+9) { // ln(DBL_MAX)
        *y = __builtin_inf();
        return x == __builtin_inf() ? 0 : VOR_STATUS_OVERFLOW;
    }
    if (x < -0x1.74910d52d3051p+9) { // the result rounds to zero
        *y = 0.0;
        return x == -__builtin_inf() ? 0 : VOR_STATUS_UNDERFLOW;
    }
    typename Tr::I tb;
    typename Tr::V Tv, cv;
    const double v = lane0<Tr>(exp_d_ha_core<Tr>(Tr::set1(x), tb, &Tv, &cv));
    const double k = lane0<Tr>(Tr::sub(Tr::from_bits(tb), Tr::set1(0x1.8p52)));
    const int64_t ki = static_cast<int64_t>(k);
    const int q = static_cast<int>(ki >= 0 ? ki / 64 : -((-ki + 63) / 64));
    double r;
    if (q > 1000) {
        r = v * pow2i(q - 2) * 4.0; // 2^q itself may not exist
    } else if (q < -1022 || (q == -1022 && v < 1.0)) {
        // Denormal result: 2^q (T + T c) in units of the smallest denormal
        // as hi + lo (exact), rounded once to an integer n; the result is
        // n * 2^-1074 (exact).
        const double scale = q + 1074 >= -1022 ? pow2i(q + 1074) : 0.5;
        const double T = lane0<Tr>(Tv);
        const double a = T * scale, b = T * lane0<Tr>(cv) * scale;
        const double hi = a + b, lo = b - (hi - a);
        const double shifter = 0x1p52;       // 0 <= hi < 2^52
        double n = (hi + shifter) - shifter; // hi rounded to an integer
        const double rest = (hi - n) + lo;   // exact: |hi - n| <= 1/2
        if (rest > 0.5 || (rest == 0.5 && std::fmod(n, 2.0) != 0)) n += 1.0;
        if (rest < -0.5 || (rest == -0.5 && std::fmod(n, 2.0) != 0)) n -= 1.0;
        r = n * 0x1p-1074;
    } else {
        r = v * pow2i(q);
    }
    *y = r;
    return x < -0x1.6232bdd7abcd2p+9 ? VOR_STATUS_UNDERFLOW : 0; // below ln(DBL_MIN)
}

// e^x for one single element outside the fast range: computed in double
// precision and rounded once.
template <class Trd> ZARN_VOR_INLINE int exp_rare_s(float x, float *y) {
    if (x != x) {
        *y = x * x;
        return 0;
    }
    if (x > 0x1.62e42ep+6f) { // 88.72283: e^x above FLT_MAX
        *y = __builtin_inff();
        return x == __builtin_inff() ? 0 : VOR_STATUS_OVERFLOW;
    }
    if (x < -0x1.9fe368p+6f) { // -103.97208: the result rounds to zero
        *y = 0.0f;
        return x == -__builtin_inff() ? 0 : VOR_STATUS_UNDERFLOW;
    }
    double d;
    exp_rare_d<Trd>(static_cast<double>(x), &d);
    *y = static_cast<float>(d);
    return x < -0x1.5d589ep+6f ? VOR_STATUS_UNDERFLOW : 0; // below 2^-126
}

template <class Tr, Acc kAcc> struct ExpD {
    using T = double;
    using V = typename Tr::V;
    using M = typename Tr::M;
    using I = typename Tr::I;
    using Traits = Tr;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = 0.0;
    static const char *name() { return "vdExp"; }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        special = Tr::mor(Tr::unord(x, x), Tr::gt(Tr::abs(x), Tr::set1(0x1.6232affffffffp+9)));
        const V shifter = Tr::set1(0x1.8p52);
        if constexpr (kAcc == Acc::HA) {
            I tb;
            const V v = exp_d_ha_core<Tr>(x, tb);
            return Tr::from_bits(Tr::iadd(Tr::to_bits(v), Tr::template ishl<52>(Tr::template ishr<6>(tb))));
        } else if constexpr (kAcc == Acc::LA) {
            const V t = Tr::fma(x, Tr::set1(0x1.71547652b82fep+10), shifter); // 1024/ln2
            const V k = Tr::sub(t, shifter);
            V r = Tr::fnma(k, Tr::set1(0x1.62e42fec00000p-11), x);
            r = Tr::fnma(k, Tr::set1(0x1.d1cf79abc9e3bp-42), r);
            const I tb = Tr::to_bits(t);
            const V T = lookup<Tr>(zarn_vor_exp_d1024_t, Tr::iand(tb, Tr::iset1(1023)));
            V p = Tr::fma(r, Tr::set1(0x1.5555555555556p-3), Tr::set1(0x1.0000001ebfbe0p-1));
            p = Tr::fma(p, r, Tr::set1(1.0));
            p = Tr::fma(p, r, Tr::set1(1.0));
            const V y = Tr::mul(p, T);
            return Tr::from_bits(Tr::iadd(Tr::to_bits(y), Tr::template ishl<52>(Tr::template ishr<10>(tb))));
        } else {
            const V t = Tr::fma(x, Tr::set1(0x1.71547652b82fep+7), shifter); // 128/ln2
            const V k = Tr::sub(t, shifter);
            const V r = Tr::fnma(k, Tr::set1(0x1.62e42fefa39efp-8), x);
            const I tb = Tr::to_bits(t);
            const V T = lookup<Tr>(zarn_vor_exp_d128_t, Tr::iand(tb, Tr::iset1(127)));
            V p = Tr::fma(r, Tr::set1(0x1.ffffc2808f7e8p-2), Tr::set1(1.0));
            p = Tr::fma(p, r, Tr::set1(1.0));
            const V y = Tr::mul(p, T);
            return Tr::from_bits(Tr::iadd(Tr::to_bits(y), Tr::template ishl<52>(Tr::template ishr<7>(tb))));
        }
    }
    int rare(const T *a, const T *, T *r) const { return exp_rare_d<Sse<double>>(*a, r); }
};

// ------------------------------------------------------------------ single
// T[j] for a 16-entry float table, j = 0..15 in every lane: in-register
// permutes where the set has them, loads otherwise.
template <class Tr> ZARN_VOR_INLINE typename Tr::V lookup16(const uint32_t *tab, typename Tr::I j) {
    using V = typename Tr::V;
    [[maybe_unused]] const float *f = reinterpret_cast<const float *>(tab);
    static_assert(sizeof(V) >= 16, "a vector of floats");
#if defined(ZARN_VOR_HAVE_AVX512)
    if constexpr (std::is_same<V, __m512>::value) {
        return _mm512_permutexvar_ps(j, _mm512_loadu_ps(f));
    } else
#endif
#if defined(__AVX2__)
        if constexpr (std::is_same<V, __m256>::value) {
        const V a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(f), j);
        const V b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(f + 8), j);
        return _mm256_blendv_ps(a, b, _mm256_castsi256_ps(_mm256_slli_epi32(j, 28))); // bit 3
    } else
#elif defined(ZARN_VOR_HAVE_AVX)
    if constexpr (std::is_same<V, __m256>::value) {
        // Four in-lane permutes of 4 entries, merged by bits 2 and 3.
        const V p0 = _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128 *>(f)), j);
        const V p1 = _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128 *>(f + 4)), j);
        const V p2 = _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128 *>(f + 8)), j);
        const V p3 = _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128 *>(f + 12)), j);
        const V b2 = Tr::from_bits(Tr::template ishl<29>(j));
        const V b3 = Tr::from_bits(Tr::template ishl<28>(j));
        return _mm256_blendv_ps(_mm256_blendv_ps(p0, p1, b2), _mm256_blendv_ps(p2, p3, b2), b3);
    } else
#endif
    {
        return lookup<Tr>(tab, j);
    }
}

template <class Tr, Acc kAcc> struct ExpS {
    using T = float;
    using V = typename Tr::V;
    using M = typename Tr::M;
    using I = typename Tr::I;
    using Traits = Tr;
    static constexpr int kInputs = 1;
    static constexpr bool kSpecial = true;
    static constexpr T kFill = 0.0f;
    static const char *name() { return "vsExp"; }

    ZARN_VOR_INLINE V compute(V x, V, M &special) const {
        special = Tr::mor(Tr::unord(x, x), Tr::gt(Tr::abs(x), Tr::set1(0x1.5d589ep+6f)));
        if constexpr (kAcc == Acc::HA) {
            // 2^m = 16 (the table lives in registers): |r| <= ln2/32.
            const V shifter = Tr::set1(0x1.8p23f);
            const V t = Tr::fma(x, Tr::set1(0x1.715476p+4f), shifter); // 16/ln2
            const V k = Tr::sub(t, shifter);
            const V r1 = Tr::fnma(k, Tr::set1(0x1.62ep-5f), x); // exact: C_hi has 12 bits
            const V klo = Tr::mul(k, Tr::set1(0x1.0bfbe8p-19f));
            const V r = Tr::sub(r1, klo);
            const I tb = Tr::to_bits(t);
            const I j = Tr::iand(tb, Tr::iset1(15));
            const V T = lookup16<Tr>(zarn_vor_exp_s16_t, j);
            const V L = lookup16<Tr>(zarn_vor_exp_s16_l, j);
            // 2^(j/16) e^r = T + T p with p = r1 + (L - k C_lo + r^2 (1/2 + r/6 + r^2/24)):
            // the exact r1 is added last, so that p is rounded only once.
            V q = Tr::fma(r, Tr::set1(0x1.555556p-5f), Tr::set1(0x1.555556p-3f));
            q = Tr::fma(q, r, Tr::set1(0.5f));
            const V p = Tr::add(r1, Tr::fma(Tr::mul(r, r), q, Tr::sub(L, klo)));
            const V v = Tr::fma(T, p, T);
            // floor(k/16) into the exponent field.
            return Tr::from_bits(Tr::iadd(Tr::to_bits(v), Tr::template ishl<23>(Tr::template ishr<4>(tb))));
        } else {
            const V shifter = Tr::set1(0x1.8p23f);
            const V t = Tr::fma(x, Tr::set1(0x1.715476p+0f), shifter); // 1/ln2
            const V k = Tr::sub(t, shifter);
            V p;
            if constexpr (kAcc == Acc::LA) {
                V r = Tr::fnma(k, Tr::set1(0x1.62e4p-1f), x);
                r = Tr::fnma(k, Tr::set1(0x1.7f7d1cp-20f), r);
                p = Tr::fma(r, Tr::set1(0x1.0fb3fcp-7f), Tr::set1(0x1.570724p-5f));
                p = Tr::fma(p, r, Tr::set1(0x1.555958p-3f));
                p = Tr::fma(p, r, Tr::set1(0x1.fffe68p-2f));
                p = Tr::fma(p, r, Tr::set1(0x1.fffffcp-1f));
                p = Tr::fma(p, r, Tr::set1(1.0f));
            } else {
                const V r = Tr::fnma(k, Tr::set1(0x1.62e43p-1f), x);
                p = Tr::fma(r, Tr::set1(0x1.52c758p-3f), Tr::set1(0x1.01e5acp-1f));
                p = Tr::fma(p, r, Tr::set1(0x1.0007bcp+0f));
                p = Tr::fma(p, r, Tr::set1(1.0f));
            }
            // k * 2^23 added to the bits of p scales it by 2^k.
            return Tr::from_bits(Tr::iadd(Tr::to_bits(p), Tr::template ishl<23>(Tr::to_bits(t))));
        }
    }
    int rare(const T *a, const T *, T *r) const { return exp_rare_s<Sse<double>>(*a, r); }
};

} // namespace explog
ZARN_VOR_ISA_END

#endif
