// Fortran-style level-1 and level-2 BLAS routines (gemv, ger, axpy, dot,
// scal) in their three spellings.
//
// Each spelling checks the arguments the reference way (matrix routines
// only), widens every integer to 64 bits, calls the driver, and in verbose
// mode times the call and prints one trace line, also for a call whose
// check failed.
#include "blas/blas_internal.h"
#include "blas/entry_util.h"
#include "zarn_blas.h"

namespace {

using zarn_blas_entry::cval;
using zarn_blas_entry::ival;
using zarn_blas_entry::read_verbose;

// Formats one trace line (at most 199 characters) and prints it.
template <typename... A> void trace(double seconds, const char *format, A... args) {
    // The arguments go to a printf-style formatter unchecked, so callers must pass them in the
    // order and types of the format: integers by value, addresses cast to const void pointers.
    char buf[200];
    zarn_serv_snprintf_s(buf, sizeof buf, sizeof buf - 1, format, args...);
    buf[sizeof buf - 1] = 0;
    zarn_serv_iface_print_verbose_info(1, buf, seconds);
}

// The handler takes the code by address, and 6 is the length of the name, so every name given here
// is padded to six characters.
inline void report(const char *name, int info) { cdecl_xerbla(name, &info, 6); }

// 'C' is accepted beside 'T' although the matrices are real.
inline bool trans_ok(const char *t) {
    return zarn_serv_lsame(t, "N") || zarn_serv_lsame(t, "T") || zarn_serv_lsame(t, "C");
}

template <typename T>
int errchk_gemv(const char *name, const char *trans, const int *m, const int *n, const int *lda, const int *incx,
                const int *incy) {
    // info is the argument's position in the gemv call: trans 1, m 2, n 3, lda 6, incx 8, incy 11.
    // The first failure ends the chain, so m is known to be non-null and not negative by the time
    // lda is compared with it.
    int info = 0;
    // A null integer counts as invalid rather than being read.
    if (!trans_ok(trans))
        info = 1;
    else if (!m || *m < 0)
        info = 2;
    else if (!n || *n < 0)
        info = 3;
    else if (!lda || *lda < (*m > 1 ? *m : 1))
        info = 6;
    else if (!incx || *incx == 0)
        info = 8;
    else if (!incy || *incy == 0)
        info = 11;
    // Zero means that every integer pointer may be read and both strides are nonzero, which
    // gemv_entry relies on when it widens them.
    if (info == 0) return 0;
    report(name, info);
    return 1;
}

// Unlike gemv, the matrix comes last in the ger call, so lda is tested last and the lowest bad
// position is still the one reported.
int errchk_ger(const char *name, const int *m, const int *n, const int *incx, const int *incy, const int *lda) {
    int info = 0;
    // The codes are positions in the ger call: m 1, n 2, incx 5, incy 7, lda 9. lda must be at
    // least max(1, m), so m = 0 still needs lda = 1.
    if (!m || *m < 0)
        info = 1;
    else if (!n || *n < 0)
        info = 2;
    else if (!incx || *incx == 0)
        info = 5;
    else if (!incy || *incy == 0)
        info = 7;
    else if (!lda || *lda < (*m > 1 ? *m : 1))
        info = 9;
    if (info == 0) return 0;
    report(name, info);
    return 1;
}

// Lets one entry template serve both precisions. Both specializations must offer the same member
// names, since the entries reach formats, checks and drivers only through them.
template <typename T> struct prec;
template <> struct prec<float> {
    // Each format lists the arguments in the order of the routine's own call, and the trace call
    // in the matching entry must follow it. The scalars alpha and beta appear as addresses.
    static constexpr const char *gemv_fmt = "SGEMV(%c,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)";
    static constexpr const char *ger_fmt = "SGER(%d,%d,%p,%p,%d,%p,%d,%p,%d)";
    static constexpr const char *axpy_fmt = "SAXPY(%d,%p,%p,%d,%p,%d)";
    static constexpr const char *dot_fmt = "SDOT(%d,%p,%d,%p,%d)";
    static constexpr const char *scal_fmt = "SSCAL(%d,%p,%p,%d)";
    // Goes through the extern "C" check defined further down, which calls the file's errchk_gemv
    // template with the padded routine name. The final 1 is the length of trans, which that check
    // ignores.
    static int errchk_gemv(const char *trans, const int *m, const int *n, const float *alpha, const float *a,
                           const int *lda, const float *x, const int *incx, const float *beta, const float *y,
                           const int *incy) {
        return zarn_blas_errchk_sgemv(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
    }
    // No option letter here, hence no trailing length.
    static int errchk_ger(const int *m, const int *n, const float *alpha, const float *x, const int *incx,
                          const float *y, const int *incy, const float *a, const int *lda) {
        return zarn_blas_errchk_sger(m, n, alpha, x, incx, y, incy, a, lda);
    }
    // These drivers read 64-bit integers through pointers, so the entries must pass widened copies
    // and never the caller's int pointers.
    static constexpr auto gemv = zarn_blas_sgemv;
    static constexpr auto ger = zarn_blas_sger;
    static constexpr auto axpy = zarn_blas_saxpy;
    static constexpr auto dot = zarn_blas_sdot;
    static constexpr auto scal = zarn_blas_sscal;
};
// The double counterpart; a member added to one specialization is needed in the other as soon as
// an entry uses it.
template <> struct prec<double> {
    static constexpr const char *gemv_fmt = "DGEMV(%c,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)";
    static constexpr const char *ger_fmt = "DGER(%d,%d,%p,%p,%d,%p,%d,%p,%d)";
    static constexpr const char *axpy_fmt = "DAXPY(%d,%p,%p,%d,%p,%d)";
    static constexpr const char *dot_fmt = "DDOT(%d,%p,%d,%p,%d)";
    static constexpr const char *scal_fmt = "DSCAL(%d,%p,%p,%d)";
    static int errchk_gemv(const char *trans, const int *m, const int *n, const double *alpha, const double *a,
                           const int *lda, const double *x, const int *incx, const double *beta, const double *y,
                           const int *incy) {
        return zarn_blas_errchk_dgemv(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
    }
    static int errchk_ger(const int *m, const int *n, const double *alpha, const double *x, const int *incx,
                          const double *y, const int *incy, const double *a, const int *lda) {
        return zarn_blas_errchk_dger(m, n, alpha, x, incx, y, incy, a, lda);
    }
    static constexpr auto gemv = zarn_blas_dgemv;
    static constexpr auto ger = zarn_blas_dger;
    static constexpr auto axpy = zarn_blas_daxpy;
    static constexpr auto dot = zarn_blas_ddot;
    static constexpr auto scal = zarn_blas_dscal;
};

// Quiet calls return early, whether valid or not. In verbose mode the rejected and the computed
// call both fall through to the single trace at the end, differing only in what the time covers.
template <typename T>
void gemv_entry(int **cache, const char *trans, const int *m, const int *n, const T *alpha, const T *a, const int *lda,
                const T *x, const int *incx, const T *beta, T *y, const int *incy) {
    zarn_serv_set_xerbla_interface(cdecl_xerbla);
    const int mode = read_verbose(cache);
    double t = 0;
    // The check must come before the widening below, which reads each integer without a null test.
    if (prec<T>::errchk_gemv(trans, m, n, alpha, a, lda, x, incx, beta, y, incy)) {
        if (mode != 1) return;
        // No driver runs for a rejected call, so the two clock reads give a time close to zero.
        t = -zarn_serv_iface_dsecnd();
        t += zarn_serv_iface_dsecnd();
    } else {
        // Locals, because the driver wants addresses; they stay alive until the call returns.
        const zint M = *m, N = *n, LDA = *lda, IX = *incx, IY = *incy;
        if (mode != 1) {
            prec<T>::gemv(trans, &M, &N, alpha, a, &LDA, x, &IX, beta, y, &IY, 1);
            return;
        }
        // Minus the start plus the end leaves the elapsed seconds, and only the driver call lies
        // between the two reads.
        t = -zarn_serv_iface_dsecnd();
        prec<T>::gemv(trans, &M, &N, alpha, a, &LDA, x, &IX, beta, y, &IY, 1);
        t += zarn_serv_iface_dsecnd();
    }
    // ival and cval are needed because this line is also reached after a failed check, where any
    // of these pointers may be null.
    trace(t, prec<T>::gemv_fmt, cval(trans), ival(m), ival(n), (const void *)alpha, (const void *)a, ival(lda),
          (const void *)x, ival(incx), (const void *)beta, (const void *)y, ival(incy));
}

// Same flow as gemv_entry, with the matrix and its leading dimension at the end of the argument
// list and no option letter.
template <typename T>
void ger_entry(int **cache, const int *m, const int *n, const T *alpha, const T *x, const int *incx, const T *y,
               const int *incy, T *a, const int *lda) {
    zarn_serv_set_xerbla_interface(cdecl_xerbla);
    const int mode = read_verbose(cache);
    double t = 0;
    // Rejects null integers, zero strides and a short lda before anything is read for the driver.
    if (prec<T>::errchk_ger(m, n, alpha, x, incx, y, incy, a, lda)) {
        if (mode != 1) return;
        t = -zarn_serv_iface_dsecnd();
        t += zarn_serv_iface_dsecnd();
    } else {
        const zint M = *m, N = *n, IX = *incx, IY = *incy, LDA = *lda;
        if (mode != 1) {
            prec<T>::ger(&M, &N, alpha, x, &IX, y, &IY, a, &LDA);
            return;
        }
        t = -zarn_serv_iface_dsecnd();
        prec<T>::ger(&M, &N, alpha, x, &IX, y, &IY, a, &LDA);
        t += zarn_serv_iface_dsecnd();
    }
    // Follows ger_fmt: sizes, alpha, x with its stride, y with its stride, then the matrix with
    // lda.
    trace(t, prec<T>::ger_fmt, ival(m), ival(n), (const void *)alpha, (const void *)x, ival(incx), (const void *)y,
          ival(incy), (const void *)a, ival(lda));
}

// The vector routines have no argument check and do not register the error handler.
template <typename T>
void axpy_entry(int **cache, const int *n, const T *alpha, const T *x, const int *incx, T *y, const int *incy) {
    const int mode = read_verbose(cache);
    // With no check before it, ival stands in for a plain read: a null n or stride goes to the
    // driver as 0.
    const zint N = ival(n), IX = ival(incx), IY = ival(incy);
    if (mode != 1) {
        prec<T>::axpy(&N, alpha, x, &IX, y, &IY);
        return;
    }
    double t = -zarn_serv_iface_dsecnd();
    prec<T>::axpy(&N, alpha, x, &IX, y, &IY);
    t += zarn_serv_iface_dsecnd();
    trace(t, prec<T>::axpy_fmt, ival(n), (const void *)alpha, (const void *)x, ival(incx), (const void *)y, ival(incy));
}

// The only entry that returns a value. In verbose mode the result is held in r while the time is
// taken and the line printed, so tracing does not change what the caller gets.
template <typename T> T dot_entry(int **cache, const int *n, const T *x, const int *incx, const T *y, const int *incy) {
    const int mode = read_verbose(cache);
    const zint N = ival(n), IX = ival(incx), IY = ival(incy);
    // A quiet call reads no clock and hands the driver's result straight back.
    if (mode != 1) return prec<T>::dot(&N, x, &IX, y, &IY);
    double t = -zarn_serv_iface_dsecnd();
    T r = prec<T>::dot(&N, x, &IX, y, &IY);
    t += zarn_serv_iface_dsecnd();
    trace(t, prec<T>::dot_fmt, ival(n), (const void *)x, ival(incx), (const void *)y, ival(incy));
    return r;
}

// As axpy_entry, with a single vector that is both input and output.
template <typename T> void scal_entry(int **cache, const int *n, const T *alpha, T *x, const int *incx) {
    const int mode = read_verbose(cache);
    const zint N = ival(n), IX = ival(incx);
    if (mode != 1) {
        prec<T>::scal(&N, alpha, x, &IX);
        return;
    }
    double t = -zarn_serv_iface_dsecnd();
    prec<T>::scal(&N, alpha, x, &IX);
    t += zarn_serv_iface_dsecnd();
    trace(t, prec<T>::scal_fmt, ival(n), (const void *)alpha, (const void *)x, ival(incx));
}

} // namespace

extern "C" {

// Only the letter and the integers are checked; the unnamed scalars, arrays and letter length are
// there to match the gemv argument list.
int zarn_blas_errchk_sgemv(const char *trans, const int *m, const int *n, const float *, const float *, const int *lda,
                           const float *, const int *incx, const float *, const float *, const int *incy, int) {
    return errchk_gemv<float>("SGEMV ", trans, m, n, lda, incx, incy);
}
int zarn_blas_errchk_dgemv(const char *trans, const int *m, const int *n, const double *, const double *,
                           const int *lda, const double *, const int *incx, const double *, const double *,
                           const int *incy, int) {
    return errchk_gemv<double>("DGEMV ", trans, m, n, lda, incx, incy);
}
int zarn_blas_errchk_sger(const int *m, const int *n, const float *, const float *, const int *incx, const float *,
                          const int *incy, const float *, const int *lda) {
    // Two blanks pad the name to the six characters that report announces.
    return errchk_ger("SGER  ", m, n, incx, incy, lda);
}
int zarn_blas_errchk_dger(const int *m, const int *n, const double *, const double *, const int *incx, const double *,
                          const int *incy, const double *, const int *lda) {
    return errchk_ger("DGER  ", m, n, incx, incy, lda);
}

// One spelling: its own verbose cache, then the shared body.
#define ZARN_ENTRY(ret, name, body, params, args)                                                                      \
    static int name##_verbose_unknown = -1;                                                                            \
    static int *name##_verbose_ptr = &name##_verbose_unknown;                                                          \
    ret name params { return body(&name##_verbose_ptr, ZARN_EXPAND args); }
// Three functions with one body. ZARN_ENTRY pastes the function name into its two statics, so each
// spelling resolves its verbose mode on its own. params and args are parenthesized lists, so their
// commas do not split the macro arguments.
#define ZARN_ENTRY3(ret, lower, under, upper, body, params, args)                                                      \
    ZARN_ENTRY(ret, lower, body, params, args)                                                                         \
    ZARN_ENTRY(ret, under, body, params, args)                                                                         \
    ZARN_ENTRY(ret, upper, body, params, args)
// Drops the parentheses around args, so the list can follow the cache pointer in the call: (n,
// alpha, x, incx) becomes four separate arguments. It need only be defined before the first use of
// ZARN_ENTRY3 below.
#define ZARN_EXPAND(...) __VA_ARGS__

// args must name the parameters in the order of the body template, because only their position
// connects the two; two swapped int pointers would still compile.
ZARN_ENTRY3(void, sgemv, sgemv_, SGEMV, gemv_entry<float>,
            (const char *trans, const int *m, const int *n, const float *alpha, const float *a, const int *lda,
             const float *x, const int *incx, const float *beta, float *y, const int *incy),
            (trans, m, n, alpha, a, lda, x, incx, beta, y, incy))
ZARN_ENTRY3(void, dgemv, dgemv_, DGEMV, gemv_entry<double>,
            (const char *trans, const int *m, const int *n, const double *alpha, const double *a, const int *lda,
             const double *x, const int *incx, const double *beta, double *y, const int *incy),
            (trans, m, n, alpha, a, lda, x, incx, beta, y, incy))
ZARN_ENTRY3(void, sger, sger_, SGER, ger_entry<float>,
            (const int *m, const int *n, const float *alpha, const float *x, const int *incx, const float *y,
             const int *incy, float *a, const int *lda),
            (m, n, alpha, x, incx, y, incy, a, lda))
ZARN_ENTRY3(void, dger, dger_, DGER, ger_entry<double>,
            (const int *m, const int *n, const double *alpha, const double *x, const int *incx, const double *y,
             const int *incy, double *a, const int *lda),
            (m, n, alpha, x, incx, y, incy, a, lda))
ZARN_ENTRY3(void, saxpy, saxpy_, SAXPY, axpy_entry<float>,
            (const int *n, const float *alpha, const float *x, const int *incx, float *y, const int *incy),
            (n, alpha, x, incx, y, incy))
ZARN_ENTRY3(void, daxpy, daxpy_, DAXPY, axpy_entry<double>,
            (const int *n, const double *alpha, const double *x, const int *incx, double *y, const int *incy),
            (n, alpha, x, incx, y, incy))
ZARN_ENTRY3(float, sdot, sdot_, SDOT, dot_entry<float>,
            (const int *n, const float *x, const int *incx, const float *y, const int *incy), (n, x, incx, y, incy))
ZARN_ENTRY3(double, ddot, ddot_, DDOT, dot_entry<double>,
            (const int *n, const double *x, const int *incx, const double *y, const int *incy), (n, x, incx, y, incy))
ZARN_ENTRY3(void, sscal, sscal_, SSCAL, scal_entry<float>,
            (const int *n, const float *alpha, float *x, const int *incx), (n, alpha, x, incx))
ZARN_ENTRY3(void, dscal, dscal_, DSCAL, scal_entry<double>,
            (const int *n, const double *alpha, double *x, const int *incx), (n, alpha, x, incx))

} // extern "C"
