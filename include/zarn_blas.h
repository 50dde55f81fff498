/*
 * zarn_blas.h - Fortran-style BLAS routines of libjzarn.
 *
 * Every routine exists in three spellings (sgemv, sgemv_, SGEMV) that behave
 * identically.  All arguments are passed by reference; integers are 32-bit
 * (LP64 interface).  Option characters are read from their first character,
 * case-insensitively.  Invalid arguments of the matrix routines are
 * reported through xerbla and the routine returns without computing.
 */
#ifndef ZARN_BLAS_H
#define ZARN_BLAS_H

#include "zarn_serv.h"

#if defined(__cplusplus)
extern "C" {
#endif

#define ZARN_BLAS_SPELL3(ret, lower, under, upper, params)                                                             \
    ZARN_API ret lower params;                                                                                         \
    ZARN_API ret under params;                                                                                         \
    ZARN_API ret upper params;

/* C := alpha*op(A)*op(B) + beta*C */
ZARN_BLAS_SPELL3(void, sgemm, sgemm_, SGEMM,
                 (const char *transa, const char *transb, const int *m, const int *n, const int *k, const float *alpha,
                  const float *a, const int *lda, const float *b, const int *ldb, const float *beta, float *c,
                  const int *ldc))
ZARN_BLAS_SPELL3(void, dgemm, dgemm_, DGEMM,
                 (const char *transa, const char *transb, const int *m, const int *n, const int *k, const double *alpha,
                  const double *a, const int *lda, const double *b, const int *ldb, const double *beta, double *c,
                  const int *ldc))
/* y := alpha*op(A)*x + beta*y */
ZARN_BLAS_SPELL3(void, sgemv, sgemv_, SGEMV,
                 (const char *trans, const int *m, const int *n, const float *alpha, const float *a, const int *lda,
                  const float *x, const int *incx, const float *beta, float *y, const int *incy))
ZARN_BLAS_SPELL3(void, dgemv, dgemv_, DGEMV,
                 (const char *trans, const int *m, const int *n, const double *alpha, const double *a, const int *lda,
                  const double *x, const int *incx, const double *beta, double *y, const int *incy))
/* A := alpha*x*y' + A */
ZARN_BLAS_SPELL3(void, sger, sger_, SGER,
                 (const int *m, const int *n, const float *alpha, const float *x, const int *incx, const float *y,
                  const int *incy, float *a, const int *lda))
ZARN_BLAS_SPELL3(void, dger, dger_, DGER,
                 (const int *m, const int *n, const double *alpha, const double *x, const int *incx, const double *y,
                  const int *incy, double *a, const int *lda))
/* y := alpha*x + y */
ZARN_BLAS_SPELL3(void, saxpy, saxpy_, SAXPY,
                 (const int *n, const float *alpha, const float *x, const int *incx, float *y, const int *incy))
ZARN_BLAS_SPELL3(void, daxpy, daxpy_, DAXPY,
                 (const int *n, const double *alpha, const double *x, const int *incx, double *y, const int *incy))
/* x . y */
ZARN_BLAS_SPELL3(float, sdot, sdot_, SDOT,
                 (const int *n, const float *x, const int *incx, const float *y, const int *incy))
ZARN_BLAS_SPELL3(double, ddot, ddot_, DDOT,
                 (const int *n, const double *x, const int *incx, const double *y, const int *incy))
/* x := alpha*x */
ZARN_BLAS_SPELL3(void, sscal, sscal_, SSCAL, (const int *n, const float *alpha, float *x, const int *incx))
ZARN_BLAS_SPELL3(void, dscal, dscal_, DSCAL, (const int *n, const double *alpha, double *x, const int *incx))

#undef ZARN_BLAS_SPELL3

#if defined(__cplusplus)
}
#endif
#endif /* ZARN_BLAS_H */
