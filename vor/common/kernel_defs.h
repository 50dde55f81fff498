/*
 * kernel_defs.h - one line defines one named kernel of a column:
 *
 *     ZARN_VOR_KERNEL_s2(sAdd, L9HAynn, kMode, Avx<float>, AddOp<Avx<float>>)
 *
 * defines extern "C" zarn_vor_kernel_sAdd_L9HAynn(n, a, b, y) as the kernel
 * frame over traits Avx<float> running operation AddOp<...> under the
 * floating-point environment kMode (reads the mode word, applies its
 * flush-to-zero field) or kCaller (leaves MXCSR alone).  Shapes: s1/d1 one
 * input, s2/d2 two inputs.  Use inside the unit's instruction-set namespace
 * after including vor/common/kernel_frame.h.
 */
#ifndef ZARN_VOR_KERNEL_DEFS_H
#define ZARN_VOR_KERNEL_DEFS_H

#include "vor/common/kernel_frame.h"

#define ZARN_VOR_KERNEL_s1(pF, variant, env, Tr, ...)                                    \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const float *a, float *y) { \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, nullptr, y, __VA_ARGS__{});          \
    }
#define ZARN_VOR_KERNEL_d1(pF, variant, env, Tr, ...)                                      \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const double *a, double *y) { \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, nullptr, y, __VA_ARGS__{});            \
    }
#define ZARN_VOR_KERNEL_s2(pF, variant, env, Tr, ...)                                                    \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const float *a, const float *b, float *y) { \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, b, y, __VA_ARGS__{});                                 \
    }
#define ZARN_VOR_KERNEL_d2(pF, variant, env, Tr, ...)                                                       \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const double *a, const double *b, double *y) { \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, b, y, __VA_ARGS__{});                                    \
    }

#endif
