// Older-generation GEMM when scratch memory cannot be obtained.  The
// allocator hook is installed before the library's first allocation (static
// initialisation of this program; every test runs in a fresh process), and
// each test picks how it fails: every allocation, or every other one.  Every
// work plan and every kernel path must still compute the whole product.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <random>
#include <vector>

#include "blas/gemm_v1.h"

namespace {

// Atomic, so mode and counts stay exact even when several threads allocate at the same time.
std::atomic<int> fail_mode{0}; // 0 none, 1 all, 2 every other
std::atomic<long> calls{0}, refused{0};

void *failing_malloc(size_t size) {
    const int mode = fail_mode.load();
    // The counter moves only in mode 2, where calls 0, 2, 4 and so on are refused: the first
    // allocation after the switch fails and the second succeeds.
    if (mode == 1 || (mode == 2 && (calls.fetch_add(1) & 1) == 0)) {
        refused.fetch_add(1);
        return nullptr;
    }
    return malloc(size);
}

struct Install {
    Install() { i_malloc = failing_malloc; }
} install;

// Returns the largest error of any element of C as a multiple of its rounding bound, so a result
// up to 1.0 passes. The fixed seed gives equal arguments equal inputs.
template <class T> double run_and_check(int64_t m, int64_t n, int64_t k, bool ta, bool tb, T alpha, T beta) {
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(-1, 1);
    const int64_t lda = ta ? k : m, ldb = tb ? n : k, ldc = m;
    std::vector<T> a((size_t)(lda * (ta ? m : k))), b((size_t)(ldb * (tb ? k : n))), c((size_t)(m * n));
    for (auto &v : a) v = (T)u(g);
    for (auto &v : b) v = (T)u(g);
    // With beta zero C starts as NaN, so an element that is left unwritten, or computed from the
    // old C, comes out non-finite.
    for (auto &v : c) v = beta == T(0) ? (T)NAN : (T)u(g);
    const std::vector<T> c0 = c;
    const zint M = m, N = n, K = k, LDA = lda, LDB = ldb, LDC = ldc;
    if constexpr (sizeof(T) == 8)
        zarn_blas_dgemm_omp_driver_v1(ta ? "T" : "N", tb ? "T" : "N", &M, &N, &K, &alpha, a.data(), &LDA, b.data(),
                                      &LDB, &beta, c.data(), &LDC, 1, 1);
    else
        zarn_blas_sgemm_omp_driver_v1(ta ? "T" : "N", tb ? "T" : "N", &M, &N, &K, &alpha, a.data(), &LDA, b.data(),
                                      &LDB, &beta, c.data(), &LDC, 1, 1);
    const double eps = sizeof(T) == 4 ? 5.96e-8 : 1.11e-16;
    double worst = 0;
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) {
            // The bound grows with the sum of absolute terms, because the sum itself can cancel to
            // almost nothing while its rounding errors remain.
            long double s = 0, mag = 0;
            for (int64_t p = 0; p < k; ++p) {
                const long double t = (long double)(ta ? a[(size_t)(p + i * lda)] : a[(size_t)(i + p * lda)]) *
                                      (tb ? b[(size_t)(j + p * ldb)] : b[(size_t)(p + j * ldb)]);
                s += t;
                mag += fabsl(t);
            }
            // c0 holds NaN when beta is zero, and 0 * NaN would spoil the reference.
            const long double c0v = beta == T(0) ? 0.0L : (long double)c0[(size_t)(i + j * ldc)];
            const long double ref = alpha * s + beta * c0v;
            // For k = 70 in double the factor is 4 * 72 * 1.11e-16, about 3.2e-14. The tiny last
            // term keeps the division below defined when every magnitude is zero.
            const long double bound =
                4.0L * (k + 2) * eps * (fabsl((long double)alpha) * mag + fabsl(beta * c0v)) + 1e-300L;
            const T got = c[(size_t)(i + j * ldc)];
            // A NaN ratio would fail the comparison with worst and go unnoticed, so non-finite
            // results become a huge error instead.
            const double r = std::isfinite((double)got) ? (double)(fabsl(got - ref) / bound) : 1e30;
            if (r > worst) worst = r;
        }
    return worst;
}

// Where the grid is larger than 1 by 1, threads equals rows times cols, as in 2 by 3 with 6.
struct Plan {
    int strategy, rows, cols, cls, threads;
};
const Plan plans[] = {
    {GEMM_V1_1D_ROW, 1, 1, 0, 4},           {GEMM_V1_1D_COL, 1, 1, 0, 3},         {GEMM_V1_2D_BSRC, 2, 2, 2, 4},
    {GEMM_V1_2D_IMPROVED_BSRC, 2, 3, 3, 6}, {GEMM_V1_1D_WITH_COPY_0, 1, 1, 1, 4}, {GEMM_V1_2D_ABCOPY, 1, 1, 4, 4},
    {GEMM_V1_2D_XGEMM_P, 2, 2, 4, 4},       {GEMM_V1_2D_ACOPY_N, 2, 2, 3, 4},     {GEMM_V1_2D_ACOPY_N, 2, 3, 5, 6},
};

void every_plan() {
    zarn_serv_set_dynamic(0);
    for (const Plan &p : plans)
        for (int set = 0; set < 3; ++set)
            for (int tr = 0; tr < 4; ++tr) {
                // Bit 1 of tr transposes A and bit 0 transposes B, so tr = 2 transposes A alone.
                gemm_v1_force_set(set);
                gemm_v1_force_class(p.cls);
                gemm_v1_force_strategy(p.strategy, p.rows, p.cols);
                zarn_serv_domain_set_num_threads(p.threads, ZARN_DOMAIN_BLAS);
                EXPECT_LE(run_and_check<double>(70, 50, 70, tr & 2, tr & 1, 0.5, 0.0), 1.0)
                    << "double plan " << p.strategy << " set " << set << " tr " << tr;
                // Shows that the product was still computed by a team, not by falling back to one
                // thread.
                EXPECT_GT(gemm_v1_last_team(), 1);
                EXPECT_LE(run_and_check<float>(70, 50, 70, tr & 2, tr & 1, -2.0f, 0.25f), 1.0)
                    << "float plan " << p.strategy << " set " << set << " tr " << tr;
            }
    gemm_v1_force_strategy(-1, 1, 1);
    gemm_v1_force_class(-1);
    // the sets' own planners, every version, and the reproducible set
    for (int set = 0; set < 4; ++set)
        for (int threads : {1, 4}) {
            gemm_v1_force_set(set);
            zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_BLAS);
            for (int tr = 0; tr < 4; ++tr) {
                EXPECT_LE(run_and_check<double>(131, 37, 150, tr & 2, tr & 1, 1.5, 1.0), 1.0) << "set " << set;
                EXPECT_LE(run_and_check<float>(131, 37, 150, tr & 2, tr & 1, 1.5f, 0.0f), 1.0) << "set " << set;
            }
        }
    gemm_v1_force_set(-1);
}

TEST(GemmV1NoMemory, EveryAllocationFails) {
    fail_mode = 1;
    every_plan();
    // Without a refusal the products above would prove nothing about failed allocations.
    EXPECT_GT(refused.load(), 0);
}

TEST(GemmV1NoMemory, EveryOtherAllocationFails) {
    fail_mode = 2;
    every_plan();
    EXPECT_GT(refused.load(), 0);
}

} // namespace
