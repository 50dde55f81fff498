/*
 * gemm_v1_traits.h - the SIMD vocabulary of the version-1 GEMM kernels:
 * load, store, broadcast, add and multiply for 128-bit (SSE) and 256-bit
 * (AVX) vectors of float and double.  There is no fused multiply-add at
 * these instruction levels: every product is rounded before it is added.
 *
 * Included only by translation units compiled for a set; everything has
 * internal linkage so that no instantiation can be shared between sets.
 */
#ifndef ZARN_GEMM_V1_TRAITS_H
#define ZARN_GEMM_V1_TRAITS_H

#include <immintrin.h>

namespace {
namespace v1 {

struct sse_d {
    typedef double T;
    typedef __m128d V;
    static constexpr int W = 2;
    static inline V zero() { return _mm_setzero_pd(); }
    static inline V load(const T *p) { return _mm_loadu_pd(p); }
    static inline void store(T *p, V v) { _mm_storeu_pd(p, v); }
    static inline V set1(T x) { return _mm_set1_pd(x); }
    static inline V add(V a, V b) { return _mm_add_pd(a, b); }
    static inline V mul(V a, V b) { return _mm_mul_pd(a, b); }
};

struct sse_s {
    typedef float T;
    typedef __m128 V;
    static constexpr int W = 4;
    static inline V zero() { return _mm_setzero_ps(); }
    static inline V load(const T *p) { return _mm_loadu_ps(p); }
    static inline void store(T *p, V v) { _mm_storeu_ps(p, v); }
    static inline V set1(T x) { return _mm_set1_ps(x); }
    static inline V add(V a, V b) { return _mm_add_ps(a, b); }
    static inline V mul(V a, V b) { return _mm_mul_ps(a, b); }
};

#if defined(__AVX__)
struct avx_d {
    typedef double T;
    typedef __m256d V;
    static constexpr int W = 4;
    static inline V zero() { return _mm256_setzero_pd(); }
    static inline V load(const T *p) { return _mm256_loadu_pd(p); }
    static inline void store(T *p, V v) { _mm256_storeu_pd(p, v); }
    static inline V set1(T x) { return _mm256_set1_pd(x); }
    static inline V add(V a, V b) { return _mm256_add_pd(a, b); }
    static inline V mul(V a, V b) { return _mm256_mul_pd(a, b); }
};

struct avx_s {
    typedef float T;
    typedef __m256 V;
    static constexpr int W = 8;
    static inline V zero() { return _mm256_setzero_ps(); }
    static inline V load(const T *p) { return _mm256_loadu_ps(p); }
    static inline void store(T *p, V v) { _mm256_storeu_ps(p, v); }
    static inline V set1(T x) { return _mm256_set1_ps(x); }
    static inline V add(V a, V b) { return _mm256_add_ps(a, b); }
    static inline V mul(V a, V b) { return _mm256_mul_ps(a, b); }
};
#endif

} // namespace v1
} // namespace

#endif /* ZARN_GEMM_V1_TRAITS_H */
