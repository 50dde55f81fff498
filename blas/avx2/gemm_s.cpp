// Single-precision matrix multiply of the avx2 kernel set: packed 24x4
// register block (twelve 8-wide accumulators), no-copy 16x6.
#define ZARN_GEMM_NS zarn_avx2
#include "blas/kernels/gemm_kernels.h"
#include "blas/kernels/gemm_member.h"

namespace zarn_avx2 {
struct gemm_member_s {
    typedef simd::Avx<float> S;
    static constexpr int MR = 24, NR = 4, MRN = 16, NRN = 6, PAD = 16;
    static constexpr int64_t KC_A = 256, KC_B = 384, KC_C = 192;
    static constexpr int64_t MC_CAP = 10000, NC_CAP = 384;
    static constexpr int64_t KC_SH = 0, NC_SH = 0; /* shared A: the packed block sizes */
    static constexpr int64_t DMM = 12, DNM = 4, THIRD = 4;
    static constexpr bool HAS_M6K6 = true;
    static constexpr const char *NAME = "SGEMM";
    /* no-copy k and n block rules by case NN, NT, TN, TT: big, step, split */
    static constexpr int64_t NOC_K[4][3] = {{511, 256, 256}, {191, 96, 96}, {511, 256, 256}, {191, 96, 96}};
    static constexpr int64_t NOC_N[4][3] = {{95, 48, 72}, {95, 48, 72}, {191, 96, 144}, {191, 96, 144}};
    /* The method: direct for mid-sized products (56 to 100 rows and
     * columns, k from 16 to 128), other small and thin products in place,
     * large ones packed. */
    static int method(bool ta, bool, int64_t m, int64_t n, int64_t k, float alpha, float) {
        if (alpha == 0.0f) return gk::METHOD_PACKED;
        if (gk::direct_fits16(m, n, k)) return gk::METHOD_DIRECT;
        if (!ta) {
            if (m < 51 && n < 51) return k <= 128 ? gk::METHOD_SMALL : gk::size_test(ta, m, n);
            if (m < 51) return (m <= 7 && k <= 7) ? gk::METHOD_SMALL : gk::size_test(ta, m, n);
            return (n <= 4 && k <= 4) ? gk::METHOD_NOCOPY : gk::size_test(ta, m, n);
        }
        if (m > 30) return (n <= 4 && k < 5) ? gk::METHOD_NOCOPY : gk::size_test(ta, m, n);
        if (n < 31) return k <= 128 ? gk::METHOD_SMALL : gk::size_test(ta, m, n);
        return (m <= 7 && k <= 7) ? gk::METHOD_SMALL : gk::size_test(ta, m, n);
    }
    static void smalln(bool, int64_t, int64_t, float, const float *, int64_t, const float *, int64_t, float, float *,
                       int64_t, int64_t) {}
};
} // namespace zarn_avx2

ZARN_GEMM_MEMBER_ENTRIES(avx2, s, float, zarn_avx2::gemm_member_s)
