/*
 * rootspow_kernels.h - the kernels of Sqrt, InvSqrt, Cbrt, InvCbrt, Pow2o3,
 * Pow3o2, Tanh and Powx that fill their tables.  X(pFunc, variant, T,
 * shape) names zarn_vor_kernel_<pFunc>_<variant> taking (n, const T *a,
 * T *y) for shape 1 and (n, const T *a, T *y, T b) for shape x; the
 * variant is the column the kernel is written for, its accuracy class and
 * flags.
 */
#ifndef ZARN_VOR_ROOTSPOW_KERNELS_H
#define ZARN_VOR_ROOTSPOW_KERNELS_H

#include "vor/vor_internal.h"

/* Keeps one list of the kernels and turns it into C prototypes at the end of the header. The list
   is a macro that applies its argument X to each row, and the last column decides which signature
   a row gets. The grid has gaps: dCbrt has U8HAynn but no U8 row for LA or EP, so a user must not
   assume that a function has every column or accuracy. The list stays defined after the
   declarations, so an includer can expand it again with its own X. Rows are joined by backslashes,
   hence a double-slash comment inside would swallow the rows after it. */
#define ZARN_VOR_ROOTSPOW_KERNELS(X)                                                                                   \
    X(dSqrt, EXHAynn, double, 1)                                                                                       \
    X(dSqrt, E2HAynn, double, 1)                                                                                       \
    X(dSqrt, E7LAynn, double, 1)                                                                                       \
    X(dSqrt, E7HAynn, double, 1)                                                                                       \
    X(dSqrt, E7EPnnn, double, 1)                                                                                       \
    X(dSqrt, Y8HAynn, double, 1)                                                                                       \
    X(dSqrt, H8LAynn, double, 1)                                                                                       \
    X(dSqrt, H8HAynn, double, 1)                                                                                       \
    X(dSqrt, E9LAynn, double, 1)                                                                                       \
    X(dSqrt, E9HAynn, double, 1)                                                                                       \
    X(dSqrt, E9EPnnn, double, 1)                                                                                       \
    X(dSqrt, L9LAynn, double, 1)                                                                                       \
    X(dSqrt, L9HAynn, double, 1)                                                                                       \
    X(dSqrt, L9EPnnn, double, 1)                                                                                       \
    X(dSqrt, Z0LAynn, double, 1)                                                                                       \
    X(dSqrt, Z0HAynn, double, 1)                                                                                       \
    X(dSqrt, Z0EPnnn, double, 1)                                                                                       \
    X(sSqrt, EXHAynn, float, 1)                                                                                        \
    X(sSqrt, E2HAynn, float, 1)                                                                                        \
    X(sSqrt, E7LAynn, float, 1)                                                                                        \
    X(sSqrt, E7HAynn, float, 1)                                                                                        \
    X(sSqrt, E7EPnnn, float, 1)                                                                                        \
    X(sSqrt, Y8HAynn, float, 1)                                                                                        \
    X(sSqrt, H8LAynn, float, 1)                                                                                        \
    X(sSqrt, H8HAynn, float, 1)                                                                                        \
    X(sSqrt, H8EPnnn, float, 1)                                                                                        \
    X(sSqrt, E9LAynn, float, 1)                                                                                        \
    X(sSqrt, E9HAynn, float, 1)                                                                                        \
    X(sSqrt, E9EPnnn, float, 1)                                                                                        \
    X(sSqrt, L9LAynn, float, 1)                                                                                        \
    X(sSqrt, L9HAynn, float, 1)                                                                                        \
    X(sSqrt, L9EPnnn, float, 1)                                                                                        \
    X(sSqrt, Z0LAynn, float, 1)                                                                                        \
    X(sSqrt, Z0HAynn, float, 1)                                                                                        \
    X(sSqrt, Z0EPnnn, float, 1)                                                                                        \
    X(dInvSqrt, EXHAynn, double, 1)                                                                                    \
    X(dInvSqrt, E2HAynn, double, 1)                                                                                    \
    X(dInvSqrt, E7LAynn, double, 1)                                                                                    \
    X(dInvSqrt, E7HAynn, double, 1)                                                                                    \
    X(dInvSqrt, E9LAynn, double, 1)                                                                                    \
    X(dInvSqrt, E9HAynn, double, 1)                                                                                    \
    X(dInvSqrt, E9EPnnn, double, 1)                                                                                    \
    X(dInvSqrt, L9HAynn, double, 1)                                                                                    \
    X(dInvSqrt, L9EPnnn, double, 1)                                                                                    \
    X(dInvSqrt, Z0LAynn, double, 1)                                                                                    \
    X(dInvSqrt, Z0HAynn, double, 1)                                                                                    \
    X(dInvSqrt, Z0EPnnn, double, 1)                                                                                    \
    X(sInvSqrt, EXHAynn, float, 1)                                                                                     \
    X(sInvSqrt, E2HAynn, float, 1)                                                                                     \
    X(sInvSqrt, E7LAynn, float, 1)                                                                                     \
    X(sInvSqrt, E7HAynn, float, 1)                                                                                     \
    X(sInvSqrt, E7EPnnn, float, 1)                                                                                     \
    X(sInvSqrt, H8HAynn, float, 1)                                                                                     \
    X(sInvSqrt, E9LAynn, float, 1)                                                                                     \
    X(sInvSqrt, E9HAynn, float, 1)                                                                                     \
    X(sInvSqrt, E9EPnnn, float, 1)                                                                                     \
    X(sInvSqrt, L9LAynn, float, 1)                                                                                     \
    X(sInvSqrt, L9HAynn, float, 1)                                                                                     \
    X(sInvSqrt, Z0LAynn, float, 1)                                                                                     \
    X(sInvSqrt, Z0HAynn, float, 1)                                                                                     \
    X(sInvSqrt, Z0EPnnn, float, 1)                                                                                     \
    X(dCbrt, EXHAynn, double, 1)                                                                                       \
    X(dCbrt, E2HAynn, double, 1)                                                                                       \
    X(dCbrt, E7LAynn, double, 1)                                                                                       \
    X(dCbrt, E7HAynn, double, 1)                                                                                       \
    X(dCbrt, U8HAynn, double, 1)                                                                                       \
    X(dCbrt, E9LAynn, double, 1)                                                                                       \
    X(dCbrt, E9HAynn, double, 1)                                                                                       \
    X(dCbrt, E9EPnnn, double, 1)                                                                                       \
    X(dCbrt, L9LAynn, double, 1)                                                                                       \
    X(dCbrt, L9HAynn, double, 1)                                                                                       \
    X(dCbrt, L9EPnnn, double, 1)                                                                                       \
    X(dCbrt, Z0LAynn, double, 1)                                                                                       \
    X(dCbrt, Z0HAynn, double, 1)                                                                                       \
    X(dCbrt, Z0EPnnn, double, 1)                                                                                       \
    X(sCbrt, EXHAynn, float, 1)                                                                                        \
    X(sCbrt, E2HAynn, float, 1)                                                                                        \
    X(sCbrt, E7LAynn, float, 1)                                                                                        \
    X(sCbrt, E7HAynn, float, 1)                                                                                        \
    X(sCbrt, E7EPnnn, float, 1)                                                                                        \
    X(sCbrt, U8HAynn, float, 1)                                                                                        \
    X(sCbrt, E9HAynn, float, 1)                                                                                        \
    X(sCbrt, L9HAynn, float, 1)                                                                                        \
    X(sCbrt, Z0LAynn, float, 1)                                                                                        \
    X(sCbrt, Z0HAynn, float, 1)                                                                                        \
    X(sCbrt, Z0EPnnn, float, 1)                                                                                        \
    X(dInvCbrt, EXHAynn, double, 1)                                                                                    \
    X(dInvCbrt, E2HAynn, double, 1)                                                                                    \
    X(dInvCbrt, E7LAynn, double, 1)                                                                                    \
    X(dInvCbrt, E7HAynn, double, 1)                                                                                    \
    X(dInvCbrt, E9LAynn, double, 1)                                                                                    \
    X(dInvCbrt, E9HAynn, double, 1)                                                                                    \
    X(dInvCbrt, E9EPnnn, double, 1)                                                                                    \
    X(dInvCbrt, L9LAynn, double, 1)                                                                                    \
    X(dInvCbrt, L9HAynn, double, 1)                                                                                    \
    X(dInvCbrt, L9EPnnn, double, 1)                                                                                    \
    X(dInvCbrt, Z0LAynn, double, 1)                                                                                    \
    X(dInvCbrt, Z0HAynn, double, 1)                                                                                    \
    X(dInvCbrt, Z0EPnnn, double, 1)                                                                                    \
    X(sInvCbrt, EXHAynn, float, 1)                                                                                     \
    X(sInvCbrt, E2HAynn, float, 1)                                                                                     \
    X(sInvCbrt, E7LAynn, float, 1)                                                                                     \
    X(sInvCbrt, E7HAynn, float, 1)                                                                                     \
    X(sInvCbrt, E7EPnnn, float, 1)                                                                                     \
    X(sInvCbrt, E9HAynn, float, 1)                                                                                     \
    X(sInvCbrt, L9LAynn, float, 1)                                                                                     \
    X(sInvCbrt, L9HAynn, float, 1)                                                                                     \
    X(sInvCbrt, Z0LAynn, float, 1)                                                                                     \
    X(sInvCbrt, Z0HAynn, float, 1)                                                                                     \
    X(sInvCbrt, Z0EPnnn, float, 1)                                                                                     \
    X(dPow2o3, EXHAynn, double, 1)                                                                                     \
    X(dPow2o3, E2HAynn, double, 1)                                                                                     \
    X(dPow2o3, E7LAynn, double, 1)                                                                                     \
    X(dPow2o3, E7HAynn, double, 1)                                                                                     \
    X(dPow2o3, E7EPnnn, double, 1)                                                                                     \
    X(dPow2o3, E9LAynn, double, 1)                                                                                     \
    X(dPow2o3, E9HAynn, double, 1)                                                                                     \
    X(dPow2o3, E9EPnnn, double, 1)                                                                                     \
    X(dPow2o3, L9LAynn, double, 1)                                                                                     \
    X(dPow2o3, L9HAynn, double, 1)                                                                                     \
    X(dPow2o3, L9EPnnn, double, 1)                                                                                     \
    X(dPow2o3, Z0LAynn, double, 1)                                                                                     \
    X(dPow2o3, Z0HAynn, double, 1)                                                                                     \
    X(dPow2o3, Z0EPnnn, double, 1)                                                                                     \
    X(sPow2o3, EXHAynn, float, 1)                                                                                      \
    X(sPow2o3, E2HAynn, float, 1)                                                                                      \
    X(sPow2o3, E7LAynn, float, 1)                                                                                      \
    X(sPow2o3, E7HAynn, float, 1)                                                                                      \
    X(sPow2o3, E7EPnnn, float, 1)                                                                                      \
    X(sPow2o3, H8LAynn, float, 1)                                                                                      \
    X(sPow2o3, E9LAynn, float, 1)                                                                                      \
    X(sPow2o3, E9HAynn, float, 1)                                                                                      \
    X(sPow2o3, E9EPnnn, float, 1)                                                                                      \
    X(sPow2o3, L9LAynn, float, 1)                                                                                      \
    X(sPow2o3, L9HAynn, float, 1)                                                                                      \
    X(sPow2o3, L9EPnnn, float, 1)                                                                                      \
    X(sPow2o3, Z0LAynn, float, 1)                                                                                      \
    X(sPow2o3, Z0HAynn, float, 1)                                                                                      \
    X(sPow2o3, Z0EPnnn, float, 1)                                                                                      \
    X(dPow3o2, EXHAynn, double, 1)                                                                                     \
    X(dPow3o2, E2HAynn, double, 1)                                                                                     \
    X(dPow3o2, E7LAynn, double, 1)                                                                                     \
    X(dPow3o2, E7HAynn, double, 1)                                                                                     \
    X(dPow3o2, E7EPnnn, double, 1)                                                                                     \
    X(dPow3o2, U8HAynn, double, 1)                                                                                     \
    X(dPow3o2, Y8HAynn, double, 1)                                                                                     \
    X(dPow3o2, Y8EPnnn, double, 1)                                                                                     \
    X(dPow3o2, H8HAynn, double, 1)                                                                                     \
    X(dPow3o2, H8EPnnn, double, 1)                                                                                     \
    X(dPow3o2, E9LAynn, double, 1)                                                                                     \
    X(dPow3o2, E9HAynn, double, 1)                                                                                     \
    X(dPow3o2, E9EPnnn, double, 1)                                                                                     \
    X(dPow3o2, L9LAynn, double, 1)                                                                                     \
    X(dPow3o2, L9HAynn, double, 1)                                                                                     \
    X(dPow3o2, L9EPnnn, double, 1)                                                                                     \
    X(dPow3o2, Z0LAynn, double, 1)                                                                                     \
    X(dPow3o2, Z0HAynn, double, 1)                                                                                     \
    X(dPow3o2, Z0EPnnn, double, 1)                                                                                     \
    X(sPow3o2, EXHAynn, float, 1)                                                                                      \
    X(sPow3o2, E2HAynn, float, 1)                                                                                      \
    X(sPow3o2, E7LAynn, float, 1)                                                                                      \
    X(sPow3o2, E7HAynn, float, 1)                                                                                      \
    X(sPow3o2, E7EPnnn, float, 1)                                                                                      \
    X(sPow3o2, U8LAynn, float, 1)                                                                                      \
    X(sPow3o2, U8HAynn, float, 1)                                                                                      \
    X(sPow3o2, U8EPnnn, float, 1)                                                                                      \
    X(sPow3o2, H8HAynn, float, 1)                                                                                      \
    X(sPow3o2, E9LAynn, float, 1)                                                                                      \
    X(sPow3o2, E9HAynn, float, 1)                                                                                      \
    X(sPow3o2, L9LAynn, float, 1)                                                                                      \
    X(sPow3o2, L9HAynn, float, 1)                                                                                      \
    X(sPow3o2, L9EPnnn, float, 1)                                                                                      \
    X(sPow3o2, Z0LAynn, float, 1)                                                                                      \
    X(sPow3o2, Z0HAynn, float, 1)                                                                                      \
    X(sPow3o2, Z0EPnnn, float, 1)                                                                                      \
    X(dTanh, EXHAynn, double, 1)                                                                                       \
    X(dTanh, E2HAynn, double, 1)                                                                                       \
    X(dTanh, E7LAynn, double, 1)                                                                                       \
    X(dTanh, E7HAynn, double, 1)                                                                                       \
    X(dTanh, E9LAynn, double, 1)                                                                                       \
    X(dTanh, E9HAynn, double, 1)                                                                                       \
    X(dTanh, E9EPnnn, double, 1)                                                                                       \
    X(dTanh, L9LAynn, double, 1)                                                                                       \
    X(dTanh, L9HAynn, double, 1)                                                                                       \
    X(dTanh, Z0LAynn, double, 1)                                                                                       \
    X(dTanh, Z0HAynn, double, 1)                                                                                       \
    X(dTanh, Z0EPnnn, double, 1)                                                                                       \
    X(sTanh, EXHAynn, float, 1)                                                                                        \
    X(sTanh, E2HAynn, float, 1)                                                                                        \
    X(sTanh, E7LAynn, float, 1)                                                                                        \
    X(sTanh, E7HAynn, float, 1)                                                                                        \
    X(sTanh, E7EPnnn, float, 1)                                                                                        \
    X(sTanh, E9LAynn, float, 1)                                                                                        \
    X(sTanh, E9HAynn, float, 1)                                                                                        \
    X(sTanh, E9EPnnn, float, 1)                                                                                        \
    X(sTanh, L9LAynn, float, 1)                                                                                        \
    X(sTanh, L9HAynn, float, 1)                                                                                        \
    X(sTanh, L9EPnnn, float, 1)                                                                                        \
    X(sTanh, Z0LAynn, float, 1)                                                                                        \
    X(sTanh, Z0HAynn, float, 1)                                                                                        \
    X(sTanh, Z0EPnnn, float, 1)                                                                                        \
    X(dPowx, EXHAynn, double, x)                                                                                       \
    X(dPowx, E2HAynn, double, x)                                                                                       \
    X(dPowx, E7LAynn, double, x)                                                                                       \
    X(dPowx, E7HAynn, double, x)                                                                                       \
    X(dPowx, E7EPnnn, double, x)                                                                                       \
    X(dPowx, U8LAynn, double, x)                                                                                       \
    X(dPowx, U8HAynn, double, x)                                                                                       \
    X(dPowx, U8EPnnn, double, x)                                                                                       \
    X(dPowx, Y8LAynn, double, x)                                                                                       \
    X(dPowx, H8LAynn, double, x)                                                                                       \
    X(dPowx, H8HAynn, double, x)                                                                                       \
    X(dPowx, H8EPnnn, double, x)                                                                                       \
    X(dPowx, E9LAynn, double, x)                                                                                       \
    X(dPowx, E9HAynn, double, x)                                                                                       \
    X(dPowx, E9EPnnn, double, x)                                                                                       \
    X(dPowx, L9LAynn, double, x)                                                                                       \
    X(dPowx, L9HAynn, double, x)                                                                                       \
    X(dPowx, L9EPnnn, double, x)                                                                                       \
    X(dPowx, Z0LAynn, double, x)                                                                                       \
    X(dPowx, Z0HAynn, double, x)                                                                                       \
    X(dPowx, Z0EPnnn, double, x)                                                                                       \
    X(sPowx, EXHAynn, float, x)                                                                                        \
    X(sPowx, E2HAynn, float, x)                                                                                        \
    X(sPowx, E7LAynn, float, x)                                                                                        \
    X(sPowx, E7HAynn, float, x)                                                                                        \
    X(sPowx, U8HAynn, float, x)                                                                                        \
    X(sPowx, U8EPnnn, float, x)                                                                                        \
    X(sPowx, Y8LAynn, float, x)                                                                                        \
    X(sPowx, H8LAynn, float, x)                                                                                        \
    X(sPowx, H8HAynn, float, x)                                                                                        \
    X(sPowx, H8EPnnn, float, x)                                                                                        \
    X(sPowx, E9LAynn, float, x)                                                                                        \
    X(sPowx, E9HAynn, float, x)                                                                                        \
    X(sPowx, E9EPnnn, float, x)                                                                                        \
    X(sPowx, L9LAynn, float, x)                                                                                        \
    X(sPowx, L9HAynn, float, x)                                                                                        \
    X(sPowx, L9EPnnn, float, x)                                                                                        \
    X(sPowx, Z0LAynn, float, x)                                                                                        \
    X(sPowx, Z0HAynn, float, x)                                                                                        \
    X(sPowx, Z0EPnnn, float, x)

#if defined(__cplusplus)
extern "C" {
#endif
/* Prototype for rows of shape 1, the kernels that take nothing but a count, an input and an
   output. The function and variant are pasted into the symbol while T is substituted as a plain
   type, so X(sCbrt, U8HAynn, float, 1) gives void zarn_vor_kernel_sCbrt_U8HAynn(int32_t n, const
   float *a, float *y). T does not enter the symbol; only the leading d or s of the function keeps
   the double and float kernels apart. The count is a signed 32-bit value, so one call cannot cover
   more than 2147483647 elements. The semicolon belongs to the macro because the rows have no
   separators. */
#define ZARN_VOR_DECLARE_ROOTSPOW_KERNEL_1(pFunc, variant, T)                                                          \
    ZARN_HIDDEN void zarn_vor_kernel_##pFunc##_##variant(int32_t n, const T *a, T *y);
/* Prototype for rows of shape x, which in the list are the dPowx and sPowx kernels. The extra b is
   one scalar passed by value, so a single call has the same b for its whole array, in the element
   type of the row: X(sPowx, U8EPnnn, float, x) gives void zarn_vor_kernel_sPowx_U8EPnnn(int32_t n,
   const float *a, float *y, float b). It comes last, which leaves the first three parameters as in
   shape 1, yet the function types differ, so a pointer to one shape must not be used to call a
   kernel of the other. */
#define ZARN_VOR_DECLARE_ROOTSPOW_KERNEL_x(pFunc, variant, T)                                                          \
    ZARN_HIDDEN void zarn_vor_kernel_##pFunc##_##variant(int32_t n, const T *a, T *y, T b);
/* Picks the prototype macro from the last column of a row. Because shape stands next to the paste
   operator, it is joined as written: 1 yields the macro ending in _1 and x the one ending in _x,
   and the result is then expanded with the remaining three arguments. The shape itself does not
   reach the declaration. There is no fallback, so a row with a shape that has no matching macro
   leaves an unknown name behind and fails to compile. A new shape therefore needs its own
   prototype macro above, and an undef below to keep the helpers local to this header. */
#define ZARN_VOR_DECLARE_ROOTSPOW_KERNEL(pFunc, variant, T, shape)                                                     \
    ZARN_VOR_DECLARE_ROOTSPOW_KERNEL_##shape(pFunc, variant, T)
/* Expands the list once and emits one declaration for each row; no semicolon follows, since the
   prototype macros supply their own. This has to stand inside the extern "C" block, which gives
   the symbols the plain pasted names when the header is compiled as C++, and before the undefs,
   because the helper macros are looked up here and not where the list is defined. C linkage rules
   out overloading, so two rows with the same function and variant but different types or shapes
   would clash. A row only declares: without a definition elsewhere, a kernel that is used shows up
   as an unresolved symbol at link time. */
ZARN_VOR_ROOTSPOW_KERNELS(ZARN_VOR_DECLARE_ROOTSPOW_KERNEL)
#undef ZARN_VOR_DECLARE_ROOTSPOW_KERNEL
#undef ZARN_VOR_DECLARE_ROOTSPOW_KERNEL_1
#undef ZARN_VOR_DECLARE_ROOTSPOW_KERNEL_x
#if defined(__cplusplus)
}
#endif
#endif
