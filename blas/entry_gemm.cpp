// Fortran-style sgemm and dgemm in their three spellings: reference checks
// of the arguments, widening to 64 bits, the driver, and in verbose mode one
// timed trace line (also for a call whose check failed).
#include "blas/gemm_internal.h"
#include "blas/entry_util.h"
#include "zarn_blas.h"

namespace {

// Initial value of every spelling's verbose cache: -1 until resolved.
int verbose_unknown_word = -1;

using zarn_blas_entry::cval;
using zarn_blas_entry::ival;
using zarn_blas_entry::read_verbose;

// The option letter in upper case (0 for a null pointer), compared as the
// reference checks compare it: each argument read once, no call per letter.
inline int letter(const char *t) {
    // A null letter becomes 0, which trans_ok rejects, so a null transa or transb is reported as
    // argument 1 or 2 instead of being read.
    if (!t) return 0;
    const unsigned char x = (unsigned char)*t;
    return x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x;
}

inline bool trans_ok(int t) { return t == 'N' || t == 'T' || t == 'C'; }

// Reference checks of gemm: 0 valid, 1 after reporting the first bad
// argument through cdecl_xerbla.
int errchk_gemm(const char *name, const char *transa, const char *transb, const int *m, const int *n, const int *k,
                const int *lda, const int *ldb, const int *ldc) {
    int info = 0;
    const int la = letter(transa), lb = letter(transb);
    // Rows of A and B as they are stored, which bound lda and ldb: with transa 'T', m = 5 and k =
    // 3 the stored A has 3 rows, so lda = 3 passes, while 'N' would need 5.
    const int nrowa = la == 'N' ? ival(m) : ival(k), nrowb = lb == 'N' ? ival(k) : ival(n);
    // info is the position of the argument in the gemm call, so it skips the unchecked ones (alpha
    // 6, a 7, b 9, beta 11, c 12). The chain stops at the first failure, so its order decides
    // which of several bad arguments is reported.
    if (!trans_ok(la))
        info = 1;
    else if (!trans_ok(lb))
        info = 2;
    else if (*m < 0)
        info = 3;
    else if (*n < 0)
        info = 4;
    else if (*k < 0)
        info = 5;
    else if (*lda < (nrowa > 1 ? nrowa : 1))
        info = 8;
    else if (*ldb < (nrowb > 1 ? nrowb : 1))
        info = 10;
    else if (*ldc < (*m > 1 ? *m : 1))
        info = 13;
    if (info == 0) return 0;
    // The 6 is the length of the name, which is why the callers pad it with a blank to six
    // characters.
    cdecl_xerbla(name, &info, 6);
    return 1;
}

// What differs between the precisions for gemm_entry and trace: the padded routine name, the trace
// format and the 64-bit driver.
template <class T> struct gemm_prec;
template <> struct gemm_prec<float> {
    static constexpr const char *name = "SGEMM ";
    // The conversions must stay in the order and types of the values trace passes: two letters,
    // three sizes, then pointers and leading dimensions. alpha and beta print as addresses, not as
    // values.
    static constexpr const char *fmt = "SGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)";
    static constexpr auto driver = zarn_blas_sgemm;
};
template <> struct gemm_prec<double> {
    static constexpr const char *name = "DGEMM ";
    static constexpr const char *fmt = "DGEMM(%c,%c,%d,%d,%d,%p,%p,%d,%p,%d,%p,%p,%d)";
    static constexpr auto driver = zarn_blas_dgemm;
};

template <class T>
void trace(double seconds, const char *transa, const char *transb, const int *m, const int *n, const int *k,
           const T *alpha, const T *a, const int *lda, const T *b, const int *ldb, const T *beta, const T *c,
           const int *ldc) {
    char buf[200];
    zarn_serv_snprintf_s(buf, sizeof buf, sizeof buf - 1, gemm_prec<T>::fmt, cval(transa), cval(transb), ival(m),
                         ival(n), ival(k), (const void *)alpha, (const void *)a, ival(lda), (const void *)b, ival(ldb),
                         (const void *)beta, (const void *)c, ival(ldc));
    // Ends the text inside the buffer whatever the formatter left there; a longer line is cut at
    // 199 characters.
    buf[sizeof buf - 1] = 0;
    zarn_serv_iface_print_verbose_info(1, buf, seconds);
}

template <class T>
void gemm_entry(int **cache, const char *transa, const char *transb, const int *m, const int *n, const int *k,
                const T *alpha, const T *a, const int *lda, const T *b, const int *ldb, const T *beta, T *c,
                const int *ldc) {
    zarn_serv_set_xerbla_interface(cdecl_xerbla);
    // Read once, so the timing and the trace of this call follow the same mode even if the live
    // word changes meanwhile.
    const int verbose = read_verbose(cache);
    if (errchk_gemm(gemm_prec<T>::name, transa, transb, m, n, k, lda, ldb, ldc)) {
        if (verbose == 1) {
            // Nothing was computed, so the time is just the gap between two clock reads; the line
            // has the same form as that of a valid call.
            double t = -zarn_serv_iface_dsecnd();
            t += zarn_serv_iface_dsecnd();
            trace<T>(t, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
        }
        return;
    }
    // The driver takes its integers by address, so the widened copies are locals that outlive the
    // call.
    const zint m64 = *m, n64 = *n, k64 = *k, lda64 = *lda, ldb64 = *ldb, ldc64 = *ldc;
    if (verbose != 1) {
        // The two trailing ones are the Fortran lengths of the option letters.
        gemm_prec<T>::driver(transa, transb, &m64, &n64, &k64, alpha, a, &lda64, b, &ldb64, beta, c, &ldc64, 1, 1);
        return;
    }
    // Starting from minus the start time and adding the end time leaves the elapsed time: -10.0 +
    // 10.5 gives 0.5 seconds.
    double t = -zarn_serv_iface_dsecnd();
    gemm_prec<T>::driver(transa, transb, &m64, &n64, &k64, alpha, a, &lda64, b, &ldb64, beta, c, &ldc64, 1, 1);
    t += zarn_serv_iface_dsecnd();
    trace<T>(t, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

} // namespace

// Each spelling owns its verbose cache.
#define ZARN_GEMM_SPELLING(fn, T)                                                                                      \
    extern "C" ZARN_API void fn(const char *transa, const char *transb, const int *m, const int *n, const int *k,      \
                                const T *alpha, const T *a, const int *lda, const T *b, const int *ldb, const T *beta, \
                                T *c, const int *ldc) {                                                                \
        static int *verbose_ptr = &verbose_unknown_word;                                                               \
        gemm_entry<T>(&verbose_ptr, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);                     \
    }

// All six spellings start at the same -1 word. Resolving one replaces its own pointer and never
// writes that word, so the others still resolve on their first call.
ZARN_GEMM_SPELLING(sgemm, float)
ZARN_GEMM_SPELLING(sgemm_, float)
ZARN_GEMM_SPELLING(SGEMM, float)
ZARN_GEMM_SPELLING(dgemm, double)
ZARN_GEMM_SPELLING(dgemm_, double)
ZARN_GEMM_SPELLING(DGEMM, double)

extern "C" {
// The checks alone, under the full gemm argument list; the unnamed matrices, scalars and letter
// lengths are ignored.
int zarn_blas_errchk_sgemm(const char *transa, const char *transb, const int *m, const int *n, const int *k,
                           const float *, const float *, const int *lda, const float *, const int *ldb, const float *,
                           const float *, const int *ldc, int, int) {
    return errchk_gemm("SGEMM ", transa, transb, m, n, k, lda, ldb, ldc);
}
int zarn_blas_errchk_dgemm(const char *transa, const char *transb, const int *m, const int *n, const int *k,
                           const double *, const double *, const int *lda, const double *, const int *ldb,
                           const double *, const double *, const int *ldc, int, int) {
    return errchk_gemm("DGEMM ", transa, transb, m, n, k, lda, ldb, ldc);
}
}
