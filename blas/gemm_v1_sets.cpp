// Older-generation GEMM driver: the kernel sets' operation tables, the set
// in use, and the test hooks (gemm_v1_parts.h lists the other pieces).
#include "blas/gemm_v1_parts.h"

using namespace gemm_v1;

namespace gemm_v1 {
forced_choices forced;
thread_local last_done last;
} // namespace gemm_v1

namespace {

/* ------------------------------------------------------------------ */
/* The kernel sets                                                      */
/* ------------------------------------------------------------------ */
// The GEMM operations of every set by set number, filled by name from the
// set list.  Only the sets of the older driver are ever used here; of
// those, the reproducible set is driven through its partition kernels
// (api_support 0), the others through the descriptor protocol.
#define V1_OPS(set, p)                                                                                                 \
    .xgemm = zarn_blas_##set##_x##p##gemm, .xgemm_par = zarn_blas_##set##_x##p##gemm_par,                              \
    .api_support = zarn_blas_##set##_##p##gemm_api_support, .zero_desc = zarn_blas_##set##_##p##gemm_zero_desc,        \
    .get_optimal_kernel = zarn_blas_##set##_##p##gemm_get_optimal_kernel,                                              \
    .set_blks_size = zarn_blas_##set##_##p##gemm_set_blks_size,                                                        \
    .get_bufs_size = zarn_blas_##set##_##p##gemm_get_bufs_size, .mscale = zarn_blas_##set##_##p##gemm_mscale,          \
    .part0_brc = zarn_blas_##set##_x##p##gemm0_brc, .part_bdz = zarn_blas_##set##_x##p##gemm_bdz,                      \
    .part_hi_thr_bdz = zarn_blas_##set##_x##p##gemm_hi_thr_bdz, .info_bdz = zarn_blas_##set##_##p##gemm_blk_info_bdz,  \
    .info_hi_thr_bdz = zarn_blas_##set##_##p##gemm_blk_info_hi_thr_bdz
// Single precision has no counterparts of xdgemm1_1_brc, dgemm_blk_info_0_brc
// and dgemm_blk_info_1_brc.
#define V1_DOPS(Z, set, ...)                                                                                           \
    {V1_OPS(set, d), .part1_1_brc = zarn_blas_##set##_xdgemm1_1_brc,                                                   \
     .info0_brc = zarn_blas_##set##_dgemm_blk_info_0_brc, .info1_brc = zarn_blas_##set##_dgemm_blk_info_1_brc},
#define V1_SOPS(Z, set, ...) {V1_OPS(set, s)},
const gemm_v1_ops<double> dops[ZARN_BLAS_SET_COUNT] = {ZARN_BLAS_SET_LIST(V1_DOPS, ~)};
const gemm_v1_ops<float> sops[ZARN_BLAS_SET_COUNT] = {ZARN_BLAS_SET_LIST(V1_SOPS, ~)};
#undef V1_OPS
#undef V1_DOPS
#undef V1_SOPS

bool older_driver_set(int s) { return zarn_blas_set_table[s].gemm != ZARN_BLAS_GEMM_V2; }

// The set of this processor (the one chooser of the dispatchers), or the
// one a test forced: the forced number counts the older driver's sets in
// list order (0 mc, 1 mc3, 2 avx, 3 cnr_def).  A set of the current driver
// has nothing for this driver: like a type without a set, that ends the
// process with message 1213.
int set_index(void) {
    const int want = get(forced.set);
    if (want >= 0) {
        for (int s = 0, i = 0; s < ZARN_BLAS_SET_COUNT; ++s)
            if (older_driver_set(s) && i++ == want) return s;
    }
    const int s = zarn_blas_choose_set();
    if (older_driver_set(s)) return s;
    zarn_serv_print(0, 1213, 1, zarn_serv_cpu_detect());
    zarn_serv_exit(1);
}

} // namespace

template <> const gemm_v1_ops<double> *gemm_v1::ops_of<double>() { return &dops[set_index()]; }
template <> const gemm_v1_ops<float> *gemm_v1::ops_of<float>() { return &sops[set_index()]; }

extern "C" {
int zarn_blas_v1_last_path(void) { return last.path; }
void zarn_blas_v1_set_last_path(int path) { last.path = path; }
}

const gemm_v1_ops<float> *gemm_v1_sops(void) { return ops_of<float>(); }
const gemm_v1_ops<double> *gemm_v1_dops(void) { return ops_of<double>(); }
void gemm_v1_force_set(int set) { put(forced.set, set); }
void gemm_v1_force_class(int cls) { put(forced.cls, cls); }
void gemm_v1_force_strategy(int id, int64_t rows, int64_t cols) {
    put(forced.rows, rows);
    put(forced.cols, cols);
    put(forced.strategy, id);
}
int gemm_v1_last_strategy(void) { return last.strategy; }
int gemm_v1_last_team(void) { return last.team; }
