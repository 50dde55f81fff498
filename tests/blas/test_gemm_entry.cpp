// sgemm/dgemm and cblas_sgemm/cblas_dgemm at their public boundary: every
// argument check with its exact message and C untouched, the quick
// returns, the three spellings, and CBLAS row- and column-major against
// OpenBLAS (loaded with dlopen, RTLD_LOCAL).
#include <dlfcn.h>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "blas/gemm_internal.h"
#include "gemm_test_util.h"
#include "zarn_blas.h"
#include "zarn_cblas.h"

using namespace gemmtest;

namespace {

std::string message(int param, const char *name) {
    return "\nVelgo ZARN ERROR: Parameter " + std::to_string(param) + " was incorrect on entry to " + name + ".\n";
}

struct SCase {
    const char *ta, *tb;
    int m, n, k, lda, ldb, ldc, param;
};

TEST(GemmEntry, ChecksReportAndLeaveCUntouched) {
    const SCase cases[] = {
        {"x", "N", 2, 2, 2, 2, 2, 2, 1},  {"N", "q", 2, 2, 2, 2, 2, 2, 2},    {"N", "N", -1, 2, 2, 2, 2, 2, 3},
        {"N", "N", 2, -1, 2, 2, 2, 2, 4}, {"N", "N", 2, 2, -1, 2, 2, 2, 5},   {"T", "N", 5, 2, 3, 2, 3, 5, 8},
        {"N", "N", 5, 2, 3, 4, 3, 5, 8},  {"N", "N", 2, 2, 3, 2, 2, 2, 10},   {"N", "T", 2, 4, 3, 2, 3, 2, 10},
        {"N", "N", 3, 2, 2, 3, 2, 2, 13}, {"x", "q", -1, -1, -1, 0, 0, 0, 1}, {"N", "N", -1, -1, 2, 2, 2, 2, 3},
    };
    std::vector<float> a(64, 1.f), b(64, 1.f), c(64, 7.f);
    std::vector<double> ad(64, 1.0), bd(64, 1.0), cd(64, 7.0);
    const float al = 1.f, be = 0.f;
    const double ald = 1.0, bed = 0.0;
    for (const SCase &s : cases) {
        testing::internal::CaptureStdout();
        sgemm(s.ta, s.tb, &s.m, &s.n, &s.k, &al, a.data(), &s.lda, b.data(), &s.ldb, &be, c.data(), &s.ldc);
        EXPECT_EQ(message(s.param, "SGEMM "), testing::internal::GetCapturedStdout()) << s.param;
        testing::internal::CaptureStdout();
        DGEMM(s.ta, s.tb, &s.m, &s.n, &s.k, &ald, ad.data(), &s.lda, bd.data(), &s.ldb, &bed, cd.data(), &s.ldc);
        EXPECT_EQ(message(s.param, "DGEMM "), testing::internal::GetCapturedStdout()) << s.param;
    }
    for (float x : c) ASSERT_EQ(7.f, x);
    for (double x : cd) ASSERT_EQ(7.0, x);
    // passing variants: lda = 3 with transa T and k = 3; lower case options
    const int m = 5, n = 2, k = 3, lda = 3, ldb = 3, ldc = 5;
    testing::internal::CaptureStdout();
    sgemm("t", "n", &m, &n, &k, &al, a.data(), &lda, b.data(), &ldb, &be, c.data(), &ldc);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) ASSERT_EQ(3.f, c[i + j * ldc]);
}

TEST(GemmEntry, QuickReturnsAndScaling) {
    std::vector<double> a(100, 1.0), b(100, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // m = 0 passes the checks with ldc = 1 and leaves C untouched even with beta = 0
    for (int threads : {1, 8}) {
        zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_BLAS);
        std::vector<double> c(100, nan);
        const int zero = 0, one = 1, five = 5, ten = 10;
        const double al = 1.0, be0 = 0.0, be2 = 2.0;
        testing::internal::CaptureStdout();
        dgemm("N", "N", &zero, &five, &five, &al, a.data(), &one, b.data(), &five, &be0, c.data(), &one);
        dgemm("N", "N", &five, &zero, &five, &al, a.data(), &five, b.data(), &five, &be0, c.data(), &five);
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        for (double x : c) ASSERT_TRUE(std::isnan(x));
        // k = 0: C = beta*C; beta = 0 writes exact zeros over NaN
        dgemm("N", "T", &ten, &ten, &zero, &al, a.data(), &ten, b.data(), &ten, &be0, c.data(), &ten);
        for (double x : c) ASSERT_EQ(0.0, x);
        for (int i = 0; i < 100; ++i) c[i] = i;
        dgemm("T", "N", &ten, &ten, &zero, &al, a.data(), &one, b.data(), &one, &be2, c.data(), &ten);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(2.0 * i, c[i]);
        // alpha = 0
        const double al0 = 0.0;
        for (int i = 0; i < 100; ++i) c[i] = i % 3 ? nan : 1.0;
        dgemm("N", "N", &ten, &ten, &ten, &al0, a.data(), &ten, b.data(), &ten, &be0, c.data(), &ten);
        for (double x : c) ASSERT_EQ(0.0, x);
        for (int i = 0; i < 100; ++i) c[i] = i;
        dgemm("N", "N", &ten, &ten, &ten, &al0, a.data(), &ten, b.data(), &ten, &be2, c.data(), &ten);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(2.0 * i, c[i]);
    }
    zarn_serv_domain_set_num_threads(0, ZARN_DOMAIN_BLAS);
}

TEST(GemmEntry, ThreeSpellingsBitIdentical) {
    Problem<float> p('N', 'T', 123, 77, 99, 0.5f, 1.5f, 2, 9);
    const int m = 123, n = 77, k = 99, lda = (int)p.lda, ldb = (int)p.ldb, ldc = (int)p.ldc;
    std::vector<float> c1 = p.c0, c2 = p.c0, c3 = p.c0;
    sgemm("N", "T", &m, &n, &k, &p.alpha, p.a.data(), &lda, p.b.data(), &ldb, &p.beta, c1.data(), &ldc);
    sgemm_("N", "T", &m, &n, &k, &p.alpha, p.a.data(), &lda, p.b.data(), &ldb, &p.beta, c2.data(), &ldc);
    SGEMM("N", "T", &m, &n, &k, &p.alpha, p.a.data(), &lda, p.b.data(), &ldb, &p.beta, c3.data(), &ldc);
    EXPECT_EQ(0, std::memcmp(c1.data(), c2.data(), c1.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(c1.data(), c3.data(), c1.size() * sizeof(float)));
}

TEST(GemmEntry, CblasChecks) {
    struct C {
        int layout, ta, tb, m, n, k, lda, ldb, ldc, param;
    };
    const C cases[] = {
        {103, 111, 111, 2, 2, 2, 2, 2, 2, 1},  {103, 200, 111, 2, 2, 2, 2, 2, 2, 2},
        {102, 111, 0, 2, 2, 2, 2, 2, 2, 3},    {102, 111, 111, -1, 2, 2, 2, 2, 2, 4},
        {101, 111, 111, 2, -1, 2, 2, 2, 2, 5}, {101, 111, 111, 2, 2, -1, 2, 2, 2, 6},
        {101, 111, 111, 4, 2, 6, 5, 2, 2, 9},  {101, 112, 111, 4, 2, 6, 3, 2, 2, 9},
        {101, 111, 111, 4, 3, 6, 6, 2, 3, 11}, {101, 111, 111, 4, 3, 6, 6, 3, 2, 14},
        {102, 111, 111, 4, 3, 6, 3, 6, 4, 9},  {102, 111, 112, 4, 3, 6, 4, 2, 4, 11},
        {102, 111, 111, 4, 3, 6, 4, 6, 3, 14},
    };
    std::vector<double> a(64, 1.0), b(64, 1.0), c(64, 5.0);
    for (const C &s : cases) {
        testing::internal::CaptureStdout();
        cblas_dgemm((CBLAS_LAYOUT)s.layout, (CBLAS_TRANSPOSE)s.ta, (CBLAS_TRANSPOSE)s.tb, s.m, s.n, s.k, 1.0, a.data(),
                    s.lda, b.data(), s.ldb, 0.0, c.data(), s.ldc);
        EXPECT_EQ(message(s.param, "cblas_dgemm"), testing::internal::GetCapturedStdout()) << s.param;
        testing::internal::CaptureStdout();
        std::vector<float> af(64, 1.f), bf(64, 1.f), cf(64, 5.f);
        cblas_sgemm((CBLAS_LAYOUT)s.layout, (CBLAS_TRANSPOSE)s.ta, (CBLAS_TRANSPOSE)s.tb, s.m, s.n, s.k, 1.f, af.data(),
                    s.lda, bf.data(), s.ldb, 0.f, cf.data(), s.ldc);
        EXPECT_EQ(message(s.param, "cblas_sgemm"), testing::internal::GetCapturedStdout()) << s.param;
        for (float x : cf) ASSERT_EQ(5.f, x);
    }
    for (double x : c) ASSERT_EQ(5.0, x);
}

// cblas_dgemm and cblas_sgemm agree with OpenBLAS in both layouts.
TEST(GemmEntry, CblasAgreesWithOpenBlas) {
    void *h = dlopen("/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) GTEST_SKIP() << "OpenBLAS not installed";
    typedef void (*dg)(int, int, int, int, int, int, double, const double *, int, const double *, int, double, double *,
                       int);
    typedef void (*sg)(int, int, int, int, int, int, float, const float *, int, const float *, int, float, float *,
                       int);
    dg odg = (dg)dlsym(h, "cblas_dgemm");
    sg osg = (sg)dlsym(h, "cblas_sgemm");
    ASSERT_TRUE(odg && osg);
    const Shape shapes[] = {{1, 1, 1}, {7, 5, 3}, {64, 64, 64}, {100, 3, 200}, {130, 257, 31}, {300, 200, 500}};
    std::mt19937 g(5);
    std::uniform_real_distribution<double> d(-1, 1);
    for (const Shape &s : shapes)
        for (int layout : {101, 102})
            for (int ta : {111, 112, 113})
                for (int tb : {111, 112}) {
                    const int m = (int)s.m, n = (int)s.n, k = (int)s.k;
                    const bool row = layout == 101;
                    const int ra = (ta == 111) == !row ? m : k, ca = (ta == 111) == !row ? k : m;
                    const int rb = (tb == 111) == !row ? k : n, cb = (tb == 111) == !row ? n : k;
                    const int rc = row ? n : m, cc = row ? m : n;
                    // row-major: leading dimension counts columns; stored as ra' x ca'
                    const int lda = ra + 1, ldb = rb + 2, ldc = rc + 3;
                    std::vector<double> a((size_t)lda * ca), b((size_t)ldb * cb), c((size_t)ldc * cc), c2;
                    for (auto &x : a) x = d(g);
                    for (auto &x : b) x = d(g);
                    for (auto &x : c) x = d(g);
                    c2 = c;
                    cblas_dgemm((CBLAS_LAYOUT)layout, (CBLAS_TRANSPOSE)ta, (CBLAS_TRANSPOSE)tb, m, n, k, 0.7, a.data(),
                                lda, b.data(), ldb, -0.3, c.data(), ldc);
                    odg(layout, ta, tb, m, n, k, 0.7, a.data(), lda, b.data(), ldb, -0.3, c2.data(), ldc);
                    double worst = 0;
                    for (size_t i = 0; i < c.size(); ++i) worst = std::max(worst, std::fabs(c[i] - c2[i]));
                    EXPECT_LE(worst, 4 * (k + 2) * 2.3e-16) << layout << " " << ta << " " << tb << " " << m;
                    std::vector<float> af(a.begin(), a.end()), bf(b.begin(), b.end()), cf(c.size(), 1.f), cf2;
                    cf2 = cf;
                    cblas_sgemm((CBLAS_LAYOUT)layout, (CBLAS_TRANSPOSE)ta, (CBLAS_TRANSPOSE)tb, m, n, k, 1.f, af.data(),
                                lda, bf.data(), ldb, 0.f, cf.data(), ldc);
                    osg(layout, ta, tb, m, n, k, 1.f, af.data(), lda, bf.data(), ldb, 0.f, cf2.data(), ldc);
                    float wf = 0;
                    for (size_t i = 0; i < cf.size(); ++i) wf = std::max(wf, std::fabs(cf[i] - cf2[i]));
                    EXPECT_LE(wf, 4 * (k + 2) * 1.2e-7f) << layout << " " << ta << " " << tb << " " << m;
                }
    dlclose(h);
}

} // namespace

namespace {

// Verbose mode: one call line per call, also when the check failed; the
// row-major CBLAS call shows n before m and b before a.
TEST(GemmEntry, VerboseLines) {
    std::vector<float> a(16, 1.f), b(16, 1.f), c(16, 0.f);
    const int two = 2;
    const float al = 1.f, be = 0.f;
    zarn_serv_verbose(1);
    testing::internal::CaptureStdout();
    sgemm("x", "N", &two, &two, &two, &al, a.data(), &two, b.data(), &two, &be, c.data(), &two);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("SGEMM(x,N,2,2,2,")) << out;
    testing::internal::CaptureStdout();
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 2, 3, 2, 1.f, a.data(), 2, b.data(), 3, 0.f, c.data(), 3);
    out = testing::internal::GetCapturedStdout();
    // alpha's address is a local of the CBLAS layer: compare around it
    EXPECT_NE(std::string::npos, out.find("SGEMM(N,N,3,2,2,")) << out;
    char bpart[64];
    snprintf(bpart, sizeof bpart, ",%p,3,%p,2,", (void *)b.data(), (void *)a.data());
    EXPECT_NE(std::string::npos, out.find(bpart)) << out;
    zarn_serv_verbose(0);
}

} // namespace
