// Native methods of com.velgo.analytics.quarn.trelk.Trelk.
//
// A thin layer over the quantization runtime (trelk_rt.h): descriptor blocks
// come from malloc and are handed to the runtime, which owns them from then
// on; Java arrays are pinned for the duration of one runtime call, offset by
// whole 4-byte elements and released with mode 0 (copied back) in the order
// they were pinned; Java ints are widened to 64 bits except the few the
// runtime takes as 32-bit.  Nothing is kept between calls.
//
// Input that would make the runtime touch memory it was not given is
// refused before anything is pinned, and the call then returns without
// reaching the runtime: a null array, an element offset outside
// [0, array length], a descriptor handle of 0 (the failure value of the
// descriptor methods) where the call needs a descriptor.  FreeMemory is the
// exception: it forwards 0 like free(NULL).
#include <jni.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trelk_rt.h"

namespace {

constexpr int kMaxPins = 3;

// The arrays of one call, pinned in order and released in the same order.
struct pin_set {
    int n;
    jarray arrays[kMaxPins];
    void *ptrs[kMaxPins];
};

void unpin_all(JNIEnv *env, pin_set *p) {
    for (int i = 0; i < p->n; ++i) env->ReleasePrimitiveArrayCritical(p->arrays[i], p->ptrs[i], 0);
    p->n = 0;
}

// Pins a (non-null) array; on failure the JVM has an exception pending and
// everything pinned so far is released.
void *pin(JNIEnv *env, pin_set *p, jarray a) {
    void *ptr = env->GetPrimitiveArrayCritical(a, nullptr);
    if (!ptr) {
        unpin_all(env, p);
        return nullptr;
    }
    p->arrays[p->n] = a;
    p->ptrs[p->n] = ptr;
    ++p->n;
    return ptr;
}

// Pins the three (non-null) arrays in the order given, calls
// call(a, b, c) with their addresses and releases them in the same order;
// stops at the first that cannot be pinned.
template <class F> void with_three_pinned(JNIEnv *env, jarray a, jarray b, jarray c, F call) {
    pin_set p{};
    void *pa = pin(env, &p, a);
    if (!pa) return;
    void *pb = pin(env, &p, b);
    if (!pb) return;
    void *pc = pin(env, &p, c);
    if (!pc) return;
    call(pa, pb, pc);
    unpin_all(env, &p);
}

// An element offset the runtime may be handed: the address stays within
// the array or one past its end.
bool offset_ok(JNIEnv *env, jarray a, jint off) { return off >= 0 && off <= env->GetArrayLength(a); }

void *at_element(void *base, jint off) { return static_cast<unsigned char *>(base) + static_cast<int64_t>(off) * 4; }

void *handle_ptr(jlong h) { return reinterpret_cast<void *>(static_cast<intptr_t>(h)); }

jlong ptr_handle(void *p) { return static_cast<jlong>(reinterpret_cast<intptr_t>(p)); }

// A descriptor block of the given size handed to init(block); its handle,
// or 0 when there is no memory for it.
template <class F> jlong new_desc(size_t bytes, F init) {
    void *d = malloc(bytes);
    if (!d) return 0;
    init(d);
    return ptr_handle(d);
}

// The init calls of one source array: refused without a descriptor, an
// array or a valid offset; otherwise the array is pinned for call(desc,
// address of element off) and released.
template <class F> void with_source(JNIEnv *env, jlong desc, jarray src, jint off, F call) {
    if (!desc || !src || !offset_ok(env, src, off)) return;
    pin_set p{};
    void *s = pin(env, &p, src);
    if (!s) return;
    call(handle_ptr(desc), at_element(s, off));
    unpin_all(env, &p);
}

// Word n (byte offset 8n) of a descriptor filled by the runtime.
int64_t desc_word(jlong desc, int n) {
    int64_t w;
    memcpy(&w, static_cast<const unsigned char *>(handle_ptr(desc)) + 8 * n, sizeof w);
    return w;
}

// Difference of two descriptor words; wraps instead of overflowing.
int64_t word_diff(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

} // namespace

#define TRELK_JNI(ret, name) extern "C" JNIEXPORT ret JNICALL Java_com_velgo_analytics_quarn_trelk_Trelk_##name

TRELK_JNI(void, printHello)(JNIEnv *, jclass) {
    printf("Hello Trelk!");
    fflush(stdout);
}

TRELK_JNI(jlong, ConvKernelDescInit)(JNIEnv *, jclass, jint a, jint b, jint c, jint d) {
    return new_desc(TRELK_RT_DESC_BYTES, [&](void *d1) { QuantizedConvKernelDescInit(d1, a, b, c, d); });
}

TRELK_JNI(void, ConvKernelInit)
(JNIEnv *env, jclass, jlong desc, jarray src, jint off, jint a, jint b, jint c, jint d, jfloat f, jint e) {
    with_source(env, desc, src, off, [&](void *dp, void *s) { QuantizedConvKernelInit(dp, s, a, b, c, d, f, e); });
}

// The third parameter is accepted and not applied: the runtime receives the
// unoffset addresses of all three arrays.
TRELK_JNI(void, ConvKernelLoadFromModel)
(JNIEnv *env, jclass, jlong desc, jarray w, jint, jarray x, jarray y, jint a, jint b, jint c, jint d, jfloat f,
 jint e) {
    if (!desc || !w || !x || !y) return;
    with_three_pinned(env, w, x, y, [&](void *pw, void *px, void *py) {
        QuantizedConvKernelLoadFromModel(handle_ptr(desc), pw, px, py, a, b, c, d, f, e);
    });
}

TRELK_JNI(jlong, ConvDataDescInit)
(JNIEnv *, jclass, jint a1, jint a2, jint a3, jint a4, jint a5, jint a6, jint a7, jint a8, jint a9, jint a10, jint a11,
 jint a12) {
    return new_desc(TRELK_RT_DESC_BYTES, [&](void *d1) {
        QuantizedConvDataDescInit(d1, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
    });
}

TRELK_JNI(void, ConvDataInit)
(JNIEnv *env, jclass, jlong desc, jarray src, jint off, jint a1, jint a2, jint a3, jint a4, jint a5, jint a6, jint a7,
 jint a8, jint a9, jint a10, jint a11, jint a12, jfloat f, jint e) {
    with_source(env, desc, src, off, [&](void *dp, void *s) {
        QuantizedConvDataInit(dp, s, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, f, e);
    });
}

TRELK_JNI(jlong, ConvKernelSumDescInit)(JNIEnv *, jclass, jint a) {
    return new_desc(TRELK_RT_KSUM_DESC_BYTES, [&](void *d1) { QuantizedConvKernelSumDescInit(d1, a); });
}

TRELK_JNI(void, ConvKernelSumInit)
(JNIEnv *env, jclass, jlong desc, jarray src, jint off, jint a, jint b, jint c, jint d) {
    with_source(env, desc, src, off, [&](void *dp, void *s) { QuantizedConvKernelSumInit(dp, s, a, b, c, d); });
}

// The descriptor words are read before anything is pinned; out, z and y are
// pinned (and released) in this order.
TRELK_JNI(void, MixPrecisionGEMM)
(JNIEnv *env, jclass, jint mode, jlong kdesc, jlong ddesc, jarray out, jint outOff, jarray y, jint yOff, jarray z,
 jint zOff, jint a, jint b, jint c, jint d, jfloat f) {
    if (!kdesc || !ddesc || !out || !y || !z) return;
    if (!offset_ok(env, out, outOff) || !offset_ok(env, y, yOff) || !offset_ok(env, z, zOff)) return;
    const int64_t k0 = desc_word(kdesc, 0), k3 = desc_word(kdesc, 3), k4 = desc_word(kdesc, 4),
                  k8 = desc_word(kdesc, 8);
    const int64_t d0 = desc_word(ddesc, 0), d1 = desc_word(ddesc, 1), d3 = desc_word(ddesc, 3),
                  d4 = desc_word(ddesc, 4), d5 = desc_word(ddesc, 5), d8 = desc_word(ddesc, 8);
    with_three_pinned(env, out, z, y, [&](void *po, void *pz, void *py) {
        MixPrecisionGEMM(mode, k0, d0, at_element(po, outOff), k4, d4, d5, k3, d3, at_element(py, yOff), d1,
                         at_element(pz, zOff), a, b, c, d, word_diff(k4, k8), word_diff(d4, d8), f);
    });
}

TRELK_JNI(void, FreeMemory)(JNIEnv *, jclass, jlong desc) { FreeQuantizedTensor(handle_ptr(desc)); }

TRELK_JNI(jlong, FCKernelDescInit)(JNIEnv *, jclass, jint a, jint b) {
    return new_desc(TRELK_RT_DESC_BYTES, [&](void *d1) { QuantizedFCKernelDescInit(d1, a, b); });
}

TRELK_JNI(void, FCKernelLoadFromModel)
(JNIEnv *env, jclass, jlong desc, jarray w, jarray x, jarray y, jint a, jint b, jfloat f, jint e) {
    if (!desc || !w || !x || !y) return;
    with_three_pinned(env, w, x, y, [&](void *pw, void *px, void *py) {
        QuantizedFCKernelLoadFromModel(handle_ptr(desc), pw, px, py, a, b, f, e);
    });
}

TRELK_JNI(jlong, FCDataDescInit)(JNIEnv *, jclass, jint a, jint b) {
    return new_desc(TRELK_RT_DESC_BYTES, [&](void *d1) { QuantizedFCDataDescInit(d1, a, b); });
}

TRELK_JNI(void, FCDataInit)(JNIEnv *env, jclass, jlong desc, jarray src, jint off, jint a, jint b, jfloat f, jint e) {
    with_source(env, desc, src, off, [&](void *dp, void *s) { QuantizedFCDataInit(dp, s, a, b, f, e); });
}

// The path goes to the runtime as given, in modified UTF-8; -1 without a
// call when there is no path or it cannot be converted.
TRELK_JNI(jint, loadRuntime)(JNIEnv *env, jclass, jstring path) {
    if (!path) return -1;
    const char *s = env->GetStringUTFChars(path, nullptr);
    if (!s) return -1;
    jint status = ManualRuntimeLoadLib(s);
    env->ReleaseStringUTFChars(path, s);
    return status;
}
