/*
 * jni_util.h - helpers of every native method of the ZARN class: range
 * checks of array + offset, pinning with GetPrimitiveArrayCritical and
 * unpinning.
 *
 * A method first checks the ranges its call will touch (only when its other
 * arguments are valid: bad sizes and null arrays are reported by the entry
 * point it calls), then pins its arrays in parameter order, makes one call,
 * and unpins.  Between pinning and unpinning no other JNI function is
 * called.
 */
#ifndef ZARN_JNI_UTIL_H
#define ZARN_JNI_UTIL_H

#include <jni.h>
#include <stdint.h>

namespace zarn_jni {

// One array parameter of a call: the Java array, its element offset and
// element size, whether the call writes it, and its pinned base once pinned.
// A null array stays unpinned and gives a null element pointer.
struct pinned {
    jarray array;
    jint offset;
    int elem_size;
    bool written;
    void *base;
};

// An array the call only reads, and one it writes.
inline pinned in(jarray array, jint offset, int elem_size) { return {array, offset, elem_size, false, nullptr}; }
inline pinned out(jarray array, jint offset, int elem_size) { return {array, offset, elem_size, true, nullptr}; }

// Raises java.lang.ArrayIndexOutOfBoundsException with message text.
inline void throw_out_of_bounds(JNIEnv *env, const char *text) {
    jclass cls = env->FindClass("java/lang/ArrayIndexOutOfBoundsException");
    if (cls != nullptr) env->ThrowNew(cls, text);
}

// Checks that elements [offset, offset + extent) lie inside the array (64-bit
// arithmetic, no overflow); throws and returns false otherwise.  extent is
// the number of elements the call reaches from the offset on (n for a unit
// stride vector; 1 + (n - 1) * inc, or a matrix extent, for BLAS).  A null
// array or an empty extent passes: the callee reports or ignores those.
inline bool in_bounds(JNIEnv *env, jarray array, jint offset, int64_t extent) {
    if (array == nullptr || extent <= 0) return true;
    int64_t length = env->GetArrayLength(array);
    if (offset < 0 || static_cast<int64_t>(offset) + extent > length) {
        throw_out_of_bounds(env, "array offset and length reach outside the array");
        return false;
    }
    return true;
}

// The range check of a unit-stride vector call: when n > 0 and no array is
// null (otherwise the entry point reports and reads nothing), each array
// must hold n elements from its offset on.
inline bool vectors_in_bounds(JNIEnv *env, const pinned *args, int count, jint n) {
    if (n <= 0) return true;
    for (int i = 0; i < count; ++i)
        if (args[i].array == nullptr) return true;
    for (int i = 0; i < count; ++i)
        if (!in_bounds(env, args[i].array, args[i].offset, n)) return false;
    return true;
}

// Pins args[0..count) in order.  On a failed pin (null with an exception
// pending) the arrays pinned so far are released in reverse order and false
// is returned: the caller calls nothing and returns to Java.
//
// The same Java array may come as several parameters (y = a in place); each
// is pinned separately.  A VM that hands out copies then gives each its own
// copy, so only written arrays are copied back on release: read-only ones
// are released with JNI_ABORT, or the input's untouched copy, released
// after the output, would overwrite the result.
inline bool pin_all(JNIEnv *env, pinned *args, int count) {
    for (int i = 0; i < count; ++i) {
        args[i].base = nullptr;
        if (args[i].array == nullptr) continue;
        args[i].base = env->GetPrimitiveArrayCritical(args[i].array, nullptr);
        if (args[i].base == nullptr) {
            for (int j = i - 1; j >= 0; --j)
                if (args[j].base != nullptr) env->ReleasePrimitiveArrayCritical(args[j].array, args[j].base, JNI_ABORT);
            return false;
        }
    }
    return true;
}

// Unpins one array: a written one with mode 0 (copied back if the VM made a
// copy), a read-only one with JNI_ABORT (a copy is dropped).
inline void unpin(JNIEnv *env, pinned &p) {
    if (p.base != nullptr) env->ReleasePrimitiveArrayCritical(p.array, p.base, p.written ? 0 : JNI_ABORT);
    p.base = nullptr;
}

// Unpins args in reverse parameter order.
inline void unpin_reverse(JNIEnv *env, pinned *args, int count) {
    for (int i = count - 1; i >= 0; --i) unpin(env, args[i]);
}

// The element pointer of a pinned parameter: base + offset elements, or null
// for a null array.  Computed on integers: an offset outside the array is
// only ever seen by a callee that reads nothing (n <= 0).
template <class T>
inline T *elem(const pinned &p) {
    if (p.base == nullptr) return nullptr;
    uintptr_t at = reinterpret_cast<uintptr_t>(p.base) +
                   static_cast<uintptr_t>(static_cast<intptr_t>(p.offset) * p.elem_size);
    return reinterpret_cast<T *>(at);
}

}  // namespace zarn_jni

#endif /* ZARN_JNI_UTIL_H */
