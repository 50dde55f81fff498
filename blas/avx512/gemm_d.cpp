// Double-precision matrix multiply of the avx512 kernel set: packed 24x8
// register block (twenty-four 8-wide accumulators), no-copy 16x6 (twelve
// accumulators; 8x6 for 8 rows or fewer), and the fixed-width kernels for two
// or three columns.
#define ZARN_GEMM_NS zarn_avx512
#include "blas/kernels/gemm_kernels.h"
#include "blas/kernels/gemm_member.h"

extern "C" {
/* Fixed-width kernels: C (m x n, n = 2 or 3) from op(A) = A^T and B (t)
 * or A and B (n, n = 2).  The _b0 forms never read C. */
ZARN_HIDDEN void zarn_blas_avx512_dgemm_t_smalln(const zint *m, const zint *n, const zint *k, const double *alpha,
                                                 const double *a, const zint *lda, const double *b, const zint *ldb,
                                                 const double *beta, double *c, const zint *ldc) {
    zarn_avx512::gk::direct<zarn_avx512::simd::Avx512<double>>(true, false, *m, *n, *k, *alpha, a, *lda, b, *ldb, *beta,
                                                               c, *ldc);
}
ZARN_HIDDEN void zarn_blas_avx512_dgemm_t_smalln_b0(const zint *m, const zint *n, const zint *k, const double *alpha,
                                                    const double *a, const zint *lda, const double *b, const zint *ldb,
                                                    double *c, const zint *ldc) {
    zarn_avx512::gk::direct<zarn_avx512::simd::Avx512<double>>(true, false, *m, *n, *k, *alpha, a, *lda, b, *ldb, 0.0,
                                                               c, *ldc);
}
ZARN_HIDDEN void zarn_blas_avx512_dgemm_n_smalln(const zint *m, const zint *n, const zint *k, const double *alpha,
                                                 const double *a, const zint *lda, const double *b, const zint *ldb,
                                                 const double *beta, double *c, const zint *ldc) {
    zarn_avx512::gk::direct<zarn_avx512::simd::Avx512<double>>(false, false, *m, *n, *k, *alpha, a, *lda, b, *ldb,
                                                               *beta, c, *ldc);
}
ZARN_HIDDEN void zarn_blas_avx512_dgemm_n_smalln_b0(const zint *m, const zint *n, const zint *k, const double *alpha,
                                                    const double *a, const zint *lda, const double *b, const zint *ldb,
                                                    double *c, const zint *ldc) {
    zarn_avx512::gk::direct<zarn_avx512::simd::Avx512<double>>(false, false, *m, *n, *k, *alpha, a, *lda, b, *ldb, 0.0,
                                                               c, *ldc);
}
}

namespace zarn_avx512 {
struct gemm_member_d {
    typedef simd::Avx512<double> S;
    static constexpr int MR = 24, NR = 8, MRN = 16, NRN = 6, PAD = 8;
    static constexpr int64_t KC_A = 384, KC_B = 1024, KC_C = 512;
    static constexpr int64_t MC_CAP = 4992, NC_CAP = 192;
    /* A shared by the team: k blocks of 1024, B panels of 128 columns */
    static constexpr int64_t KC_SH = 1024, NC_SH = 128;
    static constexpr int64_t DMM = 8, DNM = 8, THIRD = 4;
    static constexpr bool HAS_M6K6 = false;
    static constexpr const char *NAME = "DGEMM";
    static constexpr int64_t NOC_K[4][3] = {{767, 384, 384}, {767, 384, 384}, {383, 192, 192}, {383, 192, 192}};
    static constexpr int64_t NOC_N[4][3] = {{127, 64, 96}, {127, 64, 96}, {767, 384, 576}, {767, 384, 576}};
    /* The method: the fixed-width kernels for two or three columns, direct
     * for products that fit it, packed from 192 rows and columns (with A
     * not transposed, from 192 rows and 64 columns), and packed from 96 rows
     * where n reaches 4096 and k 1024, in place below (the no-copy tiles
     * would walk long columns of A once per six columns of C). */
    static int method(bool ta, bool tb, int64_t m, int64_t n, int64_t k, double alpha, double) {
        if (k >= 1) {
            if (ta && !tb && (n == 2 || n == 3)) return gk::METHOD_SMALLN;
            if (!ta && !tb && n == 2) return gk::METHOD_SMALLN;
        }
        if (alpha == 0.0) return gk::METHOD_PACKED;
        if (gk::direct_fits(m, n, k)) return gk::METHOD_DIRECT;
        const bool wide = m >= 96 && n >= 4096 && k >= 1024;
        if (!ta) return ((m >= 192 || wide) && n >= 64) ? gk::METHOD_PACKED : gk::METHOD_NOCOPY;
        return ((m >= 192 && n >= 192) || (m > n && k <= m) || wide) ? gk::METHOD_PACKED : gk::METHOD_NOCOPY;
    }
    static void smalln(bool ta, int64_t n, int64_t k, double alpha, const double *a, int64_t lda, const double *b,
                       int64_t ldb, double beta, double *c, int64_t ldc, int64_t m) {
        if (ta) {
            if (beta == 0.0)
                zarn_blas_avx512_dgemm_t_smalln_b0(&m, &n, &k, &alpha, a, &lda, b, &ldb, c, &ldc);
            else
                zarn_blas_avx512_dgemm_t_smalln(&m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc);
        } else {
            if (beta == 0.0)
                zarn_blas_avx512_dgemm_n_smalln_b0(&m, &n, &k, &alpha, a, &lda, b, &ldb, c, &ldc);
            else
                zarn_blas_avx512_dgemm_n_smalln(&m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc);
        }
    }
};
} // namespace zarn_avx512

ZARN_GEMM_MEMBER_ENTRIES(avx512, d, double, zarn_avx512::gemm_member_d)
