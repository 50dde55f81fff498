// Accuracy of Sqrt, InvSqrt, Cbrt, InvCbrt, Pow2o3, Pow3o2, Tanh and Powx:
// every kernel of their tables, both precisions, every class and every
// column this processor runs, in ulps against MPFR (see accuracy/accuracy.h).
// The test command runs a sample;
//   ZARN_ACCURACY_FULL=1 bin/vor_test_accuracy_rootspow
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

int ref_invcbrt(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t rnd) {
    mpfr_cbrt(r, a, rnd);
    return mpfr_ui_div(r, 1, r, rnd);
}
int ref_pow2o3(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t rnd) {
    mpfr_sqr(r, a, rnd);
    return mpfr_cbrt(r, r, rnd);
}
int ref_pow3o2(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t rnd) {
    mpfr_t s;
    mpfr_init2(s, mpfr_get_prec(r));
    mpfr_sqrt(s, a, rnd);
    const int v = mpfr_mul(r, s, a, rnd);
    mpfr_clear(s);
    return v;
}

// Mantissas next to 2 round the AVX-512 kernels' reciprocal to 1/2.
const std::vector<Region> kRootRegions = {uniform(0.5, 8, 6000), around(1.0, 300),      around(8.0, 300),
                                          around(2.0, 300),      around(0x1p-100, 300), uniform(-8, -0.5, 2000)};

// The kernels with a residual hand arguments below 2^-100 (single) and
// 2^-916 (double, AVX-512 HA) to the rare routine.
const FuncSpec kSqrt = {
    "Sqrt",
    mpfr_sqrt,
    ZARN_TABLES(Sqrt),
    -149,
    128,
    -1074,
    1024,
    true,
    true,
    {uniform(0.25, 4, 6000), around(4.0, 300), around(FLT_MIN, 300), around(FLT_MAX, 100), around(0x1p-100, 300)},
    {uniform(0.25, 4, 6000), around(4.0, 300), around(DBL_MIN, 300), around(DBL_MAX, 100), around(0x1p-916, 300),
     around(0x1.8p-1000, 300)}};
const FuncSpec kInvSqrt = {"InvSqrt",
                           mpfr_rec_sqrt,
                           ZARN_TABLES(InvSqrt),
                           -149,
                           128,
                           -1074,
                           1024,
                           true,
                           true,
                           {uniform(0.25, 4, 6000), around(4.0, 300), around(FLT_MIN, 300), around(FLT_MAX, 100)},
                           {uniform(0.25, 4, 6000), around(4.0, 300), around(DBL_MIN, 300), around(DBL_MAX, 100)}};
const FuncSpec kCbrt = {"Cbrt", mpfr_cbrt, ZARN_TABLES(Cbrt), -149,        128, -1074, 1024,
                        true,   true,      kRootRegions,      kRootRegions};
const FuncSpec kInvCbrt = {"InvCbrt", ref_invcbrt, ZARN_TABLES(InvCbrt), -149,        128, -1074, 1024,
                           true,      true,        kRootRegions,         kRootRegions};
const FuncSpec kPow2o3 = {"Pow2o3", ref_pow2o3, ZARN_TABLES(Pow2o3), -149,        128, -1074, 1024,
                          true,     true,       kRootRegions,        kRootRegions};
const FuncSpec kPow3o2 = {"Pow3o2",
                          ref_pow3o2,
                          ZARN_TABLES(Pow3o2),
                          -149,
                          128,
                          -1074,
                          1024,
                          true,
                          true,
                          {uniform(0.5, 8, 6000), around(0x1p-82, 300), around(0x1p82, 300),
                           around(0x1.428a2ep+84, 300), around(0x1p-64, 300), uniform(-2, 0, 200)},
                          {uniform(0.5, 8, 6000), around(0x1p-678, 300), around(0x1p680, 300), around(0x1p-640, 300),
                           around(0x1.428a2f98d728ap+682, 300), around(0x1p-716, 300), uniform(-2, 0, 200)}};
const FuncSpec kTanh = {
    "Tanh",
    mpfr_tanh,
    ZARN_TABLES(Tanh),
    -149,
    128,
    -1074,
    1024,
    true,
    true,
    {uniform(-10.5, 10.5, 8000), uniform(-1, 1, 4000), uniform(-0.2, 0.2, 2000), around(10.0, 300), around(0.125, 300),
     around(0.03125, 300), around(1.0, 300), around(9.0, 300), around(0.0546875, 300), around(2.5, 300)},
    {uniform(-20.5, 20.5, 8000), uniform(-1, 1, 4000), uniform(-0.2, 0.2, 2000), uniform(-26, 26, 4000),
     around(20.0, 300), around(0.125, 300), around(1.625, 300), around(1.0, 300), around(0x1p-512, 300),
     around(0.1875, 300), around(24.0, 300), around(5.0, 300)}};

void report_failures(const std::vector<Row> &rows, double ep_double_bound = 0) {
    if (full_run() || getenv("ZARN_ACCURACY_WORST") != nullptr) print_table(rows, stdout);
    for (const Row &r : rows) {
        bool ok = r.pass();
        if (ep_double_bound > 0 && r.row == ZARN_VOR_ROW_EP && r.func[1] == 'd' && !r.skipped)
            ok = r.max_rel <= ep_double_bound && !std::isinf(r.max_ulp);
        if (ok) continue;
        ADD_FAILURE() << r.func << " " << row_name(r.row) << " column " << col_name(r.col) << ": max " << r.max_ulp
                      << " ulp, relative " << r.max_rel << " (bound " << r.bound() << ") at x = " << std::hexfloat
                      << r.worst_arg << " (" << std::defaultfloat << r.worst_arg << "): got " << std::hexfloat
                      << r.worst_result << ", exact " << r.worst_ref << std::defaultfloat;
    }
}

void check(const FuncSpec &f) { report_failures(run_function(f)); }

TEST(AccuracyRootsPow, Sqrt) { check(kSqrt); }
TEST(AccuracyRootsPow, InvSqrt) { check(kInvSqrt); }
TEST(AccuracyRootsPow, Cbrt) { check(kCbrt); }
TEST(AccuracyRootsPow, InvCbrt) { check(kInvCbrt); }
TEST(AccuracyRootsPow, Pow2o3) { check(kPow2o3); }
TEST(AccuracyRootsPow, Pow3o2) { check(kPow3o2); }
TEST(AccuracyRootsPow, Tanh) { check(kTanh); }

// ------------------------------------------------------------------ Powx
// The power kernels with one exponent b: the reference is a^b at 256 bits.
double g_b;
int ref_pow(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t rnd) {
    mpfr_t b;
    mpfr_init2(b, 64);
    mpfr_set_d(b, g_b, MPFR_RNDN);
    const int v = mpfr_pow(r, a, b, rnd);
    mpfr_clear(b);
    return v;
}

template <class T> void run_powx(T b, const std::vector<T> &args, std::vector<Row> &rows) {
    g_b = static_cast<double>(b);
    std::vector<Ref<T>> refs(args.size());
    for (size_t i = 0; i < args.size(); ++i) refs[i] = reference<T>(ref_pow, args[i]);
    using Kernel = void (*)(int32_t, const T *, T *, T);
    const void *const *tab = sizeof(T) == 4 ? reinterpret_cast<const void *const *>(zarn_vor_kernel_sPowx_ttab)
                                            : reinterpret_cast<const void *const *>(zarn_vor_kernel_dPowx_ttab);
    char name[64];
    snprintf(name, sizeof name, "%s^%g", sizeof(T) == 4 ? "vsPowx" : "vdPowx", static_cast<double>(b));
    std::vector<T> y(args.size());
    for (int row = 0; row < ZARN_VOR_NROWS; ++row) {
        for (int col = 0; col < ZARN_VOR_NCOLS; ++col) {
            if (col == ZARN_VOR_COL_UNUSED) continue;
            Row r{name, row, col, 0, 0, NAN, 0, 0, 0, false};
            const void *k = tab[row * ZARN_VOR_NCOLS + col];
            if (!column_runnable(col) || k == nullptr) {
                r.skipped = true;
                rows.push_back(r);
                continue;
            }
            reinterpret_cast<Kernel>(const_cast<void *>(k))(static_cast<int32_t>(args.size()), args.data(), y.data(),
                                                            b);
            add_errors<T>(r, args, refs, y);
            rows.push_back(r);
        }
    }
}

// Exponents that hand the vector to a shortcut: those follow the special
// values of their target (checked in test_powx_special.cpp), so only
// positive arguments whose power stays inside the normal range are compared
// with a^b here.
bool shortcut(double b, bool single) {
    const double c[] = {1, 2, 3, 4, -1, -2, -3, -4, 0.5, -0.5, 1.5};
    for (double x : c)
        if (b == x) return true;
    const double third = single ? static_cast<double>(1.0f / 3) : 1.0 / 3;
    const double two_thirds = single ? static_cast<double>(2.0f / 3) : 2.0 / 3;
    return b == third || b == -third || b == two_thirds;
}

template <class T> std::vector<T> powx_args(double b, unsigned seed) {
    const bool full = full_run();
    std::mt19937_64 rng(seed);
    std::vector<T> v;
    // |a| over the binades where a^b stays near the format's range, both
    // signs, plus the points around 1.
    const double emax = sizeof(T) == 4 ? 128 : 1024, emin = sizeof(T) == 4 ? -149 : -1074;
    double lo = emin, hi = emax;
    if (std::fabs(b) > 1) {
        lo = std::max(emin, -emax / std::fabs(b) * 1.1);
        hi = std::min(emax, emax / std::fabs(b) * 1.1);
    }
    std::uniform_real_distribution<double> e(lo, hi), m(0, 1);
    const int count = full ? 200000 : 3000;
    for (int k = 0; k < count; ++k) {
        const T x = static_cast<T>(std::exp2(e(rng)));
        v.push_back(x);
        if (k % 8 == 0) v.push_back(-x);
    }
    for (int k = 0; k < count / 4; ++k) v.push_back(static_cast<T>(0.9 + 0.2 * m(rng)));
    for (T x : {T(0), -T(0), T(1), T(-1), T(-8), T(2), T(10), std::numeric_limits<T>::infinity(),
                -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN(),
                std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::max()})
        v.push_back(x);
    if (!shortcut(b, sizeof(T) == 4)) return v;
    std::vector<T> kept;
    const double top = sizeof(T) == 4 ? 126 : 1020;
    for (T x : v)
        if (x > 0 && std::isfinite(x) && std::fabs(std::log2(static_cast<double>(x)) * b) < top) kept.push_back(x);
    return kept;
}

template <class T> void check_powx(const std::vector<double> &exponents) {
    std::vector<Row> rows;
    unsigned seed = 11;
    for (double bd : exponents) {
        const T b = static_cast<T>(bd);
        run_powx<T>(b, powx_args<T>(static_cast<double>(b), seed++), rows);
    }
    report_failures(rows, std::ldexp(1.0, -23));
}

// Every shortcut and general exponents.
const std::vector<double> kExponents = {1,        2,       3,   4,   -1,   -2,   -3,  -4,        0.5, -0.5, 1.0 / 3,
                                        -1.0 / 3, 2.0 / 3, 1.5, 2.5, -1.7, 1e-3, 300, 0.5000001, -7,  0};

// Large exponents on bases near 1: the logarithm's error is multiplied by
// b, so log a must be accurate far beyond the working precision (and
// exactly 0 at a = 1).  Bases within a few ulps of 1 on both sides, and
// bases spread so that b ln a covers the range of finite results.
template <class T> std::vector<T> near_one_args(double b, unsigned seed) {
    std::vector<T> v = {T(1)};
    const T eps = std::numeric_limits<T>::epsilon();
    for (int k = 1; k <= 8; ++k) {
        v.push_back(T(1) + k * eps);
        v.push_back(T(1) - k * eps / 2);
    }
    std::mt19937_64 rng(seed);
    const double top = sizeof(T) == 4 ? 88.0 : 709.0;
    std::uniform_real_distribution<double> u(-top, top);
    for (int k = 0; k < 300; ++k) v.push_back(static_cast<T>(std::exp(static_cast<long double>(u(rng)) / b)));
    return v;
}

TEST(AccuracyRootsPow, PowxLargeExponentsNearOne) {
    const double two52 = 0x1p52, two62 = 0x1p62;
    std::vector<Row> rows;
    unsigned seed = 101;
    for (double b : {1e10, -1e10, two52 + 1, 1e15, -1e15, 0x1p40 + 0.5, 7.5e12, 1e18, -3e17, 0x1.8p61, two62, -two62}) {
        std::vector<double> args = near_one_args<double>(b, seed++);
        run_powx<double>(b, args, rows);
    }
    for (double b : {1e10, -1e10, 0x1p29, -0x1p29, 12345.5, 0x1p24 + 1}) {
        const float bf = static_cast<float>(b);
        run_powx<float>(bf, near_one_args<float>(static_cast<double>(bf), seed++), rows);
    }
    report_failures(rows, std::ldexp(1.0, -23));
}

// Double bases at the rounding points of the first reduction step of the
// logarithm (mantissas 1 + (i + 1/2)/32 and their neighbours, the last ones
// rounding up into the next binade) and just below powers of two, in
// several binades, with exponents that take b log2 a far out, where the
// logarithm's error counts most.
TEST(AccuracyRootsPow, PowxReductionBoundaries) {
    std::vector<double> args;
    for (int e : {-9, -1, 0, 6}) {
        for (int i = 0; i < 32; ++i) {
            uint64_t u;
            const double m = 1 + (i + 0.5) / 32;
            memcpy(&u, &m, sizeof u);
            for (int d = -2; d <= 2; ++d) {
                const uint64_t v = u + static_cast<uint64_t>(d);
                double x;
                memcpy(&x, &v, sizeof x);
                args.push_back(std::ldexp(x, e));
            }
        }
        for (int k = 1; k <= 4; ++k) args.push_back(std::ldexp(2 - k * DBL_EPSILON, e));
    }
    std::vector<Row> rows;
    for (double b : {2.5, -1.7, 101.3, -113.7}) run_powx<double>(b, args, rows);
    report_failures(rows, std::ldexp(1.0, -23));
}

TEST(AccuracyRootsPow, PowxSingle) { check_powx<float>(kExponents); }
TEST(AccuracyRootsPow, PowxDouble) { check_powx<double>(kExponents); }

} // namespace
