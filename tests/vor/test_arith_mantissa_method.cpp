// The AVX-512 HA division method (mantissa quotient from a 14-bit reciprocal
// estimate refined with fused multiply-adds, scaled by the exponent
// difference) run on a model of the AVX-512 instructions it uses, so that
// the method itself is checked on processors without AVX-512: within 1 ulp
// of the correctly rounded quotient, IEEE results on special operands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "vor/arith/arith_ops.h"
#include "zarn_vor.h"

namespace {

using namespace zarn::vor::ZARN_VOR_ISA;
using namespace zarn::vor::ZARN_VOR_ISA::arith;

// SSE traits plus lane-by-lane models of fma, getexp, getmant, scalef and a
// reciprocal estimate that is off by nearly its 2^-14 bound.
template <class T> struct Avx512Model : Sse<T> {
    using B = Sse<T>;
    using V = typename B::V;
    static constexpr bool kFma = true;
    static constexpr bool kAvx512 = true;
    static constexpr int kRcpBits = 14;

    template <class F> static V lanes(V a, V b, V c, F f) {
        alignas(16) T x[B::W], y[B::W], z[B::W];
        B::store(x, a);
        B::store(y, b);
        B::store(z, c);
        for (int l = 0; l < B::W; ++l) x[l] = f(x[l], y[l], z[l]);
        return B::load(x);
    }
    static V fma(V a, V b, V c) {
        return lanes(a, b, c, [](T x, T y, T z) { return std::fma(x, y, z); });
    }
    static V fnma(V a, V b, V c) {
        return lanes(a, b, c, [](T x, T y, T z) { return std::fma(-x, y, z); });
    }
    // Zero, infinite and NaN lanes are always special (recomputed exactly):
    // the model only keeps them harmless.
    static V getexp(V a) {
        return lanes(a, a, a, [](T x, T, T) { return std::isfinite(x) && x != 0 ? T(std::ilogb(x)) : T(0); });
    }
    static V getmant(V a) {
        return lanes(a, a, a,
                     [](T x, T, T) { return std::isfinite(x) && x != 0 ? std::scalbn(x, -std::ilogb(x)) : x; });
    }
    static V scalef(V a, V e) {
        return lanes(a, e, e, [](T x, T k, T) {
            return std::scalbn(x, static_cast<int>(std::fmax(-4000, std::fmin(4000, std::floor(k)))));
        });
    }
    static V rcp(V a) {
        return lanes(a, a, a, [](T x, T, T) {
            const T r = T(1) / x;
            const T err = T(0.95) * std::ldexp(T(1), -14);
            return (std::ilogb(x * 3) & 1) ? r * (T(1) + err) : r * (T(1) - err);
        });
    }
};

template <class T> double ulps(T got, T want) {
    if (std::isnan(want)) return std::isnan(got) ? 0 : 1e30;
    if (got == want) return 0;
    if (std::isinf(got) || std::isinf(want)) return 1e30;
    const int e = std::max(std::ilogb(want), std::numeric_limits<T>::min_exponent - 1);
    return std::fabs(double(got) - double(want)) / std::ldexp(1.0, e - (std::numeric_limits<T>::digits - 1));
}

template <class T> void check_method() {
    using Tr = Avx512Model<T>;
    using L = std::numeric_limits<T>;
    std::mt19937_64 rng(21);
    std::vector<T> a, b;
    for (int i = 0; i < 20000; ++i) {
        const int emax = L::max_exponent - 2;
        a.push_back(std::ldexp(T(1) + std::ldexp(T(rng() >> 11), -53), int(rng() % (2 * emax)) - emax) *
                    ((rng() & 1) ? 1 : -1));
        b.push_back(std::ldexp(T(1) + std::ldexp(T(rng() >> 11), -53), int(rng() % (2 * emax)) - emax));
    }
    const T sp[] = {0, -T(0), 1, L::infinity(), -L::infinity(), L::quiet_NaN(), L::denorm_min(), L::min(), L::max()};
    for (T x : sp)
        for (T d : sp) {
            a.push_back(x);
            b.push_back(d);
        }
    const int n = static_cast<int>(a.size());
    std::vector<T> y(n), r(n);
    const int old = vorSetMode(ZARN_VOR_ERR_IGNORE);
    Frame<Tr, DivOp<Tr, DivMethod::kMantissaFma, ZeroTest::kCompare>, FpEnv::kMode>::run(
        n, a.data(), b.data(), y.data(), DivOp<Tr, DivMethod::kMantissaFma, ZeroTest::kCompare>{});
    Frame<Tr, InvOp<Tr, DivMethod::kMantissaFma, ZeroTest::kCompare>, FpEnv::kMode>::run(
        n, b.data(), nullptr, r.data(), InvOp<Tr, DivMethod::kMantissaFma, ZeroTest::kCompare>{});
    vorSetMode(old);
    double worst = 0;
    for (int i = 0; i < n; ++i) {
        const double e = ulps(y[i], T(a[i] / b[i]));
        ASSERT_LE(e, 1.0) << a[i] << " / " << b[i] << " gives " << y[i];
        ASSERT_LE(ulps(r[i], T(1 / b[i])), 1.0) << "1 / " << b[i] << " gives " << r[i];
        worst = std::max(worst, e);
    }
    ::testing::Test::RecordProperty(sizeof(T) == 4 ? "worst_ulp_float" : "worst_ulp_double", std::to_string(worst));
}

TEST(VorArithMethod, Avx512DivisionWithinOneUlp) {
    check_method<float>();
    check_method<double>();
}

} // namespace
