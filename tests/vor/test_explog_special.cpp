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

#include "special_util.h"

namespace {

using zarn_accuracy::col_name;
using zarn_accuracy::column_runnable;
using zarn_accuracy::row_name;
using namespace zarn_special;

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
    // The ends of the fast range: 1 + x = 2^-53 and the largest x below the
    // upper limit, and the limit itself (rare routine).
    {"vdLog1p", -0x1.fffffffffffffp-1, Want::kClose, -36.7368005696771, 0},
    {"vdLog1p", 0x1.fffffffffefffp+1012, Want::kClose, 702.1580939072242, 0},
    {"vdLog1p", 0x1.ffffffffff000p+1012, Want::kClose, 702.1580939072242, 0},
};

const void *const *table_of(const std::string &func) {
    ZARN_SPECIAL_TABLE(Exp)
    ZARN_SPECIAL_TABLE(Ln)
    ZARN_SPECIAL_TABLE(Log1p)
    return nullptr;
}

class ExpLogSpecial : public ReportingTest {};

TEST_F(ExpLogSpecial, RarePathTablesEveryClassAndColumn) { run_cases(kCases, table_of); }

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
// kernel of the requested accuracy computes (LA for the mode spellings).
template <class T, class... F> void check_la_spellings(const char *func, F... f) {
    check_spellings<T>(func, table_of(func), VOR_LA, ZARN_VOR_ROW_LA, f...);
}

TEST_F(ExpLogSpecial, SixSpellings) {
    check_la_spellings<float>("vsExp", vsExp, VSEXP_, vsexp_, vmsExp, VMSEXP_, vmsexp_);
    check_la_spellings<double>("vdExp", vdExp, VDEXP_, vdexp_, vmdExp, VMDEXP_, vmdexp_);
    check_la_spellings<float>("vsLn", vsLn, VSLN_, vsln_, vmsLn, VMSLN_, vmsln_);
    check_la_spellings<double>("vdLn", vdLn, VDLN_, vdln_, vmdLn, VMDLN_, vmdln_);
    check_la_spellings<float>("vsLog1p", vsLog1p, VSLOG1P_, vslog1p_, vmsLog1p, VMSLOG1P_, vmslog1p_);
    check_la_spellings<double>("vdLog1p", vdLog1p, VDLOG1P_, vdlog1p_, vmdLog1p, VMDLOG1P_, vmdlog1p_);
}

} // namespace
