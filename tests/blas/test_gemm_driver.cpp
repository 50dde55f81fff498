// The matrix multiply through its public entry points: every transposition
// pair on one thread and many, each parallel strategy, the decision rules
// of the driver and the option setters, the work-sharing helpers and the
// group barrier.
#include <dlfcn.h>
#include <limits.h>
#include <omp.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <gtest/gtest.h>

#include "blas/gemm_internal.h"
#include "gemm_test_util.h"
#include "serv/threads_internal.h"
#include "zarn_blas.h"
#include "zarn_serv.h"

using namespace gemmtest;

namespace {

void call(Problem<float> &p) {
    const char ta[2] = {p.ta, 0}, tb[2] = {p.tb, 0};
    const int m = (int)p.m, n = (int)p.n, k = (int)p.k, lda = (int)p.lda, ldb = (int)p.ldb, ldc = (int)p.ldc;
    sgemm(ta, tb, &m, &n, &k, &p.alpha, p.a.data(), &lda, p.b.data(), &ldb, &p.beta, p.c.data(), &ldc);
}
void call(Problem<double> &p) {
    const char ta[2] = {p.ta, 0}, tb[2] = {p.tb, 0};
    const int m = (int)p.m, n = (int)p.n, k = (int)p.k, lda = (int)p.lda, ldb = (int)p.ldb, ldc = (int)p.ldc;
    dgemm_(ta, tb, &m, &n, &k, &p.alpha, p.a.data(), &lda, p.b.data(), &ldb, &p.beta, p.c.data(), &ldc);
}

// Checksum test for large products: C*x against alpha*op(A)*(op(B)*x) +
// beta*C0*x in long double, bounded by k and epsilon.
template <class T> void checksum(const Problem<T> &p, const char *what) {
    std::mt19937 g(7);
    std::uniform_real_distribution<double> d(0.5, 1.0);
    std::vector<long double> x(p.n), bx(p.k, 0), ref(p.m, 0), got(p.m, 0), mag(p.m, 0);
    for (auto &v : x) v = d(g);
    for (int64_t l = 0; l < p.k; ++l)
        for (int64_t j = 0; j < p.n; ++j) bx[l] += (long double)p.B(l, j) * x[j];
    std::vector<long double> bxa(p.k, 0);
    for (int64_t l = 0; l < p.k; ++l)
        for (int64_t j = 0; j < p.n; ++j) bxa[l] += std::fabs((long double)p.B(l, j)) * x[j];
    for (int64_t l = 0; l < p.k; ++l)
        for (int64_t i = 0; i < p.m; ++i) {
            ref[i] += (long double)p.alpha * p.A(i, l) * bx[l];
            mag[i] += std::fabs((long double)p.alpha * p.A(i, l)) * bxa[l];
        }
    for (int64_t j = 0; j < p.n; ++j)
        for (int64_t i = 0; i < p.m; ++i) {
            got[i] += (long double)p.c[i + j * p.ldc] * x[j];
            if (p.beta != T(0)) {
                ref[i] += (long double)p.beta * p.c0[i + j * p.ldc] * x[j];
                mag[i] += std::fabs((long double)p.beta * p.c0[i + j * p.ldc]) * x[j];
            }
        }
    const double eps = std::numeric_limits<T>::epsilon();
    for (int64_t i = 0; i < p.m; ++i) {
        const double bound = 2.0 * (p.k + 4) * eps * (double)mag[i] + 1e-30;
        const double err = std::fabs((double)(got[i] - ref[i]));
        ASSERT_TRUE(err <= bound) << what << " row " << i << " err " << err << " bound " << bound << " m=" << p.m
                                  << " n=" << p.n << " k=" << p.k;
    }
}

/* The thread counts below assume eight cores or more; ZARN_TEST_PHYSICAL
 * gives a processor with fewer (an emulated one) that many for these tests. */
struct Threads {
    explicit Threads(int n) {
        if (const char *p = std::getenv("ZARN_TEST_PHYSICAL"))
            zarn_serv_threads_set_topology_for_tests(1, std::atoi(p), 2 * std::atoi(p));
        zarn_serv_domain_set_num_threads(n, ZARN_DOMAIN_BLAS);
    }
    ~Threads() { zarn_serv_domain_set_num_threads(0, ZARN_DOMAIN_BLAS); }
};

TEST(GemmDriver, AllPairsOneAndManyThreads) {
    const Shape shapes[] = {{1, 7, 9},      {9, 1, 7},       {64, 64, 1},     {100, 70, 1},
                            {20, 20, 20},   {100, 100, 100}, {130, 300, 129}, {50, 400, 700},
                            {400, 17, 300}, {7, 900, 400},   {257, 255, 253}};
    unsigned seed = 3;
    for (int threads : {1, 8}) {
        Threads th(threads);
        for (const Shape &s : shapes)
            for (char ta : {'N', 'T', 'c'})
                for (char tb : {'n', 'T', 'C'}) {
                    Problem<double> pd(ta, tb, s.m, s.n, s.k, 0.75, seed % 2 ? 0.0 : -1.5, seed % 3, seed);
                    call(pd);
                    if (s.m * s.n * s.k > 300000)
                        checksum(pd, "dgemm");
                    else
                        pd.check(threads == 1 ? "dgemm 1 thread" : "dgemm threads");
                    Problem<float> ps(ta, tb, s.m, s.n, s.k, -1.25f, seed % 2 ? 1.0f : 0.0f, seed % 2, seed);
                    call(ps);
                    if (s.m * s.n * s.k > 300000)
                        checksum(ps, "sgemm");
                    else
                        ps.check(threads == 1 ? "sgemm 1 thread" : "sgemm threads");
                    ++seed;
                }
    }
}

// One shape per parallel strategy, checked by checksum.
TEST(GemmDriver, EachStrategy) {
    struct Case {
        int threads;
        Shape s;
        char ta, tb;
        int path;
    };
    const Case cases[] = {
        {8, {300, 100, 4000}, 'N', 'N', 3},   // regression model: grid by K over 8 threads
        {4, {1600, 40, 8000}, 'T', 'N', 3},   // grid by K, k split four ways
        {4, {1000, 4000, 64}, 'N', 'N', 2},   // split N with a shared packed A
        {4, {1000, 4000, 1500}, 'T', 'N', 2}, // the same, k in two blocks
        {4, {1000, 4000, 2600}, 'N', 'T', 2}, // the same, k in three blocks
        {8, {32, 48, 3000}, 'N', 'N', 4},     // no-copy grid with k slices
        {8, {100, 100, 100}, 'N', 'T', 4},    // no-copy grid
        {8, {600, 700, 300}, 'T', 'T', 1},    // copy path, plain strategy per thread
        {3, {900, 500, 400}, 'N', 'N', 1},
    };
    for (const Case &c : cases) {
        Threads th(c.threads);
        Problem<double> pd(c.ta, c.tb, c.s.m, c.s.n, c.s.k, 1.5, 0.5, 1, 11);
        call(pd);
        EXPECT_EQ(c.path, gemm_last_path()) << c.s.m << " " << c.s.n << " " << c.s.k;
        checksum(pd, "dgemm strategy");
        Problem<float> ps(c.ta, c.tb, c.s.m, c.s.n, c.s.k, 1.0f, 0.0f, 0, 12);
        call(ps);
        checksum(ps, "sgemm strategy");
    }
}

TEST(GemmDriver, StripesSplitC) {
    Threads th(4);
    zarn_serv_set_num_stripes(2);
    Problem<float> p('T', 'N', 150, 70, 90, 1.0f, 2.0f, 3, 5);
    call(p);
    EXPECT_EQ(5, gemm_last_path());
    p.check("stripes");
    zarn_serv_set_num_stripes(0);
}

// Thread counts named by the driver's rules.
TEST(GemmDriver, ThreadCount) {
    EXPECT_EQ(1, gemm_thread_count(1, &gemm_thread_rules_avx2, 8, 20, 20, 20));
    EXPECT_EQ(8, gemm_thread_count(1, &gemm_thread_rules_avx2, 8, 100, 100, 100));
    EXPECT_EQ(1, gemm_thread_count(1, &gemm_thread_rules_avx2, 1, 1000, 1000, 1000));
    EXPECT_EQ(1, gemm_thread_count(1, &gemm_thread_rules_avx2, 4, 28, 28, 28));       // w = 2744 < 3000
    EXPECT_EQ(1, gemm_thread_count(1, &gemm_thread_rules_avx2, 4, 30, 30, 30));       // w = 3375, no t fits
    EXPECT_EQ(4, gemm_thread_count(1, &gemm_thread_rules_avx2, 4, 60, 60, 60));       // 4*3000 < 3*27000
    EXPECT_EQ(1, gemm_thread_count(1, &gemm_thread_rules_avx2, 8, 40, 40, 40));       // w = 8000: no t fits
    EXPECT_EQ(6, gemm_thread_count(1, &gemm_thread_rules_avx2, 8, 41, 41, 41));       // 8 fails, 6 fits
    EXPECT_EQ(1, gemm_thread_count(0, &gemm_thread_rules_avx2, 8, 40, 40, 40));       // w = 4000 < 5000
    EXPECT_EQ(4, gemm_thread_count(0, &gemm_thread_rules_avx2, 8, 100, 5, 1000));     // pre-cap: T = m/24 = 4
    EXPECT_EQ(8, gemm_thread_count(0, &gemm_thread_rules_avx512, 8, 100, 5, 100000)); // no pre-cap on avx512
    // avx512: one thread up to 2^19 (float) or 2^18 (double) multiply-adds
    EXPECT_EQ(1, gemm_thread_count(0, &gemm_thread_rules_avx512, 8, 64, 64, 128));
    EXPECT_EQ(1, gemm_thread_count(1, &gemm_thread_rules_avx512, 8, 64, 64, 64));
    EXPECT_EQ(1, gemm_thread_count(0, &gemm_thread_rules_avx512, 4, 80, 80, 80));
    EXPECT_EQ(8, gemm_thread_count(0, &gemm_thread_rules_avx512, 8, 64, 64, 129));
    EXPECT_EQ(8, gemm_thread_count(1, &gemm_thread_rules_avx512, 8, 64, 64, 65));
}

// The avx2 rules send small products to one thread before asking for the
// thread count; that shortcut must never change the count: every product it
// takes gets one thread from the count itself, for every T, and the first
// product past it may get more.
TEST(GemmDriver, OneThreadShortcutKeepsTheCount) {
    gemm_thread_rules without = gemm_thread_rules_avx2;
    without.one_thread_work[0] = without.one_thread_work[1] = 0;
    const int64_t shapes[][3] = {{36, 36, 37},  {36, 37, 37},  {47999, 1, 1}, {1, 1, 47999}, {28, 28, 30},
                                 {28, 29, 29},  {23999, 1, 1}, {2, 3, 3999},  {40, 30, 20},  {30, 40, 20},
                                 {48000, 1, 1}, {24000, 1, 1}, {100, 5, 96}};
    for (int dbl = 0; dbl < 2; ++dbl)
        for (const auto &s : shapes)
            for (int64_t T = 1; T <= 64; ++T) {
                SCOPED_TRACE(::testing::Message()
                             << (dbl ? "double " : "float ") << s[0] << "x" << s[1] << "x" << s[2] << " T " << T);
                const int shortcut = gemm_one_thread_work(dbl, &gemm_thread_rules_avx2, s[0], s[1], s[2]);
                EXPECT_EQ(shortcut, s[0] * s[1] * s[2] <= (dbl ? 23999 : 47999));
                if (shortcut) EXPECT_EQ(1, gemm_thread_count(dbl, &without, T, s[0], s[1], s[2]));
                EXPECT_EQ(gemm_thread_count(dbl, &without, T, s[0], s[1], s[2]),
                          gemm_thread_count(dbl, &gemm_thread_rules_avx2, T, s[0], s[1], s[2]));
            }
    EXPECT_EQ(2, gemm_thread_count(0, &without, 2, 48000, 1, 3)); // w = 9000: 2 * 3000 < 1 * 9000
}

TEST(GemmDriver, CopyOrNoCopy) {
    EXPECT_EQ(1, gemm_use_copy_path(1, &gemm_thread_rules_avx512, 8, 20, 20, 20, 1, 512, 20, 20));
    EXPECT_EQ(0, gemm_use_copy_path(1, &gemm_thread_rules_avx2, 8, 100, 100, 100, 1, 100, 100, 100));
    EXPECT_EQ(1, gemm_use_copy_path(1, &gemm_thread_rules_avx2, 8, 100, 100, 3024, 1, 100, 3024, 100));
    EXPECT_EQ(1, gemm_use_copy_path(1, &gemm_thread_rules_avx2, 4, 200, 200, 10, 1, 200, 10, 200));
    EXPECT_EQ(0, gemm_use_copy_path(0, &gemm_thread_rules_avx2, 4, 64, 200, 10, 1, 64, 10, 64)); // single: m > 64
    EXPECT_EQ(1, gemm_use_copy_path(1, &gemm_thread_rules_avx2, 4, 64, 200, 10, 1, 64, 10, 64));
    EXPECT_EQ(1, gemm_use_copy_path(1, &gemm_thread_rules_avx512, 4, 200, 200, 10, 1, 200, 10, 200)); // 200 > 28*4
    EXPECT_EQ(0, gemm_use_copy_path(1, &gemm_thread_rules_avx512, 4, 64, 64, 10, 1, 64, 10, 64));
    EXPECT_EQ(0, gemm_use_copy_path(1, &gemm_thread_rules_avx2, 8, 20, 20, 20, 1, 512, 20, 20)); // no ld rule
    EXPECT_EQ(1, gemm_use_copy_path(1, nullptr, 8, 2, 2, 2, 1, 2, 2, 2)); // sets without rules copy
}

gemm_thread_opts opts_for(int is_double, int avx512, int64_t t, int64_t m, int64_t n, int64_t k, bool tbn,
                          int64_t ld = 0) {
    gemm_op_record op;
    std::memset(&op, 0, sizeof(op));
    gemm_matrix_view a{nullptr, m, k, ld ? ld : m + 1, 0, 0, m, 1, nullptr};
    gemm_matrix_view b{nullptr, k, n, ld ? ld : k + 1, 0, 0, k, tbn ? 1 : 2, nullptr};
    gemm_matrix_view c{nullptr, m, n, ld ? ld : m + 1, 0, 0, m, 0, nullptr};
    gemm_thread_opts o;
    std::memset(&o, 0, sizeof(o));
    o.nthreads = (int32_t)t;
    if (is_double) {
        if (avx512)
            gemm_set_thread_opts_avx512_d(&op, &a, &b, &c, &o);
        else
            gemm_set_thread_opts_avx2_d(&op, &a, &b, &c, &o);
    } else {
        if (avx512)
            gemm_set_thread_opts_avx512_s(&op, &a, &b, &c, &o);
        else
            gemm_set_thread_opts_avx2_s(&op, &a, &b, &c, &o);
    }
    return o;
}

// The setters' examples.
TEST(GemmDriver, OptionSetters) {
    // t = 8, m = 300, n = 100, k = 4000: F, G, model d = 1: grid by K 1 x 1 x 8
    gemm_thread_opts o = opts_for(1, 0, 8, 300, 100, 4000, true);
    EXPECT_EQ(GEMM_PART_K, o.partition);
    EXPECT_EQ(1, o.pm);
    EXPECT_EQ(1, o.pn);
    EXPECT_EQ(8, o.pk);
    EXPECT_EQ(0, o.rounding);
    // t = 4, m = 4000, n = 8000, k = 500: split N with a shared packed A
    o = opts_for(1, 0, 4, 4000, 8000, 500, true);
    EXPECT_EQ(GEMM_PART_N, o.partition);
    EXPECT_EQ(GEMM_COPY_SHARED_A, o.copy_mode);
    EXPECT_EQ(4, o.share_a);
    // t = 8, m = n = 200, k = 50000: the regression model decides
    o = opts_for(1, 0, 8, 200, 200, 50000, true);
    const int model = gemm_regression_model(1, 200, 200, 50000, 8);
    if (model)
        EXPECT_EQ(GEMM_PART_K, o.partition);
    else
        EXPECT_NE(GEMM_PART_K, o.partition);
    // AVX-512 with ldb = 1024 never builds a no-copy grid
    o = opts_for(1, 1, 8, 100, 100, 100, true, 1024);
    EXPECT_NE(GEMM_COPY_NOCOPY, o.copy_mode);
    // AVX-512 no-copy grid: team = cells
    o = opts_for(1, 1, 8, 100, 100, 100, true);
    EXPECT_EQ(GEMM_COPY_NOCOPY, o.copy_mode);
    EXPECT_EQ(o.pm * o.pn * o.pk, o.nthreads);
    // two-dimensional grid (E) on a wide product
    o = opts_for(1, 0, 8, 3000, 3000, 1000, true);
    EXPECT_EQ(GEMM_PART_2D, o.partition);
    EXPECT_EQ(8, o.pm * o.pn);
    // H: split M for a tall product
    o = opts_for(1, 0, 8, 20000, 100, 1000, true);
    EXPECT_EQ(GEMM_PART_M, o.partition);
    // single precision, same tree: tall product splits M
    o = opts_for(0, 0, 8, 20000, 100, 1000, true);
    EXPECT_EQ(GEMM_PART_M, o.partition);
}

TEST(GemmDriver, RegressionModelAndGrids) {
    EXPECT_EQ(1, gemm_regression_model(1, 300, 100, 4000, 8));
    EXPECT_EQ(0, gemm_regression_model(1, 300, 300, 400, 8));
    gemm_thread_opts o;
    std::memset(&o, 0, sizeof(o));
    EXPECT_EQ(8, gemm_grid_by_k(1, 1500, 1000, 20000, 8, &o));
    EXPECT_EQ(2, o.pn); // q = 2
    EXPECT_EQ(4, o.pk);
    EXPECT_EQ(1, o.pm);
    // no-copy grid on AVX2, k slices
    std::memset(&o, 0, sizeof(o));
    gemm_nocopy_grid(1, 0, 32, 48, 3000, 8, &o);
    EXPECT_EQ(4, o.pk);
    EXPECT_EQ(2, o.pm * o.pn);
    EXPECT_EQ(0, o.mb % 8);
    EXPECT_EQ(0, o.kb % 4);
    std::memset(&o, 0, sizeof(o));
    gemm_nocopy_grid(0, 0, 1000, 1000, 100, 8, &o);
    EXPECT_EQ(1, o.pk);
    EXPECT_EQ(8, o.pm * o.pn);
    EXPECT_EQ(0, o.mb % 16);
}

TEST(GemmWorkSharing, EvenSplit) {
    auto shares = [](int64_t len, int64_t p) {
        std::vector<int64_t> v;
        for (int64_t i = 0; i < p; ++i) {
            int64_t s, l;
            gemm_even_split(len, p, i, &s, &l);
            v.push_back(l);
        }
        return v;
    };
    EXPECT_EQ((std::vector<int64_t>{3, 3, 3, 1}), shares(10, 4));
    EXPECT_EQ((std::vector<int64_t>{2, 2, 2, 3}), shares(9, 4));
    EXPECT_EQ((std::vector<int64_t>{1, 1, 0, 0}), shares(2, 4));
}

TEST(GemmWorkSharing, Partition2d) {
    std::vector<double> buf(100 * 100);
    zarn_serv_set_dynamic(0);
    for (int64_t tid = 0; tid < 8; ++tid) {
        gemm_matrix_view a{buf.data(), 10, 7, 10, 0, 0, 10, 1, gemm_getPointer_notrans_d};
        gemm_matrix_view b{buf.data(), 7, 9, 7, 0, 0, 7, 1, gemm_getPointer_notrans_d};
        gemm_matrix_view c{buf.data(), 10, 9, 10, 0, 0, 10, 0, gemm_getPointer_notrans_d};
        gemm_thread_opts o;
        std::memset(&o, 0, sizeof(o));
        o.pm = 4;
        o.pn = 2;
        o.nthreads = 8;
        o.tid = (int32_t)tid;
        gemm_partition_2d(&a, &b, &c, &o);
        EXPECT_EQ(8, o.nthreads);
        // rows 10 over 4: w = 2, 3 < 4, dynamic off: 3, 3, 2, 2; columns 9 over 2: 5 ... 4 +5
        const int64_t rows[4] = {3, 3, 2, 2}, r0[4] = {0, 3, 6, 8};
        EXPECT_EQ(rows[tid % 4], c.rows) << tid;
        EXPECT_EQ(r0[tid % 4], c.row_offset) << tid;
        EXPECT_EQ(tid / 4 == 0 ? 4 : 5, c.cols) << tid;
        EXPECT_EQ(tid / 4 == 0 ? 0 : 4, c.col_offset) << tid;
        EXPECT_EQ(7, a.cols);
        EXPECT_EQ(c.rows, a.rows);
        EXPECT_EQ(7, b.rows);
        EXPECT_EQ(c.cols, b.cols);
        EXPECT_EQ(buf.data() + c.row_offset + c.col_offset * 10, (double *)c.data);
    }
    // dynamic: equal blocks of w + 1 rows, fewer of them: 3, 3, 3, 1
    zarn_serv_set_dynamic(1);
    for (int64_t tid = 0; tid < 4; ++tid) {
        gemm_matrix_view a{buf.data(), 10, 7, 10, 0, 0, 10, 1, gemm_getPointer_notrans_d};
        gemm_matrix_view b{buf.data(), 7, 9, 7, 0, 0, 7, 1, gemm_getPointer_notrans_d};
        gemm_matrix_view c{buf.data(), 10, 9, 10, 0, 0, 10, 0, gemm_getPointer_notrans_d};
        gemm_thread_opts o;
        std::memset(&o, 0, sizeof(o));
        o.pm = 4;
        o.pn = 1;
        o.tid = (int32_t)tid;
        gemm_partition_2d(&a, &b, &c, &o);
        const int64_t rows[4] = {3, 3, 3, 1};
        EXPECT_EQ(rows[tid], c.rows) << tid;
        EXPECT_EQ(3 * tid, c.row_offset) << tid;
        EXPECT_EQ(9, c.cols);
    }
    // 11 rows over 4: w raised to 3, blocks of 4: three threads
    {
        gemm_matrix_view a{buf.data(), 11, 7, 11, 0, 0, 11, 1, gemm_getPointer_notrans_d};
        gemm_matrix_view b{buf.data(), 7, 9, 7, 0, 0, 7, 1, gemm_getPointer_notrans_d};
        gemm_matrix_view c{buf.data(), 11, 9, 11, 0, 0, 11, 0, gemm_getPointer_notrans_d};
        gemm_thread_opts o;
        std::memset(&o, 0, sizeof(o));
        o.pm = 4;
        o.pn = 1;
        o.tid = 3;
        gemm_partition_2d(&a, &b, &c, &o);
        EXPECT_EQ(3, o.nthreads);
        EXPECT_EQ(0, c.rows);
    }
    zarn_serv_set_dynamic(1);
}

TEST(GemmWorkSharing, Barrier) {
    zarn_barrier one;
    std::memset(&one, 0, sizeof(one));
    zarn_barrier_wait(&one, 0, 1); // team of 1 returns at once
    zarn_barrier bar;
    std::memset(&bar, 0, sizeof(bar));
    std::atomic<int> arrived{0};
    std::atomic<int> bad{0};
    const int rounds = 200;
    std::vector<std::thread> th;
    for (int t = 0; t < 4; ++t)
        th.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                arrived.fetch_add(1);
                zarn_barrier_wait(&bar, t != 0, 4);
                // nobody leaves round r before all four arrived in it
                if (arrived.load() < 4 * (r + 1)) bad.fetch_add(1);
                zarn_barrier_wait(&bar, t != 0, 4);
            }
        });
    for (auto &x : th) x.join();
    EXPECT_EQ(0, bad.load());
    EXPECT_EQ(4 * rounds, arrived.load());
}

// Called from inside a parallel region: every region of the driver runs
// on a team of one, also the no-copy grid with k slices and the grid by K.
TEST(GemmDriver, InsideParallelRegion) {
    Threads th(8);
    const Shape shapes[] = {{32, 48, 3000}, {300, 100, 4000}, {100, 100, 100}};
    int failures = 0;
#pragma omp parallel num_threads(3) reduction(+ : failures)
    {
        const int me = omp_get_thread_num();
        const Shape &s = shapes[me % 3];
        Problem<double> p('N', 'N', s.m, s.n, s.k, 1.0, 0.5, 0, (unsigned)me + 40);
        call(p);
        checksum(p, "inside region");
        failures += ::testing::Test::HasFailure() ? 1 : 0;
    }
    EXPECT_EQ(0, failures);
}

// Many callers at once (each call opens its own region).
TEST(GemmDriver, ConcurrentCallers) {
    std::vector<std::thread> th;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        th.emplace_back([&, t] {
            for (int r = 0; r < 3; ++r) {
                Problem<float> p('N', 'T', 150 + t, 120, 140, 1.0f, 0.0f, 0, (unsigned)(t * 10 + r));
                call(p);
                if (p.check("concurrent") > 1.0) failures.fetch_add(1);
            }
        });
    for (auto &x : th) x.join();
    EXPECT_EQ(0, failures.load());
}

// Application threads that call at the same time each keep a team of the
// OpenMP runtime's threads: many of them grow the runtime's thread table
// (four threads a processor at start, and a few helpers) while the other
// teams run.  Teams of at most eight threads, and enough callers to pass
// twice the table's first size on any machine; three waves of fresh
// threads, each caller a new root of the runtime.
TEST(GemmDriver, ManyConcurrentCallersGrowTheRuntimeThreadTable) {
    const int team = std::min(8, omp_get_num_procs());
    const int callers = std::max(16, 2 * (4 * omp_get_num_procs() + 16) / team);
    std::atomic<int> failures{0};
    for (int wave = 0; wave < 3; ++wave) {
        std::vector<std::thread> th;
        for (int t = 0; t < callers; ++t)
            th.emplace_back([&, t] {
                zarn_serv_set_num_threads_local(team);
                Problem<double> p('N', 'N', 96 + t % 5, 160, 128, 1.0, 0.0, 0, (unsigned)(wave * 100 + t));
                call(p);
                if (p.check("many callers") > 1.0) failures.fetch_add(1);
            });
        for (auto &x : th) x.join();
    }
    EXPECT_EQ(0, failures.load());
}

// The OpenMP runtime in the process is the one the build ships (LLVM 14's
// frees its thread table while other teams read it when it grows, as in
// the test above).
TEST(GemmDriver, ShippedOpenMpRuntimeIsTheOneLoaded) {
#ifndef ZARN_TEST_OPENMP_RUNTIME
    GTEST_SKIP() << "built with the compiler's own OpenMP runtime";
#else
    Dl_info info{};
    ASSERT_NE(0, dladdr(reinterpret_cast<void *>(&omp_get_max_threads), &info));
    char loaded[PATH_MAX], shipped[PATH_MAX];
    ASSERT_NE(nullptr, realpath(info.dli_fname, loaded)) << info.dli_fname;
    ASSERT_NE(nullptr, realpath(ZARN_TEST_OPENMP_RUNTIME, shipped)) << ZARN_TEST_OPENMP_RUNTIME;
    EXPECT_STREQ(shipped, loaded);
#endif
}

} // namespace
