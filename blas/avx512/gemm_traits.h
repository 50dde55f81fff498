/*
 * gemm_traits.h (avx512) - the SIMD vocabulary of the matrix-multiply
 * kernels on AVX-512 (F, DQ, BW, VL): 512-bit vectors, mask registers.
 */
#ifndef ZARN_AVX512_GEMM_TRAITS_H
#define ZARN_AVX512_GEMM_TRAITS_H
#include <immintrin.h>
#include <stdint.h>

namespace zarn_avx512 {

struct simd_s {
    typedef float T;
    typedef __m512 V;
    typedef __mmask16 M;
    static constexpr int W = 16;
    static V zero() { return _mm512_setzero_ps(); }
    static V set1(T x) { return _mm512_set1_ps(x); }
    static V bcast(const T *p) { return _mm512_set1_ps(*p); }
    static V load(const T *p) { return _mm512_loadu_ps(p); }
    static void store(T *p, V v) { _mm512_storeu_ps(p, v); }
    // Sets the n low bits, n in 0..16: n = 3 gives 7 and n = 0 gives no lanes. The shift is done
    // in 32 bits, so n = 16 yields 0xFFFF before the cast; a 16-bit shift result would lose the
    // top bit.
    static M mask(int64_t n) { return (M)((1u << n) - 1u); }
    // Masked-off lanes are zero and cannot fault, so a tail may end at the last mapped element.
    static V loadm(const T *p, M m) { return _mm512_maskz_loadu_ps(m, p); }
    // Leaves the elements outside the mask as they were in memory.
    static void storem(T *p, M m, V v) { _mm512_mask_storeu_ps(p, m, v); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }
    static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V add(V a, V b) { return _mm512_add_ps(a, b); }
    // Halves the vector four times, 16 lanes to 8, 4, 2 and 1. Sixteen ones become eight twos,
    // four fours, two eights and finally 16.
    static T hsum(V v) {
        __m256 lo = _mm512_castps512_ps256(v);
        // The upper 256 bits are taken with the double-precision extract; the casts around it
        // reinterpret bits and convert no values.
        __m256 hi = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
        lo = _mm256_add_ps(lo, hi);
        __m128 a = _mm_add_ps(_mm256_castps256_ps128(lo), _mm256_extractf128_ps(lo, 1));
        a = _mm_add_ps(a, _mm_movehl_ps(a, a));
        a = _mm_add_ss(a, _mm_movehdup_ps(a));
        return _mm_cvtss_f32(a);
    }
    // One rounding, matching the lanes of fma, so remainders computed one element at a time follow
    // the same arithmetic.
    static T sfma(T a, T b, T c) { return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c))); }
    /* in-register transpose of W rows of W elements: pairs within 128-bit
     * lanes, then quadruples, then the lanes themselves in two rounds */
    static constexpr bool HAS_TRANSPOSE = true;
    // Four rounds through two scratch arrays, with r written only in the last one, so the result
    // can replace its input.
    static void transpose(V r[16]) {
        V t[16], u[16];
#pragma clang loop unroll(full)
        // Lane l of t[2i] holds columns 4l and 4l + 1 of rows 2i and 2i + 1, interleaved; t[2i +
        // 1] holds columns 4l + 2 and 4l + 3.
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
        }
        /* u[4i + j], lane l: column 4l + j of rows 4i .. 4i + 3 */
#pragma clang loop unroll(full)
        for (int i = 0; i < 4; ++i) {
            u[4 * i] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], _MM_SHUFFLE(1, 0, 1, 0));
            u[4 * i + 1] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], _MM_SHUFFLE(3, 2, 3, 2));
            u[4 * i + 2] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], _MM_SHUFFLE(1, 0, 1, 0));
            u[4 * i + 3] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        /* t[8h + j]: columns j, 8 + j (0x88) or 4 + j, 12 + j (0xdd) of rows
         * 8h .. 8h + 7 */
#pragma clang loop unroll(full)
        for (int h = 0; h < 2; ++h)
#pragma clang loop unroll(full)
            for (int j = 0; j < 4; ++j) {
                // 0x88 takes lanes 0 and 2 of both sources, 0xdd lanes 1 and 3. For h = 0 and j =
                // 0 the first line gives columns 0 and 8 of rows 0 to 3, then the same columns of
                // rows 4 to 7.
                t[8 * h + j] = _mm512_shuffle_f32x4(u[8 * h + j], u[8 * h + 4 + j], 0x88);
                t[8 * h + 4 + j] = _mm512_shuffle_f32x4(u[8 * h + j], u[8 * h + 4 + j], 0xdd);
            }
#pragma clang loop unroll(full)
        // The two halves of the rows meet here: lanes 0 and 2 carry column j, lanes 1 and 3 column
        // 8 + j. For j = 5 this writes r[5] and r[13].
        for (int j = 0; j < 8; ++j) {
            r[j] = _mm512_shuffle_f32x4(t[j], t[8 + j], 0x88);
            r[8 + j] = _mm512_shuffle_f32x4(t[j], t[8 + j], 0xdd);
        }
    }
};

struct simd_d {
    typedef double T;
    typedef __m512d V;
    typedef __mmask8 M;
    static constexpr int W = 8;
    static V zero() { return _mm512_setzero_pd(); }
    static V set1(T x) { return _mm512_set1_pd(x); }
    static V bcast(const T *p) { return _mm512_set1_pd(*p); }
    static V load(const T *p) { return _mm512_loadu_pd(p); }
    static void store(T *p, V v) { _mm512_storeu_pd(p, v); }
    // n in 0..8; n = 8 gives 0xFF, computed in 32 bits before it is narrowed.
    static M mask(int64_t n) { return (M)((1u << n) - 1u); }
    static V loadm(const T *p, M m) { return _mm512_maskz_loadu_pd(m, p); }
    static void storem(T *p, M m, V v) { _mm512_mask_storeu_pd(p, m, v); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    // Three halvings, 8 lanes to 4, 2 and 1; the last one adds the upper element of the pair to
    // the lower.
    static T hsum(V v) {
        __m256d lo = _mm512_castpd512_pd256(v), hi = _mm512_extractf64x4_pd(v, 1);
        lo = _mm256_add_pd(lo, hi);
        __m128d a = _mm_add_pd(_mm256_castpd256_pd128(lo), _mm256_extractf128_pd(lo, 1));
        a = _mm_add_sd(a, _mm_unpackhi_pd(a, a));
        return _mm_cvtsd_f64(a);
    }
    static T sfma(T a, T b, T c) { return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c))); }
    /* in-register transpose of W rows of W elements: pairs within 128-bit
     * lanes, then the lanes in two rounds */
    static constexpr bool HAS_TRANSPOSE = true;
    // Three rounds, reading r in the first and writing it in the last, so it works in place.
    static void transpose(V r[8]) {
        V t[8], u[8];
#pragma clang loop unroll(full)
        for (int i = 0; i < 4; ++i) {
            // Lane l of t[2i] is column 2l of rows 2i and 2i + 1, and of t[2i + 1] column 2l + 1.
            t[2 * i] = _mm512_unpacklo_pd(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_pd(r[2 * i], r[2 * i + 1]);
        }
        /* u[4h + j]: columns j, 4 + j of rows 4h .. 4h + 3 (lane pairs) */
#pragma clang loop unroll(full)
        for (int h = 0; h < 2; ++h) {
            // Even lanes (0x88) of t[4h] hold columns 0 and 4, odd lanes (0xdd) columns 2 and 6,
            // which is why the 0xdd results go to u[4h + 2] and u[4h + 3].
            u[4 * h] = _mm512_shuffle_f64x2(t[4 * h], t[4 * h + 2], 0x88);
            u[4 * h + 1] = _mm512_shuffle_f64x2(t[4 * h + 1], t[4 * h + 3], 0x88);
            u[4 * h + 2] = _mm512_shuffle_f64x2(t[4 * h], t[4 * h + 2], 0xdd);
            u[4 * h + 3] = _mm512_shuffle_f64x2(t[4 * h + 1], t[4 * h + 3], 0xdd);
        }
#pragma clang loop unroll(full)
        for (int j = 0; j < 4; ++j) {
            // Even lanes are column j of rows 0 to 7, odd lanes column 4 + j; for j = 1 these are
            // r[1] and r[5].
            r[j] = _mm512_shuffle_f64x2(u[j], u[4 + j], 0x88);
            r[4 + j] = _mm512_shuffle_f64x2(u[j], u[4 + j], 0xdd);
        }
    }
};

} // namespace zarn_avx512
#endif
