/*
 * arith_kernels.h - the arithmetic kernels that fill the tables of Abs, Add,
 * Sub, Mul, Div and Inv.  X(pFunc, variant, shape) names the kernel
 * zarn_vor_kernel_<pFunc>_<variant> of shape s1/d1 (one input) or s2/d2
 * (two inputs); the variant is the column the kernel is written for, its
 * accuracy class and flags.
 */
#ifndef ZARN_VOR_ARITH_KERNELS_H
#define ZARN_VOR_ARITH_KERNELS_H

#include "vor/vor_internal.h"

/* Keeps one list of kernels and turns it into prototypes, so names and signatures are written
   once. The list takes a macro X and applies it to each row; the shape column then picks one of
   four prototype macros, and the expansion at the end of the header runs the whole list through
   them. Rows go by operation, single before double, then by column and by class LA, HA, EP. A
   combination without a row has no declaration: Add has Z0LAynn in single but not in double. Every
   row except the last needs its trailing backslash, or the list ends early. */
#define ZARN_VOR_ARITH_KERNELS(X)                                                                                      \
    X(sAbs, EXHAynn, s1)                                                                                               \
    X(sAbs, E2HAynn, s1)                                                                                               \
    X(sAbs, E7HAynn, s1)                                                                                               \
    X(sAbs, E9HAynn, s1)                                                                                               \
    X(sAbs, L9HAynn, s1)                                                                                               \
    X(sAbs, Z0HAynn, s1)                                                                                               \
    X(dAbs, EXHAynn, d1)                                                                                               \
    X(dAbs, E2HAynn, d1)                                                                                               \
    X(dAbs, E7HAynn, d1)                                                                                               \
    X(dAbs, H8HAynn, d1)                                                                                               \
    X(dAbs, E9HAynn, d1)                                                                                               \
    X(dAbs, L9HAynn, d1)                                                                                               \
    X(dAbs, Z0HAynn, d1)                                                                                               \
    X(sAdd, EXHAynn, s2)                                                                                               \
    X(sAdd, E2HAynn, s2)                                                                                               \
    X(sAdd, E7HAynn, s2)                                                                                               \
    X(sAdd, U8HAynn, s2)                                                                                               \
    X(sAdd, Y8HAynn, s2)                                                                                               \
    X(sAdd, H8HAynn, s2)                                                                                               \
    X(sAdd, E9HAynn, s2)                                                                                               \
    X(sAdd, L9HAynn, s2)                                                                                               \
    X(sAdd, L9EPnnn, s2)                                                                                               \
    X(sAdd, Z0LAynn, s2)                                                                                               \
    X(sAdd, Z0HAynn, s2)                                                                                               \
    X(dAdd, EXHAynn, d2)                                                                                               \
    X(dAdd, E2HAynn, d2)                                                                                               \
    X(dAdd, E7HAynn, d2)                                                                                               \
    X(dAdd, U8HAynn, d2)                                                                                               \
    X(dAdd, H8HAynn, d2)                                                                                               \
    X(dAdd, E9HAynn, d2)                                                                                               \
    X(dAdd, L9LAynn, d2)                                                                                               \
    X(dAdd, L9HAynn, d2)                                                                                               \
    X(dAdd, L9EPnnn, d2)                                                                                               \
    X(dAdd, Z0HAynn, d2)                                                                                               \
    X(sSub, EXHAynn, s2)                                                                                               \
    X(sSub, E2HAynn, s2)                                                                                               \
    X(sSub, E7HAynn, s2)                                                                                               \
    X(sSub, U8HAynn, s2)                                                                                               \
    X(sSub, Y8HAynn, s2)                                                                                               \
    X(sSub, H8HAynn, s2)                                                                                               \
    X(sSub, E9HAynn, s2)                                                                                               \
    X(sSub, L9LAynn, s2)                                                                                               \
    X(sSub, L9HAynn, s2)                                                                                               \
    X(sSub, Z0LAynn, s2)                                                                                               \
    X(sSub, Z0HAynn, s2)                                                                                               \
    X(dSub, EXHAynn, d2)                                                                                               \
    X(dSub, E2HAynn, d2)                                                                                               \
    X(dSub, E7HAynn, d2)                                                                                               \
    X(dSub, U8HAynn, d2)                                                                                               \
    X(dSub, H8HAynn, d2)                                                                                               \
    X(dSub, E9HAynn, d2)                                                                                               \
    X(dSub, L9HAynn, d2)                                                                                               \
    X(dSub, L9EPnnn, d2)                                                                                               \
    X(dSub, Z0HAynn, d2)                                                                                               \
    X(sMul, EXHAynn, s2)                                                                                               \
    X(sMul, E2HAynn, s2)                                                                                               \
    X(sMul, E7HAynn, s2)                                                                                               \
    X(sMul, U8HAynn, s2)                                                                                               \
    X(sMul, Y8HAynn, s2)                                                                                               \
    X(sMul, H8HAynn, s2)                                                                                               \
    X(sMul, E9HAynn, s2)                                                                                               \
    X(sMul, L9HAynn, s2)                                                                                               \
    X(sMul, Z0HAynn, s2)                                                                                               \
    X(dMul, EXHAynn, d2)                                                                                               \
    X(dMul, E2HAynn, d2)                                                                                               \
    X(dMul, E7HAynn, d2)                                                                                               \
    X(dMul, U8HAynn, d2)                                                                                               \
    X(dMul, H8HAynn, d2)                                                                                               \
    X(dMul, E9HAynn, d2)                                                                                               \
    X(dMul, L9LAynn, d2)                                                                                               \
    X(dMul, L9HAynn, d2)                                                                                               \
    X(dMul, Z0HAynn, d2)                                                                                               \
    X(dMul, Z0EPnnn, d2)                                                                                               \
    X(sDiv, EXHAynn, s2)                                                                                               \
    X(sDiv, E2HAynn, s2)                                                                                               \
    X(sDiv, E7LAynn, s2)                                                                                               \
    X(sDiv, E7HAynn, s2)                                                                                               \
    X(sDiv, E7EPnnn, s2)                                                                                               \
    X(sDiv, U8HAynn, s2)                                                                                               \
    X(sDiv, H8LAynn, s2)                                                                                               \
    X(sDiv, H8EPnnn, s2)                                                                                               \
    X(sDiv, E9LAynn, s2)                                                                                               \
    X(sDiv, E9HAynn, s2)                                                                                               \
    X(sDiv, E9EPnnn, s2)                                                                                               \
    X(sDiv, L9LAynn, s2)                                                                                               \
    X(sDiv, L9HAynn, s2)                                                                                               \
    X(sDiv, L9EPnnn, s2)                                                                                               \
    X(sDiv, Z0LAynn, s2)                                                                                               \
    X(sDiv, Z0HAynn, s2)                                                                                               \
    X(sDiv, Z0EPnnn, s2)                                                                                               \
    X(dDiv, EXHAynn, d2)                                                                                               \
    X(dDiv, E2HAynn, d2)                                                                                               \
    X(dDiv, E7LAynn, d2)                                                                                               \
    X(dDiv, E7HAynn, d2)                                                                                               \
    X(dDiv, E7EPnnn, d2)                                                                                               \
    X(dDiv, U8LAynn, d2)                                                                                               \
    X(dDiv, U8EPnnn, d2)                                                                                               \
    X(dDiv, Y8HAynn, d2)                                                                                               \
    X(dDiv, H8LAynn, d2)                                                                                               \
    X(dDiv, H8HAynn, d2)                                                                                               \
    X(dDiv, H8EPnnn, d2)                                                                                               \
    X(dDiv, E9LAynn, d2)                                                                                               \
    X(dDiv, E9HAynn, d2)                                                                                               \
    X(dDiv, E9EPnnn, d2)                                                                                               \
    X(dDiv, L9LAynn, d2)                                                                                               \
    X(dDiv, L9HAynn, d2)                                                                                               \
    X(dDiv, L9EPnnn, d2)                                                                                               \
    X(dDiv, Z0LAynn, d2)                                                                                               \
    X(dDiv, Z0HAynn, d2)                                                                                               \
    X(dDiv, Z0EPnnn, d2)                                                                                               \
    X(sInv, EXHAynn, s1)                                                                                               \
    X(sInv, E2HAynn, s1)                                                                                               \
    X(sInv, E7LAynn, s1)                                                                                               \
    X(sInv, E7HAynn, s1)                                                                                               \
    X(sInv, E7EPnnn, s1)                                                                                               \
    X(sInv, Y8HAynn, s1)                                                                                               \
    X(sInv, H8LAynn, s1)                                                                                               \
    X(sInv, H8EPnnn, s1)                                                                                               \
    X(sInv, E9LAynn, s1)                                                                                               \
    X(sInv, E9HAynn, s1)                                                                                               \
    X(sInv, E9EPnnn, s1)                                                                                               \
    X(sInv, L9LAynn, s1)                                                                                               \
    X(sInv, L9HAynn, s1)                                                                                               \
    X(sInv, L9EPnnn, s1)                                                                                               \
    X(sInv, Z0HAynn, s1)                                                                                               \
    X(sInv, Z0EPnnn, s1)                                                                                               \
    X(dInv, EXHAynn, d1)                                                                                               \
    X(dInv, E2HAynn, d1)                                                                                               \
    X(dInv, E7LAynn, d1)                                                                                               \
    X(dInv, E7HAynn, d1)                                                                                               \
    X(dInv, E7EPnnn, d1)                                                                                               \
    X(dInv, H8LAynn, d1)                                                                                               \
    X(dInv, H8HAynn, d1)                                                                                               \
    X(dInv, H8EPnnn, d1)                                                                                               \
    X(dInv, E9LAynn, d1)                                                                                               \
    X(dInv, E9HAynn, d1)                                                                                               \
    X(dInv, E9EPnnn, d1)                                                                                               \
    X(dInv, L9LAynn, d1)                                                                                               \
    X(dInv, L9HAynn, d1)                                                                                               \
    X(dInv, L9EPnnn, d1)                                                                                               \
    X(dInv, Z0HAynn, d1)                                                                                               \
    X(dInv, Z0EPnnn, d1)
/* Prototype for one single-precision input: n is the one length for both arrays, a is read through
   a const pointer and y receives the results. The semicolon is part of the macro, which is why the
   list rows stand one after another with no separator. The function returns void, so a caller gets
   no status from the call itself. n is a signed 32-bit value, so a longer array has to be split by
   whoever calls the kernel. With X(sInv, H8LAynn, s1) this yields void
   zarn_vor_kernel_sInv_H8LAynn(int32_t n, const float *a, float *y); */
#define ZARN_VOR_DECLARE_KERNEL_s1(name) void name(int32_t n, const float *a, float *y);
/* The double counterpart of s1. The element type comes from the shape alone and is not derived
   from the s or d that begins the function name, so the two must be kept in step by hand: each row
   of the list pairs an s function with s1 or s2 and a d function with d1 or d2. Writing X(dAbs,
   H8HAynn, s1) would still expand without complaint, but would declare the double kernel with
   float pointers, and a caller using that prototype would have the element size wrong by a factor
   of two. */
#define ZARN_VOR_DECLARE_KERNEL_d1(name) void name(int32_t n, const double *a, double *y);
/* Prototype for two single-precision inputs, used by Add, Sub, Mul and Div, while Abs and Inv take
   the one-input shapes. A single n covers a, b and y, so both inputs must supply as many elements
   as the output takes; there is no separate length or stride for b. The inputs have the same type,
   so the compiler cannot notice swapped arguments. That is harmless for the value of a sum or a
   product of ordinary numbers, but changes Sub and Div: 6 and 3 give 3 and 2 one way, -3 and 0.5
   the other. */
#define ZARN_VOR_DECLARE_KERNEL_s2(name) void name(int32_t n, const float *a, const float *b, float *y);
/* The double counterpart of s2, with the same argument order, so single and double kernels of one
   operation differ in element type alone. The two are still distinct function pointer types: a
   table of s2 kernels cannot hold a d2 kernel without a cast. A new shape needs a macro of this
   naming pattern, ZARN_VOR_DECLARE_KERNEL_ followed by the shape, before any row can use it,
   because the name is built by token pasting. A row with an unknown shape leaves an undefined name
   in the output and fails to compile. */
#define ZARN_VOR_DECLARE_KERNEL_d2(name) void name(int32_t n, const double *a, const double *b, double *y);
/* Works in two steps. Pasting first builds both the name of the prototype macro and the name of
   the kernel, then rescanning expands that prototype macro with the kernel name as its argument.
   X(dDiv, H8HAynn, d2) becomes ZARN_VOR_DECLARE_KERNEL_d2(zarn_vor_kernel_dDiv_H8HAynn), and from
   there a prototype with two const double inputs. ZARN_HIDDEN lands in front of the return type of
   each declaration. Operands of ## are not macro-expanded beforehand, so the row's words go into
   the name exactly as spelled, flags included, and must match the kernel definition letter for
   letter. */
#define ZARN_VOR_DECLARE_ARITH_KERNEL(pF, variant, shape)                                                              \
    ZARN_HIDDEN ZARN_VOR_DECLARE_KERNEL_##shape(zarn_vor_kernel_##pF##_##variant)

#if defined(__cplusplus)
extern "C" {
#endif
/* Passing the macro by name, without parentheses, delays its expansion until the list has put it
   in front of each row. The expansion has to sit inside the extern "C" block: C++ would otherwise
   mangle the names, and C and C++ sources including this header would refer to different symbols.
   C linkage also keeps parameter types out of the symbol, so the linker cannot detect a row whose
   shape disagrees with its definition. A row without a definition goes unnoticed until something
   refers to the kernel, and then fails at link time. The list stays defined afterwards, so an
   including file can apply its own three-argument macro to it. */
ZARN_VOR_ARITH_KERNELS(ZARN_VOR_DECLARE_ARITH_KERNEL)
#if defined(__cplusplus)
}
#endif
#endif
