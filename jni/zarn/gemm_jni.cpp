// Native methods vsgemm and vdgemm of com.velgo.analytics.quarn.zarn.ZARN:
// range checks, pinning of a, b and c (in that order), one column-major
// CBLAS call, unpinning (a, b, c).
#include <jni.h>

#include "jni/zarn/jni_util.h"
#include "zarn_cblas.h"

using zarn_jni::elem;
using zarn_jni::pinned;

namespace {

// 'T' or 't' (the char with bit 5 cleared equals 'T') is the transpose;
// every other char (N, n, C, c, ...) none.
inline CBLAS_TRANSPOSE trans_code(jchar c) {
    return (jchar)(c & ~0x20) == 'T' ? CblasTrans : CblasNoTrans;
}

inline int64_t max1(int64_t v) { return v > 1 ? v : 1; }

// Elements a column-major rows x cols operand with leading dimension ld
// reaches from its first element; 0 when it reaches nothing.
inline int64_t matrix_extent(int64_t rows, int64_t cols, int64_t ld) {
    if (rows <= 0 || cols <= 0) return 0;
    return (cols - 1) * ld + rows;
}

template <class T, class JA, class F>
void gemm_method(JNIEnv *env, F cblas, jchar transa, jchar transb, jint m, jint n, jint k, T alpha,
                 JA a, jint aOffset, jint lda, JA b, jint bOffset, jint ldb, T beta, JA c,
                 jint cOffset, jint ldc) {
    const CBLAS_TRANSPOSE ta = trans_code(transa), tb = trans_code(transb);
    const bool an = ta == CblasNoTrans, bn = tb == CblasNoTrans;
    pinned args[] = {zarn_jni::in(a, aOffset, sizeof(T)), zarn_jni::in(b, bOffset, sizeof(T)),
                     zarn_jni::out(c, cOffset, sizeof(T))};
    // Ranges are checked only for arguments the CBLAS layer accepts; it
    // reports the others and reads nothing.
    const bool valid = m >= 0 && n >= 0 && k >= 0 && lda >= max1(an ? m : k) &&
                       ldb >= max1(bn ? k : n) && ldc >= max1(m);
    if (valid && m > 0 && n > 0 && a && b && c) {
        const int64_t ea = k > 0 ? (an ? matrix_extent(m, k, lda) : matrix_extent(k, m, lda)) : 0;
        const int64_t eb = k > 0 ? (bn ? matrix_extent(k, n, ldb) : matrix_extent(n, k, ldb)) : 0;
        if (!zarn_jni::in_bounds(env, a, aOffset, ea)) return;
        if (!zarn_jni::in_bounds(env, b, bOffset, eb)) return;
        if (!zarn_jni::in_bounds(env, c, cOffset, matrix_extent(m, n, ldc))) return;
    }
    if (!zarn_jni::pin_all(env, args, 3)) return;
    cblas(CblasColMajor, ta, tb, m, n, k, alpha, elem<const T>(args[0]), lda,
          elem<const T>(args[1]), ldb, beta, elem<T>(args[2]), ldc);
    zarn_jni::unpin(env, args[0]);
    zarn_jni::unpin(env, args[1]);
    zarn_jni::unpin(env, args[2]);
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsgemm(
    JNIEnv *env, jclass, jchar transa, jchar transb, jint m, jint n, jint k, jfloat alpha,
    jfloatArray a, jint aOffset, jint lda, jfloatArray b, jint bOffset, jint ldb, jfloat beta,
    jfloatArray c, jint cOffset, jint ldc) {
    gemm_method<float>(env, cblas_sgemm, transa, transb, m, n, k, alpha, a, aOffset, lda, b,
                       bOffset, ldb, beta, c, cOffset, ldc);
}

extern "C" JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vdgemm(
    JNIEnv *env, jclass, jchar transa, jchar transb, jint m, jint n, jint k, jdouble alpha,
    jdoubleArray a, jint aOffset, jint lda, jdoubleArray b, jint bOffset, jint ldb, jdouble beta,
    jdoubleArray c, jint cOffset, jint ldc) {
    gemm_method<double>(env, cblas_dgemm, transa, transb, m, n, k, alpha, a, aOffset, lda, b,
                        bOffset, ldb, beta, c, cOffset, ldc);
}
