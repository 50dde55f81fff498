// Older-generation GEMM: the version-1 sets (mc, mc3, avx), the reproducible
// set (cnr_def) and their threaded driver.  Results are checked against a
// long-double triple loop with a bound that scales with k and epsilon, or,
// for the large strategy shapes, with a random-vector checksum.
#include <gtest/gtest.h>
#include <math.h>
#include <omp.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "blas/gemm_v1.h"
#include "zarn_blas.h"

namespace {

// The index is the number given to gemm_v1_force_set, so 0 is mc and 3 is cnr_def.
// ForcedProcessorType also looks up its environment value here and uses the index in its own
// tables of types, entry points and units, so a change of order must be made in those tables too.
const char *const set_names[4] = {"mc", "mc3", "avx", "cnr_def"};

// One multiply problem with column-major arrays. c0 is the image of C before the call: check takes
// the beta term from it and compares the padding row with it, so code that refills c must copy it
// to c0 again before the run.
template <class T> struct Mat {
    std::vector<T> a, b, c, c0;
    int64_t m, n, k, lda, ldb, ldc;
    bool ta, tb;
};

// The generator is seeded on each call, so equal arguments give equal contents. The bit-for-bit
// tests rely on this when they build the same problem several times.
template <class T> Mat<T> make(int64_t m, int64_t n, int64_t k, bool ta, bool tb, unsigned seed, bool nan_c) {
    Mat<T> x;
    x.m = m;
    x.n = n;
    x.k = k;
    x.ta = ta;
    x.tb = tb;
    // The leading dimensions are larger than the stored row counts, so a kernel that mixes up the
    // stride and the row count reads the wrong elements. For m = 17, k = 5 the stride of A is 20
    // when stored plainly and 8 when stored transposed.
    x.lda = (ta ? k : m) + 3;
    x.ldb = (tb ? n : k) + 2;
    // Exactly one spare row per column, the one that check compares with c0.
    x.ldc = m + 1;
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // The extra column keeps the array non-empty for k = 0, where a plain A would otherwise have
    // no elements and data() could be null.
    x.a.resize((size_t)(x.lda * ((ta ? m : k) + 1)));
    x.b.resize((size_t)(x.ldb * ((tb ? k : n) + 1)));
    x.c.resize((size_t)(x.ldc * (n + 1)));
    for (auto &v : x.a) v = (T)u(g);
    for (auto &v : x.b) v = (T)u(g);
    // With beta = 0 the old C must not enter the result. Filling it with NaN exposes a read,
    // because even 0 * NaN is NaN.
    for (auto &v : x.c) v = nan_c ? (T)NAN : (T)u(g);
    x.c0 = x.c;
    return x;
}

// Element (i, p) of op(A), with the transposition already resolved: a transposed A is stored k by
// m, so the depth index p runs down its column. The checks use this and bv alone to read the
// operands and need no case for each transposition.
template <class T> T av(const Mat<T> &x, int64_t i, int64_t p) {
    return x.ta ? x.a[(size_t)(p + i * x.lda)] : x.a[(size_t)(i + p * x.lda)];
}
template <class T> T bv(const Mat<T> &x, int64_t p, int64_t j) {
    return x.tb ? x.b[(size_t)(j + p * x.ldb)] : x.b[(size_t)(p + j * x.ldb)];
}

// The exact sums of op(A)*op(B) and of their magnitudes, in long double.
struct Ref {
    // Both are m by n without padding, indexed i + j * m, unlike C, which uses ldc.
    std::vector<long double> s, mag;
};

// A plain triple loop over the operands that leaves out alpha, beta and C, so one result serves
// every coefficient pair and every set run on the same A and B. With k = 0 both sums stay zero and
// the expected C is just beta * c0.
template <class T> Ref reference(const Mat<T> &x) {
    Ref r;
    r.s.assign((size_t)(x.m * x.n), 0.0L);
    r.mag.assign((size_t)(x.m * x.n), 0.0L);
    for (int64_t j = 0; j < x.n; ++j)
        for (int64_t p = 0; p < x.k; ++p) {
            const long double b = bv(x, p, j);
            for (int64_t i = 0; i < x.m; ++i) {
                const long double t = (long double)av(x, i, p) * b;
                r.s[(size_t)(i + j * x.m)] += t;
                r.mag[(size_t)(i + j * x.m)] += fabsl(t);
            }
        }
    return r;
}

// Worst error relative to the bound; > 1 fails.  Also checks that the
// padding row of C was not touched.
template <class T> double check(const Mat<T> &x, T alpha, T beta, std::string *where, const Ref *given = nullptr) {
    // Half the machine epsilon of each type, that is 2^-24 for float and 2^-53 for double.
    const double eps = sizeof(T) == 4 ? 5.96e-8 : 1.11e-16;
    Ref own;
    // The reference costs m * n * k long double steps, so callers that check one problem many
    // times pass it in. It must come from the same A and B.
    if (!given) own = reference(x);
    const Ref &R = given ? *given : own;
    double worst = 0;
    for (int64_t j = 0; j < x.n; ++j) {
        for (int64_t i = 0; i < x.m; ++i) {
            const long double s = R.s[(size_t)(i + j * x.m)], mag = R.mag[(size_t)(i + j * x.m)];
            // For beta = 0 the saved C may be NaN, and multiplying it by zero would make the
            // reference NaN as well.
            const long double c0 = beta == T(0) ? 0.0L : (long double)x.c0[(size_t)(i + j * x.ldc)];
            const long double ref = (long double)alpha * s + (long double)beta * c0;
            // The bound grows with the depth and with the sum of magnitudes, not with the result,
            // so cancellation in the sum does not cause false failures. The tiny last term avoids
            // 0 / 0: with alpha = beta = 0 an exact zero gives a ratio of 0, while a stray 1e-10
            // gives about 1e290.
            const long double bound =
                4.0L * (x.k + 2) * eps * (fabsl((long double)alpha) * mag + fabsl((long double)beta * c0)) + 1e-300L;
            const T got = x.c[(size_t)(i + j * x.ldc)];
            // A NaN ratio would fail the test r > worst and be passed over, so a result that is
            // not finite is turned into a huge error first.
            double r = std::isfinite((double)got) ? (double)(fabsl(got - ref) / bound) : 1e30;
            if (r > worst) {
                worst = r;
                *where = "i=" + std::to_string(i) + " j=" + std::to_string(j) + " got=" + std::to_string((double)got) +
                         " ref=" + std::to_string((double)ref);
            }
        }
        // the row beyond m belongs to nobody
        const size_t pad = (size_t)(x.m + j * x.ldc);
        // The comparison is on bits, so even a rewrite that only changes the sign of zero counts.
        // Columns whose saved pad is NaN are left out, which makes this test effective for runs
        // whose C starts with ordinary numbers.
        if (memcmp(&x.c[pad], &x.c0[pad], sizeof(T)) != 0 && !(x.c0[pad] != x.c0[pad])) {
            *where = "padding row written at column " + std::to_string(j);
            return 1e30;
        }
    }
    return worst;
}

// Maps the element type to its operation table and threaded driver, so the test templates can be
// written once. ops() is called afresh at each use, after the set has been forced.
template <class T> struct api;
template <> struct api<double> {
    static const gemm_v1_ops<double> *ops() { return gemm_v1_dops(); }
    static void drv(ZARN_V1_ARGS(double)) {
        zarn_blas_dgemm_omp_driver_v1(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, 1, 1);
    }
};
template <> struct api<float> {
    static const gemm_v1_ops<float> *ops() { return gemm_v1_sops(); }
    static void drv(ZARN_V1_ARGS(float)) {
        zarn_blas_sgemm_omp_driver_v1(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, 1, 1);
    }
};

// how: 0 the set's single-threaded entry, 1 the driver
template <class T> void run(Mat<T> &x, T alpha, T beta, int how) {
    // A gets an upper-case letter and B a lower-case one, so one call covers both spellings of the
    // transposition argument.
    const char *ta = x.ta ? "T" : "N", *tb = x.tb ? "t" : "n";
    const zint m = x.m, n = x.n, k = x.k, lda = x.lda, ldb = x.ldb, ldc = x.ldc;
    if (how == 0)
        api<T>::ops()->xgemm(ta, tb, &m, &n, &k, &alpha, x.a.data(), &lda, x.b.data(), &ldb, &beta, x.c.data(), &ldc);
    else
        api<T>::drv(ta, tb, &m, &n, &k, &alpha, x.a.data(), &lda, x.b.data(), &ldb, &beta, x.c.data(), &ldc);
}

struct Shape {
    int64_t m, n, k;
};

// Around the register granules (2, 4, 8), the small-matrix limit (10), the
// no-copy limits of avx, the k blocks (128, 256, 512) and the m blocks.
const Shape shapes[] = {
    {1, 1, 1},     {2, 3, 1},     {3, 5, 7},     {4, 4, 4},    {7, 9, 10},     {10, 10, 10},
    {11, 10, 10},  {9, 9, 9},     {12, 7, 12},   {6, 5, 6},    {8, 8, 3},      {17, 13, 0},
    {33, 31, 5},   {51, 29, 64},  {65, 70, 129}, {72, 3, 130}, {100, 17, 257}, {3, 90, 300},
    {129, 65, 33}, {90, 75, 513}, {530, 20, 40}, {40, 41, 6},  {71, 5, 4},     {13, 300, 9},
};

// Runs 24 shapes, 4 transposition pairs, 4 sets and 5 coefficient pairs, 1920 products per call.
// The first failed assertion ends the table, since ASSERT_LE returns from this function.
template <class T> void correctness_table(int how, int threads) {
    zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_BLAS);
    // The pairs cover the special cases of the coefficients: beta of 0, 1 and a general value,
    // alpha = 0 with C cleared, and alpha = 0 with C only scaled.
    const T ab[][2] = {{T(1.5), T(0)}, {T(-0.75), T(1)}, {T(2), T(-0.5)}, {T(0), T(0)}, {T(0), T(3)}};
    unsigned seed = 1;
    for (const Shape &s : shapes)
        for (int tr = 0; tr < 4; ++tr) {
            // Bit 1 of tr transposes A and bit 0 transposes B, so tr = 2 means (T, N). The seed
            // moves on for each combination, giving each its own data.
            const Mat<T> base = make<T>(s.m, s.n, s.k, tr & 2, tr & 1, seed++, false);
            // Computed once and reused by the 20 runs below, 4 sets times 5 coefficient pairs.
            const Ref ref = reference(base);
            for (int set = 0; set < 4; ++set) {
                gemm_v1_force_set(set);
                for (const auto &p : ab) {
                    Mat<T> x = base;
                    if (p[1] == T(0)) // beta = 0 must not read C
                        for (auto &v : x.c) v = (T)NAN;
                    // The snapshot must follow the NaN fill. With the old numeric c0 the NaN pads
                    // would differ from it and be reported as an overwritten padding row.
                    x.c0 = x.c;
                    run<T>(x, p[0], p[1], how);
                    std::string where;
                    const double r = check<T>(x, p[0], p[1], &where, &ref);
                    ASSERT_LE(r, 1.0) << set_names[set] << " m=" << s.m << " n=" << s.n << " k=" << s.k
                                      << " ta=" << (tr >> 1) << " tb=" << (tr & 1) << " alpha=" << p[0]
                                      << " beta=" << p[1] << " threads=" << threads << " " << where;
                }
            }
        }
    // The forced set is state shared by the whole process, so it is released here for the tests
    // that follow.
    gemm_v1_force_set(-1);
}

TEST(GemmV1Correctness, SetEntriesDouble) { correctness_table<double>(0, 1); }
TEST(GemmV1Correctness, SetEntriesFloat) { correctness_table<float>(0, 1); }
TEST(GemmV1Correctness, DriverOneThreadDouble) { correctness_table<double>(1, 1); }
TEST(GemmV1Correctness, DriverOneThreadFloat) { correctness_table<float>(1, 1); }
TEST(GemmV1Correctness, DriverManyThreadsDouble) { correctness_table<double>(1, 3); }
TEST(GemmV1Correctness, DriverManyThreadsFloat) { correctness_table<float>(1, 3); }

// Checksum of C against alpha*A*(B*t) + beta*C0*t for large products.
template <class T> double checksum_error(const Mat<T> &x, T alpha, T beta) {
    // Instead of comparing C element by element, the check multiplies both sides by one random
    // vector t. An error in a row of C changes that row's product with t, except in the unlikely
    // case where the errors cancel.
    std::mt19937 g(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<long double> t((size_t)x.n), bt((size_t)x.k, 0.0L);
    for (auto &v : t) v = u(g);
    // Forming op(B) * t first avoids the triple loop. For 1200 by 1300 by 150 the checksum takes
    // about 1.9 million products (195000 here, then 1560000 and 180000 in the row loop) where the
    // full reference needs 234 million.
    for (int64_t p = 0; p < x.k; ++p)
        for (int64_t j = 0; j < x.n; ++j) bt[(size_t)p] += (long double)bv(x, p, j) * t[(size_t)j];
    double worst = 0;
    const double eps = sizeof(T) == 4 ? 5.96e-8 : 1.11e-16;
    for (int64_t i = 0; i < x.m; ++i) {
        long double got = 0, ref = 0, mag = 0;
        for (int64_t j = 0; j < x.n; ++j) {
            got += (long double)x.c[(size_t)(i + j * x.ldc)] * t[(size_t)j];
            ref +=
                (long double)beta * (beta == T(0) ? 0.0L : (long double)x.c0[(size_t)(i + j * x.ldc)]) * t[(size_t)j];
        }
        for (int64_t p = 0; p < x.k; ++p) {
            ref += (long double)alpha * av(x, i, p) * bt[(size_t)p];
            mag += fabsl((long double)av(x, i, p) * bt[(size_t)p]);
        }
        // The entries of t and of the initial C lie within 1 in magnitude, so x.n covers the size
        // of the C0 * t sum. Neither alpha nor beta appears in the bound, which therefore suits
        // coefficients of magnitude up to about 1, as strategy_case passes.
        const double r = (double)(fabsl(got - ref) / (4.0L * (x.k + x.n + 2) * eps * (mag + x.n) + 1e-300L));
        // Written as a negated comparison so that a NaN ratio enters the branch, where it becomes
        // 1e30.
        if (!(r <= worst)) worst = std::isfinite(r) ? r : 1e30;
    }
    return worst;
}

// One driver run with everything that steers the chooser fixed: dbl picks the precision, cls and
// set are forced, and strategy is the plan the driver must report afterwards.
struct StrategyCase {
    const char *what;
    int dbl, cls, threads, set;
    int64_t m, n, k;
    int strategy;
};

// One shape per work plan, chosen by the rules of the chooser.
const StrategyCase strategy_cases[] = {
    {"abcopy class 2", 1, 2, 4, 2, 1200, 1300, 150, GEMM_V1_2D_ABCOPY},
    {"abcopy class 4 uneven", 1, 4, 4, 2, 1203, 1250, 151, GEMM_V1_2D_ABCOPY},
    {"acopy_n class 3 by depth", 1, 3, 8, 1, 1200, 400, 300, GEMM_V1_2D_ACOPY_N},
    {"acopy_n class 5 by rows", 1, 5, 8, 2, 1100, 300, 250, GEMM_V1_2D_ACOPY_N},
    {"acopy_n class 3 by rows", 1, 3, 8, 1, 1100, 300, 120, GEMM_V1_2D_ACOPY_N},
    {"1d_col class 2 odd", 1, 2, 3, 0, 300, 1250, 151, GEMM_V1_1D_COL},
    {"2d_bsrc class 1", 1, 1, 4, 0, 300, 200, 40, GEMM_V1_2D_BSRC},
    {"1d_row class 0", 1, 0, 4, 2, 300, 100, 50, GEMM_V1_1D_ROW},
    {"1d_col class 0", 1, 0, 3, 3, 100, 301, 50, GEMM_V1_1D_COL},
    {"bsrc class 5", 1, 5, 4, 2, 301, 250, 70, GEMM_V1_2D_BSRC},
    {"s bsrc class 1", 0, 1, 4, 0, 200, 300, 40, GEMM_V1_2D_BSRC},
    {"s 1d class 3 odd", 0, 3, 3, 1, 900, 100, 40, GEMM_V1_1D_ROW},
    {"s bsrc class 5", 0, 5, 4, 2, 300, 250, 70, GEMM_V1_2D_BSRC},
};

// Runs the case twice. The (N, T) product checks both the reported plan and the result; the (T, N)
// product with beta = 1 checks the result only, on a C that holds numbers so that the added old
// values count.
template <class T> void strategy_case(const StrategyCase &c, T alpha, T beta) {
    gemm_v1_force_set(c.set);
    gemm_v1_force_class(c.cls);
    zarn_serv_domain_set_num_threads(c.threads, ZARN_DOMAIN_BLAS);
    Mat<T> x = make<T>(c.m, c.n, c.k, false, true, 11, beta == T(0));
    run<T>(x, alpha, beta, 1);
    // The reported strategy belongs to the latest driver call, so it has to be read before the
    // second run.
    EXPECT_EQ(gemm_v1_last_strategy(), c.strategy) << c.what;
    EXPECT_LE(checksum_error<T>(x, alpha, beta), 1.0) << c.what;
    x = make<T>(c.m, c.n, c.k, true, false, 12, false);
    run<T>(x, alpha, T(1), 1);
    EXPECT_LE(checksum_error<T>(x, alpha, T(1)), 1.0) << c.what << " (T, N)";
    gemm_v1_force_class(-1);
    gemm_v1_force_set(-1);
}

TEST(GemmV1Driver, EveryStrategyComputesTheProduct) {
    zarn_serv_set_dynamic(0); // teams of exactly the requested size
    for (const StrategyCase &c : strategy_cases) {
        if (c.dbl)
            strategy_case<double>(c, 0.5, 0.0);
        else
            strategy_case<float>(c, 0.5f, 0.0f);
    }
}

// A plan imposed on the driver together with its grid. Where a grid other than 1 by 1 is given,
// rows * cols equals threads, as in 2 by 3 with 6 threads; keep that relation when adding entries.
struct Forced {
    int strategy;
    int64_t rows, cols;
    int cls, threads;
};
// Every work plan on every set with blocking support, both precisions,
// sizes that leave uneven shares (rows below a group's unit included).
const Forced forced_cases[] = {
    {GEMM_V1_1D_ROW, 1, 1, 0, 4},           {GEMM_V1_1D_COL, 1, 1, 0, 3},         {GEMM_V1_2D_BSRC, 2, 2, 2, 4},
    {GEMM_V1_2D_IMPROVED_BSRC, 2, 3, 3, 6}, {GEMM_V1_1D_WITH_COPY_0, 1, 1, 1, 5}, {GEMM_V1_2D_ABCOPY, 1, 1, 4, 4},
    {GEMM_V1_2D_XGEMM_P, 2, 2, 4, 4},       {GEMM_V1_2D_ACOPY_N, 2, 2, 3, 4},     {GEMM_V1_2D_ACOPY_N, 2, 3, 5, 6},
    {GEMM_V1_2D_ACOPY_N, 1, 4, 3, 4},
};

// Runs 4 transposition pairs, 10 forced plans and 3 sets, 120 products per call, against one
// reference per transposition pair. Set 3 is not in the loop because it has no blocking support
// for these plans.
template <class T> void forced_strategies(int64_t m, int64_t n, int64_t k, T beta) {
    for (int tr = 0; tr < 4; ++tr) {
        const Mat<T> base = make<T>(m, n, k, tr & 2, tr & 1, 31, beta == T(0));
        const Ref ref = reference(base);
        for (const Forced &f : forced_cases)
            for (int set = 0; set < 3; ++set) {
                gemm_v1_force_set(set);
                gemm_v1_force_class(f.cls);
                gemm_v1_force_strategy(f.strategy, f.rows, f.cols);
                zarn_serv_domain_set_num_threads(f.threads, ZARN_DOMAIN_BLAS);
                // Each run overwrites C, so it starts from a fresh copy of the base problem, which
                // also brings the matching c0.
                Mat<T> x = base;
                run<T>(x, T(-1.5), beta, 1);
                // Shows that the forced plan really ran on a team. A product computed on one
                // thread would pass the numeric check without exercising the plan.
                EXPECT_GT(gemm_v1_last_team(), 1);
                EXPECT_EQ(gemm_v1_last_strategy(), f.strategy);
                std::string w;
                EXPECT_LE(check<T>(x, T(-1.5), beta, &w, &ref), 1.0)
                    << set_names[set] << " strategy " << f.strategy << " tr " << tr << " " << w;
            }
    }
    // The forced strategy, class and set are separate settings and each has to be released; the
    // grid goes back to 1 by 1.
    gemm_v1_force_strategy(-1, 1, 1);
    gemm_v1_force_class(-1);
    gemm_v1_force_set(-1);
}

TEST(GemmV1Driver, EveryStrategyEverySetDouble) {
    zarn_serv_set_dynamic(0);
    forced_strategies<double>(203, 157, 300, 0.0);
    // Nine rows against two row groups leave shares smaller than a register unit of 8, and beta =
    // 0.5 makes each part of C depend on being scaled exactly once.
    forced_strategies<double>(9, 300, 100, 0.5);
    // the partition of the improved grid under the dynamic setting
    zarn_serv_set_dynamic(1);
    // Six threads form a grid of 3 row groups by 2 column groups. The double kernel of set 2 works
    // in units of 8 rows, so m = 5 does not fill one unit, m = 13 does not fill two, and 203 gives
    // every group work.
    for (int64_t m : {5, 13, 203}) {
        gemm_v1_force_set(2);
        gemm_v1_force_class(3);
        gemm_v1_force_strategy(GEMM_V1_2D_IMPROVED_BSRC, 3, 2);
        zarn_serv_domain_set_num_threads(6, ZARN_DOMAIN_BLAS);
        Mat<double> x = make<double>(m, 301, 90, false, true, 13, true);
        run<double>(x, 1.0, 0.0, 1);
        std::string w;
        EXPECT_LE(check<double>(x, 1.0, 0.0, &w), 1.0) << m << " " << w;
    }
    gemm_v1_force_strategy(-1, 1, 1);
    gemm_v1_force_class(-1);
    gemm_v1_force_set(-1);
    // The dynamic setting outlives the test, so it is put back to the value the other driver tests
    // request.
    zarn_serv_set_dynamic(0);
}
TEST(GemmV1Driver, EveryStrategyEverySetFloat) {
    zarn_serv_set_dynamic(0);
    forced_strategies<float>(203, 157, 300, 2.0f);
    forced_strategies<float>(70, 12, 100, 0.0f);
}

// Shortcuts of the driver: what runs sequentially, what goes parallel.
TEST(GemmV1Driver, Shortcuts) {
    gemm_v1_force_set(2);
    gemm_v1_force_class(5);
    zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_BLAS);
    // Rows of this table bracket the limits: at k = 4 a 100 by 100 product stays sequential and
    // 101 by 100 goes parallel; at k = 0, where only C is cleared, 100 by 100 stays sequential and
    // 300 by 300 goes parallel.
    struct {
        int64_t m, n, k;
        bool parallel;
    } cases[] = {{16, 16, 16, false}, {100, 100, 4, false}, {300, 300, 0, true}, {100, 100, 0, false},
                 {17, 16, 16, false}, {64, 64, 16, true},   {101, 100, 4, true}};
    for (auto &c : cases) {
        Mat<double> x = make<double>(c.m, c.n, c.k, false, false, 3, true);
        run<double>(x, 1.0, 0.0, 1);
        // The team size is compared only with 1, so the test fixes the decision to go parallel and
        // not how many threads take part.
        EXPECT_EQ(gemm_v1_last_team() > 1, c.parallel) << c.m << " " << c.n << " " << c.k;
        std::string w;
        EXPECT_LE(check<double>(x, 1.0, 0.0, &w), 1.0) << w;
    }
    // alpha = 0, beta = 0 clears NaN without touching A or B
    Mat<double> x = make<double>(300, 200, 50, false, false, 4, true);
    // NaN operands would spread into C through any product, even one scaled by zero, so the exact
    // zeros asserted below show that the operands did not take part.
    for (auto &v : x.a) v = NAN;
    for (auto &v : x.b) v = NAN;
    run<double>(x, 0.0, 0.0, 1);
    for (int64_t j = 0; j < x.n; ++j)
        for (int64_t i = 0; i < x.m; ++i) ASSERT_EQ(x.c[(size_t)(i + j * x.ldc)], 0.0);
    // class 4 on one thread with the reproducibility branch not OFF: row panels of 128
    if (zarn_serv_cbwr_get(1) != ZARN_CBWR_OFF) {
        gemm_v1_force_class(4);
        zarn_serv_domain_set_num_threads(1, ZARN_DOMAIN_BLAS);
        // The 300 rows split as 128 + 128 + 44, so the last panel is a short one.
        x = make<double>(300, 40, 50, true, false, 6, false);
        run<double>(x, 1.0, 0.5, 1);
        // The product check alone could not tell which path ran; the reported value of -2
        // identifies this one.
        EXPECT_EQ(gemm_v1_last_strategy(), -2);
        std::string w;
        EXPECT_LE(check<double>(x, 1.0, 0.5, &w), 1.0) << w;
        // Back to four threads, so that the single-thread result expected next comes from the
        // class 1 rule and not from a lack of threads.
        zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_BLAS);
    }
    // class 1: k < 5 or m < 6 runs on one thread
    gemm_v1_force_class(1);
    // With k = 300 the depth limit is not met, so the rule under test is the one on m, and 5 rows
    // is the largest count below it.
    x = make<double>(5, 400, 300, false, false, 5, false);
    run<double>(x, 1.0, 1.0, 1);
    EXPECT_EQ(gemm_v1_last_team(), 1);
    gemm_v1_force_class(-1);
    gemm_v1_force_set(-1);
}

// The thread heuristic at its boundaries.
TEST(GemmV1Driver, ThreadHeuristic) {
    // Neighbouring rows differ in one dimension around a limit, such as k = 257 and 256 or n = 15
    // and 16. In the last two rows the product of the dimensions is near 2^93, which does not fit
    // in 64 bits.
    struct {
        int dbl;
        int64_t T, m, n, k;
        int expect;
    } cases[] = {
        // T = 4: h = 2; third test 512/2 = 256 < k
        {1, 4, 2, 2, 257, 1},
        {1, 4, 2, 2, 256, 0},
        // nh = 0 with T <= 8 stays sequential
        {1, 4, 400, 1, 300, 0},
        // first test: 36/2 = 18 < k*mh*nh/512
        {1, 4, 20, 20, 10, 0},
        {1, 4, 64, 64, 16, 1},
        // T > 8, T*m <= n and a tiny m: sequential by the refinement
        {1, 16, 3, 15, 300, 0},
        {1, 16, 3, 16, 300, 1},
        {1, 16, 100, 12, 20, 0},
        {1, 16, 100, 12, 50, 1},
        {1, 16, 2000, 2000, 300, 1},
        // float: k < 5, mh < 5, nh < 2 with n < 6
        {0, 4, 100, 100, 4, 0},
        {0, 4, 9, 100, 100, 0},
        {0, 4, 100, 3, 300, 0},
        {0, 4, 100, 100, 300, 1},
        {0, 4, 20, 20, 30, 0},
        {0, 4, 40, 40, 30, 1},
        // the largest dimensions of the public interface: no overflow
        {1, 16, 2147483647, 2147483647, 2147483647, 1},
        {0, 16, 2147483647, 2147483647, 2147483647, 1},
    };
    // The answer is compared for equality, so the function must return exactly 0 or 1 and not just
    // some nonzero value.
    for (auto &c : cases)
        EXPECT_EQ(gemm_v1_go_parallel(c.dbl, c.T, c.m, c.n, c.k), c.expect)
            << c.dbl << " T=" << c.T << " " << c.m << " " << c.n << " " << c.k;
}

// P is the number of threads offered to the chooser, which may plan for fewer: with P = 5 in class
// 1 the expected grid is 1 by 4. The fields from strategy on are results to be compared.
struct ChooserCase {
    int dbl, cls, P;
    int64_t m, n, k;
    int strategy;
    int64_t rows, cols;
    int version;
    int64_t mb; // 0: not checked
};

// The chooser's rules at the boundaries they state.
const ChooserCase chooser_cases[] = {
    // class 1: 1d_with_copy_0 from m >= 8000, k <= 512, n >= 3000, n < m
    {1, 1, 4, 8000, 3000, 512, GEMM_V1_1D_WITH_COPY_0, 1, 1, 32, 512},
    {1, 1, 4, 7999, 3000, 512, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {1, 1, 4, 8000, 3000, 513, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {1, 1, 5, 100, 401, 100, GEMM_V1_2D_BSRC, 1, 4, 4, 0}, // m*P < n, P made even
    {1, 1, 4, 128, 20, 100, GEMM_V1_2D_BSRC, 4, 1, 4, 0},  // m = 128 is excluded
    {1, 1, 4, 127, 20, 100, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {1, 1, 4, 800, 20, 50, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {1, 1, 4, 800, 20, 51, GEMM_V1_2D_BSRC, 4, 1, 4, 0},
    // classes 2 and 4
    {1, 2, 3, 5000, 5000, 500, GEMM_V1_1D_COL, 1, 1, 0, 0}, // odd P below 8
    {1, 2, 4, 1000, 1200, 150, GEMM_V1_2D_ABCOPY, 1, 1, 64, 1024},
    {1, 2, 4, 999, 1200, 150, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {1, 2, 4, 1000, 999, 150, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {1, 2, 4, 7001, 3000, 256, GEMM_V1_2D_ABCOPY, 1, 1, 64, 704},
    {1, 2, 4, 7001, 3000, 257, GEMM_V1_2D_ABCOPY, 1, 1, 64, 1024},
    {1, 4, 4, 1200, 1200, 149, GEMM_V1_2D_ABCOPY, 1, 1, 64, 448},
    {1, 4, 4, 1200, 1199, 149, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {1, 4, 4, 7000, 2999, 127, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {1, 4, 4, 12001, 2999, 127, GEMM_V1_2D_BSRC, 4, 1, 4, 0},
    {1, 4, 24, 1000, 1000, 257, GEMM_V1_2D_XGEMM_P, 2, 12, 0, 200},
    {1, 4, 24, 1000, 1000, 256, GEMM_V1_2D_ABCOPY, 1, 1, 64, 448},
    {1, 4, 24, 5000, 5000, 300, GEMM_V1_2D_ABCOPY, 1, 1, 64, 448},
    {1, 4, 24, 499, 1000, 300, GEMM_V1_2D_BSRC, 2, 12, 4, 0},
    // classes 3 and 5
    {1, 3, 4, 100, 200, 50, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {1, 3, 3, 95, 80, 50, GEMM_V1_2D_BSRC, 2, 1, 4, 0}, // m >= n, m/P < 32
    {1, 3, 3, 96, 80, 50, GEMM_V1_1D_ROW, 1, 1, 0, 0},
    {1, 3, 8, 1001, 300, 300, GEMM_V1_2D_ACOPY_N, 4, 2, 16, 384},
    {1, 5, 8, 1001, 300, 300, GEMM_V1_2D_ACOPY_N, 2, 4, 8, 1001},
    {1, 3, 8, 1000, 300, 199, GEMM_V1_2D_BSRC, 2, 4, 4, 0},
    {1, 3, 8, 1000, 300, 200, GEMM_V1_2D_ACOPY_N, 4, 2, 16, 384},
    {1, 3, 8, 1001, 127, 300, GEMM_V1_2D_BSRC, 8, 1, 4, 0},
    {1, 5, 12, 2000, 2000, 500, GEMM_V1_2D_ACOPY_N, 3, 4, 8, 2000},
    {1, 5, 10, 2000, 2000, 500, GEMM_V1_2D_BSRC, 2, 5, 128, 0},
    {1, 3, 16, 2000, 2000, 500, GEMM_V1_2D_ACOPY_N, 4, 4, 16, 384},
    {1, 3, 40, 2000, 2000, 500, GEMM_V1_2D_ACOPY_N, 5, 8, 16, 384}, // P >= 31: P/8 groups
    {1, 3, 32, 2000, 2000, 500, GEMM_V1_2D_ACOPY_N, 4, 8, 16, 384},
    {1, 0, 4, 100, 99, 10, GEMM_V1_1D_ROW, 1, 1, 0, 0},
    // single precision
    {0, 1, 5, 100, 100, 100, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {0, 2, 4, 2048, 2048, 512, GEMM_V1_2D_ABCOPY, 1, 1, 64, 1024},
    {0, 2, 4, 2047, 2048, 512, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {0, 2, 4, 7000, 3000, 120, GEMM_V1_2D_ABCOPY, 1, 1, 64, 1024},
    {0, 2, 4, 7000, 3000, 119, GEMM_V1_2D_BSRC, 2, 2, 4, 0},
    {0, 4, 24, 1000, 1000, 512, GEMM_V1_2D_XGEMM_P, 2, 12, 0, 200},
    {0, 4, 24, 5000, 5000, 600, GEMM_V1_2D_ABCOPY, 1, 1, 64, 1024},
    {0, 4, 24, 7000, 3000, 512, GEMM_V1_2D_ABCOPY, 1, 1, 64, 1024},
    {0, 4, 24, 7000, 3000, 511, GEMM_V1_2D_ABCOPY, 1, 1, 64, 1024},
    {0, 4, 24, 699, 3000, 511, GEMM_V1_2D_BSRC, 2, 12, 4, 0},
    {0, 3, 3, 900, 100, 40, GEMM_V1_1D_ROW, 1, 1, 0, 0},
    {0, 3, 3, 300, 250, 40, GEMM_V1_2D_BSRC, 2, 1, 4, 0},
    {0, 5, 3, 300, 250, 40, GEMM_V1_2D_BSRC, 2, 1, 2, 0},
};

// Calls the chooser directly, without the driver or any arithmetic, so very large shapes cost
// nothing. For each row a fresh descriptor is prepared in the order the driver protocol needs,
// then the chosen plan is compared field by field.
TEST(GemmV1Chooser, RulesAtTheirBoundaries) {
    gemm_v1_force_set(2);
    for (const ChooserCase &c : chooser_cases) {
        gemm_kernel_desc d;
        gemm_v1_prototype p;
        // The fields set below are the chooser's inputs. The rest start at zero, so a result field
        // that it leaves alone cannot match by chance with leftover stack data.
        memset(&p, 0, sizeof p);
        p.nthreads = c.P;
        p.cpu_class = c.cls;
        p.api_support = 1;
        p.l1_size = 32768;
        const zint m = c.m, n = c.n, k = c.k;
        if (c.dbl) {
            // The order matters: the descriptor starts uninitialised, get_optimal_kernel supplies
            // the get_blks_size pointer called next, and the chooser then works on the block sizes
            // found by that call.
            gemm_v1_dops()->zero_desc(&d);
            gemm_v1_dops()->get_optimal_kernel(&d);
            ((gemm_v1_fn<double>::blks)d.get_blks_size)(&m, &n, &k, &d);
            zarn_blas_dgemm_omp_get_prototype(m, n, k, &d, &p);
        } else {
            gemm_v1_sops()->zero_desc(&d);
            gemm_v1_sops()->get_optimal_kernel(&d);
            ((gemm_v1_fn<float>::blks)d.get_blks_size)(&m, &n, &k, &d);
            zarn_blas_sgemm_omp_get_prototype(m, n, k, &d, &p);
        }
        const std::string what = std::string(c.dbl ? "d" : "s") + " class " + std::to_string(c.cls) +
                                 " P=" + std::to_string(c.P) + " " + std::to_string(c.m) + "x" + std::to_string(c.n) +
                                 "x" + std::to_string(c.k);
        EXPECT_EQ(p.strategy, c.strategy) << what;
        // The parts are compared only for plans that divide the work over a grid. The 1, 1 entered
        // for the four plans named here is not checked.
        if (c.strategy != GEMM_V1_1D_ROW && c.strategy != GEMM_V1_1D_COL && c.strategy != GEMM_V1_2D_ABCOPY &&
            c.strategy != GEMM_V1_1D_WITH_COPY_0) {
            EXPECT_EQ(p.row_parts, c.rows) << what;
            EXPECT_EQ(p.col_parts, c.cols) << what;
        }
        EXPECT_EQ(p.kernel_version, c.version) << what;
        if (c.mb) {
            EXPECT_EQ(p.mb, c.mb) << what;
            EXPECT_EQ(d.mb, c.mb) << what; // stored back into the descriptor
        }
    }
    gemm_v1_force_set(-1);
}

// Without blocking support: one-dimensional plans, and the partition
// kernels of the two families of another vendor.
TEST(GemmV1Chooser, ReproducibleSetAndPartitionTypes) {
    // Set 3 selects the plans made without blocking support, so this test skips the kernel and
    // block-size calls that the boundary test makes.
    gemm_v1_force_set(3);
    // In the rows that expect a 2D plan, rows * cols equals P, as in 2 by 3 for P = 6 and 1 by 15
    // for P = 15. The kernel column names the partition routine that each share must be given.
    struct {
        int cls, P;
        int64_t m, n;
        int strategy;
        int64_t rows, cols;
        void *kernel;
    } cases[] = {
        {2, 4, 100, 50, GEMM_V1_1D_ROW, 1, 1, nullptr},
        {3, 4, 50, 100, GEMM_V1_1D_COL, 1, 1, nullptr},
        {6, 4, 1000, 1000, GEMM_V1_2D_BSRC, 4, 1, (void *)zarn_blas_cnr_def_xdgemm0_brc},
        {6, 4, 1000, 300, GEMM_V1_2D_BSRC, 4, 1, (void *)zarn_blas_cnr_def_xdgemm1_1_brc},
        {6, 4, 1000, 700, GEMM_V1_2D_BSRC, 4, 1, (void *)zarn_blas_cnr_def_xdgemm0_brc},
        {6, 3, 100, 1000, GEMM_V1_2D_BSRC, 1, 3, (void *)zarn_blas_cnr_def_xdgemm1_1_brc},
        {6, 6, 1000, 3000, GEMM_V1_2D_BSRC, 1, 6, (void *)zarn_blas_cnr_def_xdgemm0_brc},
        {6, 6, 1000, 1500, GEMM_V1_2D_BSRC, 2, 3, (void *)zarn_blas_cnr_def_xdgemm0_brc},
        {8, 16, 1000, 1000, GEMM_V1_2D_BSRC, 4, 4, (void *)zarn_blas_cnr_def_xdgemm_hi_thr_bdz},
        {8, 15, 1000, 1000, GEMM_V1_2D_BSRC, 1, 15, (void *)zarn_blas_cnr_def_xdgemm_bdz},
    };
    for (auto &c : cases) {
        gemm_kernel_desc d;
        memset(&d, 0, sizeof d);
        gemm_v1_prototype p;
        // Leaves api_support at 0, where the boundary test sets it to 1. It also leaves p.kernel
        // null, which the one-dimensional rows expect to find unchanged.
        memset(&p, 0, sizeof p);
        p.nthreads = c.P;
        p.cpu_class = c.cls;
        zarn_blas_dgemm_omp_get_prototype(c.m, c.n, 300, &d, &p);
        EXPECT_EQ(p.strategy, c.strategy) << c.cls << " " << c.P;
        if (c.strategy == GEMM_V1_2D_BSRC) {
            EXPECT_EQ(p.row_parts, c.rows) << c.cls << " " << c.P;
            EXPECT_EQ(p.col_parts, c.cols) << c.cls << " " << c.P;
        }
        EXPECT_EQ(p.kernel, c.kernel) << c.cls << " " << c.P;
    }
    gemm_v1_force_set(-1);
}

// The partition kernels: blocking, buffers, and the product itself.
TEST(GemmV1Partition, BlockingInformation) {
    // The expected sizes show the rounding. In the 0_brc form k = 290 halves to 145 and becomes
    // 148, a multiple of ku = 4; in the bdz form k = 258 halves to 129 and becomes 130, with ku =
    // 2. Small sizes round up to a whole unit: m = 13 with mu = 12 gives mb = 24.
    struct {
        zint (*f)(const zint *, const zint *, const zint *, zint *, zint *, zint *, zint *, zint *, zint *);
        int64_t m, n, k, mb, nb, kb, mu, nu, ku;
    } cases[] = {
        {zarn_blas_cnr_def_dgemm_blk_info_0_brc, 1000, 9000, 100, 480, 5000, 128, 4, 4, 4},
        {zarn_blas_cnr_def_dgemm_blk_info_0_brc, 3, 2, 300, 4, 4, 152, 4, 4, 4},
        {zarn_blas_cnr_def_dgemm_blk_info_0_brc, 1000, 100, 290, 408, 100, 148, 4, 4, 4},
        {zarn_blas_cnr_def_dgemm_blk_info_0_brc, 1000, 100, 600, 240, 100, 256, 4, 4, 4},
        {zarn_blas_cnr_def_dgemm_blk_info_1_brc, 130, 1000, 256, 128, 384, 256, 4, 4, 4},
        {zarn_blas_cnr_def_dgemm_blk_info_1_brc, 9, 3, 511, 12, 4, 256, 4, 4, 4},
        {zarn_blas_cnr_def_dgemm_blk_info_bdz, 13, 3, 258, 24, 4, 130, 12, 4, 2},
        {zarn_blas_cnr_def_dgemm_blk_info_bdz, 600, 6000, 260, 504, 5000, 130, 12, 4, 2},
        {zarn_blas_cnr_def_dgemm_blk_info_hi_thr_bdz, 13, 3, 100, 24, 4, 50, 12, 4, 2},
        {zarn_blas_cnr_def_dgemm_blk_info_hi_thr_bdz, 13, 3, 160, 24, 4, 80, 12, 4, 2},
        {zarn_blas_cnr_def_dgemm_blk_info_hi_thr_bdz, 13, 3, 102, 24, 4, 52, 12, 4, 2},
    };
    for (auto &c : cases) {
        // Zero on entry asks for a computed block size. The checks after the loop pass nonzero
        // values to the bdz form and expect them back.
        zint mb = 0, nb = 0, kb = 0, mu = 0, nu = 0, ku = 0;
        const zint m = c.m, n = c.n, k = c.k;
        c.f(&m, &n, &k, &mb, &nb, &kb, &mu, &nu, &ku);
        EXPECT_EQ(mb, c.mb) << c.m << " " << c.n << " " << c.k;
        EXPECT_EQ(nb, c.nb) << c.m << " " << c.n << " " << c.k;
        EXPECT_EQ(kb, c.kb) << c.m << " " << c.n << " " << c.k;
        EXPECT_EQ(mu, c.mu);
        EXPECT_EQ(nu, c.nu);
        EXPECT_EQ(ku, c.ku);
    }
    // values already set are kept by the _1_brc and bdz forms
    zint mb = 7, nb = 9, kb = 11, mu, nu, ku;
    const zint m = 100, n = 100, k = 100;
    zarn_blas_cnr_def_dgemm_blk_info_bdz(&m, &n, &k, &mb, &nb, &kb, &mu, &nu, &ku);
    // None of 7, 9 and 11 is a multiple of its unit (12, 4 and 2), so this also shows that preset
    // values are not rounded.
    EXPECT_EQ(mb, 7);
    EXPECT_EQ(nb, 9);
    EXPECT_EQ(kb, 11);
    // buffer layout of the brc and bdz panels
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_getbufs_brc_bytes(1, 100, 40, 128), (100 * 8 + 64) * 128 + 13056);
    // The first argument works as two bits: 1 counts the 100 rows of A and 2 the 40 columns of B,
    // so 3 counts 140. The extra 64 bytes per depth step are present even for 0, and they match
    // the 64 * 128 bytes of the side area checked below.
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_getbufs_brc_bytes(3, 100, 40, 128), (140 * 8 + 64) * 128 + 21760);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_getbufs_brc_bytes(2, 100, 40, 128), (40 * 8 + 64) * 128 + 13568);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_getbufs_brc_bytes(0, 100, 40, 128), 128 * 64 + 4864);
    void *blk;
    double *pa, *side, *pb;
    // Asserted rather than expected, because after a failure the pointers used below would hold no
    // usable values.
    ASSERT_EQ(zarn_blas_cnr_def_dgemm_getbufs_brc(3, 100, 40, 128, &blk, &pa, &side, &pb), 0);
    EXPECT_EQ((uintptr_t)pa % 4096, 0u);
    // Since 256 is itself a multiple of 128, this says that side lies on a 128-byte boundary.
    EXPECT_EQ(((uintptr_t)side - 256) % 128, 0u);
    // Together with the check on pb below, this shows that the three areas follow one another
    // without overlap: 100 * 128 doubles for A, then 64 * 128 bytes of side area, then B.
    EXPECT_GE((char *)side, (char *)(pa + 100 * 128));
    EXPECT_EQ((uintptr_t)pb % 4096, 0u);
    EXPECT_GE((char *)pb, (char *)side + 64 * 128);
    // The block is released through blk; pa, side and pb are aligned positions and are not passed
    // to the free call.
    zarn_blas_cnr_def_dgemm_freebufs_brc(blk);
    ASSERT_EQ(zarn_blas_cnr_def_dgemm_getbufs_bdz(100, 40, 128, &blk, &pa, &pb), 0);
    EXPECT_EQ((uintptr_t)pa % 4096, 0u);
    EXPECT_EQ((uintptr_t)pb % 4096, 0u);
    EXPECT_GE(pb, pa + 100 * 128);
    zarn_blas_cnr_def_dgemm_freebufs_bdz(blk);
}

TEST(GemmV1Partition, KernelsComputeTheProduct) {
    // The partition kernels share one signature, which ends in two extra pointers. They are passed
    // as null here, so each kernel is run on its own, outside the driver.
    typedef int (*part_t)(ZARN_V1_ARGS(double), void *, void *);
    const part_t kernels[] = {zarn_blas_cnr_def_xdgemm0_brc,   zarn_blas_cnr_def_xdgemm1_brc,
                              zarn_blas_cnr_def_xdgemm0_0_brc, zarn_blas_cnr_def_xdgemm0_1_brc,
                              zarn_blas_cnr_def_xdgemm1_0_brc, zarn_blas_cnr_def_xdgemm1_1_brc,
                              zarn_blas_cnr_def_xdgemm_bdz,    zarn_blas_cnr_def_xdgemm_hi_thr_bdz};
    for (part_t f : kernels)
        for (int tr = 0; tr < 4; ++tr) {
            // None of 141, 37 and 300 is a multiple of 128, so the product leaves remainders at
            // the edges. C starts as NaN because beta is 0.
            Mat<double> x = make<double>(141, 37, 300, tr & 2, tr & 1, 9, true);
            const zint m = x.m, n = x.n, k = x.k, lda = x.lda, ldb = x.ldb, ldc = x.ldc;
            const double alpha = -1.25, beta = 0.0;
            f(x.ta ? "T" : "N", x.tb ? "T" : "N", &m, &n, &k, &alpha, x.a.data(), &lda, x.b.data(), &ldb, &beta,
              x.c.data(), &ldc, nullptr, nullptr);
            std::string w;
            EXPECT_LE(check<double>(x, alpha, beta, &w), 1.0) << w;
        }
    // The float kernel gets beta = 0.5 on a C of ordinary numbers, so the scaling of C and the
    // padding row are checked here as well.
    Mat<float> x = make<float>(70, 33, 100, false, true, 9, false);
    const zint m = x.m, n = x.n, k = x.k, lda = x.lda, ldb = x.ldb, ldc = x.ldc;
    const float alpha = 2.0f, beta = 0.5f;
    zarn_blas_cnr_def_xsgemm0_brc("N", "T", &m, &n, &k, &alpha, x.a.data(), &lda, x.b.data(), &ldb, &beta, x.c.data(),
                                  &ldc, nullptr, nullptr);
    std::string w;
    EXPECT_LE(check<float>(x, alpha, beta, &w), 1.0) << w;
}

// The reproducible set: blocking examples, and the same bits whatever the
// alignment of the arrays, the path and the number of threads.
TEST(GemmV1Reproducible, BlockingExamples) {
    // Depths above 128 are halved, rounded down and limited to 128: 138 halves to 69 and gives 68,
    // while 300 halves to 150 and gives 128. Depths up to 128 are not reduced.
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_kblock(129), 64);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_kblock(130), 64);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_kblock(300), 128);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_kblock(128), 128);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_kblock(256), 128);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_kblock(136), 68);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_kblock(138), 68);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_mblock(5000, 5000, 16), 1536);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_mblock(5000, 5000, 32), 1024);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_mblock(5000, 5000, 64), 768);
    // One column fewer than in the calls above drops the block from 1536 to 512 rows, which marks
    // 5000 as a boundary.
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_mblock(5000, 4999, 16), 512);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_mblock(5000, 5000, 257), 512);
    // A depth of 230 is 2 * 112 + 6, and the first block is the remainder 6 with a depth of 8. At
    // 224 there is no remainder, so the first block is already the regular 112.
    EXPECT_EQ(zarn_blas_cnr_def_sgemm_first_kblock(230), 6);
    EXPECT_EQ(zarn_blas_cnr_def_sgemm_first_kdepth(230), 8);
    EXPECT_EQ(zarn_blas_cnr_def_sgemm_first_kblock(224), 112);
}

// Runs one fixed problem on the reproducible set and returns the resulting C. The paths are
// numbered as in run, with 2 added for the direct pst entry. Only offset, how and threads should
// vary between calls whose results are compared.
template <class T>
std::vector<T> repro_run(int64_t m, int64_t n, int64_t k, bool ta, bool tb, int offset, int how, int threads, T alpha,
                         T beta) {
    Mat<T> x = make<T>(m, n, k, ta, tb, 77, false);
    // the same contents at another alignment
    std::vector<T> a(x.a.size() + 8), b(x.b.size() + 8), c(x.c.size() + 8);
    // The offset counts elements, so 3 moves a double array by 24 bytes. The vectors have 8 spare
    // elements, which makes 8 the largest offset that still fits.
    std::copy(x.a.begin(), x.a.end(), a.begin() + offset);
    std::copy(x.b.begin(), x.b.end(), b.begin() + offset);
    std::copy(x.c.begin(), x.c.end(), c.begin() + offset);
    const zint M = m, N = n, K = k, lda = x.lda, ldb = x.ldb, ldc = x.ldc;
    const char *sa = ta ? "T" : "N", *sb = tb ? "T" : "N";
    zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_BLAS);
    gemm_v1_force_set(3);
    if (how == 0)
        api<T>::ops()->xgemm(sa, sb, &M, &N, &K, &alpha, a.data() + offset, &lda, b.data() + offset, &ldb, &beta,
                             c.data() + offset, &ldc);
    else if (how == 1)
        api<T>::drv(sa, sb, &M, &N, &K, &alpha, a.data() + offset, &lda, b.data() + offset, &ldb, &beta,
                    c.data() + offset, &ldc);
    else if constexpr (sizeof(T) == 8)
        zarn_blas_cnr_def_dgemm_pst(sa, sb, &M, &N, &K, &alpha, a.data() + offset, &lda, b.data() + offset, &ldb, &beta,
                                    c.data() + offset, &ldc);
    else
        zarn_blas_cnr_def_sgemm_pst(sa, sb, &M, &N, &K, &alpha, a.data() + offset, &lda, b.data() + offset, &ldb, &beta,
                                    c.data() + offset, &ldc);
    gemm_v1_force_set(-1);
    // The window has the original size of C, including the padding row, so a bitwise comparison of
    // two results also covers the pads.
    return std::vector<T>(c.begin() + offset, c.begin() + offset + (ptrdiff_t)x.c.size());
}

// A product of exactly -0 (alpha < 0 times a zero sum) keeps the same bits
// on every path too.
TEST(GemmV1Reproducible, NegativeZeroProduct) {
    for (int threads : {1, 3}) {
        zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_BLAS);
        gemm_v1_force_set(3);
        gemm_v1_force_class(2); // a class that applies beta before the product
        // Every dot product is a sum of +0 terms, so multiplying it by alpha gives -0. C is first
        // cleared to +0, and (+0) + (-0) is +0 in the default rounding, whereas storing the
        // product directly would leave the sign bit set.
        std::vector<float> a(64 * 64, 0.0f), b(64 * 64, 1.0f), c(64 * 64, 5.0f);
        const zint n = 64;
        const float al = -1.0f, be = 0.0f; // alpha * (+0) = -0
        zarn_blas_sgemm_omp_driver_v1("N", "N", &n, &n, &n, &al, a.data(), &n, b.data(), &n, &be, c.data(), &n, 1, 1);
        // The sign bit has to be tested by itself, since -0 == 0 holds and an ordinary comparison
        // would miss the difference.
        for (float v : c) ASSERT_FALSE(std::signbit(v)) << threads;
        gemm_v1_force_class(-1);
        gemm_v1_force_set(-1);
    }
}

// The baseline is the single-threaded entry on unshifted arrays. Six more runs change the
// alignment, the path or the thread count, and each must reproduce it exactly.
template <class T> void same_bits() {
    const Shape cases[] = {{131, 77, 129}, {64, 30, 300}, {9, 40, 230}, {150, 66, 130}, {7, 7, 3}};
    const T ab[][2] = {{T(1), T(0)}, {T(-0.3), T(0.7)}, {T(2), T(1)}};
    for (const Shape &s : cases)
        for (int tr = 0; tr < 4; ++tr)
            for (const auto &p : ab) {
                const std::vector<T> ref = repro_run<T>(s.m, s.n, s.k, tr & 2, tr & 1, 0, 0, 1, p[0], p[1]);
                struct {
                    int offset, how, threads;
                } runs[] = {{1, 0, 1}, {3, 0, 1}, {0, 2, 1}, {1, 1, 1}, {2, 1, 3}, {0, 1, 8}};
                for (auto &r : runs) {
                    const std::vector<T> got =
                        repro_run<T>(s.m, s.n, s.k, tr & 2, tr & 1, r.offset, r.how, r.threads, p[0], p[1]);
                    // Compares bits without any tolerance. A different order of additions could
                    // give an equally accurate result and would still fail, because it rounds
                    // differently.
                    ASSERT_EQ(memcmp(got.data(), ref.data(), ref.size() * sizeof(T)), 0)
                        << s.m << "x" << s.n << "x" << s.k << " tr=" << tr << " offset=" << r.offset << " how=" << r.how
                        << " threads=" << r.threads;
                }
            }
}

TEST(GemmV1Reproducible, SameBitsDouble) { same_bits<double>(); }
TEST(GemmV1Reproducible, SameBitsFloat) { same_bits<float>(); }

// Planner paths of the version-1 sets.
TEST(GemmV1Planner, PathsBySize) {
    // The cases sit at the planner's limits. The quotient m*n/(m+n) is 300/40 = 7 after truncation
    // for 30 by 10 and 900/60 = 15 for 30 by 30, and the two take different paths. In single
    // precision 50 by 50 by 128 and 51 by 50 by 128 fall on opposite sides of another limit.
    struct {
        int set, dbl;
        int64_t m, n, k;
        double beta;
        int path;
    } cases[] = {
        {0, 1, 10, 10, 10, 1.0, 1}, // small-matrix kernel
        {0, 1, 10, 10, 10, 0.5, 3}, // blocked after scaling C
        {0, 1, 3, 20, 20, 1.0, 2},  // m below m_unit: direct
        {1, 1, 20, 20, 3, 1.0, 2},  // k below k_unit
        {2, 1, 9, 30, 9, 0.0, 5},   // fixed 9 x 9 no-copy kernel
        {2, 1, 12, 30, 12, 0.0, 5},  {2, 1, 6, 30, 6, 1.0, 5},
        {2, 1, 30, 10, 100, 1.0, 4}, // m*n/(m+n) = 7
        {2, 1, 30, 30, 100, 1.0, 3}, // m*n/(m+n) = 15, k > 6
        {2, 1, 30, 30, 6, 1.0, 4},   {2, 1, 30, 30, 6, 1.0, 4},
        {2, 1, 100, 8, 100, 1.0, 3}, // m > 70 with n > 3: blocked
        {2, 1, 100, 3, 3, 1.0, 4},   {2, 0, 50, 50, 128, 1.0, 4},
        {2, 0, 51, 50, 128, 1.0, 3}, {2, 0, 100, 4, 4, 1.0, 4},
    };
    for (auto &c : cases) {
        gemm_v1_force_set(c.set);
        // No case expects 0, so a run that fails to record its path cannot pass on the value left
        // by the case before.
        zarn_blas_v1_set_last_path(0);
        if (c.dbl) {
            Mat<double> x = make<double>(c.m, c.n, c.k, false, false, 5, false);
            run<double>(x, 1.0, c.beta, 0);
            std::string w;
            EXPECT_LE(check<double>(x, 1.0, c.beta, &w), 1.0) << w;
        } else {
            Mat<float> x = make<float>(c.m, c.n, c.k, false, false, 5, false);
            run<float>(x, 1.0f, (float)c.beta, 0);
            std::string w;
            EXPECT_LE(check<float>(x, 1.0f, (float)c.beta, &w), 1.0) << w;
        }
        EXPECT_EQ(zarn_blas_v1_last_path(), c.path) << set_names[c.set] << " " << c.m << "x" << c.n << "x" << c.k;
    }
    gemm_v1_force_set(-1);
}

// Descriptor protocol: buffer sizes, unknown codes, rows of the tables.
TEST(GemmV1Descriptor, BufferSizesAndRows) {
    gemm_v1_force_set(0);
    const gemm_v1_ops<double> *o = gemm_v1_dops();
    gemm_kernel_desc d;
    o->zero_desc(&d);
    o->get_optimal_kernel(&d);
    EXPECT_EQ(d.m_unit, 4);
    EXPECT_EQ(d.n_unit, 4);
    // The block sizes are 512 rows, 100 columns and a depth of 256. The problem below has fewer
    // rows than its block but more columns and depth, so both outcomes of the size choice show up
    // in the buffers.
    o->set_blks_size(512, 100, 256, &d);
    const zint m = 30, n = 1000, k = 1000;
    ASSERT_EQ(o->get_bufs_size(100, 107, &m, &n, &k, &d), 0);
    EXPECT_EQ(d.a_buf_bytes, 32 * 256 * 8 + 4096); // 30 rounded up to 4
    // n = 1000 and k = 1000 are cut to their blocks of 100 and 256, so the buffer holds one block
    // and not the whole operand.
    EXPECT_EQ(d.b_buf_bytes, 100 * 256 * 8 + 4096);
    EXPECT_EQ(d.a_panel_elems, 4 * 256);
    EXPECT_EQ(d.c_buf_bytes, 256 * 8 * 4 * d.b_panel_count + 4096);
    // With code 101 the A buffer is sized for the full block of 512 rows, 1052672 bytes; code 100
    // above sized it for the 30 rows actually present, rounded up to 32, which gives 69632 bytes.
    ASSERT_EQ(o->get_bufs_size(101, 108, &m, &n, &k, &d), 0);
    EXPECT_EQ(d.a_buf_bytes, 512 * 256 * 8 + 4096);
    gemm_kernel_desc before = d;
    EXPECT_EQ(o->get_bufs_size(107, 100, &m, &n, &k, &d), 1); // swapped codes
    // Refused codes must leave the descriptor as it was, including the sizes stored by the
    // successful call before.
    EXPECT_EQ(memcmp(&before, &d, sizeof d), 0);
    EXPECT_EQ(o->get_bufs_size(99, 107, &m, &n, &k, &d), 1);
    gemm_v1_force_set(1);
    gemm_v1_sops()->zero_desc(&d);
    gemm_v1_sops()->get_optimal_kernel(&d);
    EXPECT_EQ(d.m_unit, 4);
    EXPECT_EQ(d.n_unit, 8);
    EXPECT_EQ(d.row_flags, 126);
    gemm_v1_force_set(2);
    gemm_v1_dops()->zero_desc(&d);
    gemm_v1_dops()->get_optimal_kernel(&d);
    EXPECT_EQ(d.m_unit, 8);
    EXPECT_EQ(d.k_unit, 1);
    EXPECT_EQ(d.row_flags, 170);
    EXPECT_EQ(zarn_blas_cnr_def_dgemm_api_support(), 0);
    EXPECT_EQ(zarn_blas_mc_dgemm_api_support(), 1);
    EXPECT_EQ(zarn_blas_avx_get_kernel_api_version(), 1);
    EXPECT_EQ(zarn_blas_cnr_def_get_kernel_api_version(), 1);
    gemm_v1_force_set(-1);
}

// The k blocks of the rows and the kernel versions.
TEST(GemmV1Descriptor, BlockSizesAndVersions) {
    // Both sets split k = 300 in half, but set 0 rounds 150 up to 152 while set 2, whose k_unit is
    // 1, keeps 150. Set 1 rounds the 100 columns up to 104.
    struct {
        int set;
        int64_t m, n, k;
        int64_t kb, nb;
        int version;
    } cases[] = {
        {0, 100, 100, 100, 128, 100, 4},   {0, 100, 100, 255, 256, 100, 4}, {0, 100, 100, 300, 152, 100, 4},
        {0, 100, 3000, 512, 256, 3000, 2}, {1, 100, 100, 256, 256, 104, 2}, {2, 100, 100, 31, 128, 16, 128},
        {2, 100, 100, 300, 150, 100, 128},
    };
    for (auto &c : cases) {
        gemm_v1_force_set(c.set);
        gemm_kernel_desc d;
        const gemm_v1_ops<double> *o = gemm_v1_dops();
        o->zero_desc(&d);
        o->get_optimal_kernel(&d);
        const zint m = c.m, n = c.n, k = c.k;
        ((gemm_v1_fn<double>::blks)d.get_blks_size)(&m, &n, &k, &d);
        EXPECT_EQ(d.kb, c.kb) << c.set << " " << c.k;
        EXPECT_EQ(d.nb, c.nb) << c.set << " " << c.n;
        int v = 0;
        // The version functions are named per set, so the one that belongs to the forced set has
        // to be picked by hand.
        if (c.set == 0) v = zarn_blas_mc_dgemm_get_kernel_version(&m, &n, &k, &d);
        if (c.set == 1) v = zarn_blas_mc3_dgemm_get_kernel_version(&m, &n, &k, &d);
        if (c.set == 2) v = zarn_blas_avx_dgemm_get_kernel_version(&m, &n, &k, &d);
        EXPECT_EQ(v, c.version) << c.set;
    }
    gemm_v1_force_set(-1);
}

// Every kernel version of every set, called through the blocked entry with
// operands in place (versions 2, 4, 128) and packed by the caller (8, 16,
// 32, 64), against the reference.
template <class T> void versions_case(int set) {
    // Calls the blocked entry directly, playing the part of its caller: it prepares the descriptor
    // and, for the versions that expect it, packs the operands with the descriptor's own copy
    // routines before the multiply.
    gemm_v1_force_set(set);
    const gemm_v1_ops<T> *o = api<T>::ops();
    for (int tr = 0; tr < 4; ++tr)
        for (int version : {0, 2, 4, 128, 8, 16, 32, 64}) {
            // The 37 rows and 29 columns do not fill whole register units of 4 or 8, so the packed
            // panels end with a partly filled one.
            Mat<T> x = make<T>(37, 29, 150, tr & 2, tr & 1, 21, true);
            const T alpha = T(0.75), beta = T(0);
            gemm_kernel_desc d;
            o->zero_desc(&d);
            o->get_optimal_kernel(&d);
            const zint m = x.m, n = x.n, k = x.k;
            ((typename gemm_v1_fn<T>::blks)d.get_blks_size)(&m, &n, &k, &d);
            // Rounds up to whole units, because packed panels are stored at full size. With m_unit
            // = 8 the 37 rows take (37 + 7) / 8 * 8 = 40.
            const int64_t kd = (x.k + d.k_unit - 1) / d.k_unit * d.k_unit;
            const int64_t mp = (x.m + d.m_unit - 1) / d.m_unit * d.m_unit,
                          np = (x.n + d.n_unit - 1) / d.n_unit * d.n_unit;
            std::vector<T> pa((size_t)(mp * kd)), pb((size_t)(np * kd));
            const bool apacked = version == 8 || version == 16 || version == 64;
            const bool bpacked = version == 32 || version == 64;
            const auto cpa = (typename gemm_v1_fn<T>::copy)(x.ta ? d.copyat : d.copyan);
            const auto cpb = (typename gemm_v1_fn<T>::copy)(x.tb ? d.copybt : d.copybn);
            // The last argument is the distance between panels in elements. With a depth of 150
            // and m_unit = 8 that is 1200, and the five panels for 40 rows fill the 6000 elements
            // of pa exactly.
            if (apacked) cpa(x.m, x.k, x.a.data(), x.lda, alpha, pa.data(), kd * d.m_unit);
            if (bpacked) cpb(x.n, x.k, x.b.data(), x.ldb, alpha, pb.data(), kd * d.n_unit);
            // For a packed operand the leading dimension argument carries the distance between
            // panels, the same value the copy routine was given, in place of a column stride.
            const zint lda = apacked ? kd * d.m_unit : x.lda, ldb = bpacked ? kd * d.n_unit : x.ldb, ldc = x.ldc;
            o->xgemm_par(x.ta ? "T" : "N", x.tb ? "T" : "N", &m, &n, &k, &alpha, apacked ? pa.data() : x.a.data(), &lda,
                         bpacked ? pb.data() : x.b.data(), &ldb, &beta, x.c.data(), &ldc, version, &d);
            std::string w;
            EXPECT_LE(check<T>(x, alpha, beta, &w), 1.0)
                << set_names[set] << " version " << version << " tr " << tr << " " << w;
        }
    gemm_v1_force_set(-1);
}

TEST(GemmV1Kernels, EveryVersionEverySet) {
    // Set 3 cannot be run this way: its zero_desc is an empty operation, so the descriptor would
    // be left without the routines that versions_case calls through it.
    for (int set = 0; set < 3; ++set) {
        versions_case<double>(set);
        versions_case<float>(set);
    }
}

} // namespace

namespace {

// Every set has every GEMM operation of the dispatch list; the empty ones
// return at once without touching their arguments.
#define V1_ADDR(set, ret, op, params, args) reinterpret_cast<void *>(zarn_blas_##set##_##op),
// V1_ADDR ends with a comma, so expanding it over the operations and then over the sets yields a
// ready initialiser list for an array.
#define V1_SET_ADDRS(set) ZARN_BLAS_GEMM_OPS(V1_ADDR, set)

TEST(GemmV1Descriptor, EverySetHasEveryOperation) {
    // Naming each function here means that an operation with no definition in some set already
    // stops the program from linking.
    const void *all[] = {ZARN_BLAS_SETS(V1_SET_ADDRS)};
    for (const void *f : all) EXPECT_NE(f, nullptr);
    gemm_kernel_desc d;
    // The pattern is neither zero nor a plausible default, so a routine that clears or fills the
    // descriptor would be noticed.
    memset(&d, 0x5a, sizeof d);
    const gemm_kernel_desc before = d;
    zarn_blas_avx2_dgemm_get_optimal_kernel(&d);
    zarn_blas_cnr_def_dgemm_zero_desc(&d);
    EXPECT_EQ(memcmp(&d, &before, sizeof d), 0);
    zint mb = 7, nb = 8, kb = 9, mu = 1, nu = 2, ku = 3;
    const zint m = 100, n = 100, k = 100;
    EXPECT_EQ(zarn_blas_mc_dgemm_blk_info_bdz(&m, &n, &k, &mb, &nb, &kb, &mu, &nu, &ku), 0);
    // The six values start as 7, 8, 9, 1, 2 and 3, which add up to 30, so a changed one shows in
    // the sum unless the changes cancel.
    EXPECT_EQ(mb + nb + kb + mu + nu + ku, 30);
}

} // namespace

// ---------------------------------------------------------------------------
// Processor type forced from the environment (fresh processes registered in
// gemm_v1_env.cmake): the dispatchers and the driver reach the set of the
// type, and the products are correct through the driver and through the
// public sgemm/dgemm (whose current-generation driver hands them over).
namespace {

// The public interface takes int dimensions where the version-1 entries take zint, so the sizes
// are narrowed here and must fit in an int.
template <class T> void public_gemm(Mat<T> &x, T alpha, T beta) {
    const int m = (int)x.m, n = (int)x.n, k = (int)x.k, lda = (int)x.lda, ldb = (int)x.ldb, ldc = (int)x.ldc;
    if constexpr (sizeof(T) == 8)
        dgemm_(x.ta ? "T" : "N", x.tb ? "T" : "N", &m, &n, &k, &alpha, x.a.data(), &lda, x.b.data(), &ldb, &beta,
               x.c.data(), &ldc);
    else
        sgemm_(x.ta ? "T" : "N", x.tb ? "T" : "N", &m, &n, &k, &alpha, x.a.data(), &lda, x.b.data(), &ldb, &beta,
               x.c.data(), &ldc);
}

// A shorter form of correctness_table that forces no set: whatever set the environment selected is
// used. One call runs 2 thread counts, 10 shapes, 4 transposition pairs and 3 coefficient pairs,
// 240 products.
template <class T> void env_table(bool through_public) {
    const Shape env_shapes[] = {{1, 7, 9},    {7, 1, 30},    {10, 10, 10},  {33, 31, 5},    {65, 70, 129},
                                {72, 3, 130}, {129, 65, 33}, {90, 75, 513}, {300, 200, 40}, {17, 13, 0}};
    const T ab[][2] = {{T(1.5), T(0)}, {T(2), T(-0.5)}, {T(0), T(0)}};
    for (int threads : {1, 4}) {
        zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_BLAS);
        for (const Shape &s : env_shapes)
            for (int tr = 0; tr < 4; ++tr) {
                const Mat<T> base = make<T>(s.m, s.n, s.k, tr & 2, tr & 1, 41 + tr, false);
                const Ref ref = reference(base);
                for (const auto &p : ab) {
                    Mat<T> x = base;
                    if (p[1] == T(0))
                        for (auto &v : x.c) v = (T)NAN;
                    // Taken after the NaN fill, so that check sees the same pads in c and c0.
                    x.c0 = x.c;
                    if (through_public)
                        public_gemm<T>(x, p[0], p[1]);
                    else
                        run<T>(x, p[0], p[1], 1);
                    std::string w;
                    ASSERT_LE(check<T>(x, p[0], p[1], &w, &ref), 1.0)
                        << (through_public ? "public " : "driver ") << s.m << "x" << s.n << "x" << s.k << " tr " << tr
                        << " threads " << threads << " " << w;
                }
            }
    }
}

TEST(GemmV1Env, ForcedProcessorType) {
    const char *want = getenv("ZARN_TEST_V1_SET");
    if (!want) GTEST_SKIP() << "runs with ZARN_DEBUG_CPU_TYPE set (gemm_v1_env.cmake)";
    int set = -1;
    for (int i = 0; i < 4; ++i)
        if (strcmp(want, set_names[i]) == 0) set = i;
    // A name that is not in set_names fails here; only a missing variable skips the test.
    ASSERT_GE(set, 0);
    // In the order of set_names. Sets mc and cnr_def share type 2, so the detected type alone does
    // not tell them apart; the comparison of the entry point below does.
    const int types[4] = {2, 3, 4, 2};
    ASSERT_EQ(zarn_serv_cpu_detect(), types[set]);
    // the driver's sets and the dispatchers agree
    const void *xd[4] = {(void *)zarn_blas_mc_xdgemm, (void *)zarn_blas_mc3_xdgemm, (void *)zarn_blas_avx_xdgemm,
                         (void *)zarn_blas_cnr_def_xdgemm};
    EXPECT_EQ((void *)gemm_v1_dops()->xgemm, xd[set]);
    gemm_kernel_desc d;
    memset(&d, 0, sizeof d);
    zarn_blas_dgemm_get_optimal_kernel(&d);
    // The 0 for cnr_def means that its get_optimal_kernel leaves the zeroed descriptor as it was.
    const int64_t m_unit[4] = {4, 2, 8, 0};
    EXPECT_EQ(d.m_unit, m_unit[set]);
    const zint m = 100, n = 100, k = 300;
    zint mb = 0, nb = 0, kb = 0, mu = 0, nu = 0, ku = 0;
    zarn_blas_dgemm_blk_info_0_brc(&m, &n, &k, &mb, &nb, &kb, &mu, &nu, &ku);
    EXPECT_EQ(kb, set == 3 ? 152 : 0); // real work only in the reproducible set
    env_table<double>(false);
    env_table<float>(false);
    env_table<double>(true);
    env_table<float>(true);
    if (set == 3) {
        // the same bits as the reproducible kernel called directly, on any thread count
        for (int threads : {1, 3, 8}) {
            zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_BLAS);
            // y is copied from x before the driver runs, so both products start from the same
            // operands and the same C.
            Mat<double> x = make<double>(201, 150, 300, false, true, 3, false), y = x;
            run<double>(x, 0.7, 0.3, 1);
            const zint M = y.m, N = y.n, K = y.k, lda = y.lda, ldb = y.ldb, ldc = y.ldc;
            const double al = 0.7, be = 0.3;
            zarn_blas_cnr_def_xdgemm("N", "T", &M, &N, &K, &al, y.a.data(), &lda, y.b.data(), &ldb, &be, y.c.data(),
                                     &ldc);
            // Covers the whole array, so the padding rows must match as well as the product.
            ASSERT_EQ(memcmp(x.c.data(), y.c.data(), x.c.size() * sizeof(double)), 0) << threads;
            // x already holds a result by now, so the starting problem is built again from the
            // same seed for the public call.
            Mat<double> z = make<double>(201, 150, 300, false, true, 3, false);
            public_gemm<double>(z, 0.7, 0.3);
            ASSERT_EQ(memcmp(z.c.data(), y.c.data(), z.c.size() * sizeof(double)), 0) << "public " << threads;
        }
    }
}

} // namespace

namespace {

// A work plan called by name from a caller's own region of threads.
TEST(GemmV1Driver, PlanByNameInCallersRegion) {
    // Does by hand what the driver does for a caller: descriptor, block sizes, plan, and then the
    // plan's routine inside a parallel region opened here.
    gemm_v1_force_set(1);
    Mat<double> x = make<double>(130, 90, 70, false, false, 8, true);
    gemm_kernel_desc d;
    gemm_v1_dops()->zero_desc(&d);
    gemm_v1_dops()->get_optimal_kernel(&d);
    const zint m = x.m, n = x.n, k = x.k, lda = x.lda, ldb = x.ldb, ldc = x.ldc;
    ((gemm_v1_fn<double>::blks)d.get_blks_size)(&m, &n, &k, &d);
    gemm_v1_prototype p;
    memset(&p, 0, sizeof p);
    // Must agree with the size of the region opened below, because the plan divides the work among
    // this many threads.
    p.nthreads = 4;
    p.cpu_class = 3;
    p.api_support = 1;
    zarn_blas_dgemm_omp_get_prototype(m, n, k, &d, &p);
    // The parts stored in p were chosen for this plan, so the routine called by name must be the
    // one that was selected.
    ASSERT_EQ(p.strategy, GEMM_V1_2D_BSRC);
    const double al = 2.0, be = 0.0;
#pragma omp parallel num_threads(4)
    // Each thread of the region makes the same call with the same shared d and p, and the routine
    // shares out the work among them.
    zarn_blas_dgemm_2d_bsrc("N", "N", &m, &n, &k, &al, x.a.data(), &lda, x.b.data(), &ldb, &be, x.c.data(), &ldc, &d,
                            &p);
    std::string w;
    EXPECT_LE(check<double>(x, al, be, &w), 1.0) << w;
    gemm_v1_force_set(-1);
}

} // namespace
