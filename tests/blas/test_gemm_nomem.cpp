// The matrix multiply with no memory to be had: every path that asks for a
// buffer (packed panels, the shared packed A, grid-by-K planes, no-copy
// scratch tiles, the rank-1 copy) still returns the correct C.  Each case
// runs in a fresh process whose allocator hook fails from the start or
// after a count, installed before the library's first allocation (the
// allocator is chosen at first use and cached buffers are reused).
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "blas/gemm_internal.h"
#include "gemm_test_util.h"
#include "zarn_blas.h"

using namespace gemmtest;

namespace {

long allowed = 0;
void *failing_malloc(size_t size) {
    if (__atomic_sub_fetch(&allowed, 1, __ATOMIC_RELAXED) >= 0) return malloc(size);
    return nullptr;
}

template <class T> bool correct(Problem<T> &p) {
    const char ta[2] = {p.ta, 0}, tb[2] = {p.tb, 0};
    const int m = (int)p.m, n = (int)p.n, k = (int)p.k, lda = (int)p.lda, ldb = (int)p.ldb, ldc = (int)p.ldc;
    if constexpr (sizeof(T) == 4)
        sgemm(ta, tb, &m, &n, &k, &p.alpha, p.a.data(), &lda, p.b.data(), &ldb, &p.beta, p.c.data(), &ldc);
    else
        dgemm(ta, tb, &m, &n, &k, &p.alpha, p.a.data(), &lda, p.b.data(), &ldb, &p.beta, p.c.data(), &ldc);
    // spot check against long double on a grid of elements
    const double eps = std::numeric_limits<T>::epsilon();
    for (int64_t j = 0; j < p.n; j += 1 + p.n / 7)
        for (int64_t i = 0; i < p.m; i += 1 + p.m / 9) {
            long double s = 0, mag = 0;
            for (int64_t l = 0; l < p.k; ++l) {
                s += (long double)p.A(i, l) * p.B(l, j);
                mag += std::fabs((long double)p.A(i, l) * p.B(l, j));
            }
            long double ref = p.alpha * s + (p.beta != T(0) ? p.beta * (long double)p.c0[i + j * p.ldc] : 0);
            double bound = 2.0 * (p.k + 4) * eps * (double)(std::fabs(p.alpha) * mag + std::fabs(p.beta) * 2) + 1e-30;
            double err = std::fabs((double)(p.c[i + j * p.ldc] - ref));
            if (!(err <= bound)) {
                fprintf(stderr, "wrong C(%ld,%ld) for %c%c %ldx%ldx%ld: err %g bound %g\n", (long)i, (long)j, p.ta,
                        p.tb, (long)p.m, (long)p.n, (long)p.k, err, bound);
                return false;
            }
        }
    return true;
}

// Products that reach every buffer-taking path; returns the failures.
int run_all() {
    struct Case {
        int threads;
        Shape s;
        char ta, tb;
    };
    const Case cases[] = {
        {1, {300, 200, 300}, 'N', 'N'},  // packed panels, one thread
        {1, {200, 100, 400}, 'T', 'N'},  // packed panels
        {8, {300, 100, 4000}, 'N', 'N'}, // grid by K planes
        {4, {1000, 4000, 64}, 'N', 'N'}, // shared packed A
        {8, {32, 48, 3000}, 'N', 'N'},   // no-copy scratch tiles
        {1, {600, 40, 300}, 'N', 'N'},   // no-copy row blocks of A
        {1, {70, 300, 300}, 'N', 'N'},   // no-copy, short A copied whole
        {8, {700, 600, 300}, 'N', 'T'},  // copy path, per-thread panels
        {1, {100, 50, 1}, 'T', 'N'},     // rank-1 update with a copied column
    };
    int bad = 0;
    for (const Case &c : cases) {
        zarn_serv_domain_set_num_threads(c.threads, ZARN_DOMAIN_BLAS);
        Problem<double> pd(c.ta, c.tb, c.s.m, c.s.n, c.s.k, 1.25, 0.5, 1, 3);
        bad += !correct(pd);
        Problem<float> ps(c.ta, c.tb, c.s.m, c.s.n, c.s.k, 1.0f, 0.0f, 0, 4);
        bad += !correct(ps);
    }
    return bad;
}

void fresh_run(long count) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            allowed = count;
            i_malloc = failing_malloc;
            const int bad = run_all();
            fflush(stdout);
            exit(bad == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "allocations allowed: " << count;
}

TEST(GemmNoMemory, FailingFromTheStart) { fresh_run(0); }

TEST(GemmNoMemory, FailingAfterACount) {
    for (long count : {1, 2, 3, 5, 8, 13}) fresh_run(count);
}

} // namespace
