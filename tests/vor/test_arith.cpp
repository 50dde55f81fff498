// Arithmetic kernels (Abs, Add, Sub, Mul, Div, Inv) called directly through
// their kernel tables, for every column this processor can run and every
// accuracy row: exact results, division accuracy per class, special values
// and reports per column, the floating-point environment each kernel runs
// under, unaligned starts and in-place calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

#include "vor/common/fpenv.h"
#include "vor/vor_internal.h"
#include "zarn_vor.h"
#include "testutil.h"

namespace {

// ------------------------------------------------------------------ columns
struct Column {
    int index;
    const char *name;
};
const Column kColumns[] = {{0, "EX"}, {1, "E2"}, {2, "E7"}, {3, "U8"}, {4, "Y8"},
                           {5, "H8"}, {6, "E9"}, {7, "L9"}, {9, "Z0"}};
const char *kRows[] = {"LA", "HA", "EP"};

bool column_runs_here(int col) {
    switch (col) {
    case 3:
        return __builtin_cpu_supports("ssse3");
    case 4:
        return __builtin_cpu_supports("sse4.1");
    case 5:
        return __builtin_cpu_supports("sse4.2");
    case 6:
        return __builtin_cpu_supports("avx");
    case 7:
        return zarn_test_has_avx2_fma();
    case 9:
        return zarn_test_has_avx512();
    default:
        return true;
    }
}

template <class F> void for_each_slot(F &&f) {
    for (const Column &c : kColumns) {
        if (!column_runs_here(c.index)) continue; // AVX-512 column without AVX-512
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(std::string(c.name) + " " + kRows[row]);
            f(c.index, row);
        }
    }
}

// ------------------------------------------------------------------ tables
template <class T> struct Tabs;
template <> struct Tabs<float> {
    using K1 = zarn_vor_s1_kernel;
    using K2 = zarn_vor_s2_kernel;
    static const K1 *abs() { return zarn_vor_kernel_sAbs_ttab; }
    static const K1 *inv() { return zarn_vor_kernel_sInv_ttab; }
    static const K2 *add() { return zarn_vor_kernel_sAdd_ttab; }
    static const K2 *sub() { return zarn_vor_kernel_sSub_ttab; }
    static const K2 *mul() { return zarn_vor_kernel_sMul_ttab; }
    static const K2 *div() { return zarn_vor_kernel_sDiv_ttab; }
};
template <> struct Tabs<double> {
    using K1 = zarn_vor_d1_kernel;
    using K2 = zarn_vor_d2_kernel;
    static const K1 *abs() { return zarn_vor_kernel_dAbs_ttab; }
    static const K1 *inv() { return zarn_vor_kernel_dInv_ttab; }
    static const K2 *add() { return zarn_vor_kernel_dAdd_ttab; }
    static const K2 *sub() { return zarn_vor_kernel_dSub_ttab; }
    static const K2 *mul() { return zarn_vor_kernel_dMul_ttab; }
    static const K2 *div() { return zarn_vor_kernel_dDiv_ttab; }
};

// Control bits of MXCSR (exception flags left out: kernels may raise them).
uint32_t mxcsr_control() { return _mm_getcsr() & ~0x3Fu; }

// Every kernel call goes through these: the caller's MXCSR must survive.
template <class K, class... A> void call(K k, A... args) {
    ASSERT_NE(k, nullptr);
    const uint32_t before = mxcsr_control();
    k(args...);
    EXPECT_EQ(mxcsr_control(), before) << "MXCSR changed by the kernel";
}

// ------------------------------------------------------------------ values
template <class T> struct Bits;
template <> struct Bits<float> {
    using U = uint32_t;
    static constexpr U kSign = 0x80000000u, kQuiet = 0x00400000u;
};
template <> struct Bits<double> {
    using U = uint64_t;
    static constexpr U kSign = 0x8000000000000000ull, kQuiet = 0x0008000000000000ull;
};
template <class T> typename Bits<T>::U bits(T x) {
    typename Bits<T>::U u;
    memcpy(&u, &x, sizeof u);
    return u;
}
template <class T> T from_bits(typename Bits<T>::U u) {
    T x;
    memcpy(&x, &u, sizeof u);
    return x;
}

template <class T> std::vector<T> special_values() {
    using L = std::numeric_limits<T>;
    const T sn = from_bits<T>((bits(L::quiet_NaN()) & ~Bits<T>::kQuiet) | 1); // signalling NaN
    return {T(0),
            -T(0),
            T(1),
            -T(1),
            L::infinity(),
            -L::infinity(),
            L::quiet_NaN(),
            -L::quiet_NaN(),
            sn,
            L::denorm_min(),
            -L::denorm_min(),
            L::min() / 2,
            L::min(),
            -L::min(),
            L::max(),
            -L::max(),
            T(3),
            T(0.1),
            L::epsilon()};
}

// Random values: every bit pattern, numbers spread over all binades, and
// the special values, mixed.
template <class T> std::vector<T> mixed_values(size_t n, uint32_t seed) {
    std::mt19937_64 rng(seed);
    const std::vector<T> sp = special_values<T>();
    std::vector<T> v(n);
    for (size_t i = 0; i < n; ++i) {
        const int kind = static_cast<int>(rng() % 10);
        if (kind == 0) {
            v[i] = sp[rng() % sp.size()];
        } else if (kind < 3) {
            v[i] = from_bits<T>(static_cast<typename Bits<T>::U>(rng()));
        } else {
            const int e = static_cast<int>(rng() % 60) - 30;
            const T m = std::ldexp(T(1) + T(rng() % 1000000) / T(1000000), e);
            v[i] = (rng() & 1) ? -m : m;
        }
    }
    return v;
}

// Same value, or both NaN.
template <class T> bool same(T got, T want) {
    if (std::isnan(want)) return std::isnan(got);
    return bits(got) == bits(want);
}

template <class T> double ulp_error(T got, long double ref) {
    using L = std::numeric_limits<T>;
    if (std::isnan(static_cast<double>(ref))) return std::isnan(got) ? 0.0 : 1e30;
    if (std::isinf(static_cast<double>(ref)) || std::isinf(got)) return got == static_cast<T>(ref) ? 0.0 : 1e30;
    const long double a = std::fabs(ref);
    int e = a == 0 ? L::min_exponent - 1 : std::ilogb(a);
    if (e < L::min_exponent - 1) e = L::min_exponent - 1;
    const long double ulp = std::ldexp(1.0L, e - (L::digits - 1));
    return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

// ------------------------------------------------------------------ Add, Sub, Mul, Abs
// Lengths and start offsets (in elements) cover blocks, tails, alignment
// peels and unaligned starts.
const int kLengths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100, 1000};
const int kOffsets[] = {0, 1, 2, 3};

template <class T> void check_binary_exact(const typename Tabs<T>::K2 *tab, T (*ref)(T, T), const char *what) {
    SCOPED_TRACE(what);
    const size_t N = 1100;
    const std::vector<T> a = mixed_values<T>(N, 1), b = mixed_values<T>(N, 2);
    for_each_slot([&](int col, int row) {
        const auto k = tab[row * 10 + col];
        for (int off : kOffsets)
            for (int n : kLengths) {
                std::vector<T> y(N + 8, T(-7));
                call(k, n, a.data() + off, b.data() + off, y.data() + off);
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(same(y[off + i], ref(a[off + i], b[off + i])))
                        << "n=" << n << " off=" << off << " i=" << i << " a=" << a[off + i] << " b=" << b[off + i]
                        << " got " << y[off + i];
                EXPECT_EQ(y[off + n], T(-7)) << "wrote past the end, n=" << n;
                if (off > 0) EXPECT_EQ(y[off - 1], T(-7)) << "wrote before the start";
            }
        // In place: y = a and y = b give the out-of-place results, for every
        // length and start (the first and last blocks may overlap others).
        for (int off : kOffsets)
            for (int n : kLengths) {
                std::vector<T> want(N), ya(a), yb(b);
                call(k, n, a.data() + off, b.data() + off, want.data() + off);
                call(k, n, ya.data() + off, b.data() + off, ya.data() + off);
                call(k, n, a.data() + off, yb.data() + off, yb.data() + off);
                for (int i = off; i < off + n; ++i) {
                    ASSERT_TRUE(same(ya[i], want[i])) << "y = a, n=" << n << " off=" << off << " i=" << i;
                    ASSERT_TRUE(same(yb[i], want[i])) << "y = b, n=" << n << " off=" << off << " i=" << i;
                }
            }
    });
}

template <class T> T add_ref(T a, T b) { return a + b; }
template <class T> T sub_ref(T a, T b) { return a - b; }
template <class T> T mul_ref(T a, T b) { return a * b; }

TEST(VorArith, AddSubMulExactEveryColumnAndRow) {
    check_binary_exact<float>(Tabs<float>::add(), add_ref<float>, "sAdd");
    check_binary_exact<float>(Tabs<float>::sub(), sub_ref<float>, "sSub");
    check_binary_exact<float>(Tabs<float>::mul(), mul_ref<float>, "sMul");
    check_binary_exact<double>(Tabs<double>::add(), add_ref<double>, "dAdd");
    check_binary_exact<double>(Tabs<double>::sub(), sub_ref<double>, "dSub");
    check_binary_exact<double>(Tabs<double>::mul(), mul_ref<double>, "dMul");
}

// The three Abs methods differ only for NaNs (and denormals under DAZ).
enum class AbsNaN { kKeepPayloadClearSign, kQuietKeepSign, kQuietPositive };
AbsNaN abs_method(int col) {
    if (col <= 1) return AbsNaN::kKeepPayloadClearSign; // EX, E2
    if (col >= 7) return AbsNaN::kQuietPositive;        // L9, Z0
    return AbsNaN::kQuietKeepSign;                      // E7 (U8, Y8, H8), E9, double H8
}

template <class T> void check_abs(const typename Tabs<T>::K1 *tab) {
    const size_t N = 1100;
    const std::vector<T> a = mixed_values<T>(N, 3);
    for_each_slot([&](int col, int row) {
        const auto k = tab[row * 10 + col];
        for (int off : kOffsets)
            for (int n : kLengths) {
                std::vector<T> y(N + 8, T(-7));
                call(k, n, a.data() + off, y.data() + off);
                for (int i = 0; i < n; ++i) {
                    const T x = a[off + i], r = y[off + i];
                    if (!std::isnan(x)) {
                        ASSERT_EQ(bits(r), bits(std::fabs(x))) << "i=" << i << " x=" << x;
                        continue;
                    }
                    ASSERT_TRUE(std::isnan(r));
                    switch (abs_method(col)) {
                    case AbsNaN::kKeepPayloadClearSign:
                        ASSERT_EQ(bits(r), bits(x) & ~Bits<T>::kSign);
                        break;
                    case AbsNaN::kQuietKeepSign:
                        ASSERT_EQ(bits(r), bits(x) | Bits<T>::kQuiet) << "NaN quieted, sign kept";
                        break;
                    case AbsNaN::kQuietPositive:
                        ASSERT_EQ(bits(r), (bits(x) | Bits<T>::kQuiet) & ~Bits<T>::kSign);
                        break;
                    }
                }
                EXPECT_EQ(y[off + n], T(-7));
            }
        for (int off : kOffsets)
            for (int n : kLengths) {
                std::vector<T> want(N), ya(a);
                call(k, n, a.data() + off, want.data() + off);
                call(k, n, ya.data() + off, ya.data() + off);
                for (int i = off; i < off + n; ++i)
                    ASSERT_TRUE(same(ya[i], want[i])) << "in place, n=" << n << " off=" << off << " i=" << i;
            }
    });
}

TEST(VorArith, AbsMethodsPerColumn) {
    check_abs<float>(Tabs<float>::abs());
    check_abs<double>(Tabs<double>::abs());
}

// The Abs kernels that apply the mode (L9, Z0) must act exactly as
// (x AND 0x7F..F) + 0.0 under the mode's MXCSR set up and restored around
// the call: same bits, and the caller's MXCSR afterwards (flags included)
// as that sequence leaves it.  The reference runs the sequence in assembly
// so that nothing moves the additions across the MXCSR writes.
uint32_t get_csr() {
    uint32_t v;
    __asm__ volatile("stmxcsr %0" : "=m"(v));
    return v;
}
void set_csr(uint32_t v) { __asm__ volatile("ldmxcsr %0" : : "m"(v)); }
float add_zero(float x) {
    float z = 0.0f;
    __asm__ volatile("addss %1, %0" : "+x"(x) : "x"(z));
    return x;
}
double add_zero(double x) {
    double z = 0.0;
    __asm__ volatile("addsd %1, %0" : "+x"(x) : "x"(z));
    return x;
}

template <class T> void check_abs_environment(const typename Tabs<T>::K1 *tab) {
    using L = std::numeric_limits<T>;
    const T sn = from_bits<T>((bits(L::quiet_NaN()) & ~Bits<T>::kSign & ~Bits<T>::kQuiet) | 1);
    const T odd[] = {-L::denorm_min(), L::denorm_min() * 3, -sn, sn, -L::quiet_NaN(), T(-0.0), -L::infinity()};
    const uint32_t callers[] = {0x1F80u, 0x1F80u | 0x8040u, 0x1F80u | 0x8000u, 0x1F80u | 0x0040u};
    for (uint32_t field : {0u, ZARN_VOR_FTZDAZ_OFF, ZARN_VOR_FTZDAZ_ON}) {
        // A fresh thread starts with the field 0 (it cannot be set back).
        std::thread t([&] {
            if (field) vorSetMode(static_cast<int>(field));
            const uint32_t wanted_bits = field == ZARN_VOR_FTZDAZ_ON ? 0x8040u : 0u;
            for (int col : {7, 9}) {
                if (!column_runs_here(col)) continue;
                for (int row = 0; row < 3; ++row) {
                    const auto k = tab[row * 10 + col];
                    ASSERT_NE(k, nullptr);
                    for (uint32_t caller : callers)
                        for (int n : {1, 7, 8, 9, 16, 37, 1000})
                            for (int which = -1; which < static_cast<int>(sizeof odd / sizeof odd[0]); ++which)
                                for (int pos : {0, n / 2, n - 1})
                                    for (bool in_place : {false, true}) {
                                        SCOPED_TRACE(::testing::Message()
                                                     << "col " << col << " row " << row << " field 0x" << std::hex
                                                     << field << " mxcsr 0x" << caller << std::dec << " n " << n
                                                     << " odd " << which << " at " << pos
                                                     << (in_place ? " in place" : ""));
                                        std::vector<T> a(n), y(n, T(7)), want(n);
                                        for (int i = 0; i < n; ++i)
                                            a[i] = T(i % 5 == 0 ? 0 : (i % 2 ? -1.5 : 2.25) * i);
                                        if (which >= 0) a[pos] = odd[which];
                                        // Reference: set up, add, restore.
                                        const uint32_t wanted = (caller & ~0xE040u) | wanted_bits;
                                        set_csr(caller);
                                        if (wanted != caller) set_csr(wanted);
                                        for (int i = 0; i < n; ++i)
                                            want[i] = add_zero(from_bits<T>(bits(a[i]) & ~Bits<T>::kSign));
                                        if (wanted != caller) set_csr(caller);
                                        const uint32_t want_csr = get_csr();
                                        T *out = in_place ? a.data() : y.data();
                                        set_csr(caller);
                                        k(n, a.data(), out);
                                        const uint32_t got_csr = get_csr();
                                        set_csr(0x1F80u);
                                        EXPECT_EQ(got_csr, want_csr);
                                        for (int i = 0; i < n; ++i) ASSERT_EQ(bits(out[i]), bits(want[i])) << "i=" << i;
                                    }
                }
            }
        });
        t.join();
    }
}

TEST(VorArith, AbsEnvironmentOfModeColumns) {
    check_abs_environment<float>(Tabs<float>::abs());
    check_abs_environment<double>(Tabs<double>::abs());
}

// The mode-applying Abs kernels look for denormal and NaN arguments block by
// block, with the blocks placed after the output's alignment: one such
// argument at any position, for any start of a and y, must give the same
// bits and MXCSR as the reference sequence.  Under the mode's FTZ/DAZ a
// missed denormal would stay unflushed and a missed signalling NaN unquieted
// with no invalid flag; 2^-126 / 2^-1022 (the smallest normal) and infinity
// border the ranges.
template <class T> void check_abs_every_position(const typename Tabs<T>::K1 *tab) {
    using L = std::numeric_limits<T>;
    const T sn = from_bits<T>((bits(L::quiet_NaN()) & ~Bits<T>::kSign & ~Bits<T>::kQuiet) | 1);
    const T odd[] = {
        L::denorm_min(), -(L::min() - L::denorm_min()), -sn, L::quiet_NaN(), -L::min(), L::infinity(), T(0)};
    std::thread t([&] {
        vorSetMode(static_cast<int>(ZARN_VOR_FTZDAZ_ON));
        for (int col : {7, 9}) {
            if (!column_runs_here(col)) continue;
            const auto k = tab[10 + col];
            ASSERT_NE(k, nullptr);
            for (int n : {1, 3, 4, 5, 8, 9, 15, 16, 17, 31, 33, 40, 67, 100, 135})
                for (int off_a : {0, 1, 3})
                    for (int off_y : {-1, 0, 1, 2, 5, 7}) // -1: in place
                        for (const T v : odd)
                            for (int pos = 0; pos < n; ++pos) {
                                SCOPED_TRACE(::testing::Message() << "col " << col << " n " << n << " a+" << off_a
                                                                  << " y+" << off_y << " value " << v << " at " << pos);
                                std::vector<T> a(n + 8), y(n + 16, T(7)), want(n);
                                T *pa = a.data() + off_a;
                                for (int i = 0; i < n; ++i) pa[i] = T(i % 3 == 0 ? -1.5 : 2.25) * T(i + 1);
                                pa[pos] = v;
                                set_csr(0x1F80u);
                                set_csr(0x1F80u | 0x8040u);
                                for (int i = 0; i < n; ++i)
                                    want[i] = add_zero(from_bits<T>(bits(pa[i]) & ~Bits<T>::kSign));
                                set_csr(0x1F80u);
                                const uint32_t want_csr = get_csr();
                                T *out = off_y < 0 ? pa : y.data() + off_y;
                                k(n, pa, out);
                                const uint32_t got_csr = get_csr();
                                set_csr(0x1F80u);
                                ASSERT_EQ(got_csr, want_csr);
                                for (int i = 0; i < n; ++i) ASSERT_EQ(bits(out[i]), bits(want[i])) << "i=" << i;
                                if (off_y >= 0)
                                    for (int i = 0; i < n + 16; ++i)
                                        if (i < off_y || i >= n + off_y) ASSERT_EQ(y[i], T(7)) << "outside y, " << i;
                            }
        }
    });
    t.join();
}

TEST(VorArith, AbsSpecialArgumentAtEveryPosition) {
    check_abs_every_position<float>(Tabs<float>::abs());
    check_abs_every_position<double>(Tabs<double>::abs());
}

// ------------------------------------------------------------------ Div, Inv accuracy
// Operands whose quotient is a normal number; divisors inside the fast range
// of the LA and EP methods and outside it.
template <class T> void division_operands(size_t n, std::vector<T> &a, std::vector<T> &b, uint32_t seed) {
    using L = std::numeric_limits<T>;
    std::mt19937_64 rng(seed);
    a.resize(n);
    b.resize(n);
    const int emax = L::max_exponent - 3;
    for (size_t i = 0; i < n; ++i) {
        const int ea = static_cast<int>(rng() % (2 * emax)) - emax;
        int eb = static_cast<int>(rng() % (2 * emax)) - emax;
        if (ea - eb > emax || ea - eb < -emax) eb = ea / 2;
        const T ma = T(1) + std::ldexp(T(rng() >> 11), -53), mb = T(1) + std::ldexp(T(rng() >> 11), -53);
        a[i] = std::ldexp(ma, ea) * ((rng() & 1) ? 1 : -1);
        b[i] = std::ldexp(mb, eb) * ((rng() & 1) ? 1 : -1);
    }
}

// Bound per row: LA <= 4 ulp; EP relative error 2^-11 (float) / 2^-26
// (double); HA correctly rounded (within 1 ulp on the AVX-512 column).
template <class T> void check_quotient(int col, int row, T got, long double ref, T a, T b) {
    const double err = ulp_error(got, ref);
    if (row == 1) {
        if (col == 9)
            ASSERT_LE(err, 1.0) << a << " / " << b;
        else
            ASSERT_EQ(bits(got), bits(T(a / b))) << a << " / " << b << " not correctly rounded";
    } else if (row == 0) {
        ASSERT_LE(err, 4.0) << a << " / " << b << " LA";
    } else {
        const double rel = static_cast<double>(std::fabs((got - ref) / ref));
        ASSERT_LE(rel, sizeof(T) == 4 ? 0x1p-11 : 0x1p-26) << a << " / " << b << " EP";
    }
}

template <class T> void check_div_accuracy() {
    const size_t N = 20000;
    std::vector<T> a, b;
    division_operands<T>(N, a, b, 11);
    for_each_slot([&](int col, int row) {
        std::vector<T> y(N), r(N);
        call(Tabs<T>::div()[row * 10 + col], static_cast<int32_t>(N), a.data(), b.data(), y.data());
        call(Tabs<T>::inv()[row * 10 + col], static_cast<int32_t>(N), b.data(), r.data());
        double worst = 0;
        for (size_t i = 0; i < N; ++i) {
            check_quotient<T>(col, row, y[i], static_cast<long double>(a[i]) / b[i], a[i], b[i]);
            check_quotient<T>(col, row, r[i], 1.0L / b[i], T(1), b[i]);
            worst = std::max(worst, ulp_error(y[i], static_cast<long double>(a[i]) / b[i]));
        }
        ::testing::Test::RecordProperty(
            std::string("worst_ulp_col") + std::to_string(col) + "_row" + std::to_string(row), std::to_string(worst));
    });
}

TEST(VorArith, DivInvAccuracyPerRow) {
    check_div_accuracy<float>();
    check_div_accuracy<double>();
}

TEST(VorArith, DoubleLowAccuracyOneThird) {
    const double a = 1, b = 3;
    for_each_slot([&](int col, int row) {
        if (row != 0) return;
        double y = 0;
        call(Tabs<double>::div()[col], 1, &a, &b, &y);
        EXPECT_LE(ulp_error(y, 1.0L / 3.0L), 1.0);
    });
}

// Special operands: every slot stores the IEEE quotient (the LA and EP
// kernels through their exact path).
template <class T> void check_div_special_values() {
    using L = std::numeric_limits<T>;
    std::vector<T> a, b;
    const std::vector<T> sp = special_values<T>();
    std::vector<T> divisors = sp;
    for (int e : {L::min_exponent - 2, L::min_exponent - 1, L::min_exponent, L::min_exponent + 2, L::max_exponent - 3,
                  L::max_exponent - 2, L::max_exponent - 1})
        for (T m : {T(1), T(1.75), T(-1.5)}) divisors.push_back(std::ldexp(m, e));
    for (T x : sp)
        for (T d : divisors) {
            a.push_back(x);
            b.push_back(d);
        }
    const int32_t n = static_cast<int32_t>(a.size());
    // Divisors the LA and EP methods send to their exact path.
    const T lo = sizeof(T) == 4 ? T(0x1p-126) : T(0x1p-1021), hi = sizeof(T) == 4 ? T(0x1p126) : T(0x1p1022);
    auto operand_special = [&](T x, T d) {
        return std::isnan(x) || std::isinf(x) || x == 0 || !(std::fabs(d) >= lo && std::fabs(d) < hi);
    };
    vorSetErrorCallBack(nullptr);
    const int old = vorSetMode(ZARN_VOR_ERR_IGNORE);
    // The AVX-512 mantissa method (the HA slots of Z0, and the LA slot of
    // Inv, which shares it) sends only zero, denormal, infinite and NaN
    // operands to the exact path; every other quotient, a denormal one
    // included, is within 1 ulp.
    auto mantissa_special = [](T x, T d) {
        auto odd = [](T v) { return !std::isfinite(v) || std::fabs(v) < std::numeric_limits<T>::min(); };
        return odd(x) || odd(d);
    };
    for_each_slot([&](int col, int row) {
        std::vector<T> y(n), r(n);
        const auto div = Tabs<T>::div()[row * 10 + col];
        const auto inv = Tabs<T>::inv()[row * 10 + col];
        call(div, n, a.data(), b.data(), y.data());
        call(inv, n, b.data(), r.data());
        const bool hw = row == 1 && col != 9; // hardware division
        const bool div_m = col == 9 && div == Tabs<T>::div()[10 + 9];
        const bool inv_m = col == 9 && inv == Tabs<T>::inv()[10 + 9];
        for (int32_t i = 0; i < n; ++i) {
            const T want = a[i] / b[i], wantinv = T(1) / b[i];
            const long double exact = static_cast<long double>(a[i]) / b[i];
            if (div_m ? mantissa_special(a[i], b[i]) : (hw || operand_special(a[i], b[i])))
                ASSERT_TRUE(same(y[i], want)) << a[i] << " / " << b[i] << " got " << y[i];
            else if (div_m)
                ASSERT_LE(ulp_error(y[i], exact), 1.0) << a[i] << " / " << b[i] << " got " << y[i];
            else if (std::isfinite(want) && std::fabs(want) >= std::numeric_limits<T>::min())
                check_quotient<T>(col, row, y[i], exact, a[i], b[i]);
            if (inv_m ? mantissa_special(T(1), b[i]) : (hw || operand_special(T(1), b[i])))
                ASSERT_TRUE(same(r[i], wantinv)) << "1 / " << b[i] << " got " << r[i];
            else if (inv_m)
                ASSERT_LE(ulp_error(r[i], 1.0L / b[i]), 1.0) << "1 / " << b[i] << " got " << r[i];
        }
    });
    vorSetMode(old);
}

TEST(VorArith, DivInvSpecialValuesGiveIeeeQuotients) {
    check_div_special_values<float>();
    check_div_special_values<double>();
}

// ------------------------------------------------------------------ reports
struct Report {
    int code, index;
    std::string name;
    double firstRes;
};
std::vector<Report> g_reports;
double g_replacement = 0;
bool g_replace = false;
int record_report(zarn_vor_error_context *ctx) {
    g_reports.push_back({ctx->code, ctx->index, std::string(ctx->funcName, ctx->funcNameLen), ctx->firstRes});
    if (g_replace) ctx->firstRes = g_replacement;
    return 0;
}

struct ReportScope {
    int old_mode;
    explicit ReportScope(int mode = 0) {
        g_reports.clear();
        g_replace = false;
        vorSetErrorCallBack(record_report);
        old_mode = vorGetMode();
        if (mode) vorSetMode(mode);
        vorSetErrStatus(0);
    }
    ~ReportScope() {
        vorSetErrorCallBack(nullptr);
        // A zero field cannot be set back; "off" behaves the same.
        vorSetMode(old_mode & ZARN_VOR_FTZDAZ_MASK ? old_mode : old_mode | ZARN_VOR_FTZDAZ_OFF);
        vorSetErrStatus(0);
    }
    std::string indexes() const {
        std::string s;
        for (const Report &r : g_reports) s += std::to_string(r.index);
        return s;
    }
};

// Which zero-divisor elements each slot reports, for the dividends
// [1, -1, 0, inf, NaN] over +0 (and -0 for the first): "C" compare (all),
// "N" not for a NaN dividend, "F" only for a finite dividend.
struct DivRule {
    const char *table;
    const char *rows[3]; // LA, HA, EP: one letter per column EX E2 E7 U8 Y8 H8 E9 L9 Z0
};
const DivRule kDivRules[] = {
    {"sDiv", {"FFNNNNCCC", "FFNCCCCCC", "FFNNNNCCC"}},
    {"dDiv", {"FFCCCCCCC", "FFFFCCCCC", "FFCCCCCCC"}},
};
int column_position(int col) { return col == 9 ? 8 : col; }

template <class T> void check_div_reports(const DivRule &rule) {
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const T a[6] = {1, -1, 0, inf, nan, 1};
    const T b[6] = {0, 0, 0, 0, 0, -T(0)};
    const T want[6] = {inf, -inf, nan, inf, nan, -inf};
    for_each_slot([&](int col, int row) {
        const char kind = rule.rows[row][column_position(col)];
        const std::string expect = kind == 'C' ? "012345" : kind == 'N' ? "01235" : "0125";
        ReportScope scope;
        T y[6];
        call(Tabs<T>::div()[row * 10 + col], 6, a, b, y);
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(same(y[i], want[i])) << "element " << i;
        EXPECT_EQ(scope.indexes(), expect) << rule.table << " reported elements";
        for (const Report &r : g_reports) {
            EXPECT_EQ(r.code, VOR_STATUS_SING);
            EXPECT_EQ(r.name, sizeof(T) == 4 ? "vsDiv" : "vdDiv");
        }
        EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_SING);
        // Inv reports every zero argument; nothing for non-zero ones.
        g_reports.clear();
        const T x[4] = {0, 2, -T(0), inf};
        const T wantinv[4] = {inf, T(0.5), -inf, 0};
        T r[4];
        call(Tabs<T>::inv()[row * 10 + col], 4, x, r);
        for (int i = 0; i < 4; ++i)
            if (i != 1 || (row == 1 && col != 9)) EXPECT_TRUE(same(r[i], wantinv[i])) << "Inv element " << i;
        EXPECT_EQ(scope.indexes(), "02");
        for (const Report &rep : g_reports) EXPECT_EQ(rep.name, sizeof(T) == 4 ? "vsInv" : "vdInv");
    });
}

TEST(VorArith, DivReportsPerColumn) {
    check_div_reports<float>(kDivRules[0]);
    check_div_reports<double>(kDivRules[1]);
}

TEST(VorArith, DivOnAvx2ColumnExample) {
    if (!column_runs_here(7)) GTEST_SKIP() << "no AVX2";
    const float inf = std::numeric_limits<float>::infinity();
    const float a[4] = {1, -1, 0, inf}, b[4] = {0, 0, 0, 0};
    float y[4];
    ReportScope scope;
    call(zarn_vor_kernel_sDiv_ttab[10 + 7], 4, a, b, y);
    EXPECT_EQ(y[0], inf);
    EXPECT_EQ(y[1], -inf);
    EXPECT_TRUE(std::isnan(y[2]));
    EXPECT_EQ(y[3], inf);
    EXPECT_EQ(scope.indexes(), "0123");
    EXPECT_EQ(g_reports.back().index, 3);
    EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_SING);
}

// An error in the middle of a long vector: every other element computed,
// the callback's replacement stored, the last reported code left as status.
TEST(VorArith, CallbackReplacementAndNeighbours) {
    const int N = 1000;
    std::vector<double> a(N), b(N), y(N);
    for (int i = 0; i < N; ++i) {
        a[i] = i + 1;
        b[i] = 0.5 * (i % 7 + 1);
    }
    b[501] = 0;
    b[777] = -0.0;
    for_each_slot([&](int col, int row) {
        ReportScope scope;
        g_replace = true;
        g_replacement = 42;
        call(zarn_vor_kernel_dDiv_ttab[row * 10 + col], N, a.data(), b.data(), y.data());
        ASSERT_EQ(scope.indexes(), "501777");
        EXPECT_EQ(y[501], 42);
        EXPECT_EQ(y[777], 42);
        for (int i = 0; i < N; ++i)
            if (i != 501 && i != 777)
                check_quotient<double>(col, row, y[i], static_cast<long double>(a[i]) / b[i], a[i], b[i]);
        EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_SING);
    });
}

// A zero divisor at every position of a short vector, from every start
// offset: the special lane is found in alignment peels, full blocks and
// tails alike, reported with its own index, and only there.
TEST(VorArith, ReportIndexAtEveryPosition) {
    const int N = 37;
    std::vector<float> a(N + 4), b(N + 4), y(N + 4);
    for (int i = 0; i < N + 4; ++i) {
        a[i] = float(i + 1);
        b[i] = 2;
    }
    for_each_slot([&](int col, int row) {
        for (int off = 0; off < 4; ++off)
            for (int j = 0; j < N; ++j) {
                ReportScope scope;
                b[off + j] = 0;
                call(zarn_vor_kernel_sDiv_ttab[row * 10 + col], N, a.data() + off, b.data() + off, y.data() + off);
                b[off + j] = 2;
                ASSERT_EQ(scope.indexes(), std::to_string(j)) << "off=" << off;
                ASSERT_EQ(y[off + j], std::numeric_limits<float>::infinity());
                for (int i = 0; i < N; ++i)
                    if (i != j) ASSERT_LE(ulp_error(y[off + i], (off + i + 1) / 2.0L), row == 1 ? 0.5 : 4096.0) << i;
            }
    });
}

// The AVX-512 column is built but runs only where the processor has it.
TEST(VorArith, Avx512ColumnRunsWhereSupported) {
    if (!column_runs_here(9)) GTEST_SKIP() << "no AVX-512 F/DQ/BW/VL: the Z0 slots are not run here";
    const float inf = std::numeric_limits<float>::infinity();
    const float a[4] = {1, -1, 0, inf}, b[4] = {0, 0, 0, 0};
    float y[4];
    ReportScope scope;
    call(zarn_vor_kernel_sDiv_ttab[10 + 9], 4, a, b, y);
    EXPECT_EQ(scope.indexes(), "0123");
    EXPECT_EQ(y[0], inf);
    EXPECT_EQ(y[1], -inf);
    EXPECT_TRUE(std::isnan(y[2]));
    EXPECT_EQ(y[3], inf);
}

// Denormal divisors: a huge quotient and no report; under the flush-to-zero
// mode the comparing kernels see a zero divisor (inf, reported), the
// bit-testing ones divide by zero without a report.
TEST(VorArith, DenormalDivisor) {
    const float a = 1, b = std::numeric_limits<float>::denorm_min() * 8;
    for_each_slot([&](int col, int row) {
        {
            ReportScope scope(ZARN_VOR_FTZDAZ_OFF);
            float y = 0;
            call(zarn_vor_kernel_sDiv_ttab[row * 10 + col], 1, &a, &b, &y);
            EXPECT_EQ(y, std::numeric_limits<float>::infinity()); // 2^146 overflows
            EXPECT_EQ(scope.indexes(), "");
        }
        {
            ReportScope scope(ZARN_VOR_FTZDAZ_ON);
            float y = 0;
            const double bd = 1e-310, one = 1;
            double yd = 0;
            call(zarn_vor_kernel_sDiv_ttab[row * 10 + col], 1, &a, &b, &y);
            call(zarn_vor_kernel_dDiv_ttab[row * 10 + col], 1, &one, &bd, &yd);
            const bool caller_env = col <= 1; // baseline Div leaves MXCSR alone
            if (caller_env) {
                EXPECT_EQ(y, std::numeric_limits<float>::infinity());
                EXPECT_EQ(yd, 1.0 / bd);
                EXPECT_EQ(scope.indexes(), "");
            } else {
                EXPECT_EQ(y, std::numeric_limits<float>::infinity());
                EXPECT_EQ(yd, std::numeric_limits<double>::infinity());
                const char s = kDivRules[0].rows[row][column_position(col)];
                const char d = kDivRules[1].rows[row][column_position(col)];
                // Compare kernels and the single E7 HA kernel (a compare
                // that skips NaN dividends) count the denormal as zero.
                const bool s_cmp = s == 'C' || (col <= 5 && col >= 2 && row == 1 && s == 'N');
                const bool d_cmp = d == 'C';
                EXPECT_EQ(scope.indexes(), std::string(s_cmp ? "0" : "") + (d_cmp ? "0" : ""));
            }
        }
    });
}

// ------------------------------------------------------------------ environment
// Which slots run under the caller's MXCSR: Abs EX E2 E7 E9 (and double H8),
// Div and Inv EX E2, double Add EX, Sub EX E2, Mul EX.  Table entries, one
// letter per column EX E2 E7 U8 Y8 H8 E9 L9 Z0: 'c' caller, 'm' mode.
struct EnvRule {
    const char *table;
    const char *cols;
};
const EnvRule kEnvRules[] = {
    {"sAdd", "mmmmmmmmm"}, {"dAdd", "cmmmcmmmm"}, {"sSub", "mmmmmmmmm"}, {"dSub", "ccmmcmmmm"}, {"sMul", "mmmmmmmmm"},
    {"dMul", "cmmmcmmmm"}, {"sDiv", "ccmmmmmmm"}, {"dDiv", "ccmmmmmmm"}, {"sInv", "ccmmmmmmm"}, {"dInv", "ccmmmmmmm"},
};

// Under a caller MXCSR that rounds downward or upward, a kernel that applies
// the mode rounds to nearest both times; one that leaves MXCSR alone follows
// the caller.  (The Y8
// slots of double Add, Sub and Mul hold the EX kernel.)
template <class T> T rounding_probe(const EnvRule &r, int col, int row) {
    const T one = 1, third = 3, tiny = std::numeric_limits<T>::epsilon() / 4;
    T y = 0;
    const std::string t = r.table;
    const int k = row * 10 + col;
    if (t == "sAdd" || t == "dAdd") call(Tabs<T>::add()[k], 1, &one, &tiny, &y);
    if (t == "sSub" || t == "dSub") {
        const T mtiny = -tiny;
        call(Tabs<T>::sub()[k], 1, &one, &mtiny, &y);
    }
    if (t == "sMul" || t == "dMul") {
        const T m = one + std::numeric_limits<T>::epsilon();
        call(Tabs<T>::mul()[k], 1, &m, &m, &y);
    }
    if (t == "sDiv" || t == "dDiv") call(Tabs<T>::div()[k], 1, &one, &third, &y);
    if (t == "sInv" || t == "dInv") call(Tabs<T>::inv()[k], 1, &third, &y);
    return y;
}

TEST(VorArith, KernelsThatLeaveMxcsrAloneUseTheCallersRounding) {
    const uint32_t saved = _mm_getcsr();
    for (const EnvRule &r : kEnvRules) {
        SCOPED_TRACE(r.table);
        const bool is_float = r.table[0] == 's';
        for_each_slot([&](int col, int row) {
            const std::string t = r.table;
            // LA / EP division is not correctly rounded: only HA rows probe it.
            if ((t.find("Div") != std::string::npos || t.find("Inv") != std::string::npos) && row != 1) return;
            double down, up;
            _mm_setcsr((saved & ~0x6000u) | 0x2000u); // round down
            down = is_float ? rounding_probe<float>(r, col, row) : rounding_probe<double>(r, col, row);
            _mm_setcsr((saved & ~0x6000u) | 0x4000u); // round up
            up = is_float ? rounding_probe<float>(r, col, row) : rounding_probe<double>(r, col, row);
            _mm_setcsr(saved);
            const bool caller = r.cols[column_position(col)] == 'c';
            if (caller)
                EXPECT_GT(up, down) << "should round as the caller asks";
            else
                EXPECT_EQ(up, down) << "should round to nearest";
        });
    }
}

// Flush-to-zero mode: kernels that apply the mode treat denormal arguments
// as zero and flush denormal results; 0 and 0x140000 keep denormals.
TEST(VorArith, FlushToZeroModeOnAdd) {
    const float d = std::numeric_limits<float>::denorm_min() * 3, m = std::numeric_limits<float>::min();
    const float a[3] = {d, m * 1.25f, 1}, b[3] = {0, -m, d};
    for (unsigned field : {0u, ZARN_VOR_FTZDAZ_OFF, ZARN_VOR_FTZDAZ_ON}) {
        // A fresh thread starts with the field 0 (it cannot be set back).
        std::thread t([&] {
            SCOPED_TRACE(field);
            if (field) vorSetMode(static_cast<int>(field));
            ASSERT_EQ(vorGetMode() & ZARN_VOR_FTZDAZ_MASK, field);
            for_each_slot([&](int col, int row) {
                float y[3];
                call(zarn_vor_kernel_sAdd_ttab[row * 10 + col], 3, a, b, y);
                const bool ftz = field == ZARN_VOR_FTZDAZ_ON;
                EXPECT_EQ(y[0], ftz ? 0.0f : d);         // denormal argument
                EXPECT_EQ(y[1], ftz ? 0.0f : m * 0.25f); // denormal result
                EXPECT_EQ(y[2], 1.0f);
            });
        });
        t.join();
    }
}

// The AVX-512 kernels' set-up sees MXCSR's rounding, FTZ and DAZ bits through
// an arithmetic probe instead of reading the register.  For every setting of
// those bits, with the caller's flags clear or all set, under each
// flush-to-zero field: the kernel runs under round-to-nearest with FTZ and DAZ
// as the field says and the caller's masks and flags, and the caller's MXCSR
// afterwards is the same as before, flags included.  The probe runs forced
// on for callers with every exception masked, and as this processor's check
// decides (it falls back to reading MXCSR where the probe and the register
// disagree) for callers with every exception unmasked, where nothing may trap.
TEST(VorArith, Avx512EnvironmentSetUpForEveryCallerSetting) {
    if (!column_runs_here(9)) GTEST_SKIP() << "no AVX-512 here";
    zarn_vor_fpenv_probe_set(-1);
    const int trusted = zarn_vor_fpenv_probe_trusted();
    ::testing::Test::RecordProperty("probe_trusted", trusted);
    std::printf("MXCSR probe %s on this processor\n", trusted ? "trusted" : "not trusted: calls read MXCSR");
    for (uint32_t field : {0u, ZARN_VOR_FTZDAZ_OFF, ZARN_VOR_FTZDAZ_ON}) {
        std::thread t([&] {
            if (field) vorSetMode(static_cast<int>(field));
            const uint32_t want_bits = field == ZARN_VOR_FTZDAZ_ON ? 0x8040u : 0u;
            struct Seen {
                uint32_t caller, during, after;
            } seen[16 * 4];
            int count = 0;
            const uint32_t saved = _mm_getcsr();
            for (uint32_t masks : {0x1F80u, 0u}) {
                zarn_vor_fpenv_probe_set(masks ? 1 : trusted);
                for (uint32_t k = 0; k < 16; ++k)
                    for (uint32_t flags : {0u, 0x3Fu}) {
                        const uint32_t caller =
                            masks | flags | ((k & 3u) << 13) | ((k & 4u) ? 0x40u : 0u) | ((k & 8u) ? 0x8000u : 0u);
                        _mm_setcsr(caller);
                        const uint32_t token = zarn_vor_fpenv_enter_avx512();
                        const uint32_t during = _mm_getcsr();
                        zarn_vor_fpenv_leave(token);
                        const uint32_t after = _mm_getcsr();
                        _mm_setcsr(saved);
                        seen[count++] = {caller, during, after};
                    }
            }
            zarn_vor_fpenv_probe_set(trusted);
            for (int i = 0; i < count; ++i) {
                const Seen &s = seen[i];
                SCOPED_TRACE(::testing::Message() << std::hex << "field 0x" << field << " caller MXCSR 0x" << s.caller);
                EXPECT_EQ(s.during, (s.caller & ~0xE040u) | want_bits);
                EXPECT_EQ(s.after, s.caller);
            }
        });
        t.join();
    }
}

// Abs of a denormal: EX/E2 keep it; the signed-one multiply follows the
// caller's DAZ; the L9/Z0 method follows the mode.
TEST(VorArith, AbsDenormalsPerMethod) {
    const uint32_t saved = _mm_getcsr();
    const double d = -std::numeric_limits<double>::denorm_min() * 5;
    for (bool caller_daz : {false, true})
        for (bool mode_ftz : {false, true}) {
            SCOPED_TRACE(std::to_string(caller_daz) + std::to_string(mode_ftz));
            for_each_slot([&](int col, int row) {
                ReportScope scope(mode_ftz ? ZARN_VOR_FTZDAZ_ON : ZARN_VOR_FTZDAZ_OFF);
                double y = 1;
                _mm_setcsr(caller_daz ? (saved | 0x8040u) : (saved & ~0x8040u));
                call(zarn_vor_kernel_dAbs_ttab[row * 10 + col], 1, &d, &y);
                _mm_setcsr(saved);
                bool flushed;
                switch (abs_method(col)) {
                case AbsNaN::kKeepPayloadClearSign:
                    flushed = false;
                    break;
                case AbsNaN::kQuietKeepSign:
                    flushed = caller_daz;
                    break;
                default:
                    flushed = mode_ftz;
                    break;
                }
                EXPECT_EQ(y, flushed ? 0.0 : -d);
                EXPECT_FALSE(std::signbit(y));
            });
        }
}

} // namespace
