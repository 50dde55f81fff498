// Public level-1/level-2 routines and their CBLAS forms: every argument
// check in its order with the exact message, untouched outputs after a
// reported error, quick returns, the three spellings and the verbose trace.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "zarn_blas.h"
#include "zarn_cblas.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Builds the whole expected text, so comparisons with it are exact down to the leading newline and
// the final period. Callers pass Fortran names padded to six characters, which puts a blank before
// the period ("DGEMV ." or "DGER  ."), and CBLAS names unpadded.
std::string report(int param, const char *routine) {
    return "\nVelgo ZARN ERROR: Parameter " + std::to_string(param) + " was incorrect on entry to " + routine + ".\n";
}

// Runs f with stdout captured and returns what it printed.
std::string printed(const std::function<void()> &f) {
    // Text still buffered from before the call would otherwise be flushed into the capture and
    // spoil the exact comparisons.
    fflush(stdout);
    CaptureStdout();
    f();
    // What f left in the stdio buffer has to reach the redirected stream before it is read back.
    fflush(stdout);
    return GetCapturedStdout();
}

// The defaults form a valid call on a 3 by 2 matrix of six elements. A case changes just the
// fields it wants wrong.
struct gemv_args {
    const char *trans = "N";
    int m = 3, n = 2, lda = 3, incx = 1, incy = 1;
};

// Cases with two wrong arguments fix the order of the checks: the lower parameter number is the
// one reported, so m and n both negative give 2, and lda 1 with incx 0 gives 6. The case with m 0
// and lda 0 shows that lda must be at least 1 and is checked before the quick return for an empty
// matrix.
TEST(L12Entry, GemvChecksInOrder) {
    struct {
        const char *what;
        std::function<void(gemv_args &)> set;
        int param;
    } cases[] = {
        {"trans x", [](gemv_args &a) { a.trans = "x"; }, 1},
        {"trans null", [](gemv_args &a) { a.trans = nullptr; }, 1},
        {"m < 0", [](gemv_args &a) { a.m = -1; }, 2},
        {"n < 0", [](gemv_args &a) { a.n = -1; }, 3},
        {"m and n < 0", [](gemv_args &a) { a.m = -1, a.n = -1; }, 2},
        {"lda < m", [](gemv_args &a) { a.lda = 2; }, 6},
        {"lda 0, m 0", [](gemv_args &a) { a.m = 0, a.lda = 0; }, 6},
        {"incx 0", [](gemv_args &a) { a.incx = 0; }, 8},
        {"incy 0", [](gemv_args &a) { a.incy = 0; }, 11},
        {"lda < m and incx 0", [](gemv_args &a) { a.lda = 1, a.incx = 0; }, 6},
        {"incx and incy 0", [](gemv_args &a) { a.incx = 0, a.incy = 0; }, 8},
    };
    // Arguments and arrays are rebuilt for each case, so one case cannot affect the next.
    for (auto &c : cases) {
        gemv_args a;
        c.set(a);
        // The 7s in y mark it as unwritten. With ones in A and x, alpha 1 and beta 0, the valid
        // default call would store 2 in each element.
        std::vector<double> A(6, 1), x(3, 1), y(3, 7);
        std::vector<float> As(6, 1), xs(3, 1), ys(3, 7);
        double alpha = 1, beta = 0;
        float alphas = 1, betas = 0;
        EXPECT_EQ(printed([&] {
                      // The double routine is called by its lower-case name and the single one by
                      // its upper-case name, yet both reports must carry the upper-case padded
                      // name.
                      dgemv(a.trans, &a.m, &a.n, &alpha, A.data(), &a.lda, x.data(), &a.incx, &beta, y.data(), &a.incy);
                  }),
                  report(c.param, "DGEMV "))
            << c.what;
        EXPECT_EQ(printed([&] {
                      SGEMV(a.trans, &a.m, &a.n, &alphas, As.data(), &a.lda, xs.data(), &a.incx, &betas, ys.data(),
                            &a.incy);
                  }),
                  report(c.param, "SGEMV "))
            << c.what;
        for (double v : y) EXPECT_EQ(v, 7) << c.what;
        for (float v : ys) EXPECT_EQ(v, 7) << c.what;
    }
    // Lower case and C are accepted.
    for (const char *t : {"n", "t", "c", "C"}) {
        gemv_args a;
        std::vector<double> A(6, 1), x(3, 1), y(3, 0);
        double alpha = 1, beta = 0;
        EXPECT_EQ(printed([&] {
                      dgemv_(t, &a.m, &a.n, &alpha, A.data(), &a.lda, x.data(), &a.incx, &beta, y.data(), &a.incy);
                  }),
                  "")
            << t;
        // A is 3 by 2 and all ones, so y[0] is a row sum of 2 without transposition and a column
        // sum of 3 with it.
        EXPECT_EQ(y[0], (*t == 'n' ? 2 : 3)) << t;
    }
}

TEST(L12Entry, GerChecksInOrder) {
    struct {
        // The reported numbers follow the argument list: m 1, n 2, incx 5, incy 7, lda 9. The
        // fourth row has both incy and lda at 0 and must give 7; the last has m 0 and still needs
        // lda to be at least 1.
        int m, n, incx, incy, lda, param;
    } cases[] = {
        {-1, -1, 1, 1, 3, 1}, {3, -1, 1, 1, 3, 2}, {3, 2, 0, 0, 3, 5},
        {3, 2, 1, 0, 0, 7},   {3, 2, 1, 1, 2, 9},  {0, 2, 1, 1, 0, 9},
    };
    for (auto &c : cases) {
        // An update that slipped past the checks with alpha 1 and unit vectors would turn the 5s
        // into 6s.
        std::vector<double> A(6, 5), x(3, 1), y(3, 1);
        std::vector<float> As(6, 5), xs(3, 1), ys(3, 1);
        double alpha = 1;
        float alphas = 1;
        EXPECT_EQ(printed([&] { dger(&c.m, &c.n, &alpha, x.data(), &c.incx, y.data(), &c.incy, A.data(), &c.lda); }),
                  report(c.param, "DGER  "));
        EXPECT_EQ(
            printed([&] { sger_(&c.m, &c.n, &alphas, xs.data(), &c.incx, ys.data(), &c.incy, As.data(), &c.lda); }),
            report(c.param, "SGER  "));
        for (double v : A) EXPECT_EQ(v, 5);
        for (float v : As) EXPECT_EQ(v, 5);
    }
}

TEST(L12Entry, Level1RoutinesReportNothing) {
    std::vector<float> x(4, 1), y(4, 2);
    int n = -3, one = 1, zero = 0;
    float a = 2;
    // A negative length is no error for level 1: the first three calls do nothing and the dot
    // product is 0. Increment 0 is no error either.
    EXPECT_EQ(printed([&] {
                  saxpy(&n, &a, x.data(), &one, y.data(), &one);
                  sscal(&n, &a, x.data(), &one);
                  EXPECT_EQ(sdot(&n, x.data(), &one, y.data(), &one), 0.0f);
                  int four = 4;
                  // With incx 0 the element x[0] is used four times, so each y becomes 2 + 2 * 1 =
                  // 4.
                  saxpy(&four, &a, x.data(), &zero, y.data(), &one);
              }),
              "");
    // The value 4 also depends on the earlier calls having done nothing: had sscal doubled x[0],
    // the result would be 6.
    for (float v : y) EXPECT_EQ(v, 4);
}

// The three spellings give the same bits.
TEST(L12Entry, SpellingsAgree) {
    // With T and increment 2, x must reach index 2 * 36 = 72, so its 74 elements are enough. lda
    // 40 leaves three unused rows under each column.
    const int m = 37, n = 29, lda = 40, one = 1, two = 2;
    std::vector<double> A(lda * n), x(2 * m), y0(2 * m);
    for (size_t i = 0; i < A.size(); ++i) A[i] = std::sin(i * 0.7);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(i * 0.3), y0[i] = std::sin(i * 1.1);
    double alpha = 0.8, beta = -0.4;
    // Beta is not 0, so y is read as well as written and each spelling needs its own copy of the
    // same start.
    std::vector<double> y1 = y0, y2 = y0, y3 = y0;
    dgemv("T", &m, &n, &alpha, A.data(), &lda, x.data(), &two, &beta, y1.data(), &one);
    dgemv_("T", &m, &n, &alpha, A.data(), &lda, x.data(), &two, &beta, y2.data(), &one);
    DGEMV("T", &m, &n, &alpha, A.data(), &lda, x.data(), &two, &beta, y3.data(), &one);
    EXPECT_EQ(y1, y2);
    EXPECT_EQ(y1, y3);
    double d1 = ddot(&m, x.data(), &one, y0.data(), &two), d2 = ddot_(&m, x.data(), &one, y0.data(), &two),
           d3 = DDOT(&m, x.data(), &one, y0.data(), &two);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(d1, d3);
}

TEST(L12Entry, VerboseLines) {
    // The earlier setting is kept and put back at the end, because a trace left on would add lines
    // to output that other tests compare exactly. The checks in between are EXPECT, not ASSERT, so
    // a failing one still lets the restore run.
    const int old = zarn_serv_verbose(1);
    std::vector<double> A(6, 1), x(3, 1), y(3, 0);
    int m = 3, n = 2, lda = 3, one = 1, zero = 0;
    double alpha = 1, beta = 0;
    // A call whose check failed still prints its line, after the report.
    std::string out =
        printed([&] { dgemv("N", &m, &n, &alpha, A.data(), &lda, x.data(), &zero, &beta, y.data(), &one); });
    // Position 0 proves that the report comes first; the next check finds the trace line in the
    // same output.
    EXPECT_EQ(out.find(report(8, "DGEMV ")), 0u) << out;
    EXPECT_NE(out.find("DGEMV(N,3,2,"), std::string::npos) << out;
    out = printed([&] { daxpy_(&n, &alpha, x.data(), &one, y.data(), &one); });
    EXPECT_NE(out.find("DAXPY(2,"), std::string::npos) << out;
    // Null integers print as 0 (and a null length means nothing to do).
    out = printed([&] { SSCAL(nullptr, nullptr, nullptr, nullptr); });
    EXPECT_NE(out.find("SSCAL(0,(nil),(nil),0)"), std::string::npos) << out;
    // CBLAS quick return: no call, no line.
    out = printed(
        [&] { cblas_dgemv(CblasColMajor, CblasNoTrans, 3, 2, 0.0, A.data(), 3, x.data(), 1, 1.0, y.data(), 1); });
    EXPECT_EQ(out, "");
    // Alpha is still 0, but beta 0.5 leaves y to be scaled, so the quick return does not apply and
    // the call is traced.
    out = printed(
        [&] { cblas_dgemv(CblasColMajor, CblasNoTrans, 3, 2, 0.0, A.data(), 3, x.data(), 1, 0.5, y.data(), 1); });
    EXPECT_NE(out.find("DGEMV(N,3,2,"), std::string::npos) << out;
    // Row-major gemv reaches dgemv transposed with m and n exchanged.
    out = printed(
        [&] { cblas_dgemv(CblasRowMajor, CblasNoTrans, 2, 3, 1.0, A.data(), 3, x.data(), 1, 0.0, y.data(), 1); });
    // A 2 by 3 row-major matrix with lda 3 occupies memory like a 3 by 2 column-major one, which
    // explains both the exchanged sizes and the T.
    EXPECT_NE(out.find("DGEMV(T,3,2,"), std::string::npos) << out;
    zarn_serv_verbose(old);
}

TEST(L12Cblas, ChecksInOrder) {
    std::vector<double> A(16, 1), x(4, 1), y(4, 9);
    std::vector<float> As(16, 1), xs(4, 1), ys(4, 9);
    // Neither 103 nor 114 is an enumerator: the layouts are 101 and 102, the transposes 111 to
    // 113.
    const CBLAS_LAYOUT cm = CblasColMajor, rm = CblasRowMajor, bad = static_cast<CBLAS_LAYOUT>(103);
    const CBLAS_TRANSPOSE nt = CblasNoTrans, badt = static_cast<CBLAS_TRANSPOSE>(114);
    // Parameter numbers count the layout as 1, so dgemv has lda at 7, incx at 9 and incy at 12.
    // The least lda depends on the layout: a 4 by 2 matrix with lda 3 fails in column-major but
    // passes in row-major, where the next fault, incx, is reported. cblas_dger checks lda before
    // the increments, so lda 3 for four columns with incx 0 gives 10 and not 6.
    struct {
        const char *routine;
        int param;
        std::function<void()> call;
    } cases[] = {
        {"cblas_dgemv", 1, [&] { cblas_dgemv(bad, badt, -1, 2, 1, A.data(), 4, x.data(), 1, 0, y.data(), 1); }},
        {"cblas_dgemv", 2, [&] { cblas_dgemv(cm, badt, -1, 2, 1, A.data(), 4, x.data(), 1, 0, y.data(), 1); }},
        {"cblas_dgemv", 3, [&] { cblas_dgemv(cm, nt, -1, -1, 1, A.data(), 4, x.data(), 1, 0, y.data(), 1); }},
        {"cblas_dgemv", 4, [&] { cblas_dgemv(rm, nt, 3, -1, 1, A.data(), 0, x.data(), 1, 0, y.data(), 1); }},
        {"cblas_dgemv", 7, [&] { cblas_dgemv(cm, nt, 4, 2, 1, A.data(), 3, x.data(), 0, 0, y.data(), 1); }},
        {"cblas_dgemv", 7, [&] { cblas_dgemv(rm, nt, 2, 4, 1, A.data(), 3, x.data(), 1, 0, y.data(), 1); }},
        {"cblas_dgemv", 9, [&] { cblas_dgemv(rm, nt, 4, 2, 1, A.data(), 3, x.data(), 0, 0, y.data(), 0); }},
        {"cblas_dgemv", 12,
         [&] { cblas_dgemv(cm, CblasConjTrans, 4, 2, 1, A.data(), 4, x.data(), 1, 0, y.data(), 0); }},
        {"cblas_sgemv", 2, [&] { cblas_sgemv(rm, badt, 4, 2, 1, As.data(), 4, xs.data(), 1, 0, ys.data(), 1); }},
        {"cblas_dger", 1, [&] { cblas_dger(bad, -1, 2, 1, x.data(), 1, y.data(), 1, A.data(), 4); }},
        {"cblas_dger", 2, [&] { cblas_dger(cm, -1, -2, 1, x.data(), 1, y.data(), 1, A.data(), 4); }},
        {"cblas_dger", 3, [&] { cblas_dger(cm, 2, -2, 1, x.data(), 1, y.data(), 1, A.data(), 4); }},
        {"cblas_dger", 10, [&] { cblas_dger(rm, 2, 4, 1, x.data(), 0, y.data(), 1, A.data(), 3); }},
        {"cblas_dger", 6, [&] { cblas_dger(cm, 2, 4, 1, x.data(), 0, y.data(), 0, A.data(), 3); }},
        {"cblas_dger", 8, [&] { cblas_dger(rm, 2, 4, 1, x.data(), 1, y.data(), 0, A.data(), 4); }},
        {"cblas_sger", 10, [&] { cblas_sger(cm, 4, 2, 1, xs.data(), 1, ys.data(), 1, As.data(), 3); }},
    };
    for (auto &c : cases) {
        // Equality with one report also means that no second message came from a routine further
        // down.
        EXPECT_EQ(printed(c.call), report(c.param, c.routine)) << c.routine << " " << c.param;
        for (double v : y) EXPECT_EQ(v, 9);
        for (double v : A) EXPECT_EQ(v, 1);
        for (float v : ys) EXPECT_EQ(v, 9);
        for (float v : As) EXPECT_EQ(v, 1);
    }
    std::string out = printed([] { cblas_xerbla_malloc_error("cblas_dgemm"); });
    EXPECT_NE(out.find("cblas_dgemm"), std::string::npos) << out;
    // The allocation message must name the routine without taking the form of a parameter report.
    EXPECT_EQ(out.find("Parameter"), std::string::npos) << out;
}

// A C caller may pass any int for a layout or transpose value: every CBLAS
// routine reads it as an int, rejects it with its parameter number and
// leaves the outputs alone (the values are cast where they are passed, so
// that this test never loads an enumeration object holding them itself).
TEST(L12Cblas, EnumerationValuesOutsideTheEnumerators) {
    std::vector<double> A(16, 1), B(16, 1), x(4, 1), y(4, 9);
    std::vector<float> As(16, 1), Bs(16, 1), xs(4, 1), ys(4, 9);
    const int cm = CblasColMajor, nt = CblasNoTrans;
    // Each value is tried both as a layout and as a transpose, so it must be invalid as either.
    // 111 could not be listed, since it is a wrong layout but a valid transpose. 100, 103, 110 and
    // 114 lie directly beside the valid ranges.
    const int bad_values[] = {-1, 0, 1, 100, 103, 110, 114, 127, 128, 255, 4096, INT_MAX, INT_MIN};
    auto L = [](int v) { return static_cast<CBLAS_LAYOUT>(v); };
    auto T = [](int v) { return static_cast<CBLAS_TRANSPOSE>(v); };
    for (int bad : bad_values) {
        // The other arguments are valid here, so the enumeration value is the one thing to report.
        // In the gemm calls the four elements of y or ys serve as the 2 by 2 result with leading
        // dimension 2.
        struct {
            const char *routine;
            int param;
            std::function<void()> call;
        } cases[] = {
            {"cblas_dgemv", 1, [&] { cblas_dgemv(L(bad), T(nt), 4, 2, 1, A.data(), 4, x.data(), 1, 0, y.data(), 1); }},
            {"cblas_sgemv", 1,
             [&] { cblas_sgemv(L(bad), T(nt), 4, 2, 1, As.data(), 4, xs.data(), 1, 0, ys.data(), 1); }},
            {"cblas_dgemv", 2, [&] { cblas_dgemv(L(cm), T(bad), 4, 2, 1, A.data(), 4, x.data(), 1, 0, y.data(), 1); }},
            {"cblas_sgemv", 2,
             [&] { cblas_sgemv(L(101), T(bad), 4, 2, 1, As.data(), 4, xs.data(), 1, 0, ys.data(), 1); }},
            {"cblas_dger", 1, [&] { cblas_dger(L(bad), 2, 2, 1, x.data(), 1, y.data(), 1, A.data(), 4); }},
            {"cblas_sger", 1, [&] { cblas_sger(L(bad), 2, 2, 1, xs.data(), 1, ys.data(), 1, As.data(), 4); }},
            {"cblas_dgemm", 1,
             [&] { cblas_dgemm(L(bad), T(nt), T(nt), 2, 2, 2, 1, A.data(), 4, B.data(), 4, 0, y.data(), 2); }},
            {"cblas_sgemm", 1,
             [&] { cblas_sgemm(L(bad), T(nt), T(nt), 2, 2, 2, 1, As.data(), 4, Bs.data(), 4, 0, ys.data(), 2); }},
            {"cblas_dgemm", 2,
             [&] { cblas_dgemm(L(cm), T(bad), T(nt), 2, 2, 2, 1, A.data(), 4, B.data(), 4, 0, y.data(), 2); }},
            {"cblas_sgemm", 3,
             [&] { cblas_sgemm(L(cm), T(nt), T(bad), 2, 2, 2, 1, As.data(), 4, Bs.data(), 4, 0, ys.data(), 2); }},
        };
        for (auto &c : cases) {
            EXPECT_EQ(printed(c.call), report(c.param, c.routine)) << c.routine << " value " << bad;
            // ASSERT ends the test at the first changed element. The arrays are shared by the 10
            // cases for each of 13 values, so a stray write would otherwise be reported again and
            // again.
            for (double v : y) ASSERT_EQ(v, 9);
            for (double v : A) ASSERT_EQ(v, 1);
            for (float v : ys) ASSERT_EQ(v, 9);
            for (float v : As) ASSERT_EQ(v, 1);
        }
    }
}

} // namespace
