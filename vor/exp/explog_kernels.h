/*
 * explog_kernels.h - the kernels of Exp, Ln and Log1p that fill their
 * tables.  X(pFunc, variant, T) names zarn_vor_kernel_<pFunc>_<variant>
 * taking (n, const T *a, T *y); the variant is the column the kernel is
 * written for, its accuracy class and flags.
 */
#ifndef ZARN_VOR_EXPLOG_KERNELS_H
#define ZARN_VOR_EXPLOG_KERNELS_H

#include "vor/vor_internal.h"

/* Holds one list of kernels and turns it into C prototypes. The list takes a macro X and applies
   it to every (pFunc, variant, T) triple; the declaring macro below is passed in as X, and the
   result lands inside the extern "C" block. A kernel therefore needs an entry here and a
   definition in the unit of its instruction set, under the same function and variant. Entries have
   no separator between them, so X must supply its own terminator. Line breaks inside an entry mean
   nothing, but each line except the last needs its trailing backslash, and a line comment would
   swallow the entries after it. */
#define ZARN_VOR_EXPLOG_KERNELS(X)                                                                                     \
    X(sExp, EXHAynn, float)                                                                                            \
    X(sExp, E2HAynn, float) X(sExp, E7HAynn, float) X(sExp, E7LAynn, float) X(sExp, E7EPnnn, float)                    \
        X(sExp, H8LAynn, float) X(sExp, H8EPnnn, float) X(sExp, E9LAynn, float) X(sExp, E9HAynn, float) X(             \
            sExp, E9EPnnn, float) X(sExp, L9LAynn, float) X(sExp, L9HAynn, float) X(sExp, L9EPnnn, float)              \
            X(sExp, Z0LAynn, float) X(sExp, Z0HAynn, float) X(sExp, Z0EPnnn, float) X(dExp, EXHAynn, double) X(        \
                dExp, E2HAynn, double) X(dExp, E7HAynn, double) X(dExp, E7LAynn, double) X(dExp, E7EPnnn, double)      \
                X(dExp, Y8LAynn, double) X(dExp, H8LAynn, double) X(dExp, H8EPnnn, double) X(dExp, E9LAynn, double) X( \
                    dExp, E9HAynn, double) X(dExp, E9EPnnn, double) X(dExp, L9LAynn, double) X(dExp, L9HAynn, double)  \
                    X(dExp, L9EPnnn, double) X(dExp, Z0LAynn, double) X(dExp, Z0HAynn, double) X(                      \
                        dExp, Z0EPnnn, double) X(sLn, EXHAynn, float)                                                  \
                        X(sLn, E2HAynn, float) X(sLn, E7LAynn, float) X(sLn, E7HAynn, float) X(sLn, E7EPnnn, float) X( \
                            sLn, U8LAynn,                                                                              \
                            float) X(sLn, U8HAynn,                                                                     \
                                     float) X(sLn, U8EPnnn, float)                                                     \
                            X(sLn, Y8HAynn, float) X(sLn, H8LAynn, float) X(sLn, H8HAynn, float) X(                    \
                                sLn, H8EPnnn,                                                                          \
                                float) X(sLn, E9LAynn,                                                                 \
                                         float) X(sLn, E9HAynn, float)                                                 \
                                X(sLn, E9EPnnn, float) X(sLn, L9LAynn, float) X(sLn, L9HAynn, float) X(                \
                                    sLn, L9EPnnn,                                                                      \
                                    float) X(sLn, Z0LAynn,                                                             \
                                             float) X(sLn, Z0HAynn, float)                                             \
                                    X(sLn, Z0EPnnn, float) X(dLn, EXHAynn, double) X(dLn, E2HAynn, double) X(          \
                                        dLn, E7HAynn,                                                                  \
                                        double) X(dLn, E7EPnnn, double)                                                \
                                        X(dLn, H8LAynn,                                                                \
                                          double) X(dLn, E9LAynn, double)                                              \
                                            X(dLn, E9HAynn,                                                            \
                                              double) X(dLn, E9EPnnn, double)                                          \
                                                X(dLn, L9LAynn,                                                        \
                                                  double) X(dLn, L9HAynn, double)                                      \
                                                    X(dLn, L9EPnnn,                                                    \
                                                      double) X(dLn, Z0LAynn, double)                                  \
                                                        X(dLn, Z0HAynn,                                                \
                                                          double) X(dLn, Z0EPnnn, double)                              \
                                                            X(sLog1p, EXHAynn, float) X(sLog1p, E2HAynn, float) X(     \
                                                                sLog1p,                                                \
                                                                E7HAynn,                                               \
                                                                float) X(sLog1p, U8LAynn,                              \
                                                                         float) X(sLog1p, U8HAynn, float)              \
                                                                X(sLog1p, U8EPnnn, float) X(sLog1p, Y8HAynn, float) X( \
                                                                    sLog1p,                                            \
                                                                    H8LAynn,                                           \
                                                                    float) X(sLog1p, H8EPnnn,                          \
                                                                             float) X(sLog1p, E9LAynn, float)          \
                                                                    X(sLog1p, E9HAynn, float) X(                       \
                                                                        sLog1p,                                        \
                                                                        E9EPnnn,                                       \
                                                                        float) X(sLog1p, L9LAynn,                      \
                                                                                 float) X(sLog1p, L9HAynn, float)      \
                                                                        X(sLog1p, L9EPnnn, float) X(                   \
                                                                            sLog1p,                                    \
                                                                            Z0LAynn,                                   \
                                                                            float) X(sLog1p, Z0HAynn,                  \
                                                                                     float) X(sLog1p, Z0EPnnn, float)  \
                                                                            X(dLog1p, EXHAynn, double) X(              \
                                                                                dLog1p,                                \
                                                                                E2HAynn,                               \
                                                                                double) X(dLog1p, E7HAynn, double)     \
                                                                                X(dLog1p, U8LAynn, double) X(          \
                                                                                    dLog1p,                            \
                                                                                    U8HAynn,                           \
                                                                                    double) X(dLog1p, U8EPnnn, double) \
                                                                                    X(dLog1p, E9LAynn, double)         \
                                                                                        X(dLog1p, E9HAynn, double) X(  \
                                                                                            dLog1p,                    \
                                                                                            E9EPnnn, double)           \
                                                                                            X(dLog1p, L9LAynn, double) \
                                                                                                X(dLog1p, L9HAynn,     \
                                                                                                  double) X(dLog1p,    \
                                                                                                            L9EPnnn,   \
                                                                                                            double)    \
                                                                                                    X(dLog1p, Z0LAynn, \
                                                                                                      double)          \
                                                                                                        X(dLog1p,      \
                                                                                                          Z0HAynn,     \
                                                                                                          double)      \
                                                                                                            X(dLog1p,  \
                                                                                                              Z0EPnnn, \
                                                                                                              double)

#if defined(__cplusplus)
extern "C" {
#endif
/* Pastes the first two arguments into the function name and uses the third as the element type.
   For example, X(dExp, Y8LAynn, double) becomes void zarn_vor_kernel_dExp_Y8LAynn(int32_t n, const
   double *a, double *y). C linkage allows no overloading on the element type, so the precision has
   to be part of the name: sExp goes with float and dExp with double, and T must match that prefix.
   The semicolon belongs to the macro because the list puts nothing between entries. The kernel
   returns void, so a caller gets no status from the call itself; results go through y, and a is
   read only. */
#define ZARN_VOR_DECLARE_EXPLOG_KERNEL(pFunc, variant, T)                                                              \
    ZARN_HIDDEN void zarn_vor_kernel_##pFunc##_##variant(int32_t n, const T *a, T *y);
/* Expands the whole list into one prototype per entry. The columns are not filled evenly, so a
   name cannot be assumed to exist because its neighbours do: E9, L9 and Z0 have all three classes
   for each function, EX and E2 have only HA, and Y8 has a single LA entry for dExp but HA entries
   for sLn and sLog1p. An entry without a definition still compiles here and fails only when
   something that uses the name is linked. The declaring macro is dropped afterwards, while the
   list macro stays defined, so an including unit can expand the same list with another X. */
ZARN_VOR_EXPLOG_KERNELS(ZARN_VOR_DECLARE_EXPLOG_KERNEL)
#undef ZARN_VOR_DECLARE_EXPLOG_KERNEL
#if defined(__cplusplus)
}
#endif
#endif
