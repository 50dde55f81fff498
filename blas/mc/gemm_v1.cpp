// GEMM of the mc set (SSSE3): version-1 kernels, descriptor protocol and
// kernel tables.  Row 1 of each table (the _htn members) serves the
// processors that the jub test recognises.
#include "blas/kernels/gemm_v1_set.h"

using v1::imax;
using v1::imin;
using v1::rup;

extern "C" {
ZARN_HIDDEN int zarn_blas_mc_get_kernel_api_version(void) { return GEMM_API_VERSION_1; }

// Block sizes: values are set only while the descriptor's field is zero.
ZARN_HIDDEN void zarn_blas_mc_dgemm_get_blks_size(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    (void)m;
    // The row's units must already be in the descriptor, since k_unit and n_unit are read here.
    // Each field is tested on its own, so a caller may preset one size and have the others worked
    // out.
    if (d->kb == 0) d->kb = v1::kb_rule(*k, d->k_unit);
    if (d->mb == 0) d->mb = 512;
    // The lower bound keeps nb at one column unit or more even for n = 0, and 10000 caps it: with
    // n_unit 4, n = 2 gives 4, n = 300 gives 300 and n = 25000 gives 10000.
    if (d->nb == 0) d->nb = imin(imax(*n, d->n_unit), 10000);
}
ZARN_HIDDEN void zarn_blas_mc_dgemm_get_blks_size_htn(const zint *m, const zint *n, const zint *k,
                                                      gemm_kernel_desc *d) {
    (void)m;
    if (d->kb == 0) d->kb = v1::kb_rule(*k, d->k_unit);
    // Both choices are multiples of the double row unit 4: 448 = 112 * 4 and 1000 = 250 * 4.
    if (d->mb == 0) d->mb = v1::cache_at_most(2, 3L << 20) ? 448 : 1000;
    if (d->nb == 0) d->nb = rup(imin(imax(*n, d->n_unit), 10000), d->n_unit);
}
ZARN_HIDDEN void zarn_blas_mc_sgemm_get_blks_size(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    (void)m;
    if (d->kb == 0) d->kb = v1::kb_rule(*k, d->k_unit);
    if (d->mb == 0) d->mb = 1024;
    if (d->nb == 0) d->nb = imin(imax(*n, d->n_unit), 5000);
}
ZARN_HIDDEN void zarn_blas_mc_sgemm_get_blks_size_htn(const zint *m, const zint *n, const zint *k,
                                                      gemm_kernel_desc *d) {
    (void)m;
    if (d->kb == 0) d->kb = v1::kb_rule(*k, d->k_unit);
    if (d->mb == 0) d->mb = v1::cache_at_most(2, 3L << 20) ? 1024 : 2000;
    if (d->nb == 0) d->nb = rup(imin(imax(*n, d->n_unit), 5000), d->n_unit);
}

// Kernel version: leave B in place while its block stays within 4 MiB.
int zarn_blas_mc_dgemm_get_kernel_version(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    (void)m;
    // Needs nb and kb set beforehand: a zero would make the product zero and pick PACK_A. The
    // minima count the block really used, so n = 2048 with k = 256 is exactly 4 MiB and still
    // PACK_A, while n = 2049 goes over.
    return imin(d->nb, *n) * 8 * imin(d->kb, *k) > (4L << 20) ? GEMM_V1_VERSION_PACK_AB : GEMM_V1_VERSION_PACK_A;
}
int zarn_blas_mc_sgemm_get_kernel_version(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    (void)m;
    return imin(d->nb, *n) * 4 * imin(d->kb, *k) > (4L << 20) ? GEMM_V1_VERSION_PACK_AB : GEMM_V1_VERSION_PACK_A;
}
}

// The arguments 2 and 4 belong to the tables below: two SSE vectors of rows by four columns give
// m_unit 4 for double and 8 for float. Change them together.
ZARN_V1_ROW_MEMBERS(mc, d, double, v1::simd::Sse<double>, 2, 4, , false)
ZARN_V1_ROW_MEMBERS(mc, d, double, v1::simd::Sse<double>, 2, 4, _htn, false)
ZARN_V1_KER(mc, d, double, v1::simd::Sse<double>, 2, 4, ker0, false)
ZARN_V1_KER(mc, d, double, v1::simd::Sse<double>, 2, 4, ker0_htn, true)
ZARN_V1_ROW_MEMBERS(mc, s, float, v1::simd::Sse<float>, 2, 4, , false)
ZARN_V1_ROW_MEMBERS(mc, s, float, v1::simd::Sse<float>, 2, 4, _htn, false)
ZARN_V1_KER(mc, s, float, v1::simd::Sse<float>, 2, 4, ker0, false)
ZARN_V1_KER(mc, s, float, v1::simd::Sse<float>, 2, 4, ker0_htn, true)
ZARN_V1_SM(mc, d, double)
ZARN_V1_SM(mc, s, float)

extern "C" {
// The pick table below refers to these rows by index, so reordering them means changing it too.
ZARN_HIDDEN const gemm_kernel_entry zarn_mc_d_all_gemm_ker[2] = {
    {.m_unit = 4,
     .n_unit = 4,
     .k_unit = 4,
     .b_panel_count = 2,
     .m_min2 = 2,
     .n_min2 = 2,
     .k_min2 = 2,
     .row_flags = 382,
     ZARN_V1_ROW_FNS(mc, d, , ker0)},
    {.m_unit = 4,
     .n_unit = 4,
     .k_unit = 4,
     .b_panel_count = 1,
     .m_min2 = 4,
     .n_min2 = 4,
     .k_min2 = 4,
     .row_flags = 126,
     ZARN_V1_ROW_FNS(mc, d, _htn, ker0_htn)},
};
ZARN_HIDDEN const int zarn_mc_d_opt_gemm_ker[2] = {0, 1};
ZARN_HIDDEN const gemm_kernel_entry zarn_mc_s_all_gemm_ker[2] = {
    {.m_unit = 8,
     .n_unit = 4,
     .k_unit = 4,
     .b_panel_count = 4,
     .m_min2 = 8,
     .n_min2 = 2,
     .k_min2 = 2,
     .row_flags = 382,
     ZARN_V1_ROW_FNS(mc, s, , ker0)},
    {.m_unit = 8,
     .n_unit = 4,
     .k_unit = 4,
     .b_panel_count = 2,
     .m_min2 = 8,
     .n_min2 = 4,
     .k_min2 = 4,
     .row_flags = 126,
     ZARN_V1_ROW_FNS(mc, s, _htn, ker0_htn)},
};
ZARN_HIDDEN const int zarn_mc_s_opt_gemm_ker[2] = {0, 1};

// Row 1 for the processors of the jub test, row 0 otherwise.
void zarn_blas_mc_dgemm_get_optimal_kernel(gemm_kernel_desc *d) {
    // The conditional turns the test into an index of 0 or 1, and the row found goes to
    // fill_from_row both as a pointer and as a number, so the two agree.
    const int row = zarn_mc_d_opt_gemm_ker[zarn_serv_cpuhasjub() ? 1 : 0];
    v1::fill_from_row(d, &zarn_mc_d_all_gemm_ker[row], row);
}
void zarn_blas_mc_sgemm_get_optimal_kernel(gemm_kernel_desc *d) {
    const int row = zarn_mc_s_opt_gemm_ker[zarn_serv_cpuhasjub() ? 1 : 0];
    v1::fill_from_row(d, &zarn_mc_s_all_gemm_ker[row], row);
}
}

// The 4 here and the 8 for float repeat the m_unit of the tables.
ZARN_V1_MEMBERS(mc, d, double, 4, "DGEMM")
ZARN_V1_MEMBERS(mc, s, float, 8, "SGEMM")

extern "C" {
// Needs mc_d_planner in scope, so this block has to follow the macro lines.
void zarn_blas_mc_xdgemm(ZARN_V1_ARGS(double)) { v1::planner<double>(mc_d_planner, ZARN_V1_FWD_ARGS, true); }
void zarn_blas_mc_xsgemm(ZARN_V1_ARGS(float)) { v1::planner<float>(mc_s_planner, ZARN_V1_FWD_ARGS, true); }
}
