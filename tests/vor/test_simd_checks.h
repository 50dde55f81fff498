// Lane-by-lane checks of a SIMD traits struct against scalar definitions,
// shared by the test_simd*.cpp programs (each compiled for one instruction
// set, so it checks the traits of that set).
#ifndef ZARN_TEST_SIMD_CHECKS_H
#define ZARN_TEST_SIMD_CHECKS_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "vor/simd/simd_traits.h"

namespace simd_checks {

using namespace zarn::vor::ZARN_VOR_ISA;

// Checks a traits struct by running an operation on whole vectors and comparing the outcome, lane
// by lane, with the same operation written on scalars. check_all is the entry and runs the groups
// in turn, adding the masked-memory group just for traits that declare it. Inputs come from fixed
// seeds, so a failure repeats. Lanes moves values between arrays and vectors, and same and ubits
// compare them by bit pattern, so that a wrong sign of zero is caught. The traits come from the
// namespace of the instruction set the including program is compiled for.
template <class T> using UInt = typename Elem<T>::U;

// Copies the bytes instead of converting the value, so -0 and +0 give different integers and no
// aliasing rule is broken.
template <class T> UInt<T> ubits(T x) {
    UInt<T> u;
    memcpy(&u, &x, sizeof u);
    return u;
}

// The array is the scalar view of a vector: fill v and call get, or call set and read v. Its
// 64-byte alignment suits vectors of up to 512 bits.
template <class Tr> struct Lanes {
    using T = typename Tr::T;
    alignas(64) T v[Tr::W];
    typename Tr::V get() const { return Tr::load(v); }
    void set(typename Tr::V x) { Tr::store(v, x); }
};

// A few lanes of everything: signs, zeros, NaN, infinities, denormals.
template <class T> std::vector<T> sample(uint32_t seed, size_t n) {
    using L = std::numeric_limits<T>;
    const T pool[] = {T(0),           -T(0),           T(1),     T(-2.5), T(3),    L::infinity(), -L::infinity(),
                      L::quiet_NaN(), L::denorm_min(), L::min(), T(1e-3), T(7.25), T(-0.1)};
    // About a third of the draws come from the pool. The rest are multiples of 1/8 from -125 to
    // 124.875; the cast to int precedes the subtraction, which would otherwise wrap below zero in
    // unsigned arithmetic.
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (T &x : v)
        x = (rng() % 3 == 0) ? pool[rng() % (sizeof pool / sizeof pool[0])] : T(int(rng() % 2000) - 1000) / T(8);
    return v;
}

// Two NaNs match whatever their sign or payload, as the scalar and vector forms may differ there.
// Everything else must agree in its bits, so +0 does not match -0.
template <class T> bool same(T a, T b) { return (std::isnan(a) && std::isnan(b)) || ubits(a) == ubits(b); }

template <class Tr> void check_arithmetic_and_bits() {
    using T = typename Tr::T;
    constexpr int W = Tr::W;
    for (uint32_t seed = 0; seed < 40; ++seed) {
        // One draw is cut into three runs of W values, which gives a, b and c different contents.
        const std::vector<T> s = sample<T>(seed, 3 * W);
        Lanes<Tr> a, b, c, r;
        for (int l = 0; l < W; ++l) {
            a.v[l] = s[l];
            b.v[l] = s[W + l];
            c.v[l] = s[2 * W + l];
        }
        // The scalar reference gets three lane values even where it ignores some, which lets one
        // helper serve operations of one, two or three operands. An ASSERT that fails leaves this
        // lambda, not the enclosing function, so the operations after it are still checked.
        auto lanes = [&](typename Tr::V x, auto ref, const char *what) {
            r.set(x);
            for (int l = 0; l < W; ++l)
                ASSERT_TRUE(same(r.v[l], ref(a.v[l], b.v[l], c.v[l])))
                    << what << " lane " << l << ": " << a.v[l] << ", " << b.v[l] << ", " << c.v[l] << " -> " << r.v[l];
        };
        lanes(
            Tr::add(a.get(), b.get()), [](T x, T y, T) { return x + y; }, "add");
        lanes(
            Tr::sub(a.get(), b.get()), [](T x, T y, T) { return x - y; }, "sub");
        lanes(
            Tr::mul(a.get(), b.get()), [](T x, T y, T) { return x * y; }, "mul");
        lanes(
            Tr::div(a.get(), b.get()), [](T x, T y, T) { return x / y; }, "div");
        lanes(
            Tr::sqrt(a.get()), [](T x, T, T) { return std::sqrt(x); }, "sqrt");
        // SSE semantics: the second operand when either is NaN or both zero.
        lanes(
            Tr::min(a.get(), b.get()), [](T x, T y, T) { return x < y ? x : y; }, "min");
        lanes(
            Tr::max(a.get(), b.get()), [](T x, T y, T) { return x > y ? x : y; }, "max");
        // A fused operation rounds once and an emulated one rounds the product first, so the two
        // need different references to match bit for bit. In both, fnma is z - x * y: 2, 3 and 10
        // give 4.
        if (Tr::kFma) {
            lanes(
                Tr::fma(a.get(), b.get(), c.get()), [](T x, T y, T z) { return std::fma(x, y, z); }, "fma");
            lanes(
                Tr::fnma(a.get(), b.get(), c.get()), [](T x, T y, T z) { return std::fma(-x, y, z); }, "fnma");
        } else {
            lanes(
                Tr::fma(a.get(), b.get(), c.get()), [](T x, T y, T z) { return x * y + z; }, "fma");
            lanes(
                Tr::fnma(a.get(), b.get(), c.get()), [](T x, T y, T z) { return z - x * y; }, "fnma");
        }
        auto from = [](UInt<T> u) {
            T x;
            memcpy(&x, &u, sizeof x);
            return x;
        };
        lanes(
            Tr::band(a.get(), b.get()), [&](T x, T y, T) { return from(ubits(x) & ubits(y)); }, "band");
        lanes(
            Tr::bor(a.get(), b.get()), [&](T x, T y, T) { return from(ubits(x) | ubits(y)); }, "bor");
        lanes(
            Tr::bxor(a.get(), b.get()), [&](T x, T y, T) { return from(ubits(x) ^ ubits(y)); }, "bxor");
        // The first operand is the inverted one: 1100 and 1010 give 0010. Swapping the operands
        // would give 0100.
        lanes(
            Tr::bandnot(a.get(), b.get()), [&](T x, T y, T) { return from(~ubits(x) & ubits(y)); }, "bandnot");
        lanes(
            Tr::abs(a.get()), [&](T x, T, T) { return from(ubits(x) & Elem<T>::kAbs); }, "abs");
        // The result is a masked bit pattern, not -1 or 1.
        lanes(
            Tr::sign(a.get()), [&](T x, T, T) { return from(ubits(x) & Elem<T>::kSign); }, "sign");
        lanes(
            Tr::opaque(a.get()), [](T x, T, T) { return x; }, "opaque");
        lanes(
            Tr::from_bits(Tr::to_bits(a.get())), [](T x, T, T) { return x; }, "bit casts");

        // Compares and masks.
        auto mask = [&](typename Tr::M m, auto ref, const char *what) {
            // Lane l must land in bit l, so with lanes 0 and 2 true the value is 5. Comparing the
            // whole integer also catches stray bits above the last lane.
            const unsigned got = Tr::bits(m);
            unsigned want = 0;
            for (int l = 0; l < W; ++l) want |= unsigned(ref(a.v[l], b.v[l])) << l;
            ASSERT_EQ(got, want) << what;
            ASSERT_EQ(Tr::any(m), want != 0) << what;
        };
        mask(
            Tr::eq(a.get(), b.get()), [](T x, T y) { return x == y; }, "eq");
        // True when a lane holds a NaN, unlike the ordered comparisons that follow, which are
        // false there.
        mask(
            Tr::neq(a.get(), b.get()), [](T x, T y) { return !(x == y); }, "neq");
        mask(
            Tr::lt(a.get(), b.get()), [](T x, T y) { return x < y; }, "lt");
        mask(
            Tr::le(a.get(), b.get()), [](T x, T y) { return x <= y; }, "le");
        mask(
            Tr::gt(a.get(), b.get()), [](T x, T y) { return x > y; }, "gt");
        mask(
            Tr::ge(a.get(), b.get()), [](T x, T y) { return x >= y; }, "ge");
        mask(
            Tr::unord(a.get(), b.get()), [](T x, T y) { return std::isnan(x) || std::isnan(y); }, "unord");
        const auto lt = Tr::lt(a.get(), b.get()), eq = Tr::eq(a.get(), b.get());
        // No pair is both less and equal, so the expected mask is empty.
        mask(
            Tr::mand(lt, eq), [](T, T) { return false; }, "mand");
        mask(
            Tr::mor(lt, eq), [](T x, T y) { return x <= y; }, "mor");
        // The first mask is the inverted one: less-or-equal without equal leaves less. A NaN lane
        // is false in both inputs and stays false.
        mask(
            Tr::mandnot(eq, Tr::le(a.get(), b.get())), [](T x, T y) { return x < y; }, "mandnot");
        // Takes the first value where the mask is set and the second elsewhere, so a NaN in either
        // operand selects b.
        lanes(
            Tr::select(lt, a.get(), b.get()), [](T x, T y, T) { return x < y ? x : y; }, "select");
    }
}

template <class Tr> void check_integer_lanes() {
    using T = typename Tr::T;
    using U = UInt<T>;
    constexpr int W = Tr::W;
    std::mt19937_64 rng(5);
    for (int round = 0; round < 40; ++round) {
        alignas(64) U x[W], y[W], r[W];
        for (int l = 0; l < W; ++l) {
            x[l] = static_cast<U>(rng());
            // Lanes 0, 3, 6 and so on are made equal, because random integers would hardly ever
            // match and ieq would then be tested on false lanes alone.
            y[l] = (l % 3 == 0) ? x[l] : static_cast<U>(rng());
        }
        typename Tr::I xi, yi;
        memcpy(&xi, x, sizeof xi);
        memcpy(&yi, y, sizeof yi);
        auto lanes = [&](typename Tr::I v, auto ref, const char *what) {
            memcpy(r, &v, sizeof r);
            for (int l = 0; l < W; ++l) ASSERT_EQ(r[l], U(ref(x[l], y[l]))) << what << " lane " << l;
        };
        lanes(
            Tr::iadd(xi, yi), [](U a, U b) { return a + b; }, "iadd");
        lanes(
            Tr::isub(xi, yi), [](U a, U b) { return a - b; }, "isub");
        lanes(
            Tr::iand(xi, yi), [](U a, U b) { return a & b; }, "iand");
        lanes(
            Tr::ior(xi, yi), [](U a, U b) { return a | b; }, "ior");
        lanes(
            Tr::template ishl<3>(xi), [](U a, U) { return a << 3; }, "ishl");
        // The shift is logical, as U is unsigned: 0x80000000 becomes 0x04000000, where a
        // sign-extending shift would give 0xFC000000.
        lanes(
            Tr::template ishr<5>(xi), [](U a, U) { return a >> 5; }, "ishr");
        lanes(
            Tr::iset1(U(0x1234567)), [](U, U) { return U(0x1234567); }, "iset1");
        unsigned want = 0;
        for (int l = 0; l < W; ++l) want |= unsigned(x[l] == y[l]) << l;
        ASSERT_EQ(Tr::bits(Tr::ieq(xi, yi)), want) << "ieq";
    }
}

// Partial loads and stores touch exactly the first k elements.
template <class Tr> void check_partial_memory() {
    using T = typename Tr::T;
    constexpr int W = Tr::W;
    // Stops short of a full vector; k = 0 is included and must leave memory untouched.
    for (int k = 0; k < W; ++k) {
        std::vector<T> src(2 * W), dst(2 * W, T(-9));
        for (int l = 0; l < 2 * W; ++l) src[l] = T(l + 1);
        alignas(64) T lanes[W];
        // Starting one element in leaves a guard on both sides. With W = 4 and k = 2 the lanes
        // read 2, 3, 0.5, 0.5; the fill value 0.5 does not occur in src.
        Tr::store(lanes, Tr::load_n(src.data() + 1, k, T(0.5)));
        for (int l = 0; l < W; ++l) ASSERT_EQ(lanes[l], l < k ? src[1 + l] : T(0.5)) << "load_n k=" << k;
        // With the same numbers dst becomes -9, 1, 2, -9 and so on, so a write before or after the
        // k elements would overwrite a -9.
        Tr::store_n(dst.data() + 1, Tr::load(src.data()), k);
        for (int l = 0; l < 2 * W; ++l)
            ASSERT_EQ(dst[l], (l >= 1 && l <= k) ? src[l - 1] : T(-9)) << "store_n k=" << k << " element " << l;
    }
}

// The estimate has the precision the traits promise on normal arguments.
template <class Tr> void check_reciprocal_estimate() {
    using T = typename Tr::T;
    constexpr int W = Tr::W;
    std::mt19937 rng(9);
    double worst = 0;
    for (int round = 0; round < 200; ++round) {
        Lanes<Tr> a, r;
        for (int l = 0; l < W; ++l)
            a.v[l] = std::ldexp(T(1) + T(rng() % 100000) / T(100000), int(rng() % 60) - 30) * ((l & 1) ? -1 : 1);
        r.set(Tr::rcp(a.get()));
        // The product less 1 is the relative error of the estimate, so one bound fits magnitudes
        // from 2^-30 to nearly 2^30 and both signs.
        for (int l = 0; l < W; ++l) worst = std::max(worst, std::fabs(double(r.v[l]) * a.v[l] - 1));
    }
    // Allows one and a half units of the promised precision: for 12 bits that would be 1.5 / 4096,
    // about 3.7e-4.
    EXPECT_LE(worst, 1.5 * std::ldexp(1.0, -Tr::kRcpBits));
}

// The members the BLAS kernels use on sets with masked memory: masked
// loads and stores by a lane mask, the two summation orders (bit for bit),
// the in-register transpose, broadcast and the scalar single-rounding fma.
template <class Tr> void check_kernel_members() {
    using T = typename Tr::T;
    constexpr int W = Tr::W;
    // Runs up to and including W, so the empty mask and the full one are both tried.
    for (int k = 0; k <= W; ++k) {
        std::vector<T> src(2 * W), dst(2 * W, T(-9));
        for (int l = 0; l < 2 * W; ++l) src[l] = T(l + 1);
        const typename Tr::M m = Tr::first(k);
        alignas(64) T lanes[W];
        // Lanes outside the mask must read as 0, unlike load_n, where the caller picks the fill.
        Tr::store(lanes, Tr::load_m(src.data() + 1, m));
        for (int l = 0; l < W; ++l) ASSERT_EQ(lanes[l], l < k ? src[1 + l] : T(0)) << "load_m k=" << k;
        Tr::store_m(dst.data() + 1, Tr::load(src.data()), m);
        for (int l = 0; l < 2 * W; ++l)
            ASSERT_EQ(dst[l], (l >= 1 && l <= k) ? src[l - 1] : T(-9)) << "store_m k=" << k << " element " << l;
    }
    // Lanes of very different size, so that every order of the sum rounds
    // differently: the orders are checked against their scalar definitions.
    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        Lanes<Tr> a;
        for (int l = 0; l < W; ++l)
            a.v[l] = std::ldexp(T(1) + T(rng() % 1000) / T(1000), int(rng() % 40) - 20) * ((rng() & 1) ? -1 : 1);
        // by halves down to the lanes of 128 bits, then by halves or in pairs
        constexpr int L = 16 / sizeof(T);
        // Each pass adds the upper half onto the lower: 16 floats fold to 8 and then to 4, and 8
        // doubles to 4 and then to 2.
        std::vector<T> h(a.v, a.v + W);
        for (int n = W; n > L; n /= 2)
            for (int l = 0; l < n / 2; ++l) h[l] = h[l] + h[l + n / 2];
        // Four remaining lanes are added as (0 + 2) + (1 + 3) here and as (0 + 1) + (2 + 3) for
        // pairs. With two lanes both orders are the same sum.
        const T halves = L == 4 ? (h[0] + h[2]) + (h[1] + h[3]) : h[0] + h[1];
        const T pairs = L == 4 ? (h[0] + h[1]) + (h[2] + h[3]) : h[0] + h[1];
        ASSERT_TRUE(same(Tr::hsum(a.get()), halves)) << "hsum round " << round;
        ASSERT_TRUE(same(Tr::hsum_pairs(a.get()), pairs)) << "hsum_pairs round " << round;
    }
    alignas(64) T rows[W][W];
    typename Tr::V r[W];
    for (int i = 0; i < W; ++i) {
        // The entries are all different, so a misplaced lane cannot go unnoticed. With W = 8,
        // entry 10 from row 1, column 2 must end in row 2, lane 1.
        for (int j = 0; j < W; ++j) rows[i][j] = T(i * W + j);
        r[i] = Tr::load(rows[i]);
    }
    Tr::transpose(r);
    for (int i = 0; i < W; ++i) {
        alignas(64) T got[W];
        Tr::store(got, r[i]);
        for (int j = 0; j < W; ++j) ASSERT_EQ(got[j], rows[j][i]) << "transpose row " << i << " column " << j;
    }
    const T x = T(3.5);
    Lanes<Tr> b;
    b.set(Tr::bcast(&x));
    for (int l = 0; l < W; ++l) ASSERT_EQ(b.v[l], x);
    // (1 + e)(1 - e) - 1 = -e^2 exactly once rounded, 0 when the product is
    const T e = std::ldexp(T(1), -(std::numeric_limits<T>::digits / 2 + 2));
    // Volatile makes the operands run-time values, so the compiler cannot work out the result
    // beforehand.
    volatile T one = T(1);
    ASSERT_EQ(Tr::fma1(one + e, one - e, -one), -(e * e));
}

template <class Tr> void check_all() {
    check_arithmetic_and_bits<Tr>();
    check_integer_lanes<Tr>();
    check_partial_memory<Tr>();
    check_reciprocal_estimate<Tr>();
    // With if constexpr the call is not instantiated for traits without masked memory, so those
    // need not define the members it uses.
    if constexpr (Tr::kMaskedMemory) check_kernel_members<Tr>();
}

} // namespace simd_checks

#endif
