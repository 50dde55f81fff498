/*
 * kernel_defs.h - one line defines one named kernel of a column:
 *
 *     ZARN_VOR_KERNEL_s2(sAdd, L9HAynn, kMode, Avx<float>, AddOp<Avx<float>>)
 *
 * defines extern "C" zarn_vor_kernel_sAdd_L9HAynn(n, a, b, y) as the kernel
 * frame over traits Avx<float> running operation AddOp<...> under the
 * floating-point environment kMode (reads the mode word, applies its
 * flush-to-zero field) or kCaller (leaves MXCSR alone).  Shapes: s1/d1 one
 * input, s2/d2 two inputs, sx/dx one input and a scalar (n, a, y, b), whose
 * operation is constructed from the scalar (Op{b}).  Use inside the unit's
 * instruction-set namespace after including vor/common/kernel_frame.h.
 *
 * Adding a vector function <Func>:
 *   - its method as an operation of the kernel frame (contract in
 *     kernel_frame.h), generic over the traits, with a contract comment
 *     (accuracy per class, fast range, special values, reports), in
 *     vor/<func>/ (vor/arith/arith_ops.h, vor/exp/exp_method.h);
 *   - the X-list of its kernels, declared extern "C", as
 *     vor/arith/arith_kernels.h does (Exp and Ln share
 *     vor/exp/explog_kernels.h);
 *   - vor/<func>/<func>.<isa>.cpp per instruction set: one ZARN_VOR_KERNEL_*
 *     line per kernel of the columns built with that set;
 *   - vor/tables/<func>_tables.cpp: one slot line per (row, column) with its
 *     kernel and cost (vor/tables/table_builder.h; the build fails when a
 *     slot is missing or named twice);
 *   - tests/vor/test_tables.cpp: its placement rows and X-list;
 *   - its line in vor/front/vor_funcs.h, which gives it entry points, Java
 *     methods and test cases.
 */
#ifndef ZARN_VOR_KERNEL_DEFS_H
#define ZARN_VOR_KERNEL_DEFS_H

#include "vor/common/kernel_frame.h"

#define ZARN_VOR_KERNEL_s1(pF, variant, env, Tr, ...)                                                                  \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const float *a, float *y) {                            \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, nullptr, y, __VA_ARGS__{});                                      \
    }
#define ZARN_VOR_KERNEL_d1(pF, variant, env, Tr, ...)                                                                  \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const double *a, double *y) {                          \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, nullptr, y, __VA_ARGS__{});                                      \
    }
#define ZARN_VOR_KERNEL_s2(pF, variant, env, Tr, ...)                                                                  \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const float *a, const float *b, float *y) {            \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, b, y, __VA_ARGS__{});                                            \
    }
#define ZARN_VOR_KERNEL_d2(pF, variant, env, Tr, ...)                                                                  \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const double *a, const double *b, double *y) {         \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, b, y, __VA_ARGS__{});                                            \
    }

#define ZARN_VOR_KERNEL_sx(pF, variant, env, Tr, ...)                                                                  \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const float *a, float *y, float b) {                   \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, nullptr, y, __VA_ARGS__{b});                                     \
    }
#define ZARN_VOR_KERNEL_dx(pF, variant, env, Tr, ...)                                                                  \
    extern "C" void zarn_vor_kernel_##pF##_##variant(int32_t n, const double *a, double *y, double b) {                \
        Frame<Tr, __VA_ARGS__, FpEnv::env>::run(n, a, nullptr, y, __VA_ARGS__{b});                                     \
    }

#endif
