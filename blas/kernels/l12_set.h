// Opening of a kernel set's level-1/level-2 translation unit: includes and
// the generic families inside the set's namespace ZARN_L12_NS.
#include <immintrin.h>
#include <omp.h>
#include <stdint.h>
#include <string.h>

#include "blas/blas_internal.h"
#include "vor/simd/simd_traits.h"

namespace ZARN_L12_NS {
namespace simd = zarn::vor::ZARN_VOR_ISA; // this set's SIMD traits
#include "blas/kernels/l12_common.h"
#if ZARN_L12_FUSED
#include "blas/kernels/l12_fma.h"
#if defined(ZARN_VOR_HAVE_AVX512)
typedef simd::Avx512<float> FS;
typedef simd::Avx512<double> FD;
#else
typedef simd::Avx<float> FS;
typedef simd::Avx<double> FD;
#endif
#else
#include "blas/kernels/l12_portable.h"
typedef simd::Sse<float> PS;
#if defined(ZARN_VOR_HAVE_AVX)
typedef simd::Avx<double> PD;
#else
typedef portable::Pair<simd::Sse<double>> PD;
#endif
#endif
} // namespace ZARN_L12_NS

#include "blas/kernels/l12_exports.h"
