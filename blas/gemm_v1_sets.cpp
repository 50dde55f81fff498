// The version-2 kernel-information operations in the kernel sets of the
// older protocol (mc, mc3, avx, cnr_def): nothing to do there, each returns
// at once; no caller uses the result.
#include "blas/gemm_internal.h"

#define ZARN_GEMM_V2_EMPTY(set)                                                                    \
    extern "C" {                                                                                   \
    void zarn_blas_##set##_sgemm_initialize_kernel_info(gemm_op_record *, gemm_matrix_view *,      \
                                                        gemm_matrix_view *, gemm_matrix_view *,    \
                                                        gemm_strategy *, gemm_kernel_info *) {}    \
    void zarn_blas_##set##_dgemm_initialize_kernel_info(gemm_op_record *, gemm_matrix_view *,      \
                                                        gemm_matrix_view *, gemm_matrix_view *,    \
                                                        gemm_strategy *, gemm_kernel_info *) {}    \
    int zarn_blas_##set##_sgemm_map_thread_to_kernel(struct gemm_thread_opts *, gemm_strategy *,   \
                                                     void *, zint, zint, zint) { return 0; }       \
    int zarn_blas_##set##_dgemm_map_thread_to_kernel(struct gemm_thread_opts *, gemm_strategy *,   \
                                                     void *, zint, zint, zint) { return 0; }       \
    zint zarn_blas_##set##_sgemm_initialize_buffers(gemm_matrix_view *, gemm_matrix_view *,        \
                                                    gemm_strategy *, gemm_buffers *) { return 0; } \
    zint zarn_blas_##set##_dgemm_initialize_buffers(gemm_matrix_view *, gemm_matrix_view *,        \
                                                    gemm_strategy *, gemm_buffers *) { return 0; } \
    }

ZARN_GEMM_V2_EMPTY(mc)
ZARN_GEMM_V2_EMPTY(mc3)
ZARN_GEMM_V2_EMPTY(avx)
ZARN_GEMM_V2_EMPTY(cnr_def)
