// Internal calls never leave libjzarn: with OpenBLAS loaded first with
// global symbols (as a JVM may have one), our CBLAS routines still reach our
// Fortran-style routines, our error handler chain and our kernels.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "zarn_blas.h"
#include "zarn_cblas.h"

#ifndef ZARN_LIB_DIR
#error ZARN_LIB_DIR must name the folder of libjzarn.so
#endif

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(Interpose, CblasReachesOurRoutinesWithOpenBlasLoadedFirst) {
    void *ob = dlopen("/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (ob == nullptr) GTEST_SKIP() << "OpenBLAS not installed";
    setenv("ZARN_VERBOSE", "1", 1);
    void *zl = dlopen(ZARN_LIB_DIR "/libjzarn.so", RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(zl, nullptr) << dlerror();
    // Only the types of our routines are used here: the calls go through
    // the addresses found in the loaded library.
    typedef decltype(&cblas_dgemv) dgemv_t;
    typedef decltype(&dgemv_) fdgemv_t;
    auto cdgemv = reinterpret_cast<dgemv_t>(dlsym(zl, "cblas_dgemv"));
    auto fdgemv = reinterpret_cast<fdgemv_t>(dlsym(zl, "dgemv_"));
    auto verbose = reinterpret_cast<int (*)(int)>(dlsym(zl, "zarn_serv_verbose"));
    ASSERT_NE(cdgemv, nullptr);
    ASSERT_NE(fdgemv, nullptr);
    ASSERT_NE(verbose, nullptr);
    // Global lookup finds OpenBLAS's routines first: the test is meaningful.
    ASSERT_NE(dlsym(RTLD_DEFAULT, "cblas_dgemv"), reinterpret_cast<void *>(cdgemv));

    std::vector<double> a = {1, 2, 3, 4, 5, 6}, x = {1, 1, 1}, y = {0, 0};
    // An argument error found by the CBLAS layer goes through our xerbla chain.
    fflush(stdout);
    CaptureStdout();
    cdgemv(CblasColMajor, CblasNoTrans, 2, 3, 1.0, a.data(), 1, x.data(), 1, 0.0, y.data(), 1);
    fflush(stdout);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Velgo ZARN ERROR: Parameter 7 was incorrect on entry to cblas_dgemv."), std::string::npos)
        << out;
    // One found by the Fortran-style routine as well.
    int m = 2, n = 3, lda = 2, zero = 0, one = 1;
    double alpha = 1, beta = 0;
    CaptureStdout();
    fdgemv("N", &m, &n, &alpha, a.data(), &lda, x.data(), &zero, &beta, y.data(), &one);
    fflush(stdout);
    out = GetCapturedStdout();
    EXPECT_NE(out.find("Velgo ZARN ERROR: Parameter 8 was incorrect on entry to DGEMV ."), std::string::npos) << out;
    // A valid call runs our dgemv (it prints our verbose line) and is right.
    verbose(1);
    CaptureStdout();
    cdgemv(CblasColMajor, CblasNoTrans, 2, 3, 1.0, a.data(), 2, x.data(), 1, 0.0, y.data(), 1);
    fflush(stdout);
    out = GetCapturedStdout();
    verbose(0);
    EXPECT_NE(out.find("DGEMV(N,2,3,"), std::string::npos) << out;
    EXPECT_EQ(y[0], 9);
    EXPECT_EQ(y[1], 12);
}

} // namespace
