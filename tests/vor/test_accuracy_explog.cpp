// Accuracy of Exp, Ln and Log1p: every kernel of their tables, both
// precisions, every class and every column this processor runs, in ulps
// against MPFR (see accuracy/accuracy.h).  The test command runs a sample;
//   ZARN_ACCURACY_FULL=1 bin/vor_test_accuracy_explog
// runs the full sample and prints the table of maximum errors
// (ZARN_ACCURACY_WORST=1: also the worst argument of every cell).
#include <gtest/gtest.h>

#include <cfloat>

#include "accuracy/accuracy.h"

namespace {

using namespace zarn_accuracy;

#define ZARN_TABLES(F)                                                                                                 \
    reinterpret_cast<const void *const *>(zarn_vor_kernel_s##F##_ttab),                                                \
        reinterpret_cast<const void *const *>(zarn_vor_kernel_d##F##_ttab)

// One line per function: reference, tables, binades (single, double),
// signs, and the critical regions of each precision.
const FuncSpec kExp = {
    "Exp",
    mpfr_exp,
    ZARN_TABLES(Exp),
    -149,
    7,
    -1074,
    10,
    true,
    true,
    {around(88.72283172607422, 300), around(87.33654022216797, 300), around(-87.33654022216797, 300),
     around(-103.97207641601562, 300), uniform(-87.4, 88.8, 6000), uniform(-1, 1, 3000), uniform(-104, -87, 2000),
     uniform(-1e-6, 1e-6, 500)},
    {around(709.782712893384, 300), around(708.3959960937499, 300), around(-708.3959960937499, 300),
     around(-708.3964185322641, 300), around(-745.1332191019411, 300), uniform(-745.2, 709.8, 6000),
     uniform(-1, 1, 3000), uniform(-745.2, -708, 2000), uniform(-1e-12, 1e-12, 500)},
};

const FuncSpec kLn = {
    "Ln",
    mpfr_log,
    ZARN_TABLES(Ln),
    -149,
    128,
    -1074,
    1024,
    true,
    false,
    {around(1.0, 3000), uniform(0.99, 1.01, 6000), uniform(0.5, 2, 6000), around(2.0 / 3, 300), around(4.0 / 3, 300),
     around(FLT_MIN, 300), around(FLT_MAX, 300), uniform(-10, 0, 100), uniform(0, 1.2e-38, 1000)},
    {around(1.0, 3000), uniform(0.99, 1.01, 6000), uniform(0.5, 2, 6000), around(DBL_MIN, 300), around(DBL_MAX, 300),
     uniform(-10, 0, 100), uniform(0, 2.3e-308, 1000), around(0.75, 300), around(1.5, 300), around(3.0, 300)},
};

const FuncSpec kLog1p = {
    "Log1p",
    mpfr_log1p,
    ZARN_TABLES(Log1p),
    -149,
    128,
    -1074,
    1024,
    true,
    true,
    {around(-1.0, 300), uniform(-1, -0.999, 3000), uniform(-1e-3, 1e-3, 3000), uniform(-0.5, 1, 6000), around(0.0, 300),
     around(3.3230700e35, 300), uniform(-0.3, 0.5, 3000)},
    {around(-1.0, 300), uniform(-1, -0.999, 3000), uniform(-1e-3, 1e-3, 3000), uniform(-0.5, 1, 6000), around(0.0, 300),
     around(8.77779851006591e+304, 300), uniform(-0.3, 0.5, 3000), around(-0.5, 300), around(-0.25, 300),
     around(0.5, 300), around(9007199254740992.0, 300), uniform(1e15, 1e17, 2000)},
};

void check(const FuncSpec &f) {
    const std::vector<Row> rows = run_function(f);
    if (full_run() || getenv("ZARN_ACCURACY_WORST") != nullptr) print_table(rows, stdout);
    for (const Row &r : rows) {
        if (r.pass()) continue;
        ADD_FAILURE() << r.func << " " << row_name(r.row) << " column " << col_name(r.col) << ": max " << r.max_ulp
                      << " ulp, relative " << r.max_rel << " (bound " << r.bound() << ") at x = " << std::hexfloat
                      << r.worst_arg << " (" << std::defaultfloat << r.worst_arg << "): got " << std::hexfloat
                      << r.worst_result << ", exact " << r.worst_ref << std::defaultfloat;
    }
}

TEST(AccuracyExpLog, Exp) { check(kExp); }
TEST(AccuracyExpLog, Ln) { check(kLn); }
TEST(AccuracyExpLog, Log1p) { check(kLog1p); }

} // namespace
