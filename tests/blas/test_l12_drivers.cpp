// Level-1 and level-2 drivers: quick returns, when they go parallel and how
// many threads they use, the piece rule with negative increments, the fixed
// combination of partial sums, and threaded results against one-thread
// results.
#include <gtest/gtest.h>
#include <omp.h>

#include "blas/level12_util.h"
#include "l12_test_util.h"

using namespace l12t;

// The OpenMP runtime keeps the records of teams larger than the machine,
// which the teams of 12 and 19 threads below create, until exit.
extern "C" const char *__lsan_default_suppressions() { return "leak:libomp.so\n"; }

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets the BLAS domain's thread count for one test and returns what the
// library then grants.
int use_threads(int t) {
    // Dynamic adjustment goes off before the count is set. Callers whose expectations depend on
    // the exact count assert on the returned value.
    zarn_serv_set_dynamic(0);
    zarn_serv_domain_set_num_threads(t, ZARN_DOMAIN_BLAS);
    return zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS);
}

class L12Drivers : public ::testing::Test {
  protected:
    // These settings outlive a test. gtest runs TearDown even after a failed ASSERT, so the next
    // test does not inherit a forced count.
    void TearDown() override {
        zarn_serv_domain_set_num_threads(0, ZARN_DOMAIN_BLAS);
        zarn_serv_set_dynamic(1);
    }
};

TEST_F(L12Drivers, PieceRule) {
    // 10 = 4 * 2 + 2, so the first two pieces take one extra element: lengths 3, 3, 2, 2.
    const zint want[][2] = {{0, 3}, {3, 3}, {6, 2}, {8, 2}};
    for (zint i = 0; i < 4; ++i) {
        zint s, l;
        zarn_l12::piece(10, 4, i, &s, &l);
        EXPECT_EQ(s, want[i][0]) << i;
        EXPECT_EQ(l, want[i][1]) << i;
    }
    // Fewer elements than threads: one element each, the rest empty.
    zint s, l;
    zarn_l12::piece(3, 8, 5, &s, &l);
    EXPECT_EQ(l, 0);
    // A backwards vector: piece 0 of 10000 among 4 with inc -1 starts 7500 in.
    std::vector<double> v(20000);
    double *base = v.data();
    // With a negative increment element 0 sits at the highest address, while the pointer passed on
    // is the lowest one the piece touches. Elements 0 to 2499 end at offset 10000 - 0 - 2500 =
    // 7500.
    EXPECT_EQ(zarn_l12::piece_ptr(base, 0, 2500, 10000, -1), base + 7500);
    EXPECT_EQ(zarn_l12::piece_ptr(base, 0, 2500, 10000, 2), base);
    // Going forwards the offset is simply start times increment, 2500 * 2 = 5000.
    EXPECT_EQ(zarn_l12::piece_ptr(base, 2500, 2500, 10000, 2), base + 5000);
}

TEST_F(L12Drivers, Level1ThreadCounts) {
    // The expected teams below hold for 8 granted threads only, so there is no point in going on
    // with fewer.
    ASSERT_EQ(use_threads(8), 8);
    struct {
        const char *what;
        int team;
        std::function<void()> run;
    } cases[] = {
        {"daxpy 4095", 1,
         [] {
             std::vector<double> x(4095, 1), y(4095, 1);
             zint n = 4095, i = 1;
             double a = 2;
             zarn_blas_daxpy(&n, &a, x.data(), &i, y.data(), &i);
         }},
        {"daxpy 4096", 2,
         [] {
             std::vector<double> x(4096, 1), y(4096, 1);
             zint n = 4096, i = 1;
             double a = 2;
             zarn_blas_daxpy(&n, &a, x.data(), &i, y.data(), &i);
         }},
        {"daxpy 100000", 8,
         [] {
             std::vector<double> x(100000, 1), y(100000, 1);
             zint n = 100000, i = 1;
             double a = 2;
             zarn_blas_daxpy(&n, &a, x.data(), &i, y.data(), &i);
         }},
        {"daxpy incy 0", 1,
         [] {
             // With incy 0 every update lands on the single element of y. Pieces on several
             // threads would race on it, so one thread is expected despite the length.
             std::vector<double> x(100000, 1), y(1, 1);
             zint n = 100000, i = 1, z = 0;
             double a = 2;
             zarn_blas_daxpy(&n, &a, x.data(), &i, y.data(), &z);
         }},
        {"dscal 8191", 1,
         [] {
             std::vector<double> x(8191, 1);
             zint n = 8191, i = 1;
             double a = 2;
             zarn_blas_dscal(&n, &a, x.data(), &i);
         }},
        {"dscal 8192", 2,
         [] {
             std::vector<double> x(8192, 1);
             zint n = 8192, i = 1;
             double a = 2;
             zarn_blas_dscal(&n, &a, x.data(), &i);
         }},
        {"dscal incx 0", 1,
         [] {
             // n is far above the parallel size but all steps hit one element, so the work must
             // not be split.
             std::vector<double> x(1, 1);
             zint n = 100000, z = 0;
             double a = 1;
             zarn_blas_dscal(&n, &a, x.data(), &z);
         }},
        {"sscal 16384", 2,
         [] {
             // 16384 floats fill the same 65536 bytes as the 8192 doubles at which dscal gets its
             // second thread.
             std::vector<float> x(16384, 1);
             zint n = 16384, i = 1;
             float a = 2;
             zarn_blas_sscal(&n, &a, x.data(), &i);
         }},
        {"sdot 8191", 1,
         [] {
             std::vector<float> x(8191, 1);
             zint n = 8191, i = 1;
             zarn_blas_sdot(&n, x.data(), &i, x.data(), &i);
         }},
        {"sdot 8192", 2,
         [] {
             std::vector<float> x(8192, 1);
             zint n = 8192, i = 1;
             zarn_blas_sdot(&n, x.data(), &i, x.data(), &i);
         }},
        {"dcopy 4096", 2,
         [] {
             std::vector<double> x(4096, 1), y(4096);
             zint n = 4096, i = 1;
             zarn_blas_dcopy(&n, x.data(), &i, y.data(), &i);
         }},
        {"scopy 8191", 1,
         [] {
             std::vector<float> x(8191, 1), y(8191);
             zint n = 8191, i = 1;
             zarn_blas_scopy(&n, x.data(), &i, y.data(), &i);
         }},
    };
    for (auto &c : cases) {
        c.run();
        // The team is read straight after the run, before another driver call can replace it.
        EXPECT_EQ(zarn_blas_l12_last_team(), c.team) << c.what;
    }
}

TEST_F(L12Drivers, Level1QuickReturns) {
    use_threads(8);
    std::vector<double> x(8, kNaN), y(8, 1.5);
    zint n = 8, one = 1, neg = -5;
    double zero = 0, nan = kNaN;
    // x is all NaN, so y keeps 1.5 only if the zero alpha returns before 0 * NaN is formed.
    zarn_blas_daxpy(&n, &zero, x.data(), &one, y.data(), &one);
    for (double v : y) EXPECT_EQ(v, 1.5);
    // A NaN alpha must not be taken for zero: it has to reach every element.
    zarn_blas_daxpy(&n, &nan, y.data(), &one, y.data(), &one);
    for (double v : y) EXPECT_TRUE(isnan(v));
    // A negative length counts as empty. The result is 0 and not NaN, so x was not summed.
    EXPECT_EQ(zarn_blas_ddot(&neg, x.data(), &one, x.data(), &one), 0.0);
    zint z = 0;
    EXPECT_EQ(zarn_blas_ddot(&z, x.data(), &one, x.data(), &one), 0.0);
}

// Pieces with negative and non-unit increments land where one kernel call
// would write; elementwise operations give the same bits on any team.
TEST_F(L12Drivers, Level1PiecesMatchOneCall) {
    std::mt19937 g(1);
    const zint incs[][2] = {{1, 1}, {-1, 2}, {3, -2}, {-1, -1}};
    for (auto &inc : incs)
        for (zint n : {10000, 40001}) {
            strided<double> x(n, inc[0], 0, g), y(n, inc[1], 0, g);
            strided<float> xs(n, inc[0], 0, g), ys(n, inc[1], 0, g);
            // The one-thread runs work on copies of the whole buffers, taken before anything is
            // written, so both runs start from the same bits.
            std::vector<double> y1 = y.buf;
            std::vector<float> ys1 = ys.buf;
            zint ix = inc[0], iy = inc[1];
            double a = 0.3;
            float as = 0.3f;
            use_threads(1);
            zarn_blas_daxpy(&n, &a, x.base(), &ix, y1.data(), &iy);
            zarn_blas_sscal(&n, &as, ys1.data(), &iy);
            use_threads(4);
            zarn_blas_daxpy(&n, &a, x.base(), &ix, y.base(), &iy);
            EXPECT_EQ(zarn_blas_l12_last_team(), 4);
            zarn_blas_sscal(&n, &as, ys.base(), &iy);
            // The comparison covers the whole buffer, so a write into the gaps between strided
            // elements also fails.
            EXPECT_TRUE(same_bits(y.buf.data(), y1.data(), y1.size())) << "daxpy " << ix << "," << iy << " n=" << n;
            EXPECT_TRUE(same_bits(ys.buf.data(), ys1.data(), ys1.size())) << "sscal " << iy << " n=" << n;
        }
}

// The dot product of a team: the pieces' partial sums, combined in the
// fixed order (four two-lane or two four-lane accumulators from 8 further
// partials on).
template <typename T> T expected_dot(const T *x, zint incx, const T *y, zint incy, zint n, int team) {
    // One partial per thread, each computed by the one-thread kernel on the range that the piece
    // rule gives that thread.
    std::vector<T> p(team);
    for (int i = 0; i < team; ++i) {
        zint s, l;
        zarn_l12::piece(n, team, i, &s, &l);
        // Both branches are compiled for either T, hence the pointer casts; only the one that
        // matches the size of T runs.
        p[i] = sizeof(T) == 8 ? (T)zarn_blas_xddot(&l, (const double *)zarn_l12::piece_ptr(x, s, l, n, incx), &incx,
                                                   (const double *)zarn_l12::piece_ptr(y, s, l, n, incy), &incy)
                              : (T)zarn_blas_xsdot(&l, (const float *)zarn_l12::piece_ptr(x, s, l, n, incx), &incx,
                                                   (const float *)zarn_l12::piece_ptr(y, s, l, n, incy), &incy);
    }
    // q counts the partials after the first. Teams of up to 8 have q <= 7 and are summed from left
    // to right.
    int q = team - 1;
    if (q < 8) {
        T s = p[0];
        for (int j = 1; j <= q; ++j) s = s + p[j];
        return s;
    }
    // Rounds q down to a multiple of 8. A team of 12 has q = 11 and q8 = 8: partials 1 to 8 go
    // through the lanes and 9 to 11 are added at the end.
    int q8 = q & ~7;
    T s;
    if (sizeof(T) == 8) {
        // p[0] seeds lane 0 of A. In the first round A takes partials 1 and 2, B takes 3 and 4, C
        // takes 5 and 6, D takes 7 and 8.
        T A[2] = {p[0], 0}, B[2] = {}, C[2] = {}, D[2] = {};
        for (int j = 0; j < q8; j += 8) {
            for (int l = 0; l < 2; ++l) {
                A[l] = A[l] + p[j + 1 + l];
                B[l] = B[l] + p[j + 3 + l];
                C[l] = C[l] + p[j + 5 + l];
                D[l] = D[l] + p[j + 7 + l];
            }
        }
        // Floating-point addition is not associative, so regrouping these sums could change the
        // last bits and break the exact comparison.
        T v0 = (A[0] + B[0]) + (C[0] + D[0]), v1 = (A[1] + B[1]) + (C[1] + D[1]);
        s = v0 + v1;
    } else {
        // Floats use wider lanes: in the first round A takes partials 1 to 4 and B takes 5 to 8.
        T A[4] = {p[0], 0, 0, 0}, B[4] = {};
        for (int j = 0; j < q8; j += 8)
            for (int l = 0; l < 4; ++l) {
                A[l] = A[l] + p[j + 1 + l];
                B[l] = B[l] + p[j + 5 + l];
            }
        T E[4];
        for (int l = 0; l < 4; ++l) E[l] = A[l] + B[l];
        // Lanes 0 and 2 are paired, then 1 and 3; adding them in index order could round
        // differently.
        s = (E[0] + E[2]) + (E[1] + E[3]);
    }
    // Leftover partials are added one by one after the lanes have been folded, such as 17 and 18
    // for a team of 19.
    for (int j = q8 + 1; j <= q; ++j) s = s + p[j];
    return s;
}

TEST_F(L12Drivers, DotCombinesPartialsInFixedOrder) {
    std::mt19937 g(2);
    // 2, 5 and 8 take the plain left-to-right sum; 12 and 19 go through the lanes and leave 3 and
    // 2 partials over.
    for (int t : {2, 5, 8, 12, 19}) {
        int T = use_threads(t);
        ASSERT_EQ(T, t);
        for (zint ix : {1, -2}) {
            // None of the team sizes divides 200003, so every team has pieces of two different
            // lengths.
            const zint n = 200003;
            strided<double> x(n, ix, 0, g), y(n, 1, 0, g);
            strided<float> xs(n, ix, 0, g), ys(n, 1, 0, g);
            zint one = 1;
            double d = zarn_blas_ddot(&n, x.base(), &ix, y.base(), &one);
            int team = zarn_blas_l12_last_team();
            EXPECT_EQ(team, t);
            double de = expected_dot(x.base(), ix, y.base(), 1, n, team);
            EXPECT_TRUE(same_bits(&d, &de, 1)) << "ddot team " << team << ": " << d << " vs " << de;
            float s = zarn_blas_sdot(&n, xs.base(), &ix, ys.base(), &one);
            float se = expected_dot(xs.base(), ix, ys.base(), 1, n, zarn_blas_l12_last_team());
            EXPECT_TRUE(same_bits(&s, &se, 1)) << "sdot team " << team << ": " << s << " vs " << se;
            // The same team repeats the same bits.
            double d2 = zarn_blas_ddot(&n, x.base(), &ix, y.base(), &one);
            EXPECT_TRUE(same_bits(&d, &d2, 1));
            // And agrees with one thread up to rounding.
            use_threads(1);
            double d1 = zarn_blas_ddot(&n, x.base(), &ix, y.base(), &one);
            EXPECT_NEAR(d, d1, 1e-12 * n);
            // The count is set only once per t, outside this loop, so it must go back up before
            // the next stride is tried.
            use_threads(t);
        }
    }
}

// gemv plans and thread counts.
struct gemv_case {
    char trans;
    zint m, n;
    int threads;
    int team; // expected team (1: one kernel call)
    int plan; // 0 one call, 1 rows, 2 columns + partials, 3 transposed partials, 4 split of y
};

// Runs one case with one thread for reference, then twice with the team: the first run checks
// team, plan and values, the second checks that the bits repeat.
template <typename T> void run_gemv_case(const gemv_case &c, zint incx, zint incy, double beta) {
    std::mt19937 g(static_cast<unsigned>(c.m * 31 + c.n));
    const bool nt = c.trans == 'N';
    // One spare row per column, so code that mistakes m for the leading dimension reads the wrong
    // elements.
    const zint lenx = nt ? c.n : c.m, leny = nt ? c.m : c.n, lda = c.m + 1;
    std::vector<T> a(static_cast<size_t>(lda * c.n));
    std::uniform_real_distribution<double> u(-1, 1);
    for (auto &v : a) v = static_cast<T>(u(g));
    strided<T> x(lenx, incx, 0, g), y0(leny, incy, 0, g);
    // With beta zero y must be overwritten and not scaled, since 0 * NaN would stay NaN. All three
    // copies below start from this y.
    if (beta == 0)
        for (zint j = 0; j < leny; ++j) y0.at(j) = static_cast<T>(kNaN);
    const T alpha = T(0.7), b = static_cast<T>(beta);
    zint m = c.m, n = c.n;
    auto call = [&](strided<T> &yy) {
        if constexpr (sizeof(T) == 8)
            zarn_blas_dgemv(&c.trans, &m, &n, &alpha, a.data(), &lda, x.base(), &incx, &b, yy.base(), &incy, 1);
        else
            zarn_blas_sgemv(&c.trans, &m, &n, &alpha, a.data(), &lda, x.base(), &incx, &b, yy.base(), &incy, 1);
    };
    std::string where = std::string(sizeof(T) == 8 ? "d" : "s") + "gemv " + c.trans + " " + std::to_string(c.m) + "x" +
                        std::to_string(c.n) + " T=" + std::to_string(c.threads) + " incx=" + std::to_string(incx) +
                        " incy=" + std::to_string(incy) + " beta=" + std::to_string(beta);
    strided<T> y1 = y0, yt = y0, yt2 = y0;
    use_threads(1);
    call(y1);
    ASSERT_EQ(use_threads(c.threads), c.threads);
    call(yt);
    EXPECT_EQ(zarn_blas_l12_last_team(), c.team) << where;
    EXPECT_EQ(zarn_blas_l12_last_plan(), c.plan) << where;
    // The same team size gives the same bits.
    call(yt2);
    EXPECT_TRUE(same_bits(yt.buf.data(), yt2.buf.data(), yt.buf.size())) << where << ": not repeatable";
    // Threaded and one-thread results agree up to rounding; nothing outside
    // y is written.
    for (zint j = 0; j < leny; ++j) {
        T got = yt.at(j), want = y1.at(j);
        ASSERT_FALSE(isnan(got)) << where << " element " << j;
        // Plans add the terms in different orders, so the tolerance grows with the lenx terms per
        // element: 8 * 3000 eps for the 200 by 3000 case without transpose.
        ASSERT_NEAR(got, want, 8 * lenx * eps<T>()) << where << " element " << j;
        // Each checked element is replaced by its reference value, so any difference left in the
        // buffers lies outside the elements of y.
        yt.at(j) = y1.at(j);
    }
    EXPECT_TRUE(same_bits(yt.buf.data(), y1.buf.data(), y1.buf.size())) << where;
}

TEST_F(L12Drivers, GemvPlans) {
    // Shape decides the plan: without transpose 8000 by 100 splits rows and 200 by 3000 splits
    // columns. 63 by 63 stays serial despite 8 threads, and 64 by 64 does so with only one
    // available.
    const gemv_case dcases[] = {
        {'N', 63, 63, 8, 1, 0},    {'T', 63, 63, 8, 1, 0},    {'N', 200, 3000, 4, 4, 2},
        {'T', 50000, 10, 8, 8, 3}, {'N', 8000, 100, 4, 4, 1}, {'T', 1000, 1000, 4, 4, 4},
        {'N', 64, 64, 1, 1, 0},    {'N', 300, 2000, 8, 8, 2}, {'T', 2000, 300, 8, 8, 4},
    };
    for (const auto &c : dcases)
        for (double beta : {0.0, 0.5}) run_gemv_case<double>(c, 1, 1, beta);
    // The strided runs pick cases by index, one for each of the plans 2, 3, 1 and 4, so reordering
    // the table changes what they cover.
    run_gemv_case<double>(dcases[2], -2, 3, 0.5);
    run_gemv_case<double>(dcases[3], 3, -1, 0.0);
    run_gemv_case<double>(dcases[4], -1, -2, 0.5);
    run_gemv_case<double>(dcases[5], 2, -3, 1.0);
    // For floats 127 by 127 is still one call. With 150 columns and 8 threads, the transposed plan
    // changes between 10000 rows, which split y, and 20000, which use partials.
    const gemv_case scases[] = {
        {'N', 127, 127, 8, 1, 0},   {'N', 200, 3000, 4, 4, 2}, {'T', 20000, 150, 8, 8, 3},
        {'T', 10000, 150, 8, 8, 4}, {'N', 9000, 200, 4, 4, 1},
    };
    for (const auto &c : scases)
        for (double beta : {0.0, 0.5}) run_gemv_case<float>(c, 1, 1, beta);
    run_gemv_case<float>(scases[1], -1, 2, 0.5);
    run_gemv_case<float>(scases[2], 2, -1, 0.0);
}

TEST_F(L12Drivers, GemvEmptyLeavesY) {
    use_threads(8);
    std::vector<double> a(4, 1), x(4, 1), y(4, kNaN);
    // Without transpose y has m = 0 elements, so even beta zero must not clear the buffer behind
    // the pointer.
    zint m = 0, n = 4, lda = 1, one = 1;
    double alpha = 1, beta = 0;
    zarn_blas_dgemv("N", &m, &n, &alpha, a.data(), &lda, x.data(), &one, &beta, y.data(), &one, 1);
    for (double v : y) EXPECT_TRUE(isnan(v));
}

TEST_F(L12Drivers, GerAndGemmgerThreads) {
    std::mt19937 g(3);
    // 127 columns stay serial, 128 get 4 of the 8 threads, which is 32 columns each, and 257 get
    // all 8.
    struct {
        zint n;
        int threads, team;
    } cases[] = {{127, 8, 1}, {128, 8, 4}, {300, 8, 8}, {257, 8, 8}, {1000, 4, 4}, {100, 2, 1}};
    for (auto &c : cases)
        for (zint iy : {1, -2}) {
            // lda leaves three padding rows below each column. The comparisons cover the whole
            // arrays, so a write into the padding is caught.
            zint m = 50, lda = 53, ix = 1;
            strided<double> x(m, ix, 0, g), y(c.n, iy, 0, g);
            std::vector<double> a(static_cast<size_t>(lda * c.n));
            std::uniform_real_distribution<double> u(-1, 1);
            for (auto &v : a) v = u(g);
            // Each routine gets its own pair of equal copies, one for the serial run and one for
            // the team.
            std::vector<double> a1 = a, c1 = a, c2 = a;
            double alpha = 0.3, beta = 0.6;
            use_threads(1);
            zarn_blas_dger(&m, &c.n, &alpha, x.base(), &ix, y.base(), &iy, a1.data(), &lda);
            zarn_blas_dgemmger("N", "N", &m, &c.n, &alpha, x.base(), &ix, y.base(), &iy, &beta, c1.data(), &lda);
            ASSERT_EQ(use_threads(c.threads), c.threads);
            zarn_blas_dger(&m, &c.n, &alpha, x.base(), &ix, y.base(), &iy, a.data(), &lda);
            EXPECT_EQ(zarn_blas_l12_last_team(), c.team) << "dger n=" << c.n;
            EXPECT_TRUE(same_bits(a.data(), a1.data(), a.size())) << "dger n=" << c.n;
            zarn_blas_dgemmger("N", "N", &m, &c.n, &alpha, x.base(), &ix, y.base(), &iy, &beta, c2.data(), &lda);
            EXPECT_EQ(zarn_blas_l12_last_team(), c.team) << "dgemmger n=" << c.n;
            EXPECT_TRUE(same_bits(c2.data(), c1.data(), c1.size())) << "dgemmger n=" << c.n;
        }
    // Single precision uses the same thresholds.
    ASSERT_EQ(use_threads(8), 8);
    // 128 columns with 8 threads must give a team of 4, as in the double case above.
    std::vector<float> xs(10, 1), ys(128, 1), as(10 * 128, 0);
    zint m = 10, n = 128, one = 1;
    float alpha = 1;
    zarn_blas_sger(&m, &n, &alpha, xs.data(), &one, ys.data(), &one, as.data(), &m);
    EXPECT_EQ(zarn_blas_l12_last_team(), 4);
}

// Run by l12_env.cmake with ZARN_CBWR pinning an instruction-set branch:
// the rank-1 update then stays on one thread.
TEST(L12DriversEnv, GerStaysSerialUnderPinnedBranch) {
    if (getenv("ZARN_TEST_PINNED_BRANCH") == nullptr) GTEST_SKIP() << "run by the environment tests only";
    use_threads(8);
    // 4096 columns are far above the 128 at which the unpinned test already gets a team.
    std::vector<double> x(16, 1), y(4096, 1), a(16 * 4096, 0);
    zint m = 16, n = 4096, one = 1;
    double alpha = 1;
    zarn_blas_dger(&m, &n, &alpha, x.data(), &one, y.data(), &one, a.data(), &m);
    EXPECT_EQ(zarn_blas_l12_last_team(), 1);
    for (double v : a) ASSERT_EQ(v, 1.0);
}

} // namespace

namespace {

// Called from inside a parallel region (where the runtime does not fork
// again) every driver still computes the whole result.
TEST_F(L12Drivers, InsideParallelRegion) {
    use_threads(4);
    const zint n = 50000, m = 300, one = 1;
    std::vector<double> x(n, 0.5), y(n, 2.0), a(m * 400, 1.0), v(400, 1.0);
    // Each product is exactly 1 and the sums are whole numbers, so the result is exact in any
    // order and can be compared with ==.
    double want_dot = 0.5 * 2.0 * n;
    int bad = 0;
#pragma omp parallel num_threads(2) reduction(+ : bad)
    {
        // Each thread writes only its own yy and out; x, a and v are shared but only read.
        std::vector<double> yy(y), out(m, 0.0);
        double d = zarn_blas_ddot(&n, x.data(), &one, yy.data(), &one);
        double alpha = 1, beta = 0;
        zint mm = m, nn = 400, lda = m;
        zarn_blas_dgemv("N", &mm, &nn, &alpha, a.data(), &lda, v.data(), &one, &beta, out.data(), &one, 1);
        // Must follow the dot product, which needs yy at 2.0. Afterwards each element is 2.0 + 1 *
        // 0.5 = 2.5.
        zarn_blas_daxpy(&n, &alpha, x.data(), &one, yy.data(), &one);
        if (d != want_dot) ++bad;
        // Each row of a holds 400 ones and v is all ones, so every output is 400. Mismatches are
        // counted per thread and summed by the reduction, which leaves a single check after the
        // region.
        for (double o : out) bad += o != 400.0;
        for (double e : yy) bad += e != 2.5;
    }
    EXPECT_EQ(bad, 0);
}

} // namespace
