// GEMM of the avx set (AVX): version-1 kernels, descriptor protocol,
// kernel tables, and the no-copy path with its fixed-size kernels.
#include "blas/kernels/gemm_v1_set.h"

using v1::imax;
using v1::imin;
using v1::rup;

extern "C" {
// Covers matrix multiply for the AVX set in double and float, from choosing a route down to the
// kernels. The two general entry points test the shape, the transposition and the scalars, then
// either run a kernel directly on the caller's arrays or pass the call to the shared planner with
// this set's planner object. Descriptors are filled from one-row kernel tables, and the block-size
// rules round to the units held in the descriptor, so those units have to be filled in first. The
// no-copy route treats empty and zero-alpha products before any kernel runs.
ZARN_HIDDEN int zarn_blas_avx_get_kernel_api_version(void) { return GEMM_API_VERSION_1; }

// Double recomputes mb on every call; float recomputes nb.
ZARN_HIDDEN void zarn_blas_avx_dgemm_get_blks_size(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    // A nonzero kb is kept, so a caller can fix the depth beforehand.
    if (d->kb == 0) d->kb = v1::kb_rule(*k, d->k_unit);
    // With a row unit of 8, m = 13 gives 16 and m = 9000 gives 5000, which is itself a multiple of
    // 8.
    d->mb = rup(imin(imax(*m, d->m_unit), 5000), d->m_unit);
    // Shallow products get narrow column blocks: with a unit of 4, n = 1000 gives 16 at k = 20 but
    // 256 at k = 32. A value already set is kept.
    if (d->nb == 0) d->nb = rup(imin(imax(*n, d->n_unit), *k >= 32 ? 256 : 16), d->n_unit);
}
ZARN_HIDDEN void zarn_blas_avx_sgemm_get_blks_size(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    (void)m;
    if (d->kb == 0) d->kb = v1::kb_rule(*k, d->k_unit);
    // a first-level cache below 15360 bytes per row unit would give no rows
    // at all: keep at least one row unit
    if (d->mb == 0) d->mb = imax(d->m_unit, d->m_unit * (zarn_serv_get_cache_size(0) / 15360 / d->m_unit));
    // Recomputed from n on each call, unlike kb and mb above; with a unit of 8, n = 10 gives 16.
    d->nb = rup(imin(imax(*n, d->n_unit), 5000), d->n_unit);
}
int zarn_blas_avx_dgemm_get_kernel_version(const zint *, const zint *, const zint *, gemm_kernel_desc *) {
    return GEMM_V1_VERSION_M_OUTER;
}
int zarn_blas_avx_sgemm_get_kernel_version(const zint *, const zint *, const zint *, gemm_kernel_desc *) {
    return GEMM_V1_VERSION_PACK_AB;
}
}

// The 2 and 4 are vectors per column and columns of the register block. Two 4-wide double vectors
// make 8 rows, and one 8-wide float vector makes 8, so these arguments must agree with m_unit and
// n_unit in the tables below.
ZARN_V1_ROW_MEMBERS(avx, d, double, v1::simd::Avx<double>, 2, 4, , false)
ZARN_V1_KER(avx, d, double, v1::simd::Avx<double>, 2, 4, ker0, false)
ZARN_V1_ROW_MEMBERS(avx, s, float, v1::simd::Avx<float>, 1, 8, , false)
ZARN_V1_KER(avx, s, float, v1::simd::Avx<float>, 1, 8, ker0, false)
ZARN_V1_SM(avx, d, double)
ZARN_V1_SM(avx, s, float)

extern "C" {
ZARN_HIDDEN const gemm_kernel_entry zarn_avx_d_all_gemm_ker[1] = {
    {.m_unit = 8,
     .n_unit = 4,
     .k_unit = 1,
     .b_panel_count = 4,
     .m_min2 = 2,
     .n_min2 = 2,
     .k_min2 = 2,
     .row_flags = 170,
     ZARN_V1_ROW_FNS(avx, d, , ker0)},
};
// Holds an index into the row table, not a row. The optimal-kernel getter follows it, so the value
// must stay below that table's length.
ZARN_HIDDEN const int zarn_avx_d_opt_gemm_ker[1] = {0};
ZARN_HIDDEN const gemm_kernel_entry zarn_avx_s_all_gemm_ker[1] = {
    {.m_unit = 8,
     .n_unit = 8,
     .k_unit = 4,
     .b_panel_count = 4,
     .m_min2 = 2,
     .n_min2 = 2,
     .k_min2 = 2,
     .row_flags = 106,
     ZARN_V1_ROW_FNS(avx, s, , ker0)},
};
ZARN_HIDDEN const int zarn_avx_s_opt_gemm_ker[1] = {0};

void zarn_blas_avx_dgemm_get_optimal_kernel(gemm_kernel_desc *d) {
    v1::fill_from_row(d, &zarn_avx_d_all_gemm_ker[zarn_avx_d_opt_gemm_ker[0]], 0);
}
void zarn_blas_avx_sgemm_get_optimal_kernel(gemm_kernel_desc *d) {
    v1::fill_from_row(d, &zarn_avx_s_all_gemm_ker[zarn_avx_s_opt_gemm_ker[0]], 0);
}
}

ZARN_V1_MEMBERS(avx, d, double, 8, "DGEMM")
ZARN_V1_MEMBERS(avx, s, float, 8, "SGEMM")

// No-copy kernels by transposition pair, each with its beta = 0 form.
#define AVX_NOCOPY(p, T, Tr, MV, NR, pair, TA, TB)                                                                     \
    extern "C" ZARN_HIDDEN void zarn_blas_avx_##p##gemm_nocopy_##pair(ZARN_V1_ARGS(T)) {                               \
        v1::nocopy<Tr, MV, NR, TA, TB>(*m, *n, *k, *alpha, a, *lda, b, *ldb, *beta, 0, c, *ldc);                       \
    }                                                                                                                  \
    extern "C" ZARN_HIDDEN void zarn_blas_avx_##p##gemm_nocopy_##pair##_b0(ZARN_V1_ARGS(T)) {                          \
        v1::nocopy<Tr, MV, NR, TA, TB>(*m, *n, *k, *alpha, a, *lda, b, *ldb, *beta, 1, c, *ldc);                       \
    }
AVX_NOCOPY(d, double, v1::simd::Avx<double>, 2, 4, anbn, false, false)
AVX_NOCOPY(d, double, v1::simd::Avx<double>, 2, 4, anbt, false, true)
AVX_NOCOPY(d, double, v1::simd::Avx<double>, 2, 4, atbn, true, false)
AVX_NOCOPY(d, double, v1::simd::Avx<double>, 2, 4, atbt, true, true)
AVX_NOCOPY(s, float, v1::simd::Avx<float>, 1, 8, anbn, false, false)
AVX_NOCOPY(s, float, v1::simd::Avx<float>, 1, 8, anbt, false, true)
AVX_NOCOPY(s, float, v1::simd::Avx<float>, 1, 8, atbn, true, false)
AVX_NOCOPY(s, float, v1::simd::Avx<float>, 1, 8, atbt, true, true)

#define AVX_FIXED(name, M, K, B0)                                                                                      \
    extern "C" ZARN_HIDDEN void zarn_blas_avx_dgemm_nocopy_anbn_##name(ZARN_V1_ARGS(double)) {                         \
        (void)m;                                                                                                       \
        (void)k;                                                                                                       \
        (void)transa;                                                                                                  \
        (void)transb;                                                                                                  \
        v1::nocopy_fixed<double, M, K>(*n, *alpha, a, *lda, b, *ldb, *beta, B0, c, *ldc);                              \
    }
AVX_FIXED(meq6_keq6, 6, 6, 0)
AVX_FIXED(meq6_keq6_b0, 6, 6, 1)
AVX_FIXED(meq9_keq9_b0, 9, 9, 1)
AVX_FIXED(meq12_keq12_b0, 12, 12, 1)

typedef void (*avx_dfn)(ZARN_V1_ARGS(double));
typedef void (*avx_sfn)(ZARN_V1_ARGS(float));

extern "C" {
void zarn_blas_avx_dgemm_nocopy(ZARN_V1_ARGS(double)) {
    if (*m <= 0 || *n <= 0) return;
    const bool ta = !zarn_blas_is_n(transa), tb = !zarn_blas_is_n(transb);
    const bool b0 = *beta == 0.0;
    // With no product to add, only the scaling of C by beta remains, and A and B are not passed
    // on. Returning here also means the kernels below see only k > 0 and a nonzero alpha, and the
    // recorded path is left as it was.
    if (*k <= 0 || *alpha == 0.0) {
        v1::mscale<double>(*m, *n, *beta, c, *ldc);
        return;
    }
    // The fixed kernels need A untransposed and square; n stays free. Size 6 has a form for either
    // beta, while 9 and 12 exist only for beta = 0, so a 9 x 9 A with beta = 1 leaves the pointer
    // null and uses the table.
    if (!ta && !tb && *m == *k) {
        avx_dfn fixed = nullptr;
        if (*m == 6)
            fixed = b0 ? zarn_blas_avx_dgemm_nocopy_anbn_meq6_keq6_b0 : zarn_blas_avx_dgemm_nocopy_anbn_meq6_keq6;
        else if (*m == 9 && b0)
            fixed = zarn_blas_avx_dgemm_nocopy_anbn_meq9_keq9_b0;
        else if (*m == 12 && b0)
            fixed = zarn_blas_avx_dgemm_nocopy_anbn_meq12_keq12_b0;
        if (fixed) {
            zarn_blas_v1_set_last_path(5);
            fixed(ZARN_V1_FWD_ARGS);
            return;
        }
    }
    // The row is the beta = 0 flag and the column is 2 * ta + tb, so the order of the entries
    // matters. A transposed, B not, and beta = 0 selects [1][2], the atbn_b0 kernel.
    static const avx_dfn table[2][4] = {{zarn_blas_avx_dgemm_nocopy_anbn, zarn_blas_avx_dgemm_nocopy_anbt,
                                         zarn_blas_avx_dgemm_nocopy_atbn, zarn_blas_avx_dgemm_nocopy_atbt},
                                        {zarn_blas_avx_dgemm_nocopy_anbn_b0, zarn_blas_avx_dgemm_nocopy_anbt_b0,
                                         zarn_blas_avx_dgemm_nocopy_atbn_b0, zarn_blas_avx_dgemm_nocopy_atbt_b0}};
    // Path 4 records the general no-copy kernels, 5 the fixed-size ones.
    zarn_blas_v1_set_last_path(4);
    table[b0][2 * ta + tb](ZARN_V1_FWD_ARGS);
}

void zarn_blas_avx_sgemm_nocopy(ZARN_V1_ARGS(float)) {
    if (*m <= 0 || *n <= 0) return;
    const bool ta = !zarn_blas_is_n(transa), tb = !zarn_blas_is_n(transb);
    // Same early exit as in double: C is scaled and neither A nor B is used.
    if (*k <= 0 || *alpha == 0.0f) {
        v1::mscale<float>(*m, *n, *beta, c, *ldc);
        return;
    }
    // Laid out as the double table, beta = 0 forms in the second row; float has no fixed-size
    // kernels to try first.
    static const avx_sfn table[2][4] = {{zarn_blas_avx_sgemm_nocopy_anbn, zarn_blas_avx_sgemm_nocopy_anbt,
                                         zarn_blas_avx_sgemm_nocopy_atbn, zarn_blas_avx_sgemm_nocopy_atbt},
                                        {zarn_blas_avx_sgemm_nocopy_anbn_b0, zarn_blas_avx_sgemm_nocopy_anbt_b0,
                                         zarn_blas_avx_sgemm_nocopy_atbn_b0, zarn_blas_avx_sgemm_nocopy_atbt_b0}};
    zarn_blas_v1_set_last_path(4);
    table[*beta == 0.0f][2 * ta + tb](ZARN_V1_FWD_ARGS);
}

// Double: fixed 9 x 9 and 12 x 12 shapes with beta = 0, then thin or
// shallow products without copies; everything else is planned as in mc.
void zarn_blas_avx_xdgemm(ZARN_V1_ARGS(double)) {
    const zint M = *m, N = *n, K = *k;
    if (M <= 0 || N <= 0) return;
    // Tested before alpha and transposition, which the no-copy routine sorts out itself: a
    // transposed 9 x 9 ends in its general table.
    if (M == K && (M == 9 || M == 12) && *beta == 0.0) return zarn_blas_avx_dgemm_nocopy(ZARN_V1_FWD_ARGS);
    if (K <= 128 && *alpha != 0.0) {
        // The integer quotient stays small when either dimension is small: 10 x 1000 gives 9 and
        // passes, 11 x 1000 gives 10 and does not. The early return above keeps the divisor
        // positive.
        if (M * N / (M + N) <= 9) {
            // At m = 500, n = 2, a depth of 3 stays in place, but a depth of 100 goes to the
            // planner.
            if (!(M > 70 && (N > 3 || K > 3))) return zarn_blas_avx_dgemm_nocopy(ZARN_V1_FWD_ARGS);
            // large m with a real n or k: straight to the descriptor (no small kernels)
            return v1::planner<double>(avx_d_planner, ZARN_V1_FWD_ARGS, false, true);
        }
        // Catches shallow products too square for the quotient test, such as 30 x 30 with k = 5
        // (quotient 15). A transposed with B untransposed is excluded and goes to the planner.
        if (K <= 6 && M <= 40 && N <= 40 && (zarn_blas_is_n(transa) || !zarn_blas_is_n(transb)))
            return zarn_blas_avx_dgemm_nocopy(ZARN_V1_FWD_ARGS);
    }
    v1::planner<double>(avx_d_planner, ZARN_V1_FWD_ARGS, false);
}

// Float: the no-copy test of the wider sets' float planner, with limits
// 50 (m, n with A not transposed), 30 (A transposed), 128 (k), 7 and 4.
void zarn_blas_avx_xsgemm(ZARN_V1_ARGS(float)) {
    const zint M = *m, N = *n, K = *k;
    if (M <= 0 || N <= 0) return;
    // Zero-alpha calls skip the shape test and reach the planner whatever their size.
    if (*alpha != 0.0f) {
        const zint lim = zarn_blas_is_n(transa) ? 50 : 30;
        // The last two tests leave one dimension unbounded: n when m and k are at most 7, m when n
        // and k are at most 4. A 40 x 40 product with k = 100 runs in place only if A is not
        // transposed.
        if ((M <= lim && N <= lim && K <= 128) || (M <= 7 && K <= 7) || (N <= 4 && K <= 4))
            return zarn_blas_avx_sgemm_nocopy(ZARN_V1_FWD_ARGS);
    }
    v1::planner<float>(avx_s_planner, ZARN_V1_FWD_ARGS, true);
}
}
