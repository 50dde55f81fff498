/*
 * gemm_traits.h (avx2) - the SIMD vocabulary of the matrix-multiply kernels
 * on AVX2 with FMA: 256-bit vectors, masked tails through vmaskmov.
 */
#ifndef ZARN_AVX2_GEMM_TRAITS_H
#define ZARN_AVX2_GEMM_TRAITS_H
#include <immintrin.h>
#include <stdint.h>

namespace zarn_avx2 {

// A lane becomes all ones where n exceeds its index: n = 3 sets lanes 0, 1 and 2, n = 0 sets none,
// n = 8 sets the whole vector. The masked moves test just the top bit of a lane, which all ones
// provides.
static inline __m256i gemm_tail_mask32(int64_t n) {
    /* lanes 0..n-1 set, n in 0..8 */
    const __m256i idx = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32((int)n), idx);
}
// Four-lane form for doubles, n in 0..4. The compare has to be 64 bits wide because the double
// moves test bit 63 of a lane.
static inline __m256i gemm_tail_mask64(int64_t n) {
    const __m256i idx = _mm256_setr_epi64x(0, 1, 2, 3);
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), idx);
}

struct simd_s {
    typedef float T;
    typedef __m256 V;
    typedef __m256i M;
    static constexpr int W = 8;
    static V zero() { return _mm256_setzero_ps(); }
    static V set1(T x) { return _mm256_set1_ps(x); }
    static V bcast(const T *p) { return _mm256_broadcast_ss(p); }
    static V load(const T *p) { return _mm256_loadu_ps(p); }
    static void store(T *p, V v) { _mm256_storeu_ps(p, v); }
    static M mask(int64_t n) { return gemm_tail_mask32(n); }
    // Lanes outside the mask read as zero and their memory is not touched, so a tail shorter than
    // 8 loads without faulting past its end.
    static V loadm(const T *p, M m) { return _mm256_maskload_ps(p, m); }
    // Elements outside the mask keep their old contents, where a full store would overwrite what
    // follows the tail.
    static void storem(T *p, M m, V v) { _mm256_maskstore_ps(p, m, v); }
    static V fma(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    // Folds 8 lanes to 4, 2 and 1. For lanes 0..7 the halves add to 4, 6, 8, 10, then to 12, 16,
    // then to 28. The additions are paired rather than left to right, so rounding can differ from
    // a scalar loop.
    static T hsum(V v) {
        __m128 lo = _mm256_castps256_ps128(v), hi = _mm256_extractf128_ps(v, 1);
        lo = _mm_add_ps(lo, hi);
        lo = _mm_add_ps(lo, _mm_movehl_ps(lo, lo));
        lo = _mm_add_ss(lo, _mm_movehdup_ps(lo));
        return _mm_cvtss_f32(lo);
    }
    // Goes through the fused instruction so that a scalar remainder rounds once per step, as the
    // vector lanes do.
    static T sfma(T a, T b, T c) { return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c))); }
    /* in-register transpose of W rows of W elements */
    static constexpr bool HAS_TRANSPOSE = true;
    // Works in place: the eight rows are read into temporaries before r[0] is overwritten.
    static void transpose(V r[8]) {
        const V t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const V t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const V t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
        const V t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
        // The first four lanes of s0 are column 0 of rows 0 to 3 and the upper four are column 4,
        // since unpack and shuffle stay inside 128-bit halves. s1, s2 and s3 hold columns 1 and 5,
        // 2 and 6, 3 and 7; s4 to s7 repeat this for rows 4 to 7.
        const V s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const V s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const V s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const V s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const V s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const V s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const V s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const V s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        // 0x20 joins the low halves, giving columns 0 to 3; 0x31 below joins the high halves,
        // giving columns 4 to 7.
        r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
        r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
        r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
        r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
        r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
        r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
        r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
        r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
    }
};

struct simd_d {
    typedef double T;
    typedef __m256d V;
    typedef __m256i M;
    static constexpr int W = 4;
    static V zero() { return _mm256_setzero_pd(); }
    static V set1(T x) { return _mm256_set1_pd(x); }
    static V bcast(const T *p) { return _mm256_broadcast_sd(p); }
    static V load(const T *p) { return _mm256_loadu_pd(p); }
    static void store(T *p, V v) { _mm256_storeu_pd(p, v); }
    static M mask(int64_t n) { return gemm_tail_mask64(n); }
    static V loadm(const T *p, M m) { return _mm256_maskload_pd(p, m); }
    static void storem(T *p, M m, V v) { _mm256_maskstore_pd(p, m, v); }
    static V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static T hsum(V v) {
        __m128d lo = _mm256_castpd256_pd128(v), hi = _mm256_extractf128_pd(v, 1);
        lo = _mm_add_pd(lo, hi);
        lo = _mm_add_sd(lo, _mm_unpackhi_pd(lo, lo));
        return _mm_cvtsd_f64(lo);
    }
    static T sfma(T a, T b, T c) { return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c))); }
    static constexpr bool HAS_TRANSPOSE = true;
    // t0 holds columns 0 and 2 of rows 0 and 1, t1 columns 1 and 3; t2 and t3 do the same for rows
    // 2 and 3. Joining low halves gives columns 0 and 1, high halves columns 2 and 3.
    static void transpose(V r[4]) {
        const V t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
        const V t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
        r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
};

} // namespace zarn_avx2
#endif
