// Level-1 kernels (axpy, copy, dot, scal) of the mc kernel set.
#define ZARN_L12_NS zarn_blas_set_mc
#define ZARN_L12_K(op) zarn_blas_mc_##op
#define ZARN_L12_PART 1
#define ZARN_L12_FUSED 0
#define ZARN_L12_GEMV_WIDE 1
#define ZARN_L12_SGEMV_CNR 0
#define ZARN_L12_DGEMV_CNR 0
#include "blas/kernels/l12_set.h"
