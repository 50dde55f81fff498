// The CBLAS level-1/level-2 routines against OpenBLAS, loaded side by side
// with RTLD_LOCAL, on random problems in both layouts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "zarn_cblas.h"

namespace {

// Makes each CBLAS call twice on equal operands, once in the linked library and once through
// pointers looked up in OpenBLAS, and compares the results. The operand to be written is copied
// beforehand, so each side updates its own buffer. peer loads OpenBLAS on first use, and the
// fixture skips the tests if that failed. Every test seeds its own generator, so the outcome does
// not depend on which tests ran before.
const char *kOpenBlas = "/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0";

// The function pointers are usable only when h is not null. The handle is never closed, so they
// stay valid until the process ends.
struct peer {
    void *h = nullptr;
    // The types come from the declarations in zarn_cblas.h, so the calls rely on OpenBLAS using
    // the same integer width and enum values.
    decltype(&cblas_dgemv) dgemv;
    decltype(&cblas_sgemv) sgemv;
    decltype(&cblas_dger) dger;
    decltype(&cblas_sger) sger;
    decltype(&cblas_daxpy) daxpy;
    decltype(&cblas_saxpy) saxpy;
    decltype(&cblas_ddot) ddot;
    decltype(&cblas_sdot) sdot;
    decltype(&cblas_dscal) dscal;
    decltype(&cblas_sscal) sscal;
    peer() {
        // Both libraries export the same cblas_ names. RTLD_LOCAL keeps those of OpenBLAS out of
        // the global scope, so the direct calls do not bind to them. RTLD_NOW makes an unresolved
        // function fail here instead of in the middle of a test.
        h = dlopen(kOpenBlas, RTLD_NOW | RTLD_LOCAL);
        if (!h) return;
// The member name serves as both the target and the end of the symbol: P(ddot) looks up
// "cblas_ddot" and casts it to the type of ddot.
#define P(f) f = reinterpret_cast<decltype(f)>(dlsym(h, "cblas_" #f))
        P(dgemv), P(sgemv), P(dger), P(sger), P(daxpy), P(saxpy), P(ddot), P(sdot), P(dscal), P(sscal);
#undef P
    }
};

const peer &openblas() {
    static peer p;
    return p;
}

template <typename T> std::vector<T> random_vec(size_t n, std::mt19937 &g) {
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<T> v(n);
    for (auto &e : v) e = static_cast<T>(u(g));
    return v;
}

// The allowance is absolute near zero and relative for large values: with tol 1e-15 an element of
// 99 may differ by 1e-13, and tol 0 demands equality. A failed ASSERT leaves only this function,
// so the calling loop goes on with its next case.
template <typename T>
void expect_close(const std::vector<T> &a, const std::vector<T> &b, double tol, const std::string &what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tol * (1 + std::fabs(b[i]))) << what << " element " << i;
}

template <typename T>
void gemv_case(CBLAS_LAYOUT layout, CBLAS_TRANSPOSE trans, int m, int n, int incx, int incy, T alpha, T beta,
               std::mt19937 &g) {
    const peer &p = openblas();
    // The leading dimension counts rows in column-major order and columns in row-major order: a 7
    // by 5 matrix gets 10 or 8. The extra 3 makes it differ from the matrix size, so mixing up the
    // two shows.
    const int lda = (layout == CblasColMajor ? m : n) + 3;
    const bool nt = trans == CblasNoTrans;
    // Transposing swaps the lengths: for a transposed 1000 by 20 matrix, x has 1000 elements and y
    // has 20.
    const int lenx = nt ? n : m, leny = nt ? m : n;
    auto a = random_vec<T>(static_cast<size_t>(lda) * (layout == CblasColMajor ? n : m) + 1, g);
    auto x = random_vec<T>(static_cast<size_t>(lenx) * std::abs(incx) + 1, g);
    // The whole buffer is compared later, including the elements skipped by incy, so a write
    // between the strides is caught too.
    auto y = random_vec<T>(static_cast<size_t>(leny) * std::abs(incy) + 1, g), y2 = y;
    // Each result sums lenx products, so the allowance grows with that count: 20 terms in double
    // give 2.1e-12.
    const double tol = (sizeof(T) == 4 ? 1e-5 : 1e-13) * (lenx + 1);
    std::string what = std::string(sizeof(T) == 4 ? "s" : "d") + "gemv layout " + std::to_string(layout) + " trans " +
                       std::to_string(trans) + " " + std::to_string(m) + "x" + std::to_string(n) + " incx " +
                       std::to_string(incx) + " incy " + std::to_string(incy);
    // Only the branch for T is compiled; the other would pass pointers of the wrong type.
    if constexpr (sizeof(T) == 8) {
        cblas_dgemv(layout, trans, m, n, alpha, a.data(), lda, x.data(), incx, beta, y.data(), incy);
        p.dgemv(layout, trans, m, n, alpha, a.data(), lda, x.data(), incx, beta, y2.data(), incy);
    } else {
        cblas_sgemv(layout, trans, m, n, alpha, a.data(), lda, x.data(), incx, beta, y.data(), incy);
        p.sgemv(layout, trans, m, n, alpha, a.data(), lda, x.data(), incx, beta, y2.data(), incy);
    }
    expect_close(y, y2, tol, what);
}

class CblasVsOpenBlas : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so the pointers in peer are not
        // called when the load failed.
        if (openblas().h == nullptr) GTEST_SKIP() << "OpenBLAS not installed";
    }
};

TEST_F(CblasVsOpenBlas, Gemv) {
    std::mt19937 g(1);
    const int shapes[][2] = {{1, 1}, {7, 5}, {64, 63}, {200, 150}, {1000, 20}, {20, 1000}};
    for (CBLAS_LAYOUT layout : {CblasColMajor, CblasRowMajor})
        for (CBLAS_TRANSPOSE trans : {CblasNoTrans, CblasTrans, CblasConjTrans})
            for (auto &s : shapes)
                for (int incx : {1, -2})
                    for (int incy : {1, 3}) {
                        gemv_case<double>(layout, trans, s[0], s[1], incx, incy, 0.7, -0.3, g);
                        // beta is 0 here and -0.3 in the double case, so the two calls cover both
                        // overwriting y and scaling it.
                        gemv_case<float>(layout, trans, s[0], s[1], incx, incy, 1.3f, 0.0f, g);
                    }
}

TEST_F(CblasVsOpenBlas, Ger) {
    const peer &p = openblas();
    std::mt19937 g(2);
    const int shapes[][2] = {{1, 1}, {9, 7}, {300, 200}, {50, 700}};
    for (CBLAS_LAYOUT layout : {CblasColMajor, CblasRowMajor})
        for (auto &s : shapes)
            for (int incx : {1, -3})
                for (int incy : {2, -1}) {
                    const int m = s[0], n = s[1], lda = (layout == CblasColMajor ? m : n) + 2;
                    // Includes the 2 unused elements of each column or row, which the comparison
                    // of a with a2 therefore covers as well.
                    const size_t asz = static_cast<size_t>(lda) * (layout == CblasColMajor ? n : m);
                    auto x = random_vec<double>(m * std::abs(incx), g), y = random_vec<double>(n * std::abs(incy), g);
                    auto a = random_vec<double>(asz, g), a2 = a;
                    cblas_dger(layout, m, n, 0.6, x.data(), incx, y.data(), incy, a.data(), lda);
                    p.dger(layout, m, n, 0.6, x.data(), incx, y.data(), incy, a2.data(), lda);
                    // Each element gets a single product added, so the error does not build up
                    // with the size and a fixed tolerance is enough.
                    expect_close(a, a2, 1e-15, "dger");
                    auto xs = random_vec<float>(m * std::abs(incx), g), ys = random_vec<float>(n * std::abs(incy), g);
                    auto as = random_vec<float>(asz, g), as2 = as;
                    cblas_sger(layout, m, n, -1.5f, xs.data(), incx, ys.data(), incy, as.data(), lda);
                    p.sger(layout, m, n, -1.5f, xs.data(), incx, ys.data(), incy, as2.data(), lda);
                    expect_close(as, as2, 1e-6, "sger");
                }
}

TEST_F(CblasVsOpenBlas, Level1) {
    const peer &p = openblas();
    std::mt19937 g(3);
    for (int n : {1, 7, 100, 5000, 100003})
        for (int incx : {1, -2})
            for (int incy : {1, 3, -1}) {
                auto x = random_vec<double>(n * std::abs(incx), g), y = random_vec<double>(n * std::abs(incy), g);
                auto xs = random_vec<float>(n * std::abs(incx), g), ys = random_vec<float>(n * std::abs(incy), g);
                // The allowance for dot products grows with n in double and with its square root
                // in float: n 5000 gives 5e-12 and about 5.7e-4.
                const double dt = 1e-15 * n, st = 1e-6 * std::sqrt(static_cast<double>(n)) * 8;
                ASSERT_NEAR(cblas_ddot(n, x.data(), incx, y.data(), incy), p.ddot(n, x.data(), incx, y.data(), incy),
                            dt);
                ASSERT_NEAR(cblas_sdot(n, xs.data(), incx, ys.data(), incy),
                            p.sdot(n, xs.data(), incx, ys.data(), incy), st);
                auto y2 = y;
                cblas_daxpy(n, 0.4, x.data(), incx, y.data(), incy);
                p.daxpy(n, 0.4, x.data(), incx, y2.data(), incy);
                expect_close(y, y2, 1e-15, "daxpy");
                auto ys2 = ys;
                cblas_saxpy(n, -2.5f, xs.data(), incx, ys.data(), incy);
                p.saxpy(n, -2.5f, xs.data(), incx, ys2.data(), incy);
                expect_close(ys, ys2, 1e-6, "saxpy");
                // OpenBLAS leaves x alone for a negative increment; ours scales
                // the same elements as |incx| (reference behaviour).
                if (incx < 0) continue;
                // Scaling comes last because it overwrites x, which the calls above still read.
                auto x2 = x;
                cblas_dscal(n, 1.7, x.data(), incx);
                p.dscal(n, 1.7, x2.data(), incx);
                // Tolerance 0: each element is one correctly rounded multiplication, which has a
                // single possible result.
                expect_close(x, x2, 0, "dscal");
                auto xs2 = xs;
                cblas_sscal(n, 0.3f, xs.data(), incx);
                p.sscal(n, 0.3f, xs2.data(), incx);
                expect_close(xs, xs2, 0, "sscal");
            }
}

} // namespace
