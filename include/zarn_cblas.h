/*
 * zarn_cblas.h - CBLAS routines of libjzarn: arguments by value, a storage
 * layout for the matrix routines and enumerated transpose options.  Each
 * routine checks its arguments (reporting through cblas_xerbla, where the
 * layout counts as parameter 1), maps a row-major problem onto the
 * column-major one, and calls the Fortran-style routine of zarn_blas.h.
 */
#ifndef ZARN_CBLAS_H
#define ZARN_CBLAS_H

#include "zarn_serv.h"

#if defined(__cplusplus)
extern "C" {
#endif

typedef enum CBLAS_LAYOUT { CblasRowMajor = 101, CblasColMajor = 102 } CBLAS_LAYOUT;
typedef enum CBLAS_TRANSPOSE { CblasNoTrans = 111, CblasTrans = 112, CblasConjTrans = 113 } CBLAS_TRANSPOSE;
typedef CBLAS_LAYOUT CBLAS_ORDER;

ZARN_API void cblas_sgemm(CBLAS_LAYOUT layout, CBLAS_TRANSPOSE transa, CBLAS_TRANSPOSE transb, int m, int n, int k,
                          float alpha, const float *a, int lda, const float *b, int ldb, float beta, float *c, int ldc);
ZARN_API void cblas_dgemm(CBLAS_LAYOUT layout, CBLAS_TRANSPOSE transa, CBLAS_TRANSPOSE transb, int m, int n, int k,
                          double alpha, const double *a, int lda, const double *b, int ldb, double beta, double *c,
                          int ldc);
ZARN_API void cblas_sgemv(CBLAS_LAYOUT layout, CBLAS_TRANSPOSE trans, int m, int n, float alpha, const float *a,
                          int lda, const float *x, int incx, float beta, float *y, int incy);
ZARN_API void cblas_dgemv(CBLAS_LAYOUT layout, CBLAS_TRANSPOSE trans, int m, int n, double alpha, const double *a,
                          int lda, const double *x, int incx, double beta, double *y, int incy);
ZARN_API void cblas_sger(CBLAS_LAYOUT layout, int m, int n, float alpha, const float *x, int incx, const float *y,
                         int incy, float *a, int lda);
ZARN_API void cblas_dger(CBLAS_LAYOUT layout, int m, int n, double alpha, const double *x, int incx, const double *y,
                         int incy, double *a, int lda);
ZARN_API void cblas_saxpy(int n, float alpha, const float *x, int incx, float *y, int incy);
ZARN_API void cblas_daxpy(int n, double alpha, const double *x, int incx, double *y, int incy);
ZARN_API float cblas_sdot(int n, const float *x, int incx, const float *y, int incy);
ZARN_API double cblas_ddot(int n, const double *x, int incx, const double *y, int incy);
ZARN_API void cblas_sscal(int n, float alpha, float *x, int incx);
ZARN_API void cblas_dscal(int n, double alpha, double *x, int incx);

ZARN_API void cblas_xerbla(const char *name, int number);
ZARN_API void cblas_xerbla_malloc_error(const char *name);

#if defined(__cplusplus)
}
#endif
#endif /* ZARN_CBLAS_H */
