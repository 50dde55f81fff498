// Opening of a kernel set's level-1/level-2 translation unit: includes and
// the generic families inside the set's namespace ZARN_L12_NS.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "blas/blas_internal.h"

namespace ZARN_L12_NS {
#include "blas/kernels/l12_traits.h"
#include "blas/kernels/l12_common.h"
#if ZARN_L12_FUSED
#include "blas/kernels/l12_fma.h"
#else
#include "blas/kernels/l12_portable.h"
typedef P4f PS;
typedef P4d PD;
#endif
} // namespace ZARN_L12_NS

#include "blas/kernels/l12_exports.h"
