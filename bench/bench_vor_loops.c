/*
 * The compiled-loop peers (see bench_vor_loops.h), built four times by gcc:
 * ZARN_BENCH_W = z (-mavx512f -mprefer-vector-width=512) or l (-mavx2 -mfma),
 * and ZARN_BENCH_LIST = ZARN_BENCH_LOOPS (-ffast-math) or
 * ZARN_BENCH_EXACT_LOOPS (-fno-math-errno).  -ffast-math is what makes gcc
 * call libmvec; it stays in these objects (the benchmark is linked by
 * clang, so no start-up code changes the process's denormal mode).
 */
#include <math.h>

#include "bench_vor_loops.h"

#define ZARN_BENCH_LOOP_W(w, p, name) ZARN_BENCH_LOOP_NAME(w, p, name)

#define A a[i]
#define B b[i]
#define S s

#define ZARN_BENCH_DEFINE_LOOPS(name, fexpr, dexpr)                                                                    \
    void ZARN_BENCH_LOOP_W(ZARN_BENCH_W, s, name)(long n, const float *a, const float *b, float *y, float s) {         \
        (void)b;                                                                                                       \
        (void)s;                                                                                                       \
        _Pragma("omp simd") for (long i = 0; i < n; ++i) y[i] = fexpr;                                                 \
    }                                                                                                                  \
    void ZARN_BENCH_LOOP_W(ZARN_BENCH_W, d, name)(long n, const double *a, const double *b, double *y, double s) {     \
        (void)b;                                                                                                       \
        (void)s;                                                                                                       \
        _Pragma("omp simd") for (long i = 0; i < n; ++i) y[i] = dexpr;                                                 \
    }

ZARN_BENCH_LIST(ZARN_BENCH_DEFINE_LOOPS)
