// GEMM protocol answers of the avx512 kernel set: kernel-information protocol
// (version 2); the descriptor protocol is not supported.
#include "blas/gemm_internal.h"

extern "C" {
int zarn_blas_avx512_get_kernel_api_version(void) { return GEMM_API_VERSION_2; }
int zarn_blas_avx512_sgemm_api_support(void) { return GEMM_API_SUPPORT_V2; }
int zarn_blas_avx512_dgemm_api_support(void) { return GEMM_API_SUPPORT_V2; }
}
