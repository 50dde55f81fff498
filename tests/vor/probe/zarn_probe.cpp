// Native methods of the Java test helper ZarnProbe: read access to the state
// of libjzarn that the ZARN class does not show (the calling thread's vector
// status and mode, the vector kernel column, the thread settings, the memory
// manager).
#include <jni.h>

#include "zarn_serv.h"
#include "zarn_vor.h"

#define PROBE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_ZarnProbe_##name

PROBE(jint, errStatus)(JNIEnv *, jclass) { return vorGetErrStatus(); }
PROBE(jint, setErrStatus)(JNIEnv *, jclass, jint s) { return vorSetErrStatus(s); }
PROBE(jint, mode)(JNIEnv *, jclass) { return vorGetMode(); }
PROBE(jint, setMode)(JNIEnv *, jclass, jint m) { return vorSetMode(m); }
PROBE(jint, maxThreads)(JNIEnv *, jclass) { return zarn_serv_get_max_threads(); }
PROBE(jint, vorMaxThreads)(JNIEnv *, jclass) { return zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR); }
PROBE(jint, vorColumn)(JNIEnv *, jclass) { return zarn_vor_serv_cpu_detect(); }
PROBE(jint, dynamic)(JNIEnv *, jclass) { return zarn_serv_get_dynamic(); }
PROBE(jint, fastMMDisabled)(JNIEnv *, jclass) { return zarn_serv_get_fast_mm_status(); }

// Takes a buffer from the memory manager and gives it back.
PROBE(void, useMemory)(JNIEnv *, jclass) {
    void *p = zarn_serv_allocate(4096, 64);
    zarn_serv_deallocate(p);
}
