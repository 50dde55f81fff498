// cblas_sgemm and cblas_dgemm: C interface checks, the row-major problem
// mapped onto the column-major one (operands exchanged, transposed), and
// the call of the Fortran-style routine.
#include "blas/cblas_enum.h"
#include "blas/gemm_internal.h"
#include "zarn_blas.h"
#include "zarn_cblas.h"

namespace {

// Indexed by the transpose value minus CblasNoTrans, so the three enumerators must stay
// consecutive in this order. The subtraction is in range only after trans_valid has accepted the
// value.
const char *const ftrans[3] = {"N", "T", "C"};

inline bool trans_valid(int t) { return t == CblasNoTrans || t == CblasTrans || t == CblasConjTrans; }
inline int imax1(int v) { return v > 1 ? v : 1; }

// Error numbers are argument positions counted from layout as 1, which makes lda 9, ldb 11 and ldc
// 14. Only the first failure found is reported.
template <class T, class F>
void cblas_gemm(const char *name, F fortran, int layout, int transa, int transb, int m, int n, int k, T alpha,
                const T *a, int lda, const T *b, int ldb, T beta, T *c, int ldc) {
    int info = 0;
    if (!trans_valid(transa))
        info = 2;
    else if (!trans_valid(transb))
        info = 3;
    else if (m < 0)
        info = 4;
    else if (n < 0)
        info = 5;
    else if (k < 0)
        info = 6;
    else if (layout == CblasRowMajor) {
        // A row-major leading dimension spans a row: an untransposed A is m by k, so lda must be
        // at least k. imax1 keeps the minimum at 1 when a dimension is zero.
        if (lda < imax1(transa == CblasNoTrans ? k : m))
            info = 9;
        else if (ldb < imax1(transb == CblasNoTrans ? n : k))
            info = 11;
        else if (ldc < imax1(n))
            info = 14;
    } else if (layout == CblasColMajor) {
        if (lda < imax1(transa == CblasNoTrans ? m : k))
            info = 9;
        else if (ldb < imax1(transb == CblasNoTrans ? k : n))
            info = 11;
        else if (ldc < imax1(m))
            info = 14;
    } else {
        // Layout is judged last, so a bad layout together with a negative m reports 4, not 1.
        info = 1;
    }
    if (info) {
        cblas_xerbla(name, info);
        return;
    }
    // Row-major storage read by columns is the transpose, and the transpose of a product reverses
    // its factors. B therefore goes first and m and n swap, while each operand keeps its own flag.
    // With m=2, n=4, k=3 and no transposes, the routine gets a 4 by 3 B, a 3 by 2 A and a 4 by 2
    // C.
    if (layout == CblasRowMajor)
        fortran(ftrans[transb - CblasNoTrans], ftrans[transa - CblasNoTrans], &n, &m, &k, &alpha, b, &ldb, a, &lda,
                &beta, c, &ldc);
    else
        fortran(ftrans[transa - CblasNoTrans], ftrans[transb - CblasNoTrans], &m, &n, &k, &alpha, a, &lda, b, &ldb,
                &beta, c, &ldc);
}

} // namespace

using zarn_cblas::as_int;

extern "C" {

ZARN_API void cblas_sgemm(CBLAS_LAYOUT layout, CBLAS_TRANSPOSE transa, CBLAS_TRANSPOSE transb, int m, int n, int k,
                          float alpha, const float *a, int lda, const float *b, int ldb, float beta, float *c,
                          int ldc) {
    cblas_gemm<float>("cblas_sgemm", sgemm, as_int(layout), as_int(transa), as_int(transb), m, n, k, alpha, a, lda, b,
                      ldb, beta, c, ldc);
}

ZARN_API void cblas_dgemm(CBLAS_LAYOUT layout, CBLAS_TRANSPOSE transa, CBLAS_TRANSPOSE transb, int m, int n, int k,
                          double alpha, const double *a, int lda, const double *b, int ldb, double beta, double *c,
                          int ldc) {
    cblas_gemm<double>("cblas_dgemm", dgemm, as_int(layout), as_int(transa), as_int(transb), m, n, k, alpha, a, lda, b,
                       ldb, beta, c, ldc);
}

} // extern "C"
