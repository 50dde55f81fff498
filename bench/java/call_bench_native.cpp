// JNI helper of bench/java/JniCallBench.java: the same calls as the Java
// side, made from C in a loop on the Java arrays (pinned once around the
// whole loop), so that the difference of the two times is the bridge.
#include <jni.h>
#include <time.h>

#include "zarn_cblas.h"
#include "zarn_vor.h"

extern "C" {
JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsExp(JNIEnv *, jclass, jint, jfloatArray, jint,
                                                                      jfloatArray, jint);
JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(JNIEnv *, jclass, jint, jfloatArray, jint,
                                                                      jfloatArray, jint, jfloatArray, jint);
JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsgemm(JNIEnv *, jclass, jchar, jchar, jint, jint, jint,
                                                                       jfloat, jfloatArray, jint, jint, jfloatArray,
                                                                       jint, jint, jfloat, jfloatArray, jint, jint);
}

namespace {

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t); // as the Java side counts
    return t.tv_sec * 1e9 + t.tv_nsec;
}

} // namespace

extern "C" JNIEXPORT jdouble JNICALL Java_JniCallBench_cCall(JNIEnv *env, jclass, jint op, jint reps, jfloatArray ja,
                                                             jfloatArray jb, jfloatArray jc) {
    float *a = static_cast<float *>(env->GetPrimitiveArrayCritical(ja, nullptr));
    float *b = static_cast<float *>(env->GetPrimitiveArrayCritical(jb, nullptr));
    float *c = static_cast<float *>(env->GetPrimitiveArrayCritical(jc, nullptr));
    const double t0 = now_ns();
    for (int i = 0; i < reps; ++i) {
        switch (op) {
        case 0:
            vsExp(16, a, c);
            break;
        case 1:
            vsTanh(16, a, c);
            break;
        case 2:
            vsAdd(16, a, b, c);
            break;
        case 3:
            cblas_sgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, 16, 16, 16, 1.0f, a, 16, b, 16, 0.0f, c, 16);
            break;
        default:
            vsExp(1 << 20, a, c);
            break;
        }
        asm volatile("" ::: "memory");
    }
    const double t = (now_ns() - t0) / reps;
    env->ReleasePrimitiveArrayCritical(jc, c, 0);
    env->ReleasePrimitiveArrayCritical(jb, b, JNI_ABORT);
    env->ReleasePrimitiveArrayCritical(ja, a, JNI_ABORT);
    return t;
}

extern "C" JNIEXPORT void JNICALL Java_JniCallBench_empty(JNIEnv *, jclass, jint, jfloatArray, jint, jfloatArray,
                                                          jint) {}

// The price of single JNI functions, called reps times from C on the arrays
// a and y (at least 1,024 elements each): 0 GetArrayLength, 1-3
// GetFloatArrayRegion of 16, 256 and 1,024 elements, 4-6 SetFloatArrayRegion
// of the same, 7 GetPrimitiveArrayCritical with its release, 8
// ExceptionCheck.  ns per call.
extern "C" JNIEXPORT jdouble JNICALL Java_JniCallBench_jniCost(JNIEnv *env, jclass, jint op, jint reps, jfloatArray a,
                                                               jfloatArray y) {
    static const jint lens[] = {0, 16, 256, 1024, 16, 256, 1024};
    float buf[1024] = {};
    volatile jint sink = 0;
    const double t0 = now_ns();
    for (int i = 0; i < reps; ++i) {
        switch (op) {
        case 0:
            sink = sink + env->GetArrayLength(a);
            break;
        case 1:
        case 2:
        case 3:
            env->GetFloatArrayRegion(a, 0, lens[op], buf);
            break;
        case 4:
        case 5:
        case 6:
            env->SetFloatArrayRegion(y, 0, lens[op], buf);
            break;
        case 7: {
            void *p = env->GetPrimitiveArrayCritical(a, nullptr);
            env->ReleasePrimitiveArrayCritical(a, p, JNI_ABORT);
            break;
        }
        case 8:
            sink = sink + env->ExceptionCheck();
            break;
        case 9:
            Java_com_velgo_analytics_quarn_zarn_ZARN_vsExp(env, nullptr, 16, a, 0, y, 0);
            break;
        case 10:
            Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(env, nullptr, 16, a, 0, a, 16, y, 0);
            break;
        default:
            Java_com_velgo_analytics_quarn_zarn_ZARN_vsgemm(env, nullptr, 'N', 'N', 16, 16, 16, 1.0f, a, 0, 16, a, 256,
                                                            16, 0.0f, y, 0, 16);
            break;
        }
        asm volatile("" ::: "memory");
    }
    return (now_ns() - t0) / reps;
}
