// Native methods vsgemm and vdgemm of com.velgo.analytics.quarn.zarn.ZARN:
// range checks, pinning of a, b and c (in that order; copies instead when
// all three are short, jni_util.h), one column-major CBLAS call, unpinning
// (c, b, a).
#include <jni.h>

#include "jni/zarn/jni_util.h"
#include "zarn_cblas.h"

using zarn_jni::pinned;

namespace {

// 'T' or 't' (the char with bit 5 cleared equals 'T') is the transpose;
// every other char (N, n, C, c, ...) none.
inline CBLAS_TRANSPOSE trans_code(jchar c) { return (jchar)(c & ~0x20) == 'T' ? CblasTrans : CblasNoTrans; }

inline int64_t max1(int64_t v) { return v > 1 ? v : 1; }

// Elements a column-major rows x cols operand with leading dimension ld
// reaches from its first element; 0 when it reaches nothing.
inline int64_t matrix_extent(int64_t rows, int64_t cols, int64_t ld) {
    if (rows <= 0 || cols <= 0) return 0;
    return (cols - 1) * ld + rows;
}

template <class T, class JA, class F>
void gemm_method(JNIEnv *env, F cblas, jchar transa, jchar transb, jint m, jint n, jint k, T alpha, JA a, jint aOffset,
                 jint lda, JA b, jint bOffset, jint ldb, T beta, JA c, jint cOffset, jint ldc) {
    const CBLAS_TRANSPOSE ta = trans_code(transa), tb = trans_code(transb);
    const bool an = ta == CblasNoTrans, bn = tb == CblasNoTrans;
    // c is read as well unless the call overwrites every element of its
    // range (beta = 0 and no rows between the columns).
    const bool c_written_whole = beta == T(0) && ldc == m;
    pinned args[] = {zarn_jni::in(a, aOffset, sizeof(T)), zarn_jni::in(b, bOffset, sizeof(T)),
                     c_written_whole ? zarn_jni::out(c, cOffset, sizeof(T))
                                     : zarn_jni::inout(c, cOffset, sizeof(T), ldc != m)};
    // Ranges are checked only for arguments the CBLAS layer accepts; it
    // reports the others and reads nothing.
    const bool valid =
        m >= 0 && n >= 0 && k >= 0 && lda >= max1(an ? m : k) && ldb >= max1(bn ? k : n) && ldc >= max1(m);
    int64_t ext[3] = {0, 0, 0};
    if (valid && m > 0 && n > 0 && a && b && c) {
        ext[0] = k > 0 ? (an ? matrix_extent(m, k, lda) : matrix_extent(k, m, lda)) : 0;
        ext[1] = k > 0 ? (bn ? matrix_extent(k, n, ldb) : matrix_extent(n, k, ldb)) : 0;
        ext[2] = matrix_extent(m, n, ldc);
    }
    // Invalid arguments leave every extent 0: the arrays are pinned and the
    // CBLAS layer reports.  k = 0 reads neither a nor b: only c is checked.
    if (ext[2] > 0 && (ext[0] == 0 || ext[1] == 0)) {
        if (!zarn_jni::in_bounds(env, c, cOffset, ext[2])) return;
        ext[2] = 0;
    }
    zarn_jni::call_on_arrays<T>(env, args, ext, 3, [&](T *const *p) {
        cblas(CblasColMajor, ta, tb, m, n, k, alpha, p[0], lda, p[1], ldb, beta, p[2], ldc);
    });
}

} // namespace

extern "C" JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsgemm(
    JNIEnv *env, jclass, jchar transa, jchar transb, jint m, jint n, jint k, jfloat alpha, jfloatArray a, jint aOffset,
    jint lda, jfloatArray b, jint bOffset, jint ldb, jfloat beta, jfloatArray c, jint cOffset, jint ldc) {
    gemm_method<float>(env, cblas_sgemm, transa, transb, m, n, k, alpha, a, aOffset, lda, b, bOffset, ldb, beta, c,
                       cOffset, ldc);
}

extern "C" JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vdgemm(
    JNIEnv *env, jclass, jchar transa, jchar transb, jint m, jint n, jint k, jdouble alpha, jdoubleArray a,
    jint aOffset, jint lda, jdoubleArray b, jint bOffset, jint ldb, jdouble beta, jdoubleArray c, jint cOffset,
    jint ldc) {
    gemm_method<double>(env, cblas_dgemm, transa, transb, m, n, k, alpha, a, aOffset, lda, b, bOffset, ldb, beta, c,
                        cOffset, ldc);
}
