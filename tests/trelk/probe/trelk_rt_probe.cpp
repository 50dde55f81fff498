// Native methods of the Java test helper TrelkProbe: read access to the
// stand-in runtime's per-thread record of the calling Java thread, and to the
// words of the descriptors it fills.
#include <jni.h>
#include <string.h>

#include "trelk_rt_record.h"

namespace {

bool get(JNIEnv *env, jint fn, trelk_rt_call *c) {
    if (trelk_rt_last_call(fn, c) == 0) return true;
    jclass iae = env->FindClass("java/lang/IllegalArgumentException");
    if (iae) env->ThrowNew(iae, "unknown runtime function");
    return false;
}

void *handle_ptr(jlong h) { return reinterpret_cast<void *>(static_cast<intptr_t>(h)); }

} // namespace

#define PROBE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_TrelkProbe_##name

PROBE(void, reset)(JNIEnv *, jclass) { trelk_rt_reset(); }

PROBE(void, stamp)(JNIEnv *, jclass, jboolean armed, jint value) {
    trelk_rt_set_stamp(armed ? 1 : 0, static_cast<uint32_t>(value));
}

PROBE(jlong, liveDescriptors)(JNIEnv *, jclass) { return trelk_rt_live_descriptors(); }

PROBE(jlong, count)(JNIEnv *env, jclass, jint fn) {
    trelk_rt_call c;
    return get(env, fn, &c) ? c.count : 0;
}

PROBE(jlong, desc)(JNIEnv *env, jclass, jint fn) {
    trelk_rt_call c;
    return get(env, fn, &c) ? static_cast<jlong>(reinterpret_cast<intptr_t>(c.desc)) : 0;
}

PROBE(jlongArray, longs)(JNIEnv *env, jclass, jint fn) {
    trelk_rt_call c;
    if (!get(env, fn, &c)) return nullptr;
    jlongArray a = env->NewLongArray(c.nlongs);
    if (a) env->SetLongArrayRegion(a, 0, c.nlongs, reinterpret_cast<const jlong *>(c.longs));
    return a;
}

PROBE(jint, int32)(JNIEnv *env, jclass, jint fn) {
    trelk_rt_call c;
    return get(env, fn, &c) ? c.int32 : 0;
}

PROBE(jint, floatBits)(JNIEnv *env, jclass, jint fn) {
    trelk_rt_call c;
    if (!get(env, fn, &c)) return 0;
    jint bits;
    memcpy(&bits, &c.f, sizeof bits);
    return bits;
}

// First 32-bit word found at each array address, in parameter order.
PROBE(jintArray, firstWords)(JNIEnv *env, jclass, jint fn) {
    trelk_rt_call c;
    if (!get(env, fn, &c)) return nullptr;
    jintArray a = env->NewIntArray(c.narrays);
    if (a) env->SetIntArrayRegion(a, 0, c.narrays, reinterpret_cast<const jint *>(c.first_word));
    return a;
}

// The path bytes as received, or null when the runtime received no path.
PROBE(jbyteArray, path)(JNIEnv *env, jclass, jint fn) {
    trelk_rt_call c;
    if (!get(env, fn, &c) || c.path_len < 0) return nullptr;
    jsize n = static_cast<jsize>(strlen(c.path));
    jbyteArray a = env->NewByteArray(n);
    if (a) env->SetByteArrayRegion(a, 0, n, reinterpret_cast<const jbyte *>(c.path));
    return a;
}

PROBE(jint, result)(JNIEnv *env, jclass, jint fn) {
    trelk_rt_call c;
    return get(env, fn, &c) ? c.result : 0;
}

PROBE(jlong, word)(JNIEnv *, jclass, jlong desc, jint n) {
    jlong w;
    memcpy(&w, static_cast<const char *>(handle_ptr(desc)) + 8 * n, sizeof w);
    return w;
}

PROBE(void, setWord)(JNIEnv *, jclass, jlong desc, jint n, jlong value) {
    memcpy(static_cast<char *>(handle_ptr(desc)) + 8 * n, &value, sizeof value);
}
