// Level-1 kernels (axpy, copy, dot, scal) of the avx2 kernel set.
#define ZARN_L12_NS zarn_blas_set_avx2
#define ZARN_L12_K(op) zarn_blas_avx2_##op
#define ZARN_L12_PART 1
#define ZARN_L12_FUSED 1
#include "blas/kernels/l12_set.h"
