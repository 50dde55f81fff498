// Level-1/level-2 paths that need scratch memory, when none can be obtained:
// the fused gemv's gather block and the gemv plans' partial vectors.  The
// allocator hook refuses every allocation from the start of each test (each
// test runs in a fresh process); the results must still be complete.
#include <gtest/gtest.h>

#include <atomic>

#include "l12_test_util.h"

using namespace l12t;

namespace {

// Counts refusals so each test can assert that scratch memory was really asked for; otherwise a
// run that never allocated would pass unnoticed. Atomic because the hook may be entered from
// several threads at once.
std::atomic<long> refused{0};

void *failing_malloc(size_t) { return refused.fetch_add(1), nullptr; }

// Constructing the static object below sets the hook during static initialisation, ahead of any
// test body.
struct Install {
    Install() { i_malloc = failing_malloc; }
} install;

template <typename T>
void gemv_against_reference(const char *trans, zint m, zint n, zint incx, zint incy, bool driver) {
    std::mt19937 g(static_cast<unsigned>(m + n));
    const bool nt = *trans == 'N';
    // For 'N' with m = 1100 and n = 37, x has 37 elements and y has 1100; 'T' swaps them. Columns
    // are packed, as lda equals m.
    const zint lenx = nt ? n : m, leny = nt ? m : n, lda = m;
    std::vector<T> a(static_cast<size_t>(lda * n));
    std::uniform_real_distribution<double> u(-1, 1);
    for (auto &v : a) v = static_cast<T>(u(g));
    // gemv overwrites y, so y0 keeps the starting values that the beta term of the reference
    // needs.
    strided<T> x(lenx, incx, 0, g), y(leny, incy, 0, g), y0 = y;
    const T alpha = T(0.5), beta = T(-0.25);
    if (driver) {
        if constexpr (sizeof(T) == 8)
            zarn_blas_dgemv(trans, &m, &n, &alpha, a.data(), &lda, x.base(), &incx, &beta, y.base(), &incy, 1);
        else
            zarn_blas_sgemv(trans, &m, &n, &alpha, a.data(), &lda, x.base(), &incx, &beta, y.base(), &incy, 1);
    } else {
        const kset &s = all_sets()[4];
        // The set is picked by position, so a reordered table fails here instead of testing
        // another kernel.
        ASSERT_STREQ(s.name, "avx2");
        if (!s.supported()) GTEST_SKIP() << "no AVX2";
        s.get<T>().gemv(trans, &m, &n, &alpha, a.data(), &lda, x.base(), &incx, &beta, y.base(), &incy, 1);
    }
    for (zint j = 0; j < leny; ++j) {
        long double sum = 0, mag = 0;
        for (zint i = 0; i < lenx; ++i) {
            long double e = nt ? a[j + i * lda] : a[i + j * lda];
            sum += e * x.at(i);
            mag += fabsl(e * x.at(i));
        }
        long double want = alpha * sum + (long double)beta * y0.at(j);
        // The bound scales with the sum of magnitudes, not the result, so cancellation cannot
        // cause a false failure; lenx = 37 allows 156 eps times (mag + 1).
        ASSERT_TRUE(close(y.at(j), want, 4 * (lenx + 2) * eps<T>() * (mag + 1))) << trans << " element " << j;
    }
}

TEST(L12NoMemory, FusedGemvWithoutGatherBlock) {
    gemv_against_reference<float>("N", 1100, 37, 1, -3, false);
    gemv_against_reference<double>("T", 1100, 37, 2, 1, false);
    EXPECT_GT(refused.load(), 0);
}

TEST(L12NoMemory, GemvPlansWithoutPartialVectors) {
    zarn_serv_set_dynamic(0);
    zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_BLAS);
    gemv_against_reference<double>("N", 200, 3000, 1, 1, true);
    EXPECT_EQ(zarn_blas_l12_last_plan(), 2);
    gemv_against_reference<float>("T", 20000, 50, 1, 2, true);
    EXPECT_EQ(zarn_blas_l12_last_plan(), 3);
    EXPECT_GT(refused.load(), 0);
}

} // namespace
