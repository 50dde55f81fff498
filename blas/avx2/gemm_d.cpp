// Double-precision matrix multiply of the avx2 kernel set: packed 12x4
// register block (twelve 4-wide accumulators), no-copy 8x6.
#define ZARN_GEMM_NS zarn_avx2
#include "blas/kernels/gemm_kernels.h"
#include "blas/kernels/gemm_member.h"

namespace zarn_avx2 {
struct gemm_member_d {
    typedef simd::Avx<double> S;
    static constexpr int MR = 12, NR = 4, MRN = 8, NRN = 6, PAD = 8;
    static constexpr int64_t KC_A = 256, KC_B = 384, KC_C = 192;
    static constexpr int64_t MC_CAP = 5000, NC_CAP = 192;
    static constexpr int64_t KC_SH = 0, NC_SH = 0; /* shared A: the packed block sizes */
    static constexpr int64_t DMM = 8, DNM = 4, THIRD = 4;
    static constexpr bool HAS_M6K6 = true;
    static constexpr const char *NAME = "DGEMM";
    static constexpr int64_t NOC_K[4][3] = {{511, 256, 256}, {191, 96, 96}, {383, 192, 192}, {191, 96, 96}};
    static constexpr int64_t NOC_N[4][3] = {{95, 48, 72}, {95, 48, 72}, {191, 96, 144}, {191, 96, 144}};
    /* The method: the fixed 9x9 and 12x12 products, direct for mid-sized
     * products (56 to 100 rows and columns, k from 16 to 128), other small
     * and thin products in place, large ones packed. */
    static int method(bool ta, bool tb, int64_t m, int64_t n, int64_t k, double alpha, double beta) {
        if (m == k && (m == 9 || m == 12) && beta == 0.0) return gk::METHOD_SMALL;
        if (alpha != 0.0 && gk::direct_fits16(m, n, k)) return gk::METHOD_DIRECT;
        if (k <= 128 && alpha != 0.0) {
            if (m * n / (m + n) < 11) {
                if (m < 101) return gk::METHOD_SMALL;
                return (n > 3 || k > 3) ? gk::METHOD_PACKED : gk::METHOD_NOCOPY;
            }
            if (k <= 6 && m <= 40 && n <= 40 && !(ta && !tb)) return gk::METHOD_SMALL;
            return gk::size_test(ta, m, n);
        }
        if (alpha == 0.0) return gk::METHOD_PACKED;
        return gk::size_test(ta, m, n);
    }
    static void smalln(bool, int64_t, int64_t, double, const double *, int64_t, const double *, int64_t, double,
                       double *, int64_t, int64_t) {}
};
} // namespace zarn_avx2

ZARN_GEMM_MEMBER_ENTRIES(avx2, d, double, zarn_avx2::gemm_member_d)
