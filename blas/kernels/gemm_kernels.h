/*
 * gemm_kernels.h - the matrix-multiply kernel family of the version-2 kernel
 * sets, written once over a SIMD traits type S (Avx<T> or Avx512<T> of
 * vor/simd/simd_traits.h: load, store, masked tail, fma, broadcast, sums,
 * transpose) and a member description P (register blocks, block-size
 * rules, thresholds).  Each kernel set includes this file inside its own
 * translation unit, compiled with that set's flags, with ZARN_GEMM_NS naming
 * the set's namespace.
 *
 * Contract of the family: C := alpha*op(A)*op(B) + beta*C for an m x n
 * column-major C; op(X) is X or its transpose (conjugate transpose is the
 * transpose for real data).  m <= 0 or n <= 0 leaves C untouched; beta = 0
 * never reads C (NaN in C does not survive); k = 0 or alpha = 0 gives
 * beta*C.  Results of the packed, no-copy and direct methods agree up to
 * the rounding of a reordered k sum.
 *
 * Packed panel format.  A packed block of A (mb x kb) is a sequence of row
 * panels: full panels of m_r rows, then the remaining rows split largest
 * first into panels of the powers of two below m_r.  A panel of height h
 * stores for k = 0..kb-1 the h elements of column k; panels follow without
 * gaps and without padding, so the panel starting at row i0 begins at
 * element i0*kb.  B is packed the same way in column panels of width n_r
 * (edge widths by powers of two): for each k the w elements of row k.
 * Packing A multiplies by alpha; packing B by its scalar (1 from the
 * drivers).
 */
#ifndef ZARN_GEMM_NS
#error "define ZARN_GEMM_NS (the kernel set's namespace) before including gemm_kernels.h"
#endif

#include <stdint.h>
#include <string.h>
#include <type_traits>
#include <immintrin.h>
#include "zarn_serv.h"
#include "blas/gemm_internal.h"
#include "vor/simd/simd_traits.h"

namespace ZARN_GEMM_NS {

namespace simd = zarn::vor::ZARN_VOR_ISA; // this set's SIMD traits

namespace gk {

static inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
static inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }
static inline int64_t round_up(int64_t v, int64_t u) { return (v + u - 1) / u * u; }
static inline bool opt_is_n(const char *t) { return zarn_blas_is_n(t); }
static inline bool opt_is_c(const char *t) { return zarn_blas_trans_opt(t) == 'C'; }

/* Largest power of two strictly below v (v >= 2). */
static constexpr int pow2_below(int v) {
    int p = 1;
    while (p * 2 < v) p *= 2;
    return p;
}

/* The remainder rem < FULL of a loop by FULL, taken by its binary digits
 * from the largest power of two below FULL down to 1: f(integral_constant<H>)
 * for each digit H set in rem. */
template <int FULL, class F> static inline void pow2_tail(int64_t rem, F &&f) {
    static_assert(FULL <= 64, "tails of at most 63");
    constexpr int P0 = pow2_below(FULL);
    if constexpr (P0 >= 32)
        if (rem & 32) f(std::integral_constant<int, 32>());
    if constexpr (P0 >= 16)
        if (rem & 16) f(std::integral_constant<int, 16>());
    if constexpr (P0 >= 8)
        if (rem & 8) f(std::integral_constant<int, 8>());
    if constexpr (P0 >= 4)
        if (rem & 4) f(std::integral_constant<int, 4>());
    if constexpr (P0 >= 2)
        if (rem & 2) f(std::integral_constant<int, 2>());
    if (rem & 1) f(std::integral_constant<int, 1>());
}

} // namespace gk
} // namespace ZARN_GEMM_NS

/* The family in four parts, in this order. */
#include "blas/kernels/gemm_pack.h"
#include "blas/kernels/gemm_block.h"
#include "blas/kernels/gemm_direct.h"
#include "blas/kernels/gemm_nocopy.h"
