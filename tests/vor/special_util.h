// Shared pieces of the special-value tests of the vector functions: the kinds
// of expected result, a callback that records the last report, a fixture
// that installs it, a runner that puts one value through every class and
// every runnable column of a kernel table, and the check that the six
// spellings of a one-argument function reach the current column's kernel.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "accuracy/accuracy.h"
#include "vor/front/vor_front.h"
#include "zarn_vor.h"

// Inside a function of std::string func: returns the kernel table of
// vs<F> or vd<F> when func names one of them.
#define ZARN_SPECIAL_TABLE(F)                                                                                          \
    if (func == "vs" #F) return reinterpret_cast<const void *const *>(zarn_vor_kernel_s##F##_ttab);                    \
    if (func == "vd" #F) return reinterpret_cast<const void *const *>(zarn_vor_kernel_d##F##_ttab);

namespace zarn_special {

enum class Want {
    kExact,    // these bits (zeros and infinities with their sign)
    kNaN,      // any NaN
    kNegNaN,   // NaN with the sign bit set (the default NaN)
    kClose,    // finite, within 2^-10 relative of value
    kDenormal, // 0 < y < smallest normal
};

// One argument of a one-argument function and what it must give.
struct Case {
    const char *func; // "vsExp"
    double x;
    Want want;
    double value;
    int status; // 0: no report
};

// Callback record: the last report seen, and whether to store a replacement
// value (42) in the result.
struct Seen {
    int calls = 0, code = 0, index = -1;
    double first_arg = 0, second_arg = 0;
    std::string name;
    bool replace = false;
};
inline Seen g_seen; // written by whichever thread reports (one report at a time here)

inline int record(zarn_vor_error_context *c) {
    ++g_seen.calls;
    g_seen.code = c->code;
    g_seen.index = c->index;
    g_seen.first_arg = c->firstArg;
    g_seen.second_arg = c->secondArg;
    g_seen.name.assign(c->funcName, strnlen(c->funcName, sizeof c->funcName));
    if (g_seen.replace) c->firstRes = 42.0;
    return 0;
}

// Installs record() and HA for the test; restores the callback and clears
// the status after it.
class ReportingTest : public testing::Test {
  protected:
    void SetUp() override {
        old_ = vorSetErrorCallBack(record);
        vorSetMode(VOR_HA);
    }
    void TearDown() override {
        vorSetErrorCallBack(old_);
        vorClearErrStatus();
    }
    zarn_vor_callback_t old_ = nullptr;
};

template <class T> void check_value(T y, Want want, double value, const std::string &where) {
    using F = zarn_accuracy::Fmt<T>;
    using U = typename F::U;
    const T v = static_cast<T>(value);
    switch (want) {
    case Want::kExact:
        EXPECT_EQ(F::bits(y), F::bits(v)) << where << ": got " << y;
        break;
    case Want::kNaN:
        EXPECT_TRUE(std::isnan(y)) << where << ": got " << y;
        break;
    case Want::kNegNaN: {
        const U sign = U(1) << (8 * sizeof(T) - 1);
        EXPECT_TRUE(std::isnan(y) && (F::bits(y) & sign)) << where << ": got " << y;
        break;
    }
    case Want::kClose:
        EXPECT_TRUE(std::isfinite(y) && std::fabs(static_cast<double>(y) - value) <= std::fabs(value) * 0x1p-10)
            << where << ": got " << y << " want " << value;
        break;
    case Want::kDenormal:
        EXPECT_TRUE(y > 0 && y < std::numeric_limits<T>::min()) << where << ": got " << y;
        break;
    }
}

// Puts c.x at index 13 of a 19-element vector (so that it sits in a tail
// block) through every class and every runnable column of the kernel table
// tab; checks the value, the status, the report and that the neighbours
// were written.
template <class T> void run_case(const Case &c, const void *const *tab, unsigned columns = ~0u) {
    using zarn_accuracy::col_name;
    using zarn_accuracy::column_runnable;
    using zarn_accuracy::row_name;
    using Kernel = void (*)(int32_t, const T *, T *);
    ASSERT_NE(tab, nullptr) << c.func;
    const int n = 19, at = 13;
    for (int row = 0; row < ZARN_VOR_NROWS; ++row) {
        for (int col = 0; col < ZARN_VOR_NCOLS; ++col) {
            if (!column_runnable(col) || !(columns >> col & 1u)) continue;
            const std::string where =
                std::string(c.func) + "(" + std::to_string(c.x) + ") " + row_name(row) + " " + col_name(col);
            std::vector<T> a(n, static_cast<T>(0.5)), y(n, -7);
            a[at] = static_cast<T>(c.x);
            vorClearErrStatus();
            g_seen = Seen{};
            reinterpret_cast<Kernel>(const_cast<void *>(tab[row * ZARN_VOR_NCOLS + col]))(n, a.data(), y.data());
            check_value<T>(y[at], c.want, c.value, where);
            EXPECT_EQ(vorGetErrStatus(), c.status) << where;
            if (c.status != 0) {
                EXPECT_EQ(g_seen.calls, 1) << where;
                EXPECT_EQ(g_seen.index, at) << where;
                EXPECT_EQ(g_seen.code, c.status) << where;
                EXPECT_EQ(g_seen.name, c.func) << where;
            } else {
                EXPECT_EQ(g_seen.calls, 0) << where;
            }
            for (int i = 0; i < n; ++i)
                if (i != at) ASSERT_TRUE(std::isfinite(y[i]) && y[i] != -7) << where << " element " << i;
        }
    }
}

// Runs every case of a table, in single or double precision by its name,
// in the columns of the mask (bit = column) this processor runs.
template <size_t N, class TableOf> void run_cases(const Case (&cases)[N], TableOf table_of, unsigned columns = ~0u) {
    for (const Case &c : cases) {
        if (c.func[1] == 's')
            run_case<float>(c, table_of(c.func), columns);
        else
            run_case<double>(c, table_of(c.func), columns);
    }
}

template <class T> using One = void (*)(int n, const T *a, T *y);
template <class T> using OneP = void (*)(const int *n, const T *a, T *y);
template <class T> using OneM = void (*)(int n, const T *a, T *y, int64_t mode);
template <class T> using OnePM = void (*)(const int *n, const T *a, T *y, const int *mode);

// The three plain spellings compute what the current column's HA kernel
// computes; the three mode spellings, given mode (whose kernel row is
// mode_row), compute what that row's kernel computes, and the thread keeps HA.
template <class T>
void check_spellings(const char *func, const void *const *tab, int mode, int mode_row, One<T> f, OneP<T> F1, OneP<T> f1,
                     OneM<T> m, OnePM<T> M1, OnePM<T> m1) {
    SCOPED_TRACE(func);
    using Kernel = void (*)(int32_t, const T *, T *);
    const int col = zarn_vor_serv_cpu_detect();
    const int n = 37;
    std::vector<T> a(n), want(n), got(n);
    for (int i = 0; i < n; ++i) a[i] = static_cast<T>(0.05 + 0.37 * i);
    reinterpret_cast<Kernel>(const_cast<void *>(tab[ZARN_VOR_ROW_HA * 10 + col]))(n, a.data(), want.data());
    vorSetMode(VOR_HA);
    auto same = [&](const char *spelling) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], want[i]) << spelling << " element " << i;
    };
    f(n, a.data(), got.data());
    same("C");
    F1(&n, a.data(), got.data());
    same("upper case");
    f1(&n, a.data(), got.data());
    same("lower case");
    reinterpret_cast<Kernel>(const_cast<void *>(tab[mode_row * 10 + col]))(n, a.data(), want.data());
    m(n, a.data(), got.data(), mode);
    same("mode C");
    M1(&n, a.data(), got.data(), &mode);
    same("mode upper case");
    m1(&n, a.data(), got.data(), &mode);
    same("mode lower case");
    EXPECT_EQ(vorGetMode() & 0xF, VOR_HA);
}

} // namespace zarn_special
