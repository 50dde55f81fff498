// Native methods of the level-1/level-2 BLAS routines of
// com.velgo.analytics.quarn.zarn.ZARN: gemv, ger, axpy, dot and scal in
// both precisions.  Each makes one column-major CBLAS call with array +
// offset pointers.
//
// When the arguments pass the BLAS checks (so that the call will touch its
// arrays), every element it will touch, from the sizes, increments, leading
// dimension and offsets, must lie inside its array: otherwise the method
// raises ArrayIndexOutOfBoundsException (or NullPointerException for a null
// array) and writes nothing.  Short arrays are copied instead of pinned
// (jni_util.h): the range of the written one is then checked as it is
// copied back, after the call.  Invalid sizes are left to the CBLAS and
// BLAS layers, which report them and return.
#include <jni.h>
#include <stdint.h>

#include "jni/zarn/jni_util.h"
#include "zarn_cblas.h"

using zarn_jni::pinned;

namespace {

#define ZARN_JNI_NAME(m) Java_com_velgo_analytics_quarn_zarn_ZARN_##m

// Transposition char: T or t transposes, anything else does not.
inline CBLAS_TRANSPOSE trans_code(jchar c) { return (c & ~0x20) == 'T' ? CblasTrans : CblasNoTrans; }

// Elements a vector of n elements with increment inc reaches from its start.
inline int64_t vec_extent(jint n, jint inc) {
    int64_t a = inc < 0 ? -static_cast<int64_t>(inc) : inc;
    return n > 0 ? 1 + (static_cast<int64_t>(n) - 1) * a : 0;
}

// Elements a column-major m x n matrix with leading dimension lda reaches.
inline int64_t mat_extent(jint m, jint n, jint lda) {
    return m > 0 && n > 0 ? static_cast<int64_t>(lda) * (n - 1) + m : 0;
}

// Raises NullPointerException when an array the call touches is null.
bool touched_non_null(JNIEnv *env, const pinned *args, const int64_t *extents, int count) {
    for (int i = 0; i < count; ++i) {
        if (extents[i] > 0 && args[i].array == nullptr) {
            jclass cls = env->FindClass("java/lang/NullPointerException");
            if (cls != nullptr) env->ThrowNew(cls, "array is null");
            return false;
        }
    }
    return true;
}

// A strided vector written in place leaves the elements between its own.
inline bool strided(jint inc) { return inc != 1 && inc != -1; }

template <typename T, typename JA, typename F>
void gemv_method(JNIEnv *env, F cblas, jchar trans, jint m, jint n, T alpha, JA a, jint aOffset, jint lda, JA x,
                 jint xOffset, jint incx, T beta, JA y, jint yOffset, jint incy) {
    pinned args[] = {zarn_jni::in(a, aOffset, sizeof(T)), zarn_jni::in(x, xOffset, sizeof(T)),
                     zarn_jni::inout(y, yOffset, sizeof(T), strided(incy))};
    const CBLAS_TRANSPOSE t = trans_code(trans);
    const bool valid = m >= 0 && n >= 0 && lda >= (m > 1 ? m : 1) && incx != 0 && incy != 0;
    int64_t ext[] = {0, 0, 0};
    if (valid && m > 0 && n > 0 && !(alpha == 0 && beta == 1)) {
        const bool nt = t == CblasNoTrans;
        ext[0] = mat_extent(m, n, lda);
        ext[1] = vec_extent(nt ? n : m, incx);
        ext[2] = vec_extent(nt ? m : n, incy);
        if (!touched_non_null(env, args, ext, 3)) return;
    }
    zarn_jni::call_on_arrays<T>(env, args, ext, 3, [&](T *const *p) {
        cblas(CblasColMajor, t, m, n, alpha, p[0], lda, p[1], incx, beta, p[2], incy);
    });
}

template <typename T, typename JA, typename F>
void ger_method(JNIEnv *env, F cblas, jint m, jint n, T alpha, JA x, jint xOffset, jint incx, JA y, jint yOffset,
                jint incy, JA a, jint aOffset, jint lda) {
    pinned args[] = {zarn_jni::in(x, xOffset, sizeof(T)), zarn_jni::in(y, yOffset, sizeof(T)),
                     zarn_jni::inout(a, aOffset, sizeof(T), lda != m)};
    const bool valid = m >= 0 && n >= 0 && lda >= (m > 1 ? m : 1) && incx != 0 && incy != 0;
    int64_t ext[] = {0, 0, 0};
    if (valid && m > 0 && n > 0 && alpha != 0) {
        ext[0] = vec_extent(m, incx);
        ext[1] = vec_extent(n, incy);
        ext[2] = mat_extent(m, n, lda);
        if (!touched_non_null(env, args, ext, 3)) return;
    }
    zarn_jni::call_on_arrays<T>(
        env, args, ext, 3, [&](T *const *p) { cblas(CblasColMajor, m, n, alpha, p[0], incx, p[1], incy, p[2], lda); });
}

template <typename T, typename JA, typename F>
void axpy_method(JNIEnv *env, F cblas, jint n, T alpha, JA x, jint xOffset, jint incx, JA y, jint yOffset, jint incy) {
    pinned args[] = {zarn_jni::in(x, xOffset, sizeof(T)), zarn_jni::inout(y, yOffset, sizeof(T), strided(incy))};
    int64_t ext[] = {0, 0};
    if (n > 0 && alpha != 0) {
        ext[0] = vec_extent(n, incx);
        ext[1] = vec_extent(n, incy);
        if (!touched_non_null(env, args, ext, 2)) return;
    }
    zarn_jni::call_on_arrays<T>(env, args, ext, 2, [&](T *const *p) { cblas(n, alpha, p[0], incx, p[1], incy); });
}

template <typename T, typename JA, typename F>
T dot_method(JNIEnv *env, F cblas, jint n, JA x, jint xOffset, jint incx, JA y, jint yOffset, jint incy) {
    pinned args[] = {zarn_jni::in(x, xOffset, sizeof(T)), zarn_jni::in(y, yOffset, sizeof(T))};
    int64_t ext[] = {0, 0};
    if (n > 0) {
        ext[0] = vec_extent(n, incx);
        ext[1] = vec_extent(n, incy);
        if (!touched_non_null(env, args, ext, 2)) return 0;
    }
    T r = 0;
    zarn_jni::call_on_arrays<T>(env, args, ext, 2, [&](T *const *p) { r = cblas(n, p[0], incx, p[1], incy); });
    return r;
}

template <typename T, typename JA, typename F>
void scal_method(JNIEnv *env, F cblas, jint n, T alpha, JA x, jint xOffset, jint incx) {
    pinned args[] = {zarn_jni::inout(x, xOffset, sizeof(T), strided(incx))};
    int64_t ext[] = {0};
    if (n > 0) {
        ext[0] = vec_extent(n, incx);
        if (!touched_non_null(env, args, ext, 1)) return;
    }
    zarn_jni::call_on_arrays<T>(env, args, ext, 1, [&](T *const *p) { cblas(n, alpha, p[0], incx); });
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL ZARN_JNI_NAME(vsgemv)(JNIEnv *env, jclass, jchar trans, jint m, jint n, jfloat alpha,
                                             jfloatArray a, jint aOffset, jint lda, jfloatArray x, jint xOffset,
                                             jint incx, jfloat beta, jfloatArray y, jint yOffset, jint incy) {
    gemv_method<float>(env, cblas_sgemv, trans, m, n, alpha, a, aOffset, lda, x, xOffset, incx, beta, y, yOffset, incy);
}
JNIEXPORT void JNICALL ZARN_JNI_NAME(vdgemv)(JNIEnv *env, jclass, jchar trans, jint m, jint n, jdouble alpha,
                                             jdoubleArray a, jint aOffset, jint lda, jdoubleArray x, jint xOffset,
                                             jint incx, jdouble beta, jdoubleArray y, jint yOffset, jint incy) {
    gemv_method<double>(env, cblas_dgemv, trans, m, n, alpha, a, aOffset, lda, x, xOffset, incx, beta, y, yOffset,
                        incy);
}
JNIEXPORT void JNICALL ZARN_JNI_NAME(vsger)(JNIEnv *env, jclass, jint m, jint n, jfloat alpha, jfloatArray x,
                                            jint xOffset, jint incx, jfloatArray y, jint yOffset, jint incy,
                                            jfloatArray a, jint aOffset, jint lda) {
    ger_method<float>(env, cblas_sger, m, n, alpha, x, xOffset, incx, y, yOffset, incy, a, aOffset, lda);
}
JNIEXPORT void JNICALL ZARN_JNI_NAME(vdger)(JNIEnv *env, jclass, jint m, jint n, jdouble alpha, jdoubleArray x,
                                            jint xOffset, jint incx, jdoubleArray y, jint yOffset, jint incy,
                                            jdoubleArray a, jint aOffset, jint lda) {
    ger_method<double>(env, cblas_dger, m, n, alpha, x, xOffset, incx, y, yOffset, incy, a, aOffset, lda);
}
JNIEXPORT void JNICALL ZARN_JNI_NAME(vsaxpy)(JNIEnv *env, jclass, jint n, jfloat a, jfloatArray x, jint xOffset,
                                             jint incx, jfloatArray y, jint yOffset, jint incy) {
    axpy_method<float>(env, cblas_saxpy, n, a, x, xOffset, incx, y, yOffset, incy);
}
JNIEXPORT void JNICALL ZARN_JNI_NAME(vdaxpy)(JNIEnv *env, jclass, jint n, jdouble a, jdoubleArray x, jint xOffset,
                                             jint incx, jdoubleArray y, jint yOffset, jint incy) {
    axpy_method<double>(env, cblas_daxpy, n, a, x, xOffset, incx, y, yOffset, incy);
}
JNIEXPORT jfloat JNICALL ZARN_JNI_NAME(vsdot)(JNIEnv *env, jclass, jint n, jfloatArray x, jint xOffset, jint incx,
                                              jfloatArray y, jint yOffset, jint incy) {
    return dot_method<float>(env, cblas_sdot, n, x, xOffset, incx, y, yOffset, incy);
}
JNIEXPORT jdouble JNICALL ZARN_JNI_NAME(vddot)(JNIEnv *env, jclass, jint n, jdoubleArray x, jint xOffset, jint incx,
                                               jdoubleArray y, jint yOffset, jint incy) {
    return dot_method<double>(env, cblas_ddot, n, x, xOffset, incx, y, yOffset, incy);
}
JNIEXPORT void JNICALL ZARN_JNI_NAME(vsscal)(JNIEnv *env, jclass, jint n, jfloat a, jfloatArray x, jint xOffset,
                                             jint incx) {
    scal_method<float>(env, cblas_sscal, n, a, x, xOffset, incx);
}
JNIEXPORT void JNICALL ZARN_JNI_NAME(vdscal)(JNIEnv *env, jclass, jint n, jdouble a, jdoubleArray x, jint xOffset,
                                             jint incx) {
    scal_method<double>(env, cblas_dscal, n, a, x, xOffset, incx);
}

} // extern "C"
