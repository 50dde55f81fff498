// Level-2 kernels (gemv, ger, gemmger) of the mc3 kernel set.
#define ZARN_L12_NS zarn_blas_set_mc3
#define ZARN_L12_K(op) zarn_blas_mc3_##op
#define ZARN_L12_PART 2
#define ZARN_L12_FUSED 0
#define ZARN_L12_GEMV_WIDE 1
#define ZARN_L12_SGEMV_CNR 1
#define ZARN_L12_DGEMV_CNR 0
#include "blas/kernels/l12_set.h"
