// GEMM of the mc3 set (SSE4.2): version-1 kernels, descriptor protocol and
// kernel tables.  Double row 1 (block kernel ker1, walking row panels
// outermost) serves the SSE4.2 processors with AES and the branch OFF.
#include "blas/kernels/gemm_v1_set.h"
#include "serv/serv_internal.h"

using v1::imax;
using v1::imin;
using v1::rup;

extern "C" {
ZARN_HIDDEN int zarn_blas_mc3_get_kernel_api_version(void) { return GEMM_API_VERSION_1; }

ZARN_HIDDEN void zarn_blas_mc3_dgemm_get_blks_size(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    (void)m;
    // As in the other fields, zero means not chosen yet; a size set by the caller is kept. k_unit
    // and n_unit must be filled in before.
    if (d->kb == 0) d->kb = v1::kb_rule(*k, d->k_unit);
    if (d->mb == 0) d->mb = v1::cache_at_most(3, 4L << 20) ? 384 : 640;
    if (d->nb == 0) d->nb = rup(imin(imax(*n, d->n_unit), 5000), d->n_unit);
}
ZARN_HIDDEN void zarn_blas_mc3_sgemm_get_blks_size(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    (void)m;
    if (d->kb == 0) d->kb = v1::kb_rule(*k, d->k_unit);
    // Twice the double values, so the block's rows take the same bytes: 768 * 4 = 384 * 8 and 1280
    // * 4 = 640 * 8.
    if (d->mb == 0) d->mb = v1::cache_at_most(3, 4L << 20) ? 768 : 1280;
    if (d->nb == 0) d->nb = rup(imin(imax(*n, d->n_unit), 5000), d->n_unit);
}
// Packs both operands whatever the sizes are; none of the arguments is read.
int zarn_blas_mc3_dgemm_get_kernel_version(const zint *, const zint *, const zint *, gemm_kernel_desc *) {
    return GEMM_V1_VERSION_PACK_AB;
}
int zarn_blas_mc3_sgemm_get_kernel_version(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    (void)m;
    // The B block is measured after nb and kb are set. With n = 512 and k = 256 it is 512 * 4 *
    // 256 = 512 KiB, which is not above the limit, so PACK_A; n = 513 gives PACK_AB.
    return imin(d->nb, *n) * 4 * imin(d->kb, *k) > (512L << 10) ? GEMM_V1_VERSION_PACK_AB : GEMM_V1_VERSION_PACK_A;
}
}

// One vector of rows by eight columns: m_unit 2 for double, 4 for float, n_unit 8 in both tables.
ZARN_V1_ROW_MEMBERS(mc3, d, double, v1::simd::Sse<double>, 1, 8, , false)
ZARN_V1_KER(mc3, d, double, v1::simd::Sse<double>, 1, 8, ker0, false)
ZARN_V1_KER(mc3, d, double, v1::simd::Sse<double>, 1, 8, ker1, true)
ZARN_V1_ROW_MEMBERS(mc3, s, float, v1::simd::Sse<float>, 1, 8, , false)
ZARN_V1_KER(mc3, s, float, v1::simd::Sse<float>, 1, 8, ker0, false)
ZARN_V1_SM(mc3, d, double)
ZARN_V1_SM(mc3, s, float)

extern "C" {
// The rows carry equal units and flags and differ in the block kernel alone, so block sizes come
// out the same for either.
ZARN_HIDDEN const gemm_kernel_entry zarn_mc3_d_all_gemm_ker[2] = {
    {.m_unit = 2,
     .n_unit = 8,
     .k_unit = 4,
     .b_panel_count = 1,
     .m_min2 = 4,
     .n_min2 = 4,
     .k_min2 = 4,
     .row_flags = 126,
     ZARN_V1_ROW_FNS(mc3, d, , ker0)},
    {.m_unit = 2,
     .n_unit = 8,
     .k_unit = 4,
     .b_panel_count = 1,
     .m_min2 = 4,
     .n_min2 = 4,
     .k_min2 = 4,
     .row_flags = 126,
     ZARN_V1_ROW_FNS(mc3, d, , ker1)},
};
ZARN_HIDDEN const int zarn_mc3_d_opt_gemm_ker[2] = {0, 1};
ZARN_HIDDEN const gemm_kernel_entry zarn_mc3_s_all_gemm_ker[1] = {
    {.m_unit = 4,
     .n_unit = 8,
     .k_unit = 4,
     .b_panel_count = 2,
     .m_min2 = 4,
     .n_min2 = 4,
     .k_min2 = 4,
     .row_flags = 126,
     ZARN_V1_ROW_FNS(mc3, s, , ker0)},
};
ZARN_HIDDEN const int zarn_mc3_s_opt_gemm_ker[1] = {0};

void zarn_blas_mc3_dgemm_get_optimal_kernel(gemm_kernel_desc *d) {
    // The test is for one exact processor type; every other answer takes row 0.
    const int row = zarn_mc3_d_opt_gemm_ker[zarn_serv_get_microarchitecture() == ZARN_MICROARCH_SSE42_AES ? 1 : 0];
    v1::fill_from_row(d, &zarn_mc3_d_all_gemm_ker[row], row);
}
void zarn_blas_mc3_sgemm_get_optimal_kernel(gemm_kernel_desc *d) {
    // Float has a single row, so the processor is not asked. The literal 0 is the row number and
    // has to agree with the pick table's entry.
    v1::fill_from_row(d, &zarn_mc3_s_all_gemm_ker[zarn_mc3_s_opt_gemm_ker[0]], 0);
}
}

ZARN_V1_MEMBERS(mc3, d, double, 2, "DGEMM")
ZARN_V1_MEMBERS(mc3, s, float, 4, "SGEMM")

extern "C" {
// mc3_d_planner comes from the macro lines before this block, which therefore must stay ahead of
// it.
void zarn_blas_mc3_xdgemm(ZARN_V1_ARGS(double)) { v1::planner<double>(mc3_d_planner, ZARN_V1_FWD_ARGS, true); }
void zarn_blas_mc3_xsgemm(ZARN_V1_ARGS(float)) { v1::planner<float>(mc3_s_planner, ZARN_V1_FWD_ARGS, true); }
}
