// Level-2 kernels (gemv, ger, gemmger) of the avx512 kernel set.
#define ZARN_L12_NS zarn_blas_set_avx512
#define ZARN_L12_K(op) zarn_blas_avx512_##op
#define ZARN_L12_PART 2
#define ZARN_L12_FUSED 1
#include "blas/kernels/l12_set.h"
