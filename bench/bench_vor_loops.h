/*
 * The compiled-loop peers of the vector-function benchmark: plain C loops
 * over math.h calls or expressions, compiled by gcc with
 * -O3 -ffast-math -fopenmp-simd for one instruction set, so that each math
 * call becomes a call of glibc libmvec's vector variant of that width
 * (_ZGVeN16v_tanhf for AVX-512, _ZGVdN8v_tanhf for AVX2) and each
 * expression the compiler's own vector code (1/sqrtf becomes the
 * reciprocal-square-root estimate and a Newton step).
 *
 * X(name, float expression, double expression), in terms of A = a[i],
 * B = b[i] and S = the scalar argument.  Each entry gives four loops
 * zarn_bench_loop_<w>_<p>_<name>(n, a, b, y, s), w = z (AVX-512) or
 * l (AVX2), p = s (float) or d (double).
 */
#ifndef ZARN_BENCH_VOR_LOOPS_H
#define ZARN_BENCH_VOR_LOOPS_H

#define ZARN_BENCH_LOOPS(X)                                                                                            \
    X(tanh, tanhf(A), tanh(A))                                                                                         \
    X(invsqrt, 1.0f / sqrtf(A), 1.0 / sqrt(A))                                                                         \
    X(cbrt, cbrtf(A), cbrt(A))                                                                                         \
    X(invcbrt, 1.0f / cbrtf(A), 1.0 / cbrt(A))                                                                         \
    X(cbrtsq, cbrtf(A *A), cbrt(A *A))                                                                                 \
    X(xsqrtx, A *sqrtf(A), A *sqrt(A))                                                                                 \
    X(pow, powf(A, S), pow(A, S))                                                                                      \
    X(exp, expf(A), exp(A))                                                                                            \
    X(log, logf(A), log(A))                                                                                            \
    X(log1p, log1pf(A), log1p(A))

#define ZARN_BENCH_EXACT_LOOPS(X)                                                                                      \
    X(sqrt_exact, sqrtf(A), sqrt(A))                                                                                   \
    X(invsqrt_exact, 1.0f / sqrtf(A), 1.0 / sqrt(A))                                                                   \
    X(xsqrtx_exact, A *sqrtf(A), A *sqrt(A))                                                                           \
    X(add_exact, A + B, A + B)                                                                                         \
    X(div_exact, A / B, A / B)

#define ZARN_BENCH_LOOP_NAME(w, p, name) zarn_bench_loop_##w##_##p##_##name

#define ZARN_BENCH_DECLARE_LOOPS(name, fexpr, dexpr)                                                                   \
    void ZARN_BENCH_LOOP_NAME(z, s, name)(long n, const float *a, const float *b, float *y, float s);                  \
    void ZARN_BENCH_LOOP_NAME(z, d, name)(long n, const double *a, const double *b, double *y, double s);              \
    void ZARN_BENCH_LOOP_NAME(l, s, name)(long n, const float *a, const float *b, float *y, float s);                  \
    void ZARN_BENCH_LOOP_NAME(l, d, name)(long n, const double *a, const double *b, double *y, double s);

#ifdef __cplusplus
extern "C" {
#endif
ZARN_BENCH_LOOPS(ZARN_BENCH_DECLARE_LOOPS)
ZARN_BENCH_EXACT_LOOPS(ZARN_BENCH_DECLARE_LOOPS)
#ifdef __cplusplus
}
#endif

#endif
