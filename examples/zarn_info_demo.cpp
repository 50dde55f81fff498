// zarn-info demo: the public C interface used the way an application uses it.
//
// Each check prints what the library returned and ends its line with OK or
// FAIL; section_demo() returns the number of failed checks.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "zarn_cblas.h"
#include "zarn_serv.h"
#include "zarn_vor.h"

// Exercises the library's vector math and BLAS calls and compares the results with known values or
// with references computed here, mostly in long double. The demo functions print their data and
// pass each comparison to verdict, which counts failures in g_failed; section_demo resets that
// counter, runs the demos in turn and returns it. The library's mode, error status and error
// callback are shared state, so a demo that changes the mode or installs the callback undoes this
// before it ends.
int section_demo();

namespace {

int g_failed;

// Prints the verdict of one check at the end of its line.
void verdict(bool ok) {
    // Completes the line that the caller left open, so callers print their text without a newline.
    // The flush below pushes the verdict out before the next library call, which may write output
    // of its own.
    std::printf("  %s\n", ok ? "OK" : "FAIL");
    if (!ok) ++g_failed;
    std::fflush(stdout);
}

// Units in the last place of float/double between x and the long double r.
double ulps(float x, long double r) {
    // Two NaNs count as equal. A single NaN gives 1e30, which is above every bound used here;
    // returning NaN instead would be lost, because fmax drops a NaN operand and the check would
    // pass.
    if (std::isnan(x) || std::isnan((double)r)) return std::isnan(x) && std::isnan((double)r) ? 0 : 1e30;
    int e;
    // frexp writes r as f * 2^e with f in [0.5, 1), so 2^(e - 24) is the spacing of floats near r.
    // For r = 1, e is 1 and the unit is 2^-23. For r = 0, e is 0, so the error is measured in
    // units of 2^-24.
    std::frexp((double)r, &e);
    return (double)(std::fabs((long double)x - r) / std::ldexp(1.0L, e - FLT_MANT_DIG));
}
double ulps(double x, long double r) {
    if (std::isnan(x) || std::isnan((double)r)) return std::isnan(x) && std::isnan((double)r) ? 0 : 1e30;
    int e;
    std::frexp((double)r, &e);
    return (double)(std::fabs((long double)x - r) / std::ldexp(1.0L, e - DBL_MANT_DIG));
}

template <class T> void print_vec(const char *label, const T *v, int n) {
    std::printf("%-8s", label);
    // Nine significant digits are enough to tell any two floats apart; doubles are shown
    // shortened.
    for (int i = 0; i < n; ++i) std::printf(" %.9g", (double)v[i]);
    std::printf("\n");
}

void demo_arith() {
    std::printf("-- element-wise arithmetic (single precision)\n");
    // The first three pairs have sums and products that a float holds exactly, such as 3.25 *
    // -0.25 = -0.8125, so the checks can use ==. The last pair doubles exactly when added but
    // gives about 1e60 when multiplied, far above the float maximum of about 3.4e38.
    const float a[4] = {1.5f, -2.0f, 3.25f, 1e30f}, b[4] = {0.5f, 4.0f, -0.25f, 1e30f};
    float y[4];
    vsAdd(4, a, b, y);
    print_vec("a", a, 4);
    print_vec("b", b, 4);
    print_vec("vsAdd", y, 4);
    std::printf("vsAdd exact sums");
    verdict(y[0] == 2.0f && y[1] == 2.0f && y[2] == 3.0f && y[3] == 2e30f);
    vsMul(4, a, b, y);
    print_vec("vsMul", y, 4);
    std::printf("vsMul products; 1e30 * 1e30 overflows to +inf");
    verdict(y[0] == 0.75f && y[1] == -8.0f && y[2] == -0.8125f && std::isinf(y[3]) && y[3] > 0);
    // Drops whatever status the deliberate overflow left behind.
    vorClearErrStatus();
}

void demo_transcendental() {
    std::printf("-- transcendental functions (default mode 0x%x)\n", vorGetMode());
    const double x[5] = {-1.0, 0.0, 0.5, 1.0, 20.0};
    double y[5];
    vdExp(5, x, y);
    print_vec("x", x, 5);
    print_vec("vdExp", y, 5);
    double worst = 0;
    // The argument is widened before expl is called, which is exact, so the reference is for the
    // same input the library got. At x = 0 the true value is 1.
    for (int i = 0; i < 5; ++i) worst = std::fmax(worst, ulps(y[i], expl((long double)x[i])));
    std::printf("vdExp worst error %.3f ulp (HA bound 1)", worst);
    verdict(worst <= 1.0);

    vdTanh(5, x, y);
    print_vec("vdTanh", y, 5);
    worst = 0;
    for (int i = 0; i < 5; ++i) worst = std::fmax(worst, ulps(y[i], tanhl((long double)x[i])));
    std::printf("vdTanh worst error %.3f ulp (HA bound 1)", worst);
    verdict(worst <= 1.0);

    const float a[4] = {0.5f, 1.0f, 2.0f, 10.0f};
    float z[4];
    vsLn(4, a, z);
    print_vec("a", a, 4);
    print_vec("vsLn", z, 4);
    double w = 0;
    for (int i = 0; i < 4; ++i) w = std::fmax(w, ulps(z[i], logl((long double)a[i])));
    std::printf("vsLn worst error %.3f ulp (HA bound 1)", w);
    verdict(w <= 1.0);

    vsPowx(4, a, 2.5f, z);
    print_vec("vsPowx", z, 4);
    w = 0;
    // 2.5 is exact in binary, so the float exponent given to the library and the long double one
    // here are the same number.
    for (int i = 0; i < 4; ++i) w = std::fmax(w, ulps(z[i], powl((long double)a[i], 2.5L)));
    std::printf("vsPowx(a, 2.5) worst error %.3f ulp (HA bound 1)", w);
    verdict(w <= 1.0);
}

// The accuracy classes: the same call in HA, LA and EP over many arguments.
void demo_accuracy() {
    std::printf("-- accuracy classes: vmsExp over 100000 arguments in [-80, 80]\n");
    const int n = 100000;
    std::vector<float> x(n), y(n);
    // The fixed seed repeats the same arguments on each run of a given build, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    // The range keeps the results in the normal float range: e^80 is about 5.5e34 and e^-80 about
    // 1.8e-35. Overflow or subnormal results would not suit the ulp bounds.
    std::uniform_real_distribution<float> u(-80.0f, 80.0f);
    for (float &v : x) v = u(rng);
    struct Class {
        const char *name;
        int64_t mode;
        double bound; // ulp
    };
    // EP keeps about 11 of the 24 bits.
    const Class classes[] = {{"HA", VOR_HA, 1.0}, {"LA", VOR_LA, 4.0}, {"EP", VOR_EP, 8192.0}};
    for (const Class &c : classes) {
        vmsExp(n, x.data(), y.data(), c.mode);
        double worst = 0;
        for (int i = 0; i < n; ++i) worst = std::fmax(worst, ulps(y[i], expl((long double)x[i])));
        std::printf("vmsExp %s: worst error %10.3f ulp (bound %g)", c.name, worst, c.bound);
        verdict(worst <= c.bound);
    }
    int old = vorSetMode(VOR_LA | VOR_ERRMODE_DEFAULT);
    std::printf("vorSetMode(LA) returned the previous mode 0x%x; now 0x%x", old, vorGetMode());
    // The mode word also carries error-handling bits, so only the accuracy part is compared. The
    // saved mode is put back afterwards for the demos that follow.
    verdict((vorGetMode() & VOR_ACCURACY_MASK) == VOR_LA);
    vorSetMode(old);
}

int g_callback_calls;
// Called by the library while demo_errors has it registered. The name is printed with an explicit
// length, so it need not end in a null character.
int on_vor_error(zarn_vor_error_context *c) {
    ++g_callback_calls;
    std::printf("callback: %.*s code %d at index %d, argument %g, result %g\n", c->funcNameLen, c->funcName, c->code,
                c->index, c->firstArg, c->firstRes);
    return 0;
}

// Bad elements: the status, errno, the message and the callback.
void demo_errors() {
    std::printf("-- bad elements: vsLn of a negative number and of zero\n");
    // Elements 1 and 3 are the bad ones: ln(-1) gives NaN and ln(0) gives minus infinity. The good
    // element 1.0 must still give exactly 0.
    const float a[4] = {1.0f, -1.0f, 4.0f, 0.0f};
    float y[4];
    vorClearErrStatus();
    // Library functions do not reset errno to 0 on success, so an old value would otherwise
    // satisfy the errno test below.
    errno = 0;
    vsLn(4, a, y);
    int status = vorGetErrStatus();
    print_vec("vsLn", y, 4);
    std::printf("status %d (%s), errno %d (%s)", status,
                status == VOR_STATUS_SING     ? "SING"
                : status == VOR_STATUS_ERRDOM ? "ERRDOM"
                                              : "?",
                errno,
                errno == EDOM     ? "EDOM"
                : errno == ERANGE ? "ERANGE"
                                  : "?");
    // One call meets both a domain error and a singularity, so either status is accepted.
    bool ok = std::isnan(y[1]) && std::isinf(y[3]) && y[3] < 0 && y[0] == 0.0f &&
              (status == VOR_STATUS_ERRDOM || status == VOR_STATUS_SING) && errno != 0;
    verdict(ok);

    std::printf("with VOR_ERRMODE_STDERR the library writes the message itself:\n");
    std::fflush(stdout);
    // Clears the error-handling bits before setting the new one, which leaves the accuracy class
    // as it was.
    int old = vorSetMode((vorGetMode() & ~VOR_ERRMODE_MASK) | VOR_ERRMODE_STDERR);
    vorClearErrStatus();
    // Passing a + 1 with length 1 hands over just the -1, so here the status must be ERRDOM.
    vsLn(1, a + 1, y);
    std::fflush(stdout);
    std::fflush(stderr);
    std::printf("status %d", vorGetErrStatus());
    verdict(vorGetErrStatus() == VOR_STATUS_ERRDOM && std::isnan(y[0]));

    // Built from old, which drops the stderr setting and adds the callback to the original bits.
    // The callback is registered just for the next vsLn and removed before the mode is restored.
    vorSetMode(old | VOR_ERRMODE_CALLBACK);
    vorSetErrorCallBack(on_vor_error);
    vorClearErrStatus();
    vsLn(4, a, y);
    vorClearErrorCallBack();
    vorSetMode(old);
    std::printf("callback called %d times (one per bad element)", g_callback_calls);
    // One call for index 1 and one for index 3.
    verdict(g_callback_calls == 2);
    vorClearErrStatus();
}

// Naive column-major reference in long double; also returns |A||B| for the
// error bound.
template <class T>
void ref_gemm(int m, int n, int k, const std::vector<T> &a, const std::vector<T> &b, std::vector<long double> &c,
              std::vector<long double> &absc) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) {
            // s becomes the element of C and t the sum of the absolute products. Both outputs must
            // already hold m * n elements; old contents are overwritten.
            long double s = 0, t = 0;
            for (int p = 0; p < k; ++p) {
                // Column-major storage puts element (i, p) of A at i + p * m, so with m = 3
                // element (1, 2) is at 7. The cast to size_t keeps the index product out of int
                // arithmetic.
                s += (long double)a[i + (size_t)p * m] * b[p + (size_t)j * k];
                t += std::fabs((long double)a[i + (size_t)p * m] * b[p + (size_t)j * k]);
            }
            c[i + (size_t)j * m] = s;
            absc[i + (size_t)j * m] = t;
        }
}

#ifdef ZARN_HAVE_GEMM
// One product C = A B of random gm x gk and gk x gn matrices through gemm,
// checked against the naive loop (rc and rabs are its scratch).
template <class T, class Gemm, class Dist, class Rng>
void check_gemm(const char *name, Gemm gemm, double eps, int gm, int gn, int gk, Dist &u, Rng &rng,
                std::vector<long double> &rc, std::vector<long double> &rabs) {
    std::vector<T> a((size_t)gm * gk), b((size_t)gk * gn), c((size_t)gm * gn, T(0));
    for (T &v : a) v = (T)u(rng);
    for (T &v : b) v = (T)u(rng);
    // The leading dimensions are the column heights: gm for A and C, gk for B.
    gemm(CblasColMajor, CblasNoTrans, CblasNoTrans, gm, gn, gk, T(1), a.data(), gm, b.data(), gk, T(0), c.data(), gm);
    ref_gemm(gm, gn, gk, a, b, rc, rabs);
    double e = 0;
    bool ok = true;
    for (size_t i = 0; i < c.size(); ++i) {
        double ei = std::fabs((double)(c[i] - rc[i]));
        e = std::fmax(e, ei);
        // The tolerance is set per element, because rounding error grows with the number of terms
        // and their size, not with the result, which may nearly cancel. For gk = 250 in double the
        // factor is about 1.1e-13. A NaN fails this comparison even though fmax leaves it out of
        // e.
        ok = ok && ei <= 2.0 * gk * eps * (double)rabs[i];
    }
    std::printf("%s %dx%dx%d against a naive loop, max abs error %.3g", name, gm, gn, gk, e);
    verdict(ok);
}
#endif

void demo_blas() {
    std::printf("-- BLAS through CBLAS\n");
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);

    // dgemv, row-major: y = 2 A x + 0.5 y.
    const int m = 3, n = 4;
    const double A[m * n] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const double x[n] = {1, -1, 2, 0.5};
    double y[m] = {1, 1, 1};
    // In row-major order the leading dimension is the row length n. The first row gives 1 - 2 + 6
    // + 2 = 7, so y[0] = 2 * 7 + 0.5 = 14.5. All values are exact in binary, so the check can
    // demand zero error.
    cblas_dgemv(CblasRowMajor, CblasNoTrans, m, n, 2.0, A, n, x, 1, 0.5, y, 1);
    double err = 0;
    for (int i = 0; i < m; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += A[i * n + j] * x[j];
        err = std::fmax(err, std::fabs(y[i] - (2 * s + 0.5)));
    }
    print_vec("dgemv y", y, m);
    std::printf("cblas_dgemv row-major 3x4, max abs error %g", err);
    verdict(err == 0);

    // daxpy and ddot on a long vector (the library may split them over threads).
    const int len = 1 << 20;
    std::vector<double> vx(len), vy(len), vy0;
    for (int i = 0; i < len; ++i) vx[i] = u(rng), vy[i] = u(rng);
    // daxpy overwrites vy, so the reference needs a copy of the old values.
    vy0 = vy;
    cblas_daxpy(len, 3.0, vx.data(), 1, vy.data(), 1);
    err = 0;
    for (int i = 0; i < len; ++i) err = std::fmax(err, std::fabs(vy[i] - (vy0[i] + 3.0 * vx[i])));
    std::printf("cblas_daxpy n=%d, max abs error %g", len, err);
    // The library may round differently, for example by fusing multiply and add. Results stay
    // within 4 in magnitude, where 4 * DBL_EPSILON is two units in the last place for values from
    // 2 to 4.
    verdict(err <= 4 * DBL_EPSILON);
    double d = cblas_ddot(len, vx.data(), 1, vy.data(), 1);
    long double r = 0, ra = 0;
    for (int i = 0; i < len; ++i) r += (long double)vx[i] * vy[i], ra += std::fabs((long double)vx[i] * vy[i]);
    err = std::fabs((double)(d - r));
    std::printf("cblas_ddot n=%d = %.15g, abs error %.3g (bound %.3g)", len, d, err, (double)(len * DBL_EPSILON * ra));
    // Splitting the sum changes the order of additions and so the rounding. The bound scales with
    // the sum of absolute products, since the dot product itself may be small through
    // cancellation.
    verdict(err <= len * DBL_EPSILON * ra);

    // A bad argument is reported through xerbla and leaves y untouched.
    double yy[m] = {7, 7, 7};
    std::printf("cblas_dgemv with lda = 2 < n (row-major): the library reports\n");
    std::fflush(stdout);
    // beta is 0, so a call that went through would overwrite yy; the 7s serve as markers.
    cblas_dgemv(CblasRowMajor, CblasNoTrans, m, n, 1.0, A, 2, x, 1, 0.0, yy, 1);
    std::fflush(stdout);
    std::printf("y untouched after the bad call");
    verdict(yy[0] == 7 && yy[1] == 7 && yy[2] == 7);

#ifdef ZARN_HAVE_GEMM
    // Three different sizes make mixed-up dimensions show in the result. rc and rabs are allocated
    // once for C's size and refilled by each check.
    const int gm = 300, gn = 200, gk = 250;
    std::vector<long double> rc((size_t)gm * gn), rabs((size_t)gm * gn);
    check_gemm<double>("cblas_dgemm", cblas_dgemm, DBL_EPSILON, gm, gn, gk, u, rng, rc, rabs);
    check_gemm<float>("cblas_sgemm", cblas_sgemm, FLT_EPSILON, gm, gn, gk, u, rng, rc, rabs);
#else
    std::printf("cblas_sgemm/cblas_dgemm: not in this build\n");
#endif
}

} // namespace

int section_demo() {
    std::printf("\n== Demo\n");
    // Makes the returned count cover this run alone.
    g_failed = 0;
    demo_arith();
    demo_transcendental();
    demo_accuracy();
    demo_errors();
    demo_blas();
    std::printf("demo: %s\n", g_failed ? "some checks FAILED" : "all checks passed");
    return g_failed;
}
