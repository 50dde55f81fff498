// The operations a kernel set has nothing to do for, generated from the set
// list (blas/kernel_sets.h) by each set's matrix-multiply protocol: the
// sets of the older driver get empty version-2 kernel-information
// operations, the version-2 sets empty descriptor operations, and every set
// but the reproducible one empty partition kernels (which the reproducible
// set has instead of the descriptor protocol).  Each returns at once
// without touching its arguments; no caller uses the result.
#include "blas/gemm_v1.h"

namespace {
template <class R> inline R nothing() { return R(); }
template <> inline void nothing<void>() {}
} // namespace

#define ZARN_EMPTY_OP(set, ret, op, params, args)                                                                      \
    extern "C" ret zarn_blas_##set##_##op params { return nothing<ret>(); }

#define ZARN_EMPTY_OPS_V1(set) ZARN_BLAS_GEMM_INFO_OPS(ZARN_EMPTY_OP, set) ZARN_BLAS_GEMM_PART_OPS(ZARN_EMPTY_OP, set)
#define ZARN_EMPTY_OPS_V1_PART(set)                                                                                    \
    ZARN_BLAS_GEMM_INFO_OPS(ZARN_EMPTY_OP, set) ZARN_BLAS_GEMM_V1_OPS(ZARN_EMPTY_OP, set)
#define ZARN_EMPTY_OPS_V2(set) ZARN_BLAS_GEMM_V1_OPS(ZARN_EMPTY_OP, set) ZARN_BLAS_GEMM_PART_OPS(ZARN_EMPTY_OP, set)

#define ZARN_EMPTY_OPS_OF_SET(Z, set, isa, type, branch, gemm, ...) ZARN_EMPTY_OPS_##gemm(set)
ZARN_BLAS_SET_LIST(ZARN_EMPTY_OPS_OF_SET, ~)
