// The exported kernels zarn_blas_<set>_<op> of one kernel set, generated
// from the generic families.  The including file defines:
//   ZARN_L12_K(op)       the set's kernel name for op
//   ZARN_L12_PART        1 for the level-1 kernels, 2 for the level-2 ones
//   ZARN_L12_FUSED       1 for the fused family (FS, FD traits), 0 for the
//                        portable one (PS, PD traits)
//   ZARN_L12_GEMV_WIDE   portable family: 1 for the faster dot-form order
//   ZARN_L12_SGEMV_CNR, ZARN_L12_DGEMV_CNR
//                        portable family: 1 when the gemv continues in the
//                        fixed-order form unless the reproducibility
//                        branch is OFF
// and includes this file inside its namespace's closing scope (at file
// scope, after the namespace).

#if ZARN_L12_FUSED
#define ZARN_L12_FAM fused
// These are bare names, looked up as ZARN_L12_NS::FS and ZARN_L12_NS::FD in the calls below, so
// ZARN_L12_NS must name the set's namespace and that namespace must declare them.
#define ZARN_L12_S FS
#define ZARN_L12_D FD
#else
// The family name is a namespace within the set's own; both families must offer axpy, copy, dot,
// scal, ger and madd under the same names for the wrappers to compile with either.
#define ZARN_L12_FAM portable
#define ZARN_L12_S PS
#define ZARN_L12_D PD
#endif

extern "C" {

#if ZARN_L12_PART == 1
// Scalars arrive by pointer, as in the Fortran BLAS interface, and all are read before the kernel
// looks at n; even an empty call needs valid pointers for alpha and the increments.
void ZARN_L12_K(xsaxpy)(const zint *n, const float *alpha, const float *x, const zint *incx, float *y,
                        const zint *incy) {
    ZARN_L12_NS::ZARN_L12_FAM::axpy<ZARN_L12_NS::ZARN_L12_S>(*n, *alpha, x, *incx, y, *incy);
}
void ZARN_L12_K(xdaxpy)(const zint *n, const double *alpha, const double *x, const zint *incx, double *y,
                        const zint *incy) {
    ZARN_L12_NS::ZARN_L12_FAM::axpy<ZARN_L12_NS::ZARN_L12_D>(*n, *alpha, x, *incx, y, *incy);
}
void ZARN_L12_K(xscopy)(const zint *n, const float *x, const zint *incx, float *y, const zint *incy) {
    ZARN_L12_NS::ZARN_L12_FAM::copy<ZARN_L12_NS::ZARN_L12_S>(*n, x, *incx, y, *incy);
}
void ZARN_L12_K(xdcopy)(const zint *n, const double *x, const zint *incx, double *y, const zint *incy) {
    ZARN_L12_NS::ZARN_L12_FAM::copy<ZARN_L12_NS::ZARN_L12_D>(*n, x, *incx, y, *incy);
}
// The sum is formed and returned in float; nothing here widens it to double.
float ZARN_L12_K(xsdot)(const zint *n, const float *x, const zint *incx, const float *y, const zint *incy) {
    return ZARN_L12_NS::ZARN_L12_FAM::dot<ZARN_L12_NS::ZARN_L12_S>(*n, x, *incx, y, *incy);
}
double ZARN_L12_K(xddot)(const zint *n, const double *x, const zint *incx, const double *y, const zint *incy) {
    return ZARN_L12_NS::ZARN_L12_FAM::dot<ZARN_L12_NS::ZARN_L12_D>(*n, x, *incx, y, *incy);
}
void ZARN_L12_K(xsscal)(const zint *n, const float *alpha, float *x, const zint *incx) {
    ZARN_L12_NS::ZARN_L12_FAM::scal<ZARN_L12_NS::ZARN_L12_S>(*n, *alpha, x, *incx);
}
void ZARN_L12_K(xdscal)(const zint *n, const double *alpha, double *x, const zint *incx) {
    ZARN_L12_NS::ZARN_L12_FAM::scal<ZARN_L12_NS::ZARN_L12_D>(*n, *alpha, x, *incx);
}
#endif

#if ZARN_L12_PART == 2
#if ZARN_L12_FUSED
// Expands to two statements, the first of which may return from the enclosing function, so use it
// only as a full statement in a void body. With m or n zero y stays as it is, even for beta = 0.
// With alpha = 0 and beta = 0.5 the call goes on, because y still has to be scaled.
#define ZARN_L12_GEMV(P, NAME)                                                                                         \
    if (*m == 0 || *n == 0 || (*alpha == 0 && *beta == 1)) return;                                                     \
    ZARN_L12_NS::fused::gemv<ZARN_L12_NS::P>(trans, *m, *n, *alpha, a, *lda, x, *incx, *beta, y, *incy, NAME)
#else
// The true form needs WIDE set and either CNR = 0 or the branch OFF. With WIDE = 1, CNR = 1 and a
// branch other than OFF, the inner condition holds, its negation fails and the false form runs.
// With WIDE = 0 the setting is not even queried.
#define ZARN_L12_GEMV(P, CNR)                                                                                          \
    if (*m == 0 || *n == 0 || (*alpha == 0 && *beta == 1)) return;                                                     \
    if (ZARN_L12_GEMV_WIDE && !((CNR) && zarn_serv_cbwr_get(1) != ZARN_CBWR_OFF))                                      \
        ZARN_L12_NS::portable::gemv<ZARN_L12_NS::P, true>(trans, *m, *n, *alpha, a, *lda, x, *incx, *beta, y, *incy);  \
    else                                                                                                               \
        ZARN_L12_NS::portable::gemv<ZARN_L12_NS::P, false>(trans, *m, *n, *alpha, a, *lda, x, *incx, *beta, y, *incy)
#endif

// trans_len is the character length that Fortran compilers append to the arguments; the choice of
// form rests on trans alone.
void ZARN_L12_K(xsgemv)(const char *trans, const zint *m, const zint *n, const float *alpha, const float *a,
                        const zint *lda, const float *x, const zint *incx, const float *beta, float *y,
                        const zint *incy, zint trans_len) {
#if ZARN_L12_FUSED
    // The name is handed to the pointer check that runs after the scratch block is requested.
    ZARN_L12_GEMV(FS, "SGEMV");
#else
    ZARN_L12_GEMV(PS, ZARN_L12_SGEMV_CNR);
#endif
}
void ZARN_L12_K(xdgemv)(const char *trans, const zint *m, const zint *n, const double *alpha, const double *a,
                        const zint *lda, const double *x, const zint *incx, const double *beta, double *y,
                        const zint *incy, zint trans_len) {
#if ZARN_L12_FUSED
    ZARN_L12_GEMV(FD, "DGEMV");
#else
    ZARN_L12_GEMV(PD, ZARN_L12_DGEMV_CNR);
#endif
}
void ZARN_L12_K(xsger)(const zint *m, const zint *n, const float *alpha, const float *x, const zint *incx,
                       const float *y, const zint *incy, float *a, const zint *lda) {
    ZARN_L12_NS::ZARN_L12_FAM::ger<ZARN_L12_NS::ZARN_L12_S>(*m, *n, *alpha, x, *incx, y, *incy, a, *lda);
}
void ZARN_L12_K(xdger)(const zint *m, const zint *n, const double *alpha, const double *x, const zint *incx,
                       const double *y, const zint *incy, double *a, const zint *lda) {
    ZARN_L12_NS::ZARN_L12_FAM::ger<ZARN_L12_NS::ZARN_L12_D>(*m, *n, *alpha, x, *incx, y, *incy, a, *lda);
}
// transa and transb take no part in the computation: x, y and their increments must already
// describe the column and row factors, whatever the transposes were.
void ZARN_L12_K(xsgemmger)(const char *transa, const char *transb, const zint *m, const zint *n, const float *alpha,
                           const float *x, const zint *incx, const float *y, const zint *incy, const float *beta,
                           float *c, const zint *ldc) {
    // The madd of the family decides the rounding: once per element when fused, after the product
    // and again after the sum when portable.
    ZARN_L12_NS::gemmger_cols<ZARN_L12_NS::ZARN_L12_S, ZARN_L12_NS::ZARN_L12_FAM::madd<ZARN_L12_NS::ZARN_L12_S>>(
        *m, *n, *alpha, x, *incx, y, *incy, *beta, c, *ldc);
}
void ZARN_L12_K(xdgemmger)(const char *transa, const char *transb, const zint *m, const zint *n, const double *alpha,
                           const double *x, const zint *incx, const double *y, const zint *incy, const double *beta,
                           double *c, const zint *ldc) {
    ZARN_L12_NS::gemmger_cols<ZARN_L12_NS::ZARN_L12_D, ZARN_L12_NS::ZARN_L12_FAM::madd<ZARN_L12_NS::ZARN_L12_D>>(
        *m, *n, *alpha, x, *incx, y, *incy, *beta, c, *ldc);
}
#endif

} // extern "C"
