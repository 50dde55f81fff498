// Exp, Ln and Log1p: special values and their reports, exactly as the rare
// paths give them, in every class and every column this processor runs;
// callbacks; the index of a report in a vector split across threads; the
// six spellings of each entry point.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "accuracy/accuracy.h"
#include "vor/front/vor_front.h"
#include "zarn_vor.h"

namespace {

using zarn_accuracy::col_name;
using zarn_accuracy::column_runnable;
using zarn_accuracy::row_name;

enum class Want {
    kExact,     // these bits (zeros and infinities with their sign)
    kNaN,       // any NaN
    kNegNaN,    // NaN with the sign bit set (the default NaN)
    kClose,     // finite, within 2^-10 relative of value
    kDenormal,  // 0 < y < smallest normal
};

struct Case {
    const char *func;  // "vsExp"
    double x;
    Want want;
    double value;
    int status;  // 0: no report
};

const double kInf = INFINITY;
const double kNaNv = NAN;

const Case kCases[] = {
    // Exponential
    {"vsExp", 0.0, Want::kExact, 1.0, 0},
    {"vsExp", 88.72283172607422, Want::kClose, 3.4027892e38, 0},
    {"vsExp", 88.7229, Want::kExact, kInf, VOR_STATUS_OVERFLOW},
    {"vsExp", -87.34, Want::kDenormal, 0, VOR_STATUS_UNDERFLOW},
    {"vsExp", -104.0, Want::kExact, 0.0, VOR_STATUS_UNDERFLOW},
    {"vsExp", -kInf, Want::kExact, 0.0, 0},
    {"vsExp", kInf, Want::kExact, kInf, 0},
    {"vsExp", kNaNv, Want::kNaN, 0, 0},
    {"vsExp", 87.5, Want::kClose, 1.0016142e38, 0},
    {"vdExp", 0.0, Want::kExact, 1.0, 0},
    {"vdExp", 709.78, Want::kClose, 1.7928227943945155e308, 0},
    {"vdExp", 709.79, Want::kExact, kInf, VOR_STATUS_OVERFLOW},
    {"vdExp", -745.14, Want::kExact, 0.0, VOR_STATUS_UNDERFLOW},
    {"vdExp", -708.5, Want::kDenormal, 0, VOR_STATUS_UNDERFLOW},
    {"vdExp", -708.3962, Want::kClose, 2.2255643117829587e-308, 0},
    {"vdExp", -kInf, Want::kExact, 0.0, 0},
    {"vdExp", kInf, Want::kExact, kInf, 0},
    {"vdExp", kNaNv, Want::kNaN, 0, 0},
    // Logarithm
    {"vsLn", 1.0, Want::kExact, 0.0, 0},
    {"vsLn", 0.0, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vsLn", -0.0, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vsLn", -1.0, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsLn", -kInf, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsLn", kInf, Want::kExact, kInf, 0},
    {"vsLn", kNaNv, Want::kNaN, 0, 0},
    {"vsLn", 1.401298464324817e-45, Want::kClose, -103.27892990343185, 0},
    {"vsLn", 2.7182817, Want::kClose, 1.0, 0},
    {"vdLn", 1.0, Want::kExact, 0.0, 0},
    {"vdLn", 0.0, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vdLn", -1.0, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vdLn", -kInf, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vdLn", kInf, Want::kExact, kInf, 0},
    {"vdLn", kNaNv, Want::kNaN, 0, 0},
    {"vdLn", 4.9406564584124654e-324, Want::kClose, -744.44007192138126, 0},
    {"vdLn", DBL_MAX, Want::kClose, 709.782712893384, 0},
    // ln(1 + x)
    {"vsLog1p", 1e-10, Want::kClose, 1e-10, 0},
    {"vsLog1p", -1.0, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vsLog1p", -2.0, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsLog1p", -kInf, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsLog1p", -0.0, Want::kExact, -0.0, 0},
    {"vsLog1p", 0.0, Want::kExact, 0.0, 0},
    {"vsLog1p", kInf, Want::kExact, kInf, 0},
    {"vsLog1p", kNaNv, Want::kNaN, 0, 0},
    {"vsLog1p", 1e36, Want::kClose, 82.893055, 0},
    {"vsLog1p", -0.99999994, Want::kClose, -16.635532, 0},
    {"vdLog1p", 1e-300, Want::kClose, 1e-300, 0},
    {"vdLog1p", -1.0, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vdLog1p", -2.0, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vdLog1p", -0.0, Want::kExact, -0.0, 0},
    {"vdLog1p", kInf, Want::kExact, kInf, 0},
    {"vdLog1p", kNaNv, Want::kNaN, 0, 0},
    {"vdLog1p", 1e300, Want::kClose, 690.77552789821368, 0},
    {"vdLog1p", 1e305, Want::kClose, 702.28845418517748, 0},
};

const void *const *table_of(const std::string &func) {
#define ZARN_T(F)                                                                                    \
    if (func == "vs" #F) return reinterpret_cast<const void *const *>(zarn_vor_kernel_s##F##_ttab); \
    if (func == "vd" #F) return reinterpret_cast<const void *const *>(zarn_vor_kernel_d##F##_ttab);
    ZARN_T(Exp)
    ZARN_T(Ln)
    ZARN_T(Log1p)
#undef ZARN_T
    return nullptr;
}

// Callback record: the last report seen, and a replacement value to store.
struct Seen {
    int calls = 0, code = 0, index = -1;
    std::string name;
    bool replace = false;
};
Seen g_seen;  // written by whichever thread reports (one report at a time here)

int record(zarn_vor_error_context *c) {
    ++g_seen.calls;
    g_seen.code = c->code;
    g_seen.index = c->index;
    g_seen.name.assign(c->funcName, strnlen(c->funcName, sizeof c->funcName));
    if (g_seen.replace) c->firstRes = 42.0;
    return 0;
}

template <class T>
void check_value(T y, const Case &c, const std::string &where) {
    using U = typename zarn_accuracy::Fmt<T>::U;
    const T v = static_cast<T>(c.value);
    switch (c.want) {
        case Want::kExact:
            EXPECT_EQ(zarn_accuracy::Fmt<T>::bits(y), zarn_accuracy::Fmt<T>::bits(v)) << where << ": got " << y;
            break;
        case Want::kNaN:
            EXPECT_TRUE(std::isnan(y)) << where << ": got " << y;
            break;
        case Want::kNegNaN: {
            const U sign = U(1) << (8 * sizeof(T) - 1);
            EXPECT_TRUE(std::isnan(y) && (zarn_accuracy::Fmt<T>::bits(y) & sign)) << where << ": got " << y;
            break;
        }
        case Want::kClose:
            EXPECT_TRUE(std::isfinite(y) && std::fabs(static_cast<double>(y) - c.value) <= std::fabs(c.value) * 0x1p-10)
                << where << ": got " << y << " want " << c.value;
            break;
        case Want::kDenormal:
            EXPECT_TRUE(y > 0 && y < std::numeric_limits<T>::min()) << where << ": got " << y;
            break;
    }
}

template <class T>
void run_case(const Case &c) {
    using Kernel = void (*)(int32_t, const T *, T *);
    const void *const *tab = table_of(c.func);
    ASSERT_NE(tab, nullptr) << c.func;
    const int n = 19, at = 13;  // a vector with a tail block; the case sits inside it
    for (int row = 0; row < ZARN_VOR_NROWS; ++row) {
        for (int col = 0; col < ZARN_VOR_NCOLS; ++col) {
            if (!column_runnable(col)) continue;
            const std::string where = std::string(c.func) + "(" + std::to_string(c.x) + ") " + row_name(row) + " " +
                                      col_name(col);
            std::vector<T> a(n, static_cast<T>(0.5)), y(n, -7);
            a[at] = static_cast<T>(c.x);
            vorClearErrStatus();
            g_seen = Seen{};
            reinterpret_cast<Kernel>(const_cast<void *>(tab[row * ZARN_VOR_NCOLS + col]))(n, a.data(), y.data());
            check_value<T>(y[at], c, where);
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

class ExpLogSpecial : public testing::Test {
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

TEST_F(ExpLogSpecial, RarePathTablesEveryClassAndColumn) {
    for (const Case &c : kCases) {
        if (c.func[1] == 's')
            run_case<float>(c);
        else
            run_case<double>(c);
    }
}

// A callback that changes the result and returns 0 has its value stored.
TEST_F(ExpLogSpecial, CallbackReplacementIsStored) {
    float a[9] = {1, 2, 3, 4, 5, -1, 7, 8, 9}, y[9];
    g_seen = Seen{};
    g_seen.replace = true;
    vsLn(9, a, y);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.index, 5);
    EXPECT_EQ(y[5], 42.0f);
    EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_ERRDOM);
    double b[3] = {0.5, 0.25, -1}, z[3];
    vdLog1p(3, b, z);
    EXPECT_EQ(z[2], 42.0);
    EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_SING);
}

// Reports of a long vector (split across threads by the threader) carry the
// index in the caller's whole vector; the status is that of a reported
// element.
TEST_F(ExpLogSpecial, ReportIndexCountsFromTheCallersVector) {
    const int n = 3000000;
    std::vector<double> a(n, 0.25), y(n);
    const int bad = n - 12345;
    a[bad] = 710.0;
    g_seen = Seen{};
    vdExp(n, a.data(), y.data());
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.index, bad);
    EXPECT_EQ(y[bad], INFINITY);
    EXPECT_NEAR(y[bad - 1], std::exp(0.25), 1e-15);
    EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_OVERFLOW);
}

// The six spellings of each function compute what the current column's
// kernel of the requested accuracy computes.
template <class T>
using One = void (*)(int n, const T *a, T *y);
template <class T>
using OneP = void (*)(const int *n, const T *a, T *y);
template <class T>
using OneM = void (*)(int n, const T *a, T *y, int64_t mode);
template <class T>
using OnePM = void (*)(const int *n, const T *a, T *y, const int *mode);

template <class T>
void check_spellings(const char *func, One<T> f, OneP<T> F1, OneP<T> f1, OneM<T> m, OnePM<T> M1, OnePM<T> m1) {
    SCOPED_TRACE(func);
    using Kernel = void (*)(int32_t, const T *, T *);
    const void *const *tab = table_of(func);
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
    // Mode spellings with LA: the LA kernel, and the thread keeps HA.
    reinterpret_cast<Kernel>(const_cast<void *>(tab[ZARN_VOR_ROW_LA * 10 + col]))(n, a.data(), want.data());
    const int la = VOR_LA;
    m(n, a.data(), got.data(), VOR_LA);
    same("mode C");
    M1(&n, a.data(), got.data(), &la);
    same("mode upper case");
    m1(&n, a.data(), got.data(), &la);
    same("mode lower case");
    EXPECT_EQ(vorGetMode() & 0xF, VOR_HA);
}

TEST_F(ExpLogSpecial, SixSpellings) {
    check_spellings<float>("vsExp", vsExp, VSEXP_, vsexp_, vmsExp, VMSEXP_, vmsexp_);
    check_spellings<double>("vdExp", vdExp, VDEXP_, vdexp_, vmdExp, VMDEXP_, vmdexp_);
    check_spellings<float>("vsLn", vsLn, VSLN_, vsln_, vmsLn, VMSLN_, vmsln_);
    check_spellings<double>("vdLn", vdLn, VDLN_, vdln_, vmdLn, VMDLN_, vmdln_);
    check_spellings<float>("vsLog1p", vsLog1p, VSLOG1P_, vslog1p_, vmsLog1p, VMSLOG1P_, vmslog1p_);
    check_spellings<double>("vdLog1p", vdLog1p, VDLOG1P_, vdlog1p_, vmdLog1p, VMDLOG1P_, vmdlog1p_);
}

}  // namespace
