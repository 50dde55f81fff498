/*
 * explog_common.h - helpers shared by the exponential and logarithm kernel
 * methods: accuracy classes, table lookups by lane index, single-lane
 * evaluation for the rare routines, and exact double-length sums.
 * Include after vor/simd/simd_traits.h; everything lives in the including
 * unit's instruction-set namespace.
 */
#ifndef ZARN_VOR_EXPLOG_COMMON_H
#define ZARN_VOR_EXPLOG_COMMON_H

#include <stdint.h>
#include <string.h>
#include <type_traits>

#include "vor/common/kernel_frame.h"
#include "vor/gen/explog_tables.h"
#include "vor/simd/simd_traits.h"

ZARN_VOR_ISA_BEGIN
namespace explog {

enum class Acc { HA, LA, EP };

template <class T>
ZARN_VOR_INLINE T from_u(typename Elem<T>::U u) {
    T t;
    memcpy(&t, &u, sizeof t);
    return t;
}
template <class T>
ZARN_VOR_INLINE typename Elem<T>::U to_u(T t) {
    typename Elem<T>::U u;
    memcpy(&u, &t, sizeof u);
    return u;
}

// table[idx[l]] for every lane l; the table holds bit patterns of T.  Lane
// indices are unsigned integers of T's width and must lie inside the table.
template <class Tr>
ZARN_VOR_INLINE typename Tr::V lookup(const typename Tr::U *table, typename Tr::I idx) {
    using V = typename Tr::V;
    using T = typename Tr::T;
#if defined(ZARN_VOR_HAVE_AVX512)
    if constexpr (std::is_same<V, __m512>::value) {
        return _mm512_i32gather_ps(idx, reinterpret_cast<const float *>(table), 4);
    } else if constexpr (std::is_same<V, __m512d>::value) {
        return _mm512_i64gather_pd(idx, reinterpret_cast<const double *>(table), 8);
    } else
#endif
#if defined(__AVX2__)
    if constexpr (std::is_same<V, __m256>::value) {
        return _mm256_i32gather_ps(reinterpret_cast<const float *>(table), idx, 4);
    } else if constexpr (std::is_same<V, __m256d>::value) {
        return _mm256_i64gather_pd(reinterpret_cast<const double *>(table), idx, 8);
    } else if constexpr (std::is_same<V, __m128>::value) {
        return _mm_i32gather_ps(reinterpret_cast<const float *>(table), idx, 4);
    } else if constexpr (std::is_same<V, __m128d>::value) {
        return _mm_i64gather_pd(reinterpret_cast<const double *>(table), idx, 8);
    } else
#endif
    {
        using U = typename Tr::U;
        alignas(64) U ix[Tr::W];
        alignas(64) U out[Tr::W];
        memcpy(ix, &idx, sizeof ix);
        for (int l = 0; l < Tr::W; ++l) out[l] = table[ix[l]];
        V v;
        memcpy(&v, out, sizeof v);
        (void)sizeof(T);
        return v;
    }
}

// Lane 0 of a vector.
template <class Tr>
ZARN_VOR_INLINE typename Tr::T lane0(typename Tr::V v) {
    alignas(64) typename Tr::T t[Tr::W];
    Tr::store(t, v);
    return t[0];
}

// Exact sum s + e = a + b for |a| >= |b| (or a == 0).
template <class Tr>
ZARN_VOR_INLINE void fast_two_sum(typename Tr::V a, typename Tr::V b, typename Tr::V &s, typename Tr::V &e) {
    s = Tr::add(a, b);
    e = Tr::sub(b, Tr::sub(s, a));
}
// Exact sum s + e = a + b for any a, b.
template <class Tr>
ZARN_VOR_INLINE void two_sum(typename Tr::V a, typename Tr::V b, typename Tr::V &s, typename Tr::V &e) {
    s = Tr::add(a, b);
    const typename Tr::V bb = Tr::sub(s, a);
    e = Tr::add(Tr::sub(a, Tr::sub(s, bb)), Tr::sub(b, bb));
}

}  // namespace explog
ZARN_VOR_ISA_END

#endif
