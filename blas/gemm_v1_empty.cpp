// The GEMM operations that a kernel set has nothing to do for: the
// version-1 descriptor protocol in the reproducible set and the version-2
// sets, the partition kernels outside the reproducible set.  Each returns at
// once; no caller uses the result.
#include "blas/gemm_v1.h"

namespace {
template <class R> inline R nothing() { return R(); }
template <> inline void nothing<void>() {}
}  // namespace

#define ZARN_V1_EMPTY(set, ret, op, params, args) \
    extern "C" ret zarn_blas_##set##_##op params { return nothing<ret>(); }

ZARN_BLAS_GEMM_V1_OPS(ZARN_V1_EMPTY, cnr_def)
ZARN_BLAS_GEMM_V1_OPS(ZARN_V1_EMPTY, avx2)
ZARN_BLAS_GEMM_V1_OPS(ZARN_V1_EMPTY, avx512)
ZARN_BLAS_GEMM_PART_OPS(ZARN_V1_EMPTY, mc)
ZARN_BLAS_GEMM_PART_OPS(ZARN_V1_EMPTY, mc3)
ZARN_BLAS_GEMM_PART_OPS(ZARN_V1_EMPTY, avx)
ZARN_BLAS_GEMM_PART_OPS(ZARN_V1_EMPTY, avx2)
ZARN_BLAS_GEMM_PART_OPS(ZARN_V1_EMPTY, avx512)
