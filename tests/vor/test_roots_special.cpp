// Sqrt, InvSqrt, Cbrt, InvCbrt, Pow2o3, Pow3o2 and Tanh: special values and
// their reports, exactly as the rare paths give them, in every class and
// every column this processor runs; Tanh's oddness and saturation; the six
// spellings of vsSqrt/vdSqrt and vsTanh/vdTanh.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "special_util.h"

namespace {

using zarn_accuracy::col_name;
using zarn_accuracy::column_runnable;
using zarn_accuracy::row_name;
using namespace zarn_special;

// Two routes of checking share this code. Rows of name, argument, expected kind, expected value
// and expected status go to run_cases, which finds the kernels through table_of; the remaining
// tests index the kernel tables themselves, at row * 10 + column. A column must pass
// column_runnable before one of its kernels is called. The tests touch state that outlives a call,
// namely the library mode, the MXCSR register and the error callback, so a test that changes the
// mode or MXCSR puts it back before it ends. Callback reports are collected in g_order, which must
// be emptied before the run that is measured.
const double kInf = INFINITY;
const double kNaNv = NAN;
// This is 2^-1074, the smallest positive double, and kFmin is 2^-149, the smallest positive float.
// Widening kFmin to double is exact, so a single-precision row still means the float denormal.
const double kDmin = 4.9406564584124654e-324;
const float kFmin = 1.40129846e-45f;

// The value column is a placeholder 0 in the NaN rows, where just the kind counts. The sign of a
// zero matters: Sqrt and Cbrt keep -0, Pow2o3 and Pow3o2 turn it into +0, and InvSqrt and InvCbrt
// answer -infinity with VOR_STATUS_SING. Overflow and underflow in Pow3o2 carry status 0: 2^683
// would give 2^1024.5, beyond double, hence infinity, and kDmin would give 2^-1611, hence 0. By
// contrast 2^-700 gives 2^-1050, a denormal that must survive.
const Case kCases[] = {
    // Square root
    {"vsSqrt", 4.0, Want::kClose, 2.0, 0},
    {"vsSqrt", kNaNv, Want::kNaN, 0, 0},
    {"vsSqrt", kInf, Want::kExact, kInf, 0},
    {"vsSqrt", -kInf, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsSqrt", -1.0, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsSqrt", 0.0, Want::kExact, 0.0, 0},
    {"vsSqrt", -0.0, Want::kExact, -0.0, 0},
    {"vsSqrt", kFmin, Want::kExact, 3.7433921e-23, 0},
    {"vdSqrt", kNaNv, Want::kNaN, 0, 0},
    {"vdSqrt", kInf, Want::kExact, kInf, 0},
    {"vdSqrt", -kInf, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vdSqrt", -1e-300, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vdSqrt", 0.0, Want::kExact, 0.0, 0},
    {"vdSqrt", -0.0, Want::kExact, -0.0, 0},
    {"vdSqrt", kDmin, Want::kExact, 2.2227587494850775e-162, 0},
    {"vdSqrt", DBL_MAX, Want::kClose, 1.3407807929942596e154, 0},
    // 1/sqrt
    {"vsInvSqrt", kNaNv, Want::kNaN, 0, 0},
    {"vsInvSqrt", kInf, Want::kExact, 0.0, 0},
    {"vsInvSqrt", -kInf, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsInvSqrt", -2.0, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsInvSqrt", 0.0, Want::kExact, kInf, VOR_STATUS_SING},
    {"vsInvSqrt", -0.0, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vsInvSqrt", kFmin, Want::kClose, 2.6714245e22, 0},
    {"vdInvSqrt", kNaNv, Want::kNaN, 0, 0},
    {"vdInvSqrt", kInf, Want::kExact, 0.0, 0},
    {"vdInvSqrt", -kInf, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vdInvSqrt", -2.0, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vdInvSqrt", 0.0, Want::kExact, kInf, VOR_STATUS_SING},
    {"vdInvSqrt", -0.0, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vdInvSqrt", kDmin, Want::kExact, 4.4989137945431964e161, 0},
    // Cube root
    {"vsCbrt", kNaNv, Want::kNaN, 0, 0},
    {"vsCbrt", kInf, Want::kExact, kInf, 0},
    {"vsCbrt", -kInf, Want::kExact, -kInf, 0},
    {"vsCbrt", 0.0, Want::kExact, 0.0, 0},
    {"vsCbrt", -0.0, Want::kExact, -0.0, 0},
    {"vsCbrt", -27.0, Want::kClose, -3.0, 0},
    {"vsCbrt", -kFmin, Want::kClose, -1.1190347e-15, 0},
    {"vdCbrt", kNaNv, Want::kNaN, 0, 0},
    {"vdCbrt", kInf, Want::kExact, kInf, 0},
    {"vdCbrt", -kInf, Want::kExact, -kInf, 0},
    {"vdCbrt", -0.0, Want::kExact, -0.0, 0},
    {"vdCbrt", -8.0, Want::kClose, -2.0, 0},
    {"vdCbrt", kDmin, Want::kClose, 1.7031839360032603e-108, 0},
    // 1/cbrt
    {"vsInvCbrt", kNaNv, Want::kNaN, 0, 0},
    {"vsInvCbrt", kInf, Want::kExact, 0.0, 0},
    {"vsInvCbrt", -kInf, Want::kExact, -0.0, 0},
    {"vsInvCbrt", 0.0, Want::kExact, kInf, VOR_STATUS_SING},
    {"vsInvCbrt", -0.0, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vsInvCbrt", -8.0, Want::kClose, -0.5, 0},
    {"vsInvCbrt", kFmin, Want::kClose, 8.9362492e14, 0},
    {"vdInvCbrt", kNaNv, Want::kNaN, 0, 0},
    {"vdInvCbrt", kInf, Want::kExact, 0.0, 0},
    {"vdInvCbrt", -kInf, Want::kExact, -0.0, 0},
    {"vdInvCbrt", 0.0, Want::kExact, kInf, VOR_STATUS_SING},
    {"vdInvCbrt", -0.0, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vdInvCbrt", -kDmin, Want::kClose, -5.8713574946877468e107, 0},
    // x^(2/3)
    {"vsPow2o3", kNaNv, Want::kNaN, 0, 0},
    {"vsPow2o3", kInf, Want::kExact, kInf, 0},
    {"vsPow2o3", -kInf, Want::kExact, kInf, 0},
    {"vsPow2o3", -0.0, Want::kExact, 0.0, 0},
    {"vsPow2o3", -8.0, Want::kClose, 4.0, 0},
    {"vsPow2o3", kFmin, Want::kClose, 1.2522386e-30, 0},
    {"vdPow2o3", kNaNv, Want::kNaN, 0, 0},
    {"vdPow2o3", -kInf, Want::kExact, kInf, 0},
    {"vdPow2o3", -0.0, Want::kExact, 0.0, 0},
    {"vdPow2o3", -27.0, Want::kClose, 9.0, 0},
    {"vdPow2o3", kDmin, Want::kClose, 2.9008355234726243e-216, 0},
    // x^(3/2)
    {"vsPow3o2", kNaNv, Want::kNaN, 0, 0},
    {"vsPow3o2", kInf, Want::kExact, kInf, 0},
    {"vsPow3o2", -kInf, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsPow3o2", -1.0, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vsPow3o2", 0.0, Want::kExact, 0.0, 0},
    {"vsPow3o2", -0.0, Want::kExact, 0.0, 0},
    {"vsPow3o2", kFmin, Want::kExact, 0.0, 0},
    {"vsPow3o2", 4.0, Want::kClose, 8.0, 0},
    {"vsPow3o2", 3e30, Want::kExact, kInf, 0},
    {"vdPow3o2", kNaNv, Want::kNaN, 0, 0},
    {"vdPow3o2", kInf, Want::kExact, kInf, 0},
    {"vdPow3o2", -kInf, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vdPow3o2", -1.0, Want::kNegNaN, 0, VOR_STATUS_ERRDOM},
    {"vdPow3o2", -0.0, Want::kExact, 0.0, 0},
    {"vdPow3o2", kDmin, Want::kExact, 0.0, 0},
    {"vdPow3o2", 0x1p683, Want::kExact, kInf, 0},
    {"vdPow3o2", 0x1p-700, Want::kClose, 0x1p-1050, 0},
    {"vdPow3o2", 9.0, Want::kClose, 27.0, 0},
    // Hyperbolic tangent: never a report
    {"vsTanh", 0.0, Want::kExact, 0.0, 0},
    {"vsTanh", -0.0, Want::kExact, -0.0, 0},
    {"vsTanh", 1.0, Want::kClose, 0.7615942, 0},
    {"vsTanh", 10.0, Want::kExact, 1.0, 0},
    {"vsTanh", 100.0, Want::kExact, 1.0, 0},
    {"vsTanh", 3e38, Want::kExact, 1.0, 0},
    {"vsTanh", kInf, Want::kExact, 1.0, 0},
    {"vsTanh", -kInf, Want::kExact, -1.0, 0},
    {"vsTanh", -3e38, Want::kExact, -1.0, 0},
    {"vsTanh", kNaNv, Want::kNaN, 0, 0},
    {"vsTanh", kFmin, Want::kExact, kFmin, 0},
    {"vdTanh", 20.0, Want::kExact, 1.0, 0},
    {"vdTanh", 1e300, Want::kExact, 1.0, 0},
    {"vdTanh", DBL_MAX, Want::kExact, 1.0, 0},
    {"vdTanh", -kInf, Want::kExact, -1.0, 0},
    {"vdTanh", kNaNv, Want::kNaN, 0, 0},
    {"vdTanh", 1e-300, Want::kExact, 1e-300, 0},
    {"vdTanh", -kDmin, Want::kExact, -kDmin, 0},
    {"vdTanh", 0.5, Want::kClose, 0.46211715726000974, 0},
};

// Maps a spelled name such as "vdSqrt" to its table of kernels, and yields null for a name that no
// line below covers. A function added to the case tables therefore needs its own line here too.
const void *const *table_of(const std::string &func) {
    ZARN_SPECIAL_TABLE(Sqrt)
    ZARN_SPECIAL_TABLE(InvSqrt)
    ZARN_SPECIAL_TABLE(Cbrt)
    ZARN_SPECIAL_TABLE(InvCbrt)
    ZARN_SPECIAL_TABLE(Pow2o3)
    ZARN_SPECIAL_TABLE(Pow3o2)
    ZARN_SPECIAL_TABLE(Tanh)
    return nullptr;
}

// Under the flush-to-zero mode a denormal argument is a zero (DAZ): the
// results are those of +-0, never the denormal itself, never a negative
// non-zero root.
const double kFden = 1e-40, kDden = 1e-310;
// The single rows need 1e-40 and the double rows 1e-310, because 1e-40 is an ordinary normal
// number in double precision and would not be flushed there. The sign survives the flush, so
// -1e-40 takes the path of -0: vsInvSqrt gives -infinity with VOR_STATUS_SING instead of the NaN
// and VOR_STATUS_ERRDOM of a negative argument.
const Case kDazCases[] = {
    {"vsSqrt", kFden, Want::kExact, 0.0, 0},
    {"vsSqrt", -kFden, Want::kExact, -0.0, 0},
    {"vsSqrt", kFmin, Want::kExact, 0.0, 0},
    {"vdSqrt", kDden, Want::kExact, 0.0, 0},
    {"vdSqrt", -kDden, Want::kExact, -0.0, 0},
    {"vdSqrt", kDmin, Want::kExact, 0.0, 0},
    {"vsInvSqrt", kFden, Want::kExact, kInf, VOR_STATUS_SING},
    {"vsInvSqrt", -kFden, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vdInvSqrt", kDden, Want::kExact, kInf, VOR_STATUS_SING},
    {"vdInvSqrt", -kDmin, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vsCbrt", kFden, Want::kExact, 0.0, 0},
    {"vsCbrt", -kFden, Want::kExact, -0.0, 0},
    {"vdCbrt", kDden, Want::kExact, 0.0, 0},
    {"vdCbrt", -kDmin, Want::kExact, -0.0, 0},
    {"vsInvCbrt", -kFden, Want::kExact, -kInf, VOR_STATUS_SING},
    {"vdInvCbrt", kDden, Want::kExact, kInf, VOR_STATUS_SING},
};
// The Pow2o3 and Pow3o2 kernels of the EX and E2 columns run under the
// caller's MXCSR instead of the mode: the same zeros when the caller's DAZ
// is on.
const Case kDazPowCases[] = {
    {"vsPow2o3", -kFden, Want::kExact, 0.0, 0}, {"vdPow2o3", kDden, Want::kExact, 0.0, 0},
    {"vsPow3o2", kFden, Want::kExact, 0.0, 0},  {"vsPow3o2", -kFden, Want::kExact, 0.0, 0},
    {"vdPow3o2", -kDden, Want::kExact, 0.0, 0},
};

class RootsSpecial : public ReportingTest {};

TEST_F(RootsSpecial, RarePathTablesEveryClassAndColumn) { run_cases(kCases, table_of); }

// The power cases run in two halves, since the columns differ in where they take their denormal
// handling from. The library mode drives the first half and the calling thread's MXCSR the second.
TEST_F(RootsSpecial, DenormalsAreZerosUnderFlushToZeroEveryClassAndColumn) {
    vorSetMode(VOR_FTZDAZ_ON);
    run_cases(kDazCases, table_of);
    // One bit per column number; the shifts bind tighter than the or. The mask selects the columns
    // to run, so its complement serves the kernels that follow the mode.
    const unsigned ex_e2 = 1u << ZARN_VOR_COL_EX | 1u << ZARN_VOR_COL_E2;
    run_cases(kDazPowCases, table_of, ~ex_e2);
    // The mode goes off before MXCSR is changed, so that the EX and E2 results below can come from
    // the caller's register alone.
    vorSetMode(VOR_FTZDAZ_OFF);
    const unsigned csr = _mm_getcsr();
    // Sets denormals-are-zero (0x0040) together with flush-to-zero (0x8000) and leaves the other
    // control bits as they were. The saved value goes back afterwards, because the register
    // belongs to the thread and would change the arithmetic of later tests.
    _mm_setcsr(csr | 0x8040u);
    run_cases(kDazPowCases, table_of, ex_e2);
    _mm_setcsr(csr);
}

// Small normal arguments keep the accuracy of their class under the
// flush-to-zero mode (where a refinement's residual must not vanish).
TEST_F(RootsSpecial, SmallNormalSquareRootsUnderFlushToZero) {
    // The arguments start at the smallest normal float, so they are not flushed themselves. A
    // residual x - y * y can be: with x near 1.2e-38 and a residual of 2^-20 of it, about 1e-44 is
    // left, which is denormal.
    vorSetMode(VOR_FTZDAZ_ON);
    const float xs[] = {1.17549435e-38f, 1.93472795e-38f, 1.12051356e-37f, 2.38505572e-36f, 7.9e-31f, 1e-29f};
    for (int row = 0; row < ZARN_VOR_NROWS; ++row)
        for (int col = 0; col < ZARN_VOR_NCOLS; ++col) {
            if (!column_runnable(col)) continue;
            float y[6];
            // Ten slots make up a row, so row 1 and column 7 land on slot 17.
            zarn_vor_kernel_sSqrt_ttab[row * 10 + col](6, xs, y);
            for (int i = 0; i < 6; ++i) {
                // The reference is computed in double, whose rounding error is negligible beside
                // the float bounds below.
                const double exact = std::sqrt(static_cast<double>(xs[i]));
                // The spacing of floats at the exact root. For x = 2^-126 the root is 2^-63, ilogb
                // gives -63 and the ulp is 2^-86.
                const double ulp = std::ldexp(1.0, std::ilogb(exact) - 23);
                // HA is held to 1 ulp and LA to 4. EP gets a relative bound of 2^-11, which is
                // 4096 ulp when the root is a power of two.
                const double bound = row == ZARN_VOR_ROW_HA ? ulp : row == ZARN_VOR_ROW_LA ? 4 * ulp : exact * 0x1p-11;
                EXPECT_LE(std::fabs(y[i] - exact), bound)
                    << "sqrt(" << xs[i] << ") " << row_name(row) << " " << col_name(col) << ": " << y[i];
            }
        }
    // Left on, the mode would break rows of kCases such as the root of kDmin, which expect a
    // non-zero result.
    vorSetMode(VOR_FTZDAZ_OFF);
}

// Sqrt of 4 is exactly 2 in HA on every column; EP stays close.
TEST_F(RootsSpecial, SqrtOfFourInHighAccuracyIsExact) {
    for (int col = 0; col < ZARN_VOR_NCOLS; ++col) {
        if (!column_runnable(col)) continue;
        // Lengths 5 here and 3 below are not multiples of a vector length of 2, 4, 8 or 16, so
        // elements outside a full vector are covered as well.
        float a[5] = {4, 4, 4, 4, 4}, y[5];
        zarn_vor_kernel_sSqrt_ttab[ZARN_VOR_ROW_HA * 10 + col](5, a, y);
        for (float v : y) EXPECT_EQ(v, 2.0f) << col_name(col);
        double b[3] = {4, 4, 4}, z[3];
        zarn_vor_kernel_dSqrt_ttab[ZARN_VOR_ROW_HA * 10 + col](3, b, z);
        for (double v : z) EXPECT_EQ(v, 2.0) << col_name(col);
    }
}

// Bad elements anywhere among a vector's blocks (the aligned start, either
// block of an unrolled pair, the tail), in place and out of place, from an
// aligned and an unaligned start: reported in element order, each reported
// result replaced by the callback stays, every other element is what the
// kernel gives it alone.
std::vector<int> g_order;
// Logs the index in call order and replaces the result. 42 cannot be mistaken for a computed root,
// since the largest good argument in check_report_order is 19.5, with a root near 4.4.
int record_order(zarn_vor_error_context *c) {
    g_order.push_back(c->index);
    c->firstRes = 42.0;
    return 0;
}

// Runs a kernel twice from the same offset, first on clean arguments for reference values, then
// with -1 planted at known places, and compares both the callback order and the whole output. The
// callback must already be record_order.
template <class T> void check_report_order(const void *const *tab) {
    using Kernel = void (*)(int32_t, const T *, T *);
    const int n = 77;
    // Must stay ascending and free of duplicates: it is compared directly with g_order and walked
    // by one forward index below.
    const std::vector<int> bad = {0, 3, 17, 18, 31, 33, 40, 47, 50, 64, 70, 76};
    for (int k = 0; k < 30; ++k) {
        // The 30 slots include those of the unused column, which are null, so this test has to
        // come before the call.
        if (!column_runnable(k % 10)) continue;
        const Kernel f = reinterpret_cast<Kernel>(const_cast<void *>(tab[k]));
        // The two starts lie 4 or 8 bytes apart, so they cannot both be 16-byte aligned.
        for (int offset : {0, 1})
            for (bool in_place : {false, true}) {
                SCOPED_TRACE("slot " + std::to_string(k) + " offset " + std::to_string(offset) +
                             (in_place ? " in place" : ""));
                // The extra element makes room for the start at offset 1. The -7 in y would show
                // up as a mismatch if an element were not written.
                std::vector<T> good(n + 1), want(n + 1), a(n + 1), y(n + 1, T(-7));
                // The arguments are positive, so the reference run has nothing to report.
                for (int i = 0; i <= n; ++i) good[i] = static_cast<T>(0.25 * (i + 1));
                f(n, good.data() + offset, want.data() + offset);
                a = good;
                // Indices count from the pointer handed to the kernel, so the offset is added here
                // but not in the list expected from the callback.
                for (int i : bad) a[offset + i] = T(-1);
                T *out = in_place ? a.data() + offset : y.data() + offset;
                g_order.clear();
                f(n, a.data() + offset, out);
                EXPECT_EQ(g_order, bad);
                for (int i = 0, j = 0; i < n; ++i) {
                    // Merges the position with the sorted list: at i = 0 it matches bad[0] and j
                    // becomes 1, then nothing matches until i = 3.
                    const bool is_bad = j < static_cast<int>(bad.size()) && bad[j] == i;
                    j += is_bad;
                    // Exact equality, so a neighbour recomputed on a less or more accurate path
                    // because of a bad element in its block would fail.
                    ASSERT_EQ(out[i], is_bad ? T(42) : want[offset + i]) << "element " << i;
                }
            }
    }
}

TEST_F(RootsSpecial, ReportsInElementOrderWhereverTheBlocksFall) {
    vorSetErrorCallBack(record_order);
    check_report_order<float>(reinterpret_cast<const void *const *>(zarn_vor_kernel_sSqrt_ttab));
    check_report_order<double>(reinterpret_cast<const void *const *>(zarn_vor_kernel_dSqrt_ttab));
}

// tanh(-x) is -tanh(x) bit for bit, and |tanh| never exceeds 1, in every
// kernel; LA and EP give the same bits on the AVX and AVX2 columns.
template <class T> void check_odd() {
    std::mt19937_64 rng(5);
    // The exponent is drawn evenly, so magnitudes run from 2^-30 to 64, from where tanh(x) is
    // nearly x to where it has saturated at 1. The fixed seed makes failures repeatable.
    std::uniform_real_distribution<double> e(-30, 6);
    const int n = 4099;
    std::vector<T> a(n), na(n), y(n), ny(n);
    for (int i = 0; i < n; ++i) {
        a[i] = static_cast<T>(std::exp2(e(rng)));
        na[i] = -a[i];
    }
    using Kernel = void (*)(int32_t, const T *, T *);
    const void *const *tab = sizeof(T) == 4 ? reinterpret_cast<const void *const *>(zarn_vor_kernel_sTanh_ttab)
                                            : reinterpret_cast<const void *const *>(zarn_vor_kernel_dTanh_ttab);
    for (int k = 0; k < 30; ++k) {
        if (!column_runnable(k % 10)) continue;
        reinterpret_cast<Kernel>(const_cast<void *>(tab[k]))(n, a.data(), y.data());
        reinterpret_cast<Kernel>(const_cast<void *>(tab[k]))(n, na.data(), ny.data());
        for (int i = 0; i < n; ++i) {
            // Compares bit patterns, since == would accept +0 for -0.
            ASSERT_EQ(zarn_accuracy::Fmt<T>::bits(ny[i]), zarn_accuracy::Fmt<T>::bits(-y[i]))
                << "slot " << k << " x = " << a[i];
            // The arguments here are positive, so this is the upper bound; the lower bound of -1
            // for negative ones follows from the oddness just checked.
            ASSERT_LE(y[i], T(1)) << "slot " << k << " x = " << a[i];
        }
    }
}

TEST_F(RootsSpecial, TanhIsExactlyOddAndBounded) {
    check_odd<float>();
    check_odd<double>();
}

TEST_F(RootsSpecial, SingleTanhLowAccuracyAndEnhancedPerformanceAgreeOnAvxAndAvx2) {
    // A processor with AVX2 also has AVX, so this one check admits the E9 slots too.
    if (!column_runnable(ZARN_VOR_COL_L9)) GTEST_SKIP() << "no AVX2";
    std::vector<float> a(1000), y[4];
    // Steps of 0.024 from -12 to about 11.98, covering both saturated ends and the middle.
    for (int i = 0; i < 1000; ++i) a[i] = -12.0f + 0.024f * static_cast<float>(i);
    const int slots[4] = {ZARN_VOR_ROW_LA * 10 + ZARN_VOR_COL_E9, ZARN_VOR_ROW_EP * 10 + ZARN_VOR_COL_E9,
                          ZARN_VOR_ROW_LA * 10 + ZARN_VOR_COL_L9, ZARN_VOR_ROW_EP * 10 + ZARN_VOR_COL_L9};
    for (int k = 0; k < 4; ++k) {
        y[k].resize(1000);
        zarn_vor_kernel_sTanh_ttab[slots[k]](1000, a.data(), y[k].data());
    }
    // Slot 0 of the list is the reference, so three comparisons tie the four kernels together.
    for (int k = 1; k < 4; ++k)
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(y[k][i], y[0][i]) << "slot " << slots[k] << " x = " << a[i];
}

// The spellings of vsSqrt/vdSqrt and vsTanh/vdTanh reach the current
// column's kernel of the requested accuracy (EP for the mode spellings).
template <class T, class... F> void check_ep_spellings(const char *func, F... f) {
    // The pack must keep its order, the three spellings that follow the mode first and then the
    // three vm ones; the calls below list them so.
    check_spellings<T>(func, table_of(func), VOR_EP, ZARN_VOR_ROW_EP, f...);
}

TEST_F(RootsSpecial, SixSpellings) {
    check_ep_spellings<float>("vsSqrt", vsSqrt, VSSQRT_, vssqrt_, vmsSqrt, VMSSQRT_, vmssqrt_);
    check_ep_spellings<double>("vdSqrt", vdSqrt, VDSQRT_, vdsqrt_, vmdSqrt, VMDSQRT_, vmdsqrt_);
    check_ep_spellings<float>("vsTanh", vsTanh, VSTANH_, vstanh_, vmsTanh, VMSTANH_, vmstanh_);
    check_ep_spellings<double>("vdTanh", vdTanh, VDTANH_, vdtanh_, vmdTanh, VMDTANH_, vmdtanh_);
}

} // namespace
