// CBLAS level-1 and level-2 routines and the CBLAS error reporters.
//
// The matrix routines check what is particular to the C interface (the
// layout counts as parameter 1), map a row-major problem onto the
// column-major one, and call the lower-case Fortran-style routine, which
// checks again and runs the driver.
#include "blas/blas_internal.h"
#include "blas/cblas_enum.h"
#include "zarn_blas.h"
#include "zarn_cblas.h"

namespace {

inline int max1(int v) { return v > 1 ? v : 1; }

// The option character of a gemv, or null for an invalid transpose value.
const char *gemv_option(int layout, int trans) {
    if (layout == CblasColMajor) {
        switch (trans) {
        case CblasNoTrans:
            return "N";
        case CblasTrans:
            return "T";
        case CblasConjTrans:
            return "C";
        default:
            return nullptr;
        }
    }
    // A row-major matrix read by columns is already transposed, so the option flips.
    // CblasConjTrans can share "N" with CblasTrans because the routines here take only real data,
    // where conjugation changes nothing.
    switch (trans) {
    case CblasNoTrans:
        return "T";
    case CblasTrans:
    case CblasConjTrans:
        return "N";
    default:
        return nullptr;
    }
}

template <typename T, typename Fortran>
void cblas_gemv_body(const char *name, Fortran fortran, int layout, int trans, int m, int n, T alpha, const T *a,
                     int lda, const T *x, int incx, T beta, T *y, int incy) {
    // This must precede gemv_option, which treats every layout other than CblasColMajor as
    // row-major.
    if (layout != CblasRowMajor && layout != CblasColMajor) return cblas_xerbla(name, 1);
    const char *opt = gemv_option(layout, trans);
    if (opt == nullptr) return cblas_xerbla(name, 2);
    if (m < 0) return cblas_xerbla(name, 3);
    if (n < 0) return cblas_xerbla(name, 4);
    // The bound follows the stored matrix, not the operation, so trans plays no part: a 2 by 3
    // matrix needs lda of at least 3 in row-major and 2 in column-major.
    if (lda < max1(layout == CblasColMajor ? m : n)) return cblas_xerbla(name, 7);
    if (incx == 0) return cblas_xerbla(name, 9);
    if (incy == 0) return cblas_xerbla(name, 12);
    // Placed after the checks so that bad arguments are reported even for an empty problem. When m
    // or n is zero, y is left as it is, without being scaled by beta.
    if (m == 0 || n == 0 || (alpha == 0 && beta == 1)) return;
    // Row-major swaps only the dimensions, since opt already carries the flip. x and y keep their
    // roles: a row-major 2 by 3 matrix goes down as 3 by 2, and untransposed it still takes 3
    // elements of x and yields 2 of y.
    if (layout == CblasColMajor)
        fortran(opt, &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy);
    else
        fortran(opt, &n, &m, &alpha, a, &lda, x, &incx, &beta, y, &incy);
}

template <typename T, typename Fortran>
void cblas_ger_body(const char *name, Fortran fortran, int layout, int m, int n, T alpha, const T *x, int incx,
                    const T *y, int incy, T *a, int lda) {
    if (layout != CblasRowMajor && layout != CblasColMajor) return cblas_xerbla(name, 1);
    if (m < 0) return cblas_xerbla(name, 2);
    if (n < 0) return cblas_xerbla(name, 3);
    // Tested before the increments despite its higher position, so a call with both lda and incx
    // wrong reports 10, not 6.
    if (lda < max1(layout == CblasColMajor ? m : n)) return cblas_xerbla(name, 10);
    if (incx == 0) return cblas_xerbla(name, 6);
    if (incy == 0) return cblas_xerbla(name, 8);
    // The transpose of x times y' is y times x', so row-major exchanges the vectors and their
    // increments along with m and n.
    if (layout == CblasColMajor)
        fortran(&m, &n, &alpha, x, &incx, y, &incy, a, &lda);
    else
        fortran(&n, &m, &alpha, y, &incy, x, &incx, a, &lda);
}

} // namespace

using zarn_cblas::as_int;

extern "C" {

// The cdecl reporter is registered before it is called. It takes the number by address, hence the
// local copy, and an explicit name length, whose scan is capped at 4096.
void cblas_xerbla(const char *name, int number) {
    zarn_serv_set_xerbla_interface(cdecl_xerbla);
    int info = number;
    cdecl_xerbla(name, &info, static_cast<int>(zarn_serv_strnlen_s(name, 4096)));
}

// Sends 1000 in place of an argument position; the positions reported by the routines here stay
// far below it.
void cblas_xerbla_malloc_error(const char *name) { cblas_xerbla(name, 1000); }

void cblas_sgemv(CBLAS_LAYOUT layout, CBLAS_TRANSPOSE trans, int m, int n, float alpha, const float *a, int lda,
                 const float *x, int incx, float beta, float *y, int incy) {
    cblas_gemv_body<float>("cblas_sgemv", sgemv, as_int(layout), as_int(trans), m, n, alpha, a, lda, x, incx, beta, y,
                           incy);
}
void cblas_dgemv(CBLAS_LAYOUT layout, CBLAS_TRANSPOSE trans, int m, int n, double alpha, const double *a, int lda,
                 const double *x, int incx, double beta, double *y, int incy) {
    cblas_gemv_body<double>("cblas_dgemv", dgemv, as_int(layout), as_int(trans), m, n, alpha, a, lda, x, incx, beta, y,
                            incy);
}
void cblas_sger(CBLAS_LAYOUT layout, int m, int n, float alpha, const float *x, int incx, const float *y, int incy,
                float *a, int lda) {
    cblas_ger_body<float>("cblas_sger", sger, as_int(layout), m, n, alpha, x, incx, y, incy, a, lda);
}
void cblas_dger(CBLAS_LAYOUT layout, int m, int n, double alpha, const double *x, int incx, const double *y, int incy,
                double *a, int lda) {
    cblas_ger_body<double>("cblas_dger", dger, as_int(layout), m, n, alpha, x, incx, y, incy, a, lda);
}
// The level-1 wrappers have no layout to map and check nothing themselves: n and the increments,
// zero or negative included, reach the Fortran-style routine unchanged, with scalars passed by
// address.
void cblas_saxpy(int n, float alpha, const float *x, int incx, float *y, int incy) {
    saxpy(&n, &alpha, x, &incx, y, &incy);
}
void cblas_daxpy(int n, double alpha, const double *x, int incx, double *y, int incy) {
    daxpy(&n, &alpha, x, &incx, y, &incy);
}
float cblas_sdot(int n, const float *x, int incx, const float *y, int incy) { return sdot(&n, x, &incx, y, &incy); }
double cblas_ddot(int n, const double *x, int incx, const double *y, int incy) { return ddot(&n, x, &incx, y, &incy); }
void cblas_sscal(int n, float alpha, float *x, int incx) { sscal(&n, &alpha, x, &incx); }
void cblas_dscal(int n, double alpha, double *x, int incx) { dscal(&n, &alpha, x, &incx); }

} // extern "C"
