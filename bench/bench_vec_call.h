/*
 * bench_vec_call.h - a peer's vector function (one register in, one out)
 * run over an array, for the benchmarks that set the library's vector
 * functions beside SLEEF's functions of one instruction set
 * (Sleef_expf16_u10avx512f, Sleef_expf8_u10avx2, ...) and glibc libmvec's
 * variants (_ZGVeN16v_expf, _ZGVdN8v_expf, ...), both found with dlsym.
 * The vector function ABI passes and returns the registers as the C ABI
 * does, so one caller serves both.
 *
 * run_peer_z calls 512-bit functions (16 floats, 8 doubles), run_peer_l 256-bit
 * ones (8 floats, 4 doubles): f(a) when args is 1, else f(a, b) with b from
 * the second array or, when b is null, the scalar s broadcast.  The loops
 * are not masked: n must be a multiple of the vector length.
 */
#ifndef ZARN_BENCH_VEC_CALL_H
#define ZARN_BENCH_VEC_CALL_H

#include <immintrin.h>

namespace zarn_bench {

inline __attribute__((target("avx512f"))) void run_peer_z(void *f, int args, long n, const float *a, const float *b,
                                                          float *y, float s) {
    const __m512 sv = _mm512_set1_ps(s);
    for (long i = 0; i < n; i += 16) {
        const __m512 x = _mm512_loadu_ps(a + i);
        _mm512_storeu_ps(
            y + i, args == 1 ? reinterpret_cast<__m512 (*)(__m512)>(f)(x)
                             : reinterpret_cast<__m512 (*)(__m512, __m512)>(f)(x, b ? _mm512_loadu_ps(b + i) : sv));
    }
}
inline __attribute__((target("avx512f"))) void run_peer_z(void *f, int args, long n, const double *a, const double *b,
                                                          double *y, double s) {
    const __m512d sv = _mm512_set1_pd(s);
    for (long i = 0; i < n; i += 8) {
        const __m512d x = _mm512_loadu_pd(a + i);
        _mm512_storeu_pd(
            y + i, args == 1 ? reinterpret_cast<__m512d (*)(__m512d)>(f)(x)
                             : reinterpret_cast<__m512d (*)(__m512d, __m512d)>(f)(x, b ? _mm512_loadu_pd(b + i) : sv));
    }
}
inline __attribute__((target("avx2,fma"))) void run_peer_l(void *f, int args, long n, const float *a, const float *b,
                                                           float *y, float s) {
    const __m256 sv = _mm256_set1_ps(s);
    for (long i = 0; i < n; i += 8) {
        const __m256 x = _mm256_loadu_ps(a + i);
        _mm256_storeu_ps(
            y + i, args == 1 ? reinterpret_cast<__m256 (*)(__m256)>(f)(x)
                             : reinterpret_cast<__m256 (*)(__m256, __m256)>(f)(x, b ? _mm256_loadu_ps(b + i) : sv));
    }
}
inline __attribute__((target("avx2,fma"))) void run_peer_l(void *f, int args, long n, const double *a, const double *b,
                                                           double *y, double s) {
    const __m256d sv = _mm256_set1_pd(s);
    for (long i = 0; i < n; i += 4) {
        const __m256d x = _mm256_loadu_pd(a + i);
        _mm256_storeu_pd(
            y + i, args == 1 ? reinterpret_cast<__m256d (*)(__m256d)>(f)(x)
                             : reinterpret_cast<__m256d (*)(__m256d, __m256d)>(f)(x, b ? _mm256_loadu_pd(b + i) : sv));
    }
}

} // namespace zarn_bench

#endif
