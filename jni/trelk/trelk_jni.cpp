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
  void* ptrs[kMaxPins];
};

void unpin_all(JNIEnv* env, pin_set* p) {
  for (int i = 0; i < p->n; ++i) env->ReleasePrimitiveArrayCritical(p->arrays[i], p->ptrs[i], 0);
  p->n = 0;
}

// Pins a (non-null) array; on failure the JVM has an exception pending and
// everything pinned so far is released.
void* pin(JNIEnv* env, pin_set* p, jarray a) {
  void* ptr = env->GetPrimitiveArrayCritical(a, nullptr);
  if (!ptr) {
    unpin_all(env, p);
    return nullptr;
  }
  p->arrays[p->n] = a;
  p->ptrs[p->n] = ptr;
  ++p->n;
  return ptr;
}

// An element offset the runtime may be handed: the address stays within
// the array or one past its end.
bool offset_ok(JNIEnv* env, jarray a, jint off) {
  return off >= 0 && off <= env->GetArrayLength(a);
}

void* at_element(void* base, jint off) {
  return static_cast<unsigned char*>(base) + static_cast<int64_t>(off) * 4;
}

void* handle_ptr(jlong h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

jlong ptr_handle(void* p) { return static_cast<jlong>(reinterpret_cast<intptr_t>(p)); }

// Word n (byte offset 8n) of a descriptor filled by the runtime.
int64_t desc_word(jlong desc, int n) {
  int64_t w;
  memcpy(&w, static_cast<const unsigned char*>(handle_ptr(desc)) + 8 * n, sizeof w);
  return w;
}

// Difference of two descriptor words; wraps instead of overflowing.
int64_t word_diff(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

#define TRELK_JNI(ret, name) \
  extern "C" JNIEXPORT ret JNICALL Java_com_velgo_analytics_quarn_trelk_Trelk_##name

TRELK_JNI(void, printHello)(JNIEnv*, jclass) {
  printf("Hello Trelk!");
  fflush(stdout);
}

TRELK_JNI(jlong, ConvKernelDescInit)(JNIEnv*, jclass, jint a, jint b, jint c, jint d) {
  void* d1 = malloc(TRELK_RT_DESC_BYTES);
  if (!d1) return 0;
  QuantizedConvKernelDescInit(d1, a, b, c, d);
  return ptr_handle(d1);
}

TRELK_JNI(void, ConvKernelInit)(JNIEnv* env, jclass, jlong desc, jarray src, jint off, jint a,
                                jint b, jint c, jint d, jfloat f, jint e) {
  if (!desc || !src || !offset_ok(env, src, off)) return;
  pin_set p{};
  void* s = pin(env, &p, src);
  if (!s) return;
  QuantizedConvKernelInit(handle_ptr(desc), at_element(s, off), a, b, c, d, f, e);
  unpin_all(env, &p);
}

// The third parameter is accepted and not applied: the runtime receives the
// unoffset addresses of all three arrays.
TRELK_JNI(void, ConvKernelLoadFromModel)(JNIEnv* env, jclass, jlong desc, jarray w, jint,
                                         jarray x, jarray y, jint a, jint b, jint c, jint d,
                                         jfloat f, jint e) {
  if (!desc || !w || !x || !y) return;
  pin_set p{};
  void* pw = pin(env, &p, w);
  if (!pw) return;
  void* px = pin(env, &p, x);
  if (!px) return;
  void* py = pin(env, &p, y);
  if (!py) return;
  QuantizedConvKernelLoadFromModel(handle_ptr(desc), pw, px, py, a, b, c, d, f, e);
  unpin_all(env, &p);
}

TRELK_JNI(jlong, ConvDataDescInit)(JNIEnv*, jclass, jint a1, jint a2, jint a3, jint a4, jint a5,
                                   jint a6, jint a7, jint a8, jint a9, jint a10, jint a11,
                                   jint a12) {
  void* d1 = malloc(TRELK_RT_DESC_BYTES);
  if (!d1) return 0;
  QuantizedConvDataDescInit(d1, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
  return ptr_handle(d1);
}

TRELK_JNI(void, ConvDataInit)(JNIEnv* env, jclass, jlong desc, jarray src, jint off, jint a1,
                              jint a2, jint a3, jint a4, jint a5, jint a6, jint a7, jint a8,
                              jint a9, jint a10, jint a11, jint a12, jfloat f, jint e) {
  if (!desc || !src || !offset_ok(env, src, off)) return;
  pin_set p{};
  void* s = pin(env, &p, src);
  if (!s) return;
  QuantizedConvDataInit(handle_ptr(desc), at_element(s, off), a1, a2, a3, a4, a5, a6, a7, a8, a9,
                        a10, a11, a12, f, e);
  unpin_all(env, &p);
}

TRELK_JNI(jlong, ConvKernelSumDescInit)(JNIEnv*, jclass, jint a) {
  void* d1 = malloc(TRELK_RT_KSUM_DESC_BYTES);
  if (!d1) return 0;
  QuantizedConvKernelSumDescInit(d1, a);
  return ptr_handle(d1);
}

TRELK_JNI(void, ConvKernelSumInit)(JNIEnv* env, jclass, jlong desc, jarray src, jint off, jint a,
                                   jint b, jint c, jint d) {
  if (!desc || !src || !offset_ok(env, src, off)) return;
  pin_set p{};
  void* s = pin(env, &p, src);
  if (!s) return;
  QuantizedConvKernelSumInit(handle_ptr(desc), at_element(s, off), a, b, c, d);
  unpin_all(env, &p);
}

// The descriptor words are read before anything is pinned; out, z and y are
// pinned (and released) in this order.
TRELK_JNI(void, MixPrecisionGEMM)(JNIEnv* env, jclass, jint mode, jlong kdesc, jlong ddesc,
                                  jarray out, jint outOff, jarray y, jint yOff, jarray z,
                                  jint zOff, jint a, jint b, jint c, jint d, jfloat f) {
  if (!kdesc || !ddesc || !out || !y || !z) return;
  if (!offset_ok(env, out, outOff) || !offset_ok(env, y, yOff) || !offset_ok(env, z, zOff))
    return;
  const int64_t k0 = desc_word(kdesc, 0), k3 = desc_word(kdesc, 3), k4 = desc_word(kdesc, 4),
                k8 = desc_word(kdesc, 8);
  const int64_t d0 = desc_word(ddesc, 0), d1 = desc_word(ddesc, 1), d3 = desc_word(ddesc, 3),
                d4 = desc_word(ddesc, 4), d5 = desc_word(ddesc, 5), d8 = desc_word(ddesc, 8);
  pin_set p{};
  void* po = pin(env, &p, out);
  if (!po) return;
  void* pz = pin(env, &p, z);
  if (!pz) return;
  void* py = pin(env, &p, y);
  if (!py) return;
  MixPrecisionGEMM(mode, k0, d0, at_element(po, outOff), k4, d4, d5, k3, d3, at_element(py, yOff),
                   d1, at_element(pz, zOff), a, b, c, d, word_diff(k4, k8), word_diff(d4, d8), f);
  unpin_all(env, &p);
}

TRELK_JNI(void, FreeMemory)(JNIEnv*, jclass, jlong desc) { FreeQuantizedTensor(handle_ptr(desc)); }

TRELK_JNI(jlong, FCKernelDescInit)(JNIEnv*, jclass, jint a, jint b) {
  void* d1 = malloc(TRELK_RT_DESC_BYTES);
  if (!d1) return 0;
  QuantizedFCKernelDescInit(d1, a, b);
  return ptr_handle(d1);
}

TRELK_JNI(void, FCKernelLoadFromModel)(JNIEnv* env, jclass, jlong desc, jarray w, jarray x,
                                       jarray y, jint a, jint b, jfloat f, jint e) {
  if (!desc || !w || !x || !y) return;
  pin_set p{};
  void* pw = pin(env, &p, w);
  if (!pw) return;
  void* px = pin(env, &p, x);
  if (!px) return;
  void* py = pin(env, &p, y);
  if (!py) return;
  QuantizedFCKernelLoadFromModel(handle_ptr(desc), pw, px, py, a, b, f, e);
  unpin_all(env, &p);
}

TRELK_JNI(jlong, FCDataDescInit)(JNIEnv*, jclass, jint a, jint b) {
  void* d1 = malloc(TRELK_RT_DESC_BYTES);
  if (!d1) return 0;
  QuantizedFCDataDescInit(d1, a, b);
  return ptr_handle(d1);
}

TRELK_JNI(void, FCDataInit)(JNIEnv* env, jclass, jlong desc, jarray src, jint off, jint a,
                            jint b, jfloat f, jint e) {
  if (!desc || !src || !offset_ok(env, src, off)) return;
  pin_set p{};
  void* s = pin(env, &p, src);
  if (!s) return;
  QuantizedFCDataInit(handle_ptr(desc), at_element(s, off), a, b, f, e);
  unpin_all(env, &p);
}

// The path goes to the runtime as given, in modified UTF-8; -1 without a
// call when there is no path or it cannot be converted.
TRELK_JNI(jint, loadRuntime)(JNIEnv* env, jclass, jstring path) {
  if (!path) return -1;
  const char* s = env->GetStringUTFChars(path, nullptr);
  if (!s) return -1;
  jint status = ManualRuntimeLoadLib(s);
  env->ReleaseStringUTFChars(path, s);
  return status;
}
