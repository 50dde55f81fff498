/*
 * explog_common.h - helpers shared by the exponential, logarithm, power,
 * root and tanh kernel methods: accuracy classes, table lookups by lane
 * index, range tests on the bits, single-lane evaluation for the rare
 * routines, and exact double-length sums.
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

template <class T> ZARN_VOR_INLINE T from_u(typename Elem<T>::U u) {
    T t;
    memcpy(&t, &u, sizeof t);
    return t;
}
template <class T> ZARN_VOR_INLINE typename Elem<T>::U to_u(T t) {
    typename Elem<T>::U u;
    memcpy(&u, &t, sizeof u);
    return u;
}

// table[idx[l]] for every lane l; the table holds bit patterns of T.  Lane
// indices are unsigned integers of T's width and must lie inside the table.
template <class Tr> ZARN_VOR_INLINE typename Tr::V lookup(const typename Tr::U *table, typename Tr::I idx) {
    using V = typename Tr::V;
    using T = typename Tr::T;
#if defined(ZARN_VOR_HAVE_AVX512)
    if constexpr (std::is_same<V, __m512>::value) {
        return _mm512_i32gather_ps(idx, reinterpret_cast<const float *>(table), 4);
    } else if constexpr (std::is_same<V, __m512d>::value) {
        // Eight loads and three inserts: on Zen 5 about half the time of
        // the gather instruction, which is microcoded there.
        const double *t = reinterpret_cast<const double *>(table);
        alignas(64) uint64_t i[8];
        _mm512_store_si512(i, idx);
        const __m128d a = _mm_loadh_pd(_mm_load_sd(t + i[0]), t + i[1]);
        const __m128d b = _mm_loadh_pd(_mm_load_sd(t + i[2]), t + i[3]);
        const __m128d c = _mm_loadh_pd(_mm_load_sd(t + i[4]), t + i[5]);
        const __m128d d = _mm_loadh_pd(_mm_load_sd(t + i[6]), t + i[7]);
        const __m256d ab = _mm256_insertf128_pd(_mm256_castpd128_pd256(a), b, 1);
        const __m256d cd = _mm256_insertf128_pd(_mm256_castpd128_pd256(c), d, 1);
        return _mm512_insertf64x4(_mm512_castpd256_pd512(ab), cd, 1);
    } else
#endif
#if defined(__AVX2__)
        if constexpr (std::is_same<V, __m256>::value) {
        return _mm256_i32gather_ps(reinterpret_cast<const float *>(table), idx, 4);
    } else if constexpr (std::is_same<V, __m256d>::value) {
        const double *t = reinterpret_cast<const double *>(table);
        alignas(32) uint64_t i[4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(i), idx);
        const __m128d a = _mm_loadh_pd(_mm_load_sd(t + i[0]), t + i[1]);
        const __m128d b = _mm_loadh_pd(_mm_load_sd(t + i[2]), t + i[3]);
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(a), b, 1);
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

// table[idx[l] mod 32] for every lane l of a 32-entry table: on AVX-512
// (double) from four registers by two permutes and a blend, without a memory
// access per lane; elsewhere by lookup.
template <class Tr> ZARN_VOR_INLINE typename Tr::V lookup32(const typename Tr::U *table, typename Tr::I idx) {
#if defined(ZARN_VOR_HAVE_AVX512)
    if constexpr (std::is_same<typename Tr::V, __m512d>::value) {
        const double *t = reinterpret_cast<const double *>(table);
        const __m512d lo = _mm512_permutex2var_pd(_mm512_load_pd(t), idx, _mm512_load_pd(t + 8));
        const __m512d hi = _mm512_permutex2var_pd(_mm512_load_pd(t + 16), idx, _mm512_load_pd(t + 24));
        return _mm512_mask_blend_pd(_mm512_test_epi64_mask(idx, _mm512_set1_epi64(16)), lo, hi);
    } else
#endif
    {
        return lookup<Tr>(table, Tr::iand(idx, Tr::iset1(31)));
    }
}

// Lanes whose bits lie outside [lo, hi), both bounds non-negative numbers
// (NaN, negative numbers and -0 fall outside): on AVX-512 one unsigned
// compare of the bits less lo, on AVX2 the same as a signed compare of the
// bits less lo with the sign bit flipped, elsewhere ordered compares.
template <class Tr>
ZARN_VOR_INLINE typename Tr::M outside_bits(typename Tr::V x, typename Elem<typename Tr::T>::U lo,
                                            typename Elem<typename Tr::T>::U hi) {
    using T = typename Tr::T;
#if defined(ZARN_VOR_HAVE_AVX512)
    if constexpr (std::is_same<typename Tr::V, __m512>::value) {
        const __m512i b = _mm512_sub_epi32(_mm512_castps_si512(x), _mm512_set1_epi32(static_cast<int>(lo)));
        return _mm512_cmpge_epu32_mask(b, _mm512_set1_epi32(static_cast<int>(hi - lo)));
    } else if constexpr (std::is_same<typename Tr::V, __m512d>::value) {
        const __m512i b = _mm512_sub_epi64(_mm512_castpd_si512(x), _mm512_set1_epi64(static_cast<long long>(lo)));
        return _mm512_cmpge_epu64_mask(b, _mm512_set1_epi64(static_cast<long long>(hi - lo)));
    } else
#endif
#if defined(__AVX2__)
        if constexpr (std::is_same<typename Tr::V, __m256>::value || std::is_same<typename Tr::V, __m256d>::value) {
        // bits - lo with the sign bit flipped is bits - (lo ^ sign), modulo 2^n
        constexpr typename Elem<T>::U kSign = Elem<T>::kSign;
        const __m256i s = Tr::isub(Tr::to_bits(x), Tr::iset1(lo ^ kSign));
        const __m256i top = Tr::iset1((hi - lo - 1) ^ kSign);
        return Tr::from_bits(sizeof(T) == 4 ? _mm256_cmpgt_epi32(s, top) : _mm256_cmpgt_epi64(s, top));
    } else
#endif
    {
        T l, h;
        memcpy(&l, &lo, sizeof l);
        memcpy(&h, &hi, sizeof h);
        return Tr::mor(Tr::unord(x, x), Tr::mor(Tr::lt(x, Tr::set1(l)), Tr::ge(x, Tr::set1(h))));
    }
}

// Lane 0 of a vector.
template <class Tr> ZARN_VOR_INLINE typename Tr::T lane0(typename Tr::V v) {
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

} // namespace explog
ZARN_VOR_ISA_END

#endif
