// Single-precision matrix multiply of the avx512 kernel set: packed 48x8
// register block (twenty-four 16-wide accumulators), no-copy 32x6 (twelve,
// enough to cover the latency of the multiply-add; 16x6 for 16 rows or fewer).
#define ZARN_GEMM_NS zarn_avx512
#include "blas/kernels/gemm_kernels.h"
#include "blas/kernels/gemm_member.h"

namespace zarn_avx512 {
struct gemm_member_s {
    typedef simd::Avx512<float> S;
    static constexpr int MR = 48, NR = 8, MRN = 32, NRN = 6, PAD = 16;
    static constexpr int64_t KC_A = 384, KC_B = 1024, KC_C = 512;
    static constexpr int64_t MC_CAP = 9984, NC_CAP = 384;
    /* A shared by the team: k blocks of 1024, B panels of 192 columns */
    static constexpr int64_t KC_SH = 1024, NC_SH = 192;
    static constexpr int64_t DMM = 12, DNM = 8, THIRD = 4;
    static constexpr bool HAS_M6K6 = false;
    static constexpr const char *NAME = "SGEMM";
    static constexpr int64_t NOC_K[4][3] = {{767, 384, 384}, {767, 384, 384}, {767, 384, 384}, {767, 384, 384}};
    static constexpr int64_t NOC_N[4][3] = {{127, 64, 96}, {127, 64, 96}, {767, 384, 576}, {767, 384, 576}};
    /* The method: direct for products that fit it, packed from 192 rows
     * and columns, and with A not transposed from 192 rows and 64 columns
     * (the no-copy tiles would walk long columns of A once per six columns
     * of C), in place below. */
    static int method(bool ta, bool, int64_t m, int64_t n, int64_t k, float alpha, float) {
        if (alpha == 0.0f) return gk::METHOD_PACKED;
        if (gk::direct_fits(m, n, k)) return gk::METHOD_DIRECT;
        if (!ta) return (m >= 192 && n >= 64) ? gk::METHOD_PACKED : gk::METHOD_NOCOPY;
        return (m >= 192 || (m > n && k <= m)) ? gk::METHOD_PACKED : gk::METHOD_NOCOPY;
    }
    static void smalln(bool, int64_t, int64_t, float, const float *, int64_t, const float *, int64_t, float, float *,
                       int64_t, int64_t) {}
};
} // namespace zarn_avx512

ZARN_GEMM_MEMBER_ENTRIES(avx512, s, float, zarn_avx512::gemm_member_s)
