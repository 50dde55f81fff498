// Native methods of the vector functions of com.velgo.analytics.quarn.zarn.ZARN:
// each checks the ranges, makes one call of the entry point of the same
// name with array + offset pointers on its arrays (a, b, y) pinned, or on
// copies when they are short (jni_util.h), and unpins (y first; a and b,
// only read, without copying back).  Generated from the function list, so a
// function gets its Java method as soon as its entry points exist.
#include <jni.h>

#include "jni/zarn/jni_util.h"
#include "vor/front/vor_funcs.h"
#include "zarn_vor.h"

using zarn_jni::pinned;

#define ZARN_JNI_NAME(m) Java_com_velgo_analytics_quarn_zarn_ZARN_##m

// f(n, a + aOffset, y + yOffset)
#define ZARN_JNI_1I(p, T, JT, Name)                                                                                    \
    extern "C" JNIEXPORT void JNICALL ZARN_JNI_NAME(v##p##Name)(JNIEnv * env, jclass, jint n, JT##Array a,             \
                                                                jint aOffset, JT##Array y, jint yOffset) {             \
        pinned args[] = {zarn_jni::in(a, aOffset, sizeof(T)), zarn_jni::out(y, yOffset, sizeof(T))};                   \
        const int64_t ext[] = {n, n};                                                                                  \
        zarn_jni::call_on_arrays<T>(env, args, ext, 2, [n](T *const *q) { v##p##Name(n, q[0], q[1]); });               \
    }

// f(n, a + aOffset, b + bOffset, y + yOffset)
#define ZARN_JNI_2I(p, T, JT, Name)                                                                                    \
    extern "C" JNIEXPORT void JNICALL ZARN_JNI_NAME(v##p##Name)(JNIEnv * env, jclass, jint n, JT##Array a,             \
                                                                jint aOffset, JT##Array b, jint bOffset, JT##Array y,  \
                                                                jint yOffset) {                                        \
        pinned args[] = {zarn_jni::in(a, aOffset, sizeof(T)), zarn_jni::in(b, bOffset, sizeof(T)),                     \
                         zarn_jni::out(y, yOffset, sizeof(T))};                                                        \
        const int64_t ext[] = {n, n, n};                                                                               \
        zarn_jni::call_on_arrays<T>(env, args, ext, 3, [n](T *const *q) { v##p##Name(n, q[0], q[1], q[2]); });         \
    }

// f(n, a + aOffset, b, y + yOffset), b a scalar
#define ZARN_JNI_POWX(p, T, JT, Name)                                                                                  \
    extern "C" JNIEXPORT void JNICALL ZARN_JNI_NAME(v##p##Name)(JNIEnv * env, jclass, jint n, JT##Array a,             \
                                                                jint aOffset, JT b, JT##Array y, jint yOffset) {       \
        pinned args[] = {zarn_jni::in(a, aOffset, sizeof(T)), zarn_jni::out(y, yOffset, sizeof(T))};                   \
        const int64_t ext[] = {n, n};                                                                                  \
        zarn_jni::call_on_arrays<T>(env, args, ext, 2, [n, b](T *const *q) { v##p##Name(n, q[0], b, q[1]); });         \
    }

#define ZARN_JNI_S_1I(Name, UP, lo) ZARN_JNI_1I(s, float, jfloat, Name)
#define ZARN_JNI_D_1I(Name, UP, lo) ZARN_JNI_1I(d, double, jdouble, Name)
#define ZARN_JNI_S_2I(Name, UP, lo) ZARN_JNI_2I(s, float, jfloat, Name)
#define ZARN_JNI_D_2I(Name, UP, lo) ZARN_JNI_2I(d, double, jdouble, Name)
#define ZARN_JNI_S_POWX(Name, UP, lo) ZARN_JNI_POWX(s, float, jfloat, Name)
#define ZARN_JNI_D_POWX(Name, UP, lo) ZARN_JNI_POWX(d, double, jdouble, Name)

ZARN_VOR_FUNCS_1I(ZARN_JNI_S_1I)
ZARN_VOR_FUNCS_1I(ZARN_JNI_D_1I)
ZARN_VOR_FUNCS_2I(ZARN_JNI_S_2I)
ZARN_VOR_FUNCS_2I(ZARN_JNI_D_2I)
ZARN_VOR_FUNCS_POWX(ZARN_JNI_S_POWX)
ZARN_VOR_FUNCS_POWX(ZARN_JNI_D_POWX)
