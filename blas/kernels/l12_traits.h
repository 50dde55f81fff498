// SIMD traits of the level-1 and level-2 kernels.
//
// Included inside a kernel set's namespace (ZARN_L12_NS), after
// <immintrin.h>; the set's compiler flags decide which traits exist.
//
//  - Portable traits (P4f, P4d): a vector of four elements with separate
//    multiply and add.  Arithmetic is lane-wise, so a result does not depend
//    on how the four lanes map onto registers: the SSE2 and the AVX double
//    traits give the same bits.
//  - Fused traits (F8f/F4d for AVX2, F16f/F8d for AVX-512): W lanes, a fused
//    multiply-add, masked loads and stores for partial vectors, and a
//    horizontal sum.
#ifndef ZARN_L12_TRAITS_INCLUDED
#define ZARN_L12_TRAITS_INCLUDED

struct P4f {
    typedef float T;
    typedef __m128 V;
    enum { W = 4 };
    static V ld(const T *p) { return _mm_loadu_ps(p); }
    static V lda(const T *p) { return _mm_load_ps(p); }
    static void st(T *p, V v) { _mm_storeu_ps(p, v); }
    static void sta(T *p, V v) { _mm_store_ps(p, v); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V set1(T a) { return _mm_set1_ps(a); }
    static V zero() { return _mm_setzero_ps(); }
    static void out(T *o, V v) { _mm_storeu_ps(o, v); }
};

#if defined(__AVX__)
struct P4d {
    typedef double T;
    typedef __m256d V;
    enum { W = 4 };
    static V ld(const T *p) { return _mm256_loadu_pd(p); }
    static V lda(const T *p) { return _mm256_loadu_pd(p); }
    static void st(T *p, V v) { _mm256_storeu_pd(p, v); }
    static void sta(T *p, V v) { _mm256_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V set1(T a) { return _mm256_set1_pd(a); }
    static V zero() { return _mm256_setzero_pd(); }
    static void out(T *o, V v) { _mm256_storeu_pd(o, v); }
};
#else
struct P4d {
    typedef double T;
    struct V {
        __m128d lo, hi;
    };
    enum { W = 4 };
    static V ld(const T *p) { return V{_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
    static V lda(const T *p) { return V{_mm_load_pd(p), _mm_load_pd(p + 2)}; }
    static void st(T *p, V v) {
        _mm_storeu_pd(p, v.lo);
        _mm_storeu_pd(p + 2, v.hi);
    }
    static void sta(T *p, V v) {
        _mm_store_pd(p, v.lo);
        _mm_store_pd(p + 2, v.hi);
    }
    static V add(V a, V b) { return V{_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
    static V mul(V a, V b) { return V{_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
    static V set1(T a) { return V{_mm_set1_pd(a), _mm_set1_pd(a)}; }
    static V zero() { return V{_mm_setzero_pd(), _mm_setzero_pd()}; }
    static void out(T *o, V v) { st(o, v); }
};
#endif

// Last steps of a horizontal sum: (s0 + s1) + (s2 + s3) and s0 + s1, the
// pairing of two horizontal adds, through a shuffle and an add each (a
// horizontal add is three operations and twice the latency).
inline float hsum4(__m128 s) {
    s = _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1))); // s0+s1, s1+s0, s2+s3, s3+s2
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehl_ps(s, s)));
}
inline double hsum2(__m128d s) { return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s))); }

#if defined(__AVX2__) && defined(__FMA__) && !defined(__AVX512F__)
struct F8f {
    typedef float T;
    typedef __m256 V;
    enum { W = 8 };
    static V ld(const T *p) { return _mm256_loadu_ps(p); }
    static void st(T *p, V v) { _mm256_storeu_ps(p, v); }
    static __m256i mask(zint cnt) {
        static const int32_t tbl[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tbl + 8 - cnt));
    }
    static V ldm(const T *p, zint cnt) { return _mm256_maskload_ps(p, mask(cnt)); }
    static void stm(T *p, zint cnt, V v) { _mm256_maskstore_ps(p, mask(cnt), v); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V fma(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V set1(T a) { return _mm256_set1_ps(a); }
    static V zero() { return _mm256_setzero_ps(); }
    static T hsum(V v) {
        __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        return hsum4(s);
    }
};
struct F4d {
    typedef double T;
    typedef __m256d V;
    enum { W = 4 };
    static V ld(const T *p) { return _mm256_loadu_pd(p); }
    static void st(T *p, V v) { _mm256_storeu_pd(p, v); }
    static __m256i mask(zint cnt) {
        static const int64_t tbl[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tbl + 4 - cnt));
    }
    static V ldm(const T *p, zint cnt) { return _mm256_maskload_pd(p, mask(cnt)); }
    static void stm(T *p, zint cnt, V v) { _mm256_maskstore_pd(p, mask(cnt), v); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V set1(T a) { return _mm256_set1_pd(a); }
    static V zero() { return _mm256_setzero_pd(); }
    static T hsum(V v) {
        __m128d s = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return hsum2(s);
    }
};
typedef F8f FS;
typedef F4d FD;
#endif

#if defined(__AVX512F__)
struct F16f {
    typedef float T;
    typedef __m512 V;
    enum { W = 16 };
    static V ld(const T *p) { return _mm512_loadu_ps(p); }
    static void st(T *p, V v) { _mm512_storeu_ps(p, v); }
    static __mmask16 mask(zint cnt) { return static_cast<__mmask16>((1u << cnt) - 1u); }
    static V ldm(const T *p, zint cnt) { return _mm512_maskz_loadu_ps(mask(cnt), p); }
    static void stm(T *p, zint cnt, V v) { _mm512_mask_storeu_ps(p, mask(cnt), v); }
    static V add(V a, V b) { return _mm512_add_ps(a, b); }
    static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }
    static V set1(T a) { return _mm512_set1_ps(a); }
    static V zero() { return _mm512_setzero_ps(); }
    static T hsum(V v) {
        __m256 h =
            _mm256_add_ps(_mm512_castps512_ps256(v), _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
        __m128 s = _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
        return hsum4(s);
    }
};
struct F8d {
    typedef double T;
    typedef __m512d V;
    enum { W = 8 };
    static V ld(const T *p) { return _mm512_loadu_pd(p); }
    static void st(T *p, V v) { _mm512_storeu_pd(p, v); }
    static __mmask8 mask(zint cnt) { return static_cast<__mmask8>((1u << cnt) - 1u); }
    static V ldm(const T *p, zint cnt) { return _mm512_maskz_loadu_pd(mask(cnt), p); }
    static void stm(T *p, zint cnt, V v) { _mm512_mask_storeu_pd(p, mask(cnt), v); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V set1(T a) { return _mm512_set1_pd(a); }
    static V zero() { return _mm512_setzero_pd(); }
    static T hsum(V v) {
        __m256d h = _mm256_add_pd(_mm512_castpd512_pd256(v), _mm512_extractf64x4_pd(v, 1));
        __m128d s = _mm_add_pd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1));
        return hsum2(s);
    }
};
typedef F16f FS;
typedef F8d FD;
#endif

#endif
