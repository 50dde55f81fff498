/*
 * jni_util.h - helpers of every native method of the ZARN class: range
 * checks of array + offset, pinning with GetPrimitiveArrayCritical and
 * unpinning, and the copy path of short arrays.
 *
 * A method first checks the ranges its call will touch (only when its other
 * arguments are valid: bad sizes and null arrays are reported by the entry
 * point it calls), then pins its arrays in parameter order, makes one call,
 * and unpins.  Between pinning and unpinning no other JNI function is
 * called.
 *
 * Every JNI function costs a transition into the VM and back (about 11 ns
 * on a Zen 5 core with Java 17); pinning and unpinning an array costs two,
 * a length query one.  A call whose arrays are all short (at most
 * SMALL_BYTES from the offset) instead copies its inputs with
 * Get<Type>ArrayRegion into buffers on the stack, calls, and copies the
 * output back with Set<Type>ArrayRegion: one JNI function per array, since
 * the region copies check their ranges themselves.  The copies cost about
 * 0.1 ns per element besides, so long arrays are pinned, never copied.
 */
#ifndef ZARN_JNI_UTIL_H
#define ZARN_JNI_UTIL_H

#include <jni.h>
#include <stdint.h>
#include <string.h>

namespace zarn_jni {

// One array parameter of a call: the Java array, its element offset and
// element size, whether the call writes it and whether it reads it, whether
// its range holds elements the call leaves alone (a strided vector, the
// rows between the columns of a matrix), and its pinned base once pinned.
// A null array stays unpinned and gives a null element pointer.
struct pinned {
    jarray array;
    jint offset;
    int elem_size;
    bool written;
    bool read;
    bool gaps;
    void *base;
};

// An array the call only reads, one it only writes (every element of its
// range), and one it reads and writes (with gaps in its range or not).
inline pinned in(jarray array, jint offset, int elem_size) {
    return {array, offset, elem_size, false, true, false, nullptr};
}
inline pinned out(jarray array, jint offset, int elem_size) {
    return {array, offset, elem_size, true, false, false, nullptr};
}
inline pinned inout(jarray array, jint offset, int elem_size, bool gaps = false) {
    return {array, offset, elem_size, true, true, gaps, nullptr};
}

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
template <class T> inline T *elem(const pinned &p) {
    if (p.base == nullptr) return nullptr;
    uintptr_t at =
        reinterpret_cast<uintptr_t>(p.base) + static_cast<uintptr_t>(static_cast<intptr_t>(p.offset) * p.elem_size);
    return reinterpret_cast<T *>(at);
}

// Arrays of at most this many bytes from their offset take the copy path.
constexpr int64_t SMALL_BYTES = 512;

// Copies of array ranges into and out of native buffers.
inline void get_region(JNIEnv *env, jarray a, jint off, jint n, float *buf) {
    env->GetFloatArrayRegion(static_cast<jfloatArray>(a), off, n, buf);
}
inline void get_region(JNIEnv *env, jarray a, jint off, jint n, double *buf) {
    env->GetDoubleArrayRegion(static_cast<jdoubleArray>(a), off, n, buf);
}
inline void set_region(JNIEnv *env, jarray a, jint off, jint n, const float *buf) {
    env->SetFloatArrayRegion(static_cast<jfloatArray>(a), off, n, buf);
}
inline void set_region(JNIEnv *env, jarray a, jint off, jint n, const double *buf) {
    env->SetDoubleArrayRegion(static_cast<jdoubleArray>(a), off, n, buf);
}

// A bit pattern (a NaN with an odd payload) a region copy is unlikely to
// bring into the buffer.
inline void set_marker(float *v) {
    const uint32_t m = 0x7fa5c3e1u;
    memcpy(v, &m, sizeof m);
}
inline void set_marker(double *v) {
    const uint64_t m = 0x7ff4a5c3e1d2b7f1ull;
    memcpy(v, &m, sizeof m);
}
inline bool is_marker(const float *v) {
    float m;
    set_marker(&m);
    return memcmp(v, &m, sizeof m) == 0;
}
inline bool is_marker(const double *v) {
    double m;
    set_marker(&m);
    return memcmp(v, &m, sizeof m) == 0;
}

// Copies elements [offset, offset + n) of an array into buf (n >= 1) and
// returns true, or, for a range outside the array, leaves the VM's
// ArrayIndexOutOfBoundsException pending and returns false.  The region
// copy checks the range itself and copies nothing of a range outside the
// array, so no length query is needed: buf's first and last slots are
// marked before the copy, and only when one of them still holds the mark
// afterwards (the copy failed, or the data held the mark) does
// ExceptionCheck decide.
template <class T> inline bool get_checked(JNIEnv *env, jarray a, jint offset, jint n, T *buf) {
    set_marker(buf);
    set_marker(buf + n - 1);
    get_region(env, a, offset, n, buf);
    if (!is_marker(buf) && !is_marker(buf + n - 1)) return true;
    return env->ExceptionCheck() == JNI_FALSE;
}

// One call on the arrays args[0..count) (count <= 3, at most one of them
// written), each reaching extents[i] elements from its offset; call(p) gets
// the element pointers p[0..count).
//
// When every array is there and reached (no null, no extent 0; otherwise
// the callee reports or reads nothing and the arrays are only pinned), the
// ranges are checked: one that reaches outside its array raises
// ArrayIndexOutOfBoundsException.  Short arrays are then copied: the read
// ones in, their ranges checked by the copies before the call; the written
// one out after the call, its range checked by the copy back, which writes
// nothing of a range outside the array.  A written array with gaps is never
// copied: its copy back would overwrite the elements between, which another
// Java thread may be writing meanwhile.  Long arrays are pinned in
// parameter order, all ranges checked before, and unpinned in reverse.
template <class T, class F>
inline void call_on_arrays(JNIEnv *env, pinned *args, const int64_t *extents, int count, F call) {
    constexpr int64_t small = SMALL_BYTES / static_cast<int64_t>(sizeof(T));
    bool reached = true, copy = true;
    for (int i = 0; i < count; ++i) {
        reached = reached && args[i].array != nullptr && extents[i] > 0;
        copy = copy && extents[i] <= small && !(args[i].written && args[i].gaps);
    }
    T *p[3] = {nullptr, nullptr, nullptr};
    if (reached && copy) {
        T buf[3][small];
        for (int i = 0; i < count; ++i) {
            p[i] = buf[i];
            if (args[i].read && !get_checked(env, args[i].array, args[i].offset, static_cast<jint>(extents[i]), buf[i]))
                return;
        }
        call(p);
        for (int i = 0; i < count; ++i)
            if (args[i].written) set_region(env, args[i].array, args[i].offset, static_cast<jint>(extents[i]), buf[i]);
        return;
    }
    if (reached)
        for (int i = 0; i < count; ++i)
            if (!in_bounds(env, args[i].array, args[i].offset, extents[i])) return;
    if (!pin_all(env, args, count)) return;
    for (int i = 0; i < count; ++i) p[i] = elem<T>(args[i]);
    call(p);
    unpin_reverse(env, args, count);
}

} // namespace zarn_jni

#endif /* ZARN_JNI_UTIL_H */
