// Native runtime controls of com.velgo.analytics.quarn.zarn.ZARN: thread
// count, OpenMP block time and wait policy, and the fast memory manager.
#include <jni.h>
#include <omp.h>

#include "zarn_serv.h"

#define ZARN_JNI_NAME(m) Java_com_velgo_analytics_quarn_zarn_ZARN_##m

// Wait policies the OpenMP runtime knows (serial, turnaround, throughput).
// The runtime aborts the process on any other value, so those are ignored.
static bool known_wait_policy(jint p) { return p >= 1 && p <= 3; }

extern "C" {

JNIEXPORT void JNICALL ZARN_JNI_NAME(setNumThreads)(JNIEnv *, jclass, jint n) {
    omp_set_num_threads(n);
    ZARN_Set_Dynamic(0);
    ZARN_Set_Num_Threads(n);
}

JNIEXPORT jint JNICALL ZARN_JNI_NAME(disableFastMM)(JNIEnv *, jclass) { return ZARN_Disable_Fast_MM(); }

JNIEXPORT void JNICALL ZARN_JNI_NAME(setBlockTime)(JNIEnv *, jclass, jint t) { kmp_set_blocktime(t); }

JNIEXPORT void JNICALL ZARN_JNI_NAME(waitPolicy)(JNIEnv *, jclass, jint p) {
    if (known_wait_policy(p)) kmp_set_library(p);
}

JNIEXPORT jint JNICALL ZARN_JNI_NAME(getNumThreads)(JNIEnv *, jclass) { return omp_get_num_threads(); }
}
