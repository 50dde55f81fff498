// JNI helper of bench/java/JniCallBench.java: the same calls as the Java
// side, made from C in a loop on the Java arrays (pinned once around the
// whole loop), so that the difference of the two times is the bridge.
#include <jni.h>
#include <time.h>

#include "zarn_cblas.h"
#include "zarn_vor.h"

namespace {

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);  // as the Java side counts
    return t.tv_sec * 1e9 + t.tv_nsec;
}

}  // namespace

extern "C" JNIEXPORT jdouble JNICALL Java_JniCallBench_cCall(JNIEnv *env, jclass, jint op, jint reps,
                                                             jfloatArray ja, jfloatArray jb, jfloatArray jc) {
    float *a = static_cast<float *>(env->GetPrimitiveArrayCritical(ja, nullptr));
    float *b = static_cast<float *>(env->GetPrimitiveArrayCritical(jb, nullptr));
    float *c = static_cast<float *>(env->GetPrimitiveArrayCritical(jc, nullptr));
    const double t0 = now_ns();
    for (int i = 0; i < reps; ++i) {
        switch (op) {
            case 0: vsExp(16, a, c); break;
            case 1: vsTanh(16, a, c); break;
            case 2: vsAdd(16, a, b, c); break;
            case 3: cblas_sgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, 16, 16, 16, 1.0f, a, 16, b, 16, 0.0f, c, 16); break;
            default: vsExp(1 << 20, a, c); break;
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
