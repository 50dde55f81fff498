// Reproducible double-precision GEMM of the cnr_def set (SSE2).
//
// Contract: C := alpha*op(A)*op(B) + beta*C with results that depend only
// on the arguments and the array contents, never on the processor, the
// alignment of the arrays or the path taken.  Every product and every sum
// is rounded separately (no fused multiply-add); blocking depends only on
// m, n and k.
//
// Each element is computed by one formula whatever the path: C is first
// scaled by beta (zeros for beta = 0); then for every k block in increasing
// order, t = sum over the block's p in increasing order of (alpha*A(i,p))*B(p,j),
// started from zero, and C(i,j) += t.  The block kernel (2 x 12 register
// tile), the odd last row, the columns beyond the multiple of 4 and the
// direct path all follow it, so splitting a product among threads or
// falling back after a failed allocation gives the same bits.
#include <string.h>

#include "blas/gemm_v1.h"
#include "vor/simd/simd_traits.h"

namespace {

typedef zarn::vor::ZARN_VOR_ISA::Sse<double> Tr; // two doubles, separate multiply and add

inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }

// k block: 128, except between 129 and 256 where k is cut in halves that are
// a multiple of 4 (else 4*floor(k/8), at least 4).
int64_t kblock(int64_t k) {
    if (k <= 128 || k > 256) return 128;
    const int64_t h = k / 2;
    if (h % 4 == 0) return h;
    return imax(4, 4 * (k / 8));
}

int64_t mblock(int64_t m, int64_t n, int64_t k) {
    if (k <= 256 && m + n > 9999) {
        const int64_t t = imin(k, kblock(k));
        if (t <= 16) return 1536;
        if (t <= 32) return 1024;
        if (t <= 64) return 768;
    }
    return 512;
}

void scalm(int64_t m, int64_t n, double beta, double *c, int64_t ldc) {
    if (beta == 1.0) return;
    for (int64_t j = 0; j < n; ++j) {
        double *cj = c + j * ldc;
        if (beta == 0.0)
            for (int64_t i = 0; i < m; ++i) cj[i] = 0.0;
        else
            for (int64_t i = 0; i < m; ++i) cj[i] = beta * cj[i];
    }
}

// The reference formula on an m x n region (C already scaled by beta).
void pst_region(bool ta, bool tb, int64_t m, int64_t n, int64_t k, double alpha, const double *a, int64_t lda,
                const double *b, int64_t ldb, double *c, int64_t ldc) {
    const int64_t kb = kblock(k);
    for (int64_t p0 = 0; p0 < k; p0 += kb) {
        const int64_t kc = imin(kb, k - p0);
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) {
                double t = 0.0;
                for (int64_t p = p0; p < p0 + kc; ++p) {
                    const double av = alpha * (ta ? a[p + i * lda] : a[i + p * lda]);
                    const double bv = tb ? b[j + p * ldb] : b[p + j * ldb];
                    t = t + av * bv;
                }
                c[i + j * ldc] = c[i + j * ldc] + t;
            }
    }
}

// Pack rows x kc of alpha*op(A) in pairs of rows: (p, i) at pair*ps + 2p + i.
void copya(bool ta, int64_t rows, int64_t kc, const double *a, int64_t lda, double alpha, double *dst, int64_t ps) {
    for (int64_t r = 0; r < rows; r += 2) {
        double *d = dst + (r / 2) * ps;
        for (int64_t p = 0; p < kc; ++p)
            for (int64_t i = 0; i < 2; ++i) d[2 * p + i] = alpha * (ta ? a[p + (r + i) * lda] : a[r + i + p * lda]);
    }
}

// Pack kc x cols of op(B) in panels of 12 columns: (p, j) at panel*ps + 12p + j.
void copyb(bool tb, int64_t cols, int64_t kc, const double *b, int64_t ldb, double *dst, int64_t ps) {
    for (int64_t j0 = 0; j0 < cols; j0 += 12) {
        const int64_t w = imin(12, cols - j0);
        double *d = dst + (j0 / 12) * ps;
        for (int64_t p = 0; p < kc; ++p)
            for (int64_t j = 0; j < 12; ++j)
                d[12 * p + j] = j < w ? (tb ? b[j0 + j + p * ldb] : b[p + (j0 + j) * ldb]) : 0.0;
    }
}

// 2 x NC tile over kc: B values duplicated into both lanes beforehand.
template <int NC> inline void tile(int64_t kc, const double *pa, const double *dup, double *c, int64_t ldc) {
    Tr::V acc[NC];
    for (int j = 0; j < NC; ++j) acc[j] = Tr::zero();
    for (int64_t p = 0; p < kc; ++p) {
        const Tr::V av = Tr::load(pa + 2 * p);
        for (int j = 0; j < NC; ++j) acc[j] = Tr::add(acc[j], Tr::mul(av, Tr::load(dup + 2 * (12 * p + j))));
    }
    for (int j = 0; j < NC; ++j) {
        double *cp = c + j * ldc;
        Tr::store(cp, Tr::add(Tr::load(cp), acc[j]));
    }
}

// Block kernel: rows (even) x cols (multiple of 4) of C += packed A * packed B.
template <bool GENERAL>
void inner(int64_t rows, int64_t cols, int64_t kc, const double *pa, int64_t a_ps, const double *pb, int64_t b_ps,
           double *dup, double *c, int64_t ldc) {
    const int64_t depth = GENERAL ? 128 : kc;
    for (int64_t j0 = 0; j0 < cols; j0 += 12) {
        const int64_t w = imin(12, cols - j0);
        const double *bp = pb + (j0 / 12) * b_ps;
        // the panel's 12 values of each p, each doubled into both lanes
        for (int64_t p = 0; p < depth && p < kc; ++p)
            for (int j = 0; j < 12; ++j) dup[2 * (12 * p + j)] = dup[2 * (12 * p + j) + 1] = bp[12 * p + j];
        for (int64_t i0 = 0; i0 < rows; i0 += 2) {
            const double *ap = pa + (i0 / 2) * a_ps;
            double *cp = c + i0 + j0 * ldc;
            if (w == 12)
                tile<12>(kc, ap, dup, cp, ldc);
            else if (w == 8)
                tile<8>(kc, ap, dup, cp, ldc);
            else
                tile<4>(kc, ap, dup, cp, ldc);
        }
    }
}

double *align_to(void *p, uintptr_t a) { return (double *)(((uintptr_t)p + a - 1) & ~(a - 1)); }

} // namespace

extern "C" {

ZARN_HIDDEN zint zarn_blas_cnr_def_dgemm_kblock(zint k) { return kblock(k); }
ZARN_HIDDEN zint zarn_blas_cnr_def_dgemm_mblock(zint m, zint n, zint k) { return mblock(m, n, k); }

ZARN_HIDDEN int zarn_blas_cnr_def_get_kernel_api_version(void) { return GEMM_API_VERSION_1; }
int zarn_blas_cnr_def_dgemm_api_support(void) { return GEMM_API_SUPPORT_NONE; }

ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_scalm(const zint *m, const zint *n, const double *beta, double *c,
                                               const zint *ldc) {
    scalm(*m, *n, *beta, c, *ldc);
}
void zarn_blas_cnr_def_dgemm_mscale(const zint *m, const zint *n, const double *beta, double *c, const zint *ldc) {
    scalm(*m, *n, *beta, c, *ldc);
}

void zarn_blas_cnr_def_dgemm_pst(ZARN_V1_ARGS(double)) {
    if (*m <= 0 || *n <= 0) return;
    scalm(*m, *n, *beta, c, *ldc);
    if (*alpha == 0.0 || *k <= 0) return;
    pst_region(!zarn_blas_is_n(transa), !zarn_blas_is_n(transb), *m, *n, *k, *alpha, a, *lda, b, *ldb, c, *ldc);
}

ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_copyan(int64_t rows, int64_t kc, const double *a, int64_t lda, double alpha,
                                                double *dst, int64_t ps) {
    copya(false, rows, kc, a, lda, alpha, dst, ps);
}
ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_copyat(int64_t rows, int64_t kc, const double *a, int64_t lda, double alpha,
                                                double *dst, int64_t ps) {
    copya(true, rows, kc, a, lda, alpha, dst, ps);
}
ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_copybn(int64_t cols, int64_t kc, const double *b, int64_t ldb, double *dst,
                                                int64_t ps) {
    copyb(false, cols, kc, b, ldb, dst, ps);
}
ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_copybt(int64_t cols, int64_t kc, const double *b, int64_t ldb, double *dst,
                                                int64_t ps) {
    copyb(true, cols, kc, b, ldb, dst, ps);
}
ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_inner(int64_t rows, int64_t cols, int64_t kc, const double *pa, int64_t a_ps,
                                               const double *pb, int64_t b_ps, double *dup, double *c, int64_t ldc) {
    inner<false>(rows, cols, kc, pa, a_ps, pb, b_ps, dup, c, ldc);
}
ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_inner_general(int64_t rows, int64_t cols, int64_t kc, const double *pa,
                                                       int64_t a_ps, const double *pb, int64_t b_ps, double *dup,
                                                       double *c, int64_t ldc) {
    inner<true>(rows, cols, kc, pa, a_ps, pb, b_ps, dup, c, ldc);
}

void zarn_blas_cnr_def_xdgemm(ZARN_V1_ARGS(double)) {
    const int64_t M = *m, N = *n, K = *k, LDA = *lda, LDB = *ldb, LDC = *ldc;
    const double al = *alpha;
    const bool ta = !zarn_blas_is_n(transa), tb = !zarn_blas_is_n(transb);
    // 1-3. empty, beta pass, al = 0
    if (M <= 0 || N <= 0) return;
    scalm(M, N, *beta, c, LDC);
    if (al == 0.0) return;
    // 4. thin products
    if (M <= 1 || N <= 1 || K <= 1) {
        pst_region(ta, tb, M, N, K, al, a, LDA, b, LDB, c, LDC);
        return;
    }
    // 5. blocking from the dimensions and one buffer
    const int64_t kb = kblock(K), mb = mblock(M, N, K), nb = imin(N, 4992);
    const size_t bytes = (size_t)(mb * 8 * kb + 192 * kb + 8 * kb * nb + 18176);
    void *block = zarn_serv_allocate(bytes, 128);
    if (zarn_serv_check_ptr_and_warn(block, "DGEMM") != 0) {
        pst_region(ta, tb, M, N, K, al, a, LDA, b, LDB, c, LDC);
        return;
    }
    double *pa = align_to(block, 128);
    double *dup = align_to(pa + mb * kb, 128);
    double *pb = align_to(dup + 24 * kb, 128);
    // 6. column blocks of the multiple-of-4 part (outer), k blocks (middle),
    //    row blocks of the even part (inner)
    const int64_t n_main = N / 4 * 4, m_main = M / 2 * 2;
    for (int64_t j0 = 0; j0 < n_main; j0 += nb) {
        const int64_t w = imin(nb, n_main - j0);
        for (int64_t p0 = 0; p0 < K; p0 += kb) {
            const int64_t kc = imin(kb, K - p0), kd = (kc + 3) / 4 * 4;
            copyb(tb, w, kc, tb ? b + j0 + p0 * LDB : b + p0 + j0 * LDB, LDB, pb, 12 * kd);
            for (int64_t i0 = 0; i0 < m_main; i0 += mb) {
                const int64_t h = imin(mb, m_main - i0);
                copya(ta, h, kc, ta ? a + p0 + i0 * LDA : a + i0 + p0 * LDA, LDA, al, pa, 2 * kd);
                if (kd == 128)
                    inner<true>(h, w, kc, pa, 2 * kd, pb, 12 * kd, dup, c + i0 + j0 * LDC, LDC);
                else
                    inner<false>(h, w, kc, pa, 2 * kd, pb, 12 * kd, dup, c + i0 + j0 * LDC, LDC);
            }
        }
        // the odd last row of this column block
        if (M > m_main)
            pst_region(ta, tb, 1, w, K, al, ta ? a + m_main * LDA : a + m_main, LDA, tb ? b + j0 : b + j0 * LDB, LDB,
                       c + m_main + j0 * LDC, LDC);
    }
    // 7. the remaining columns one at a time
    for (int64_t j = n_main; j < N; ++j)
        pst_region(ta, tb, M, 1, K, al, a, LDA, tb ? b + j : b + j * LDB, LDB, c + j * LDC, LDC);
    // 8.
    zarn_serv_deallocate(block);
}

} // extern "C"
