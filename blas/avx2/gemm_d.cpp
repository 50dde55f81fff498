// Double-precision matrix multiply of the avx2 kernel set: packed 12x4
// register block (twelve 4-wide accumulators), no-copy 8x6.
#define ZARN_GEMM_NS zarn_avx2
#include "blas/avx2/gemm_traits.h"
#include "blas/kernels/gemm_kernels.h"
#include "blas/kernels/gemm_member.h"

namespace zarn_avx2 {
struct gemm_member_d {
    typedef simd_d S;
    static constexpr int MR = 12, NR = 4, MRN = 8, NRN = 6, PAD = 8;
    static constexpr int64_t KC_A = 256, KC_B = 384, KC_C = 192;
    static constexpr int64_t MC_CAP = 5000, NC_CAP = 192;
    static constexpr int64_t DMM = 8, DNM = 4, THIRD = 4;
    static constexpr int PLAN = gk::PLAN_AVX2_D;
    static constexpr bool HAS_M6K6 = true;
    static constexpr const char *NAME = "DGEMM";
    static constexpr int64_t NOC_K[4][3] = {{511, 256, 256}, {191, 96, 96}, {383, 192, 192}, {191, 96, 96}};
    static constexpr int64_t NOC_N[4][3] = {{95, 48, 72}, {95, 48, 72}, {191, 96, 144}, {191, 96, 144}};
    static void smalln(bool, int64_t, int64_t, double, const double *, int64_t, const double *,
                       int64_t, double, double *, int64_t, int64_t) {}
};
} // namespace zarn_avx2

ZARN_GEMM_MEMBER_ENTRIES(avx2, d, double, zarn_avx2::gemm_member_d)
