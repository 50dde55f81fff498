// Reproducible single-precision GEMM of the cnr_def set (SSE2).
//
// Contract as for the double product, with its own formula: k is cut into a
// first block of k mod 112 values (112 when k is a multiple of 112) and then
// blocks of 112.  For each block in increasing order, t = sum over the
// block's p in increasing order of A(i,p)*B(p,j), started from zero; the
// first block gives C := alpha*t (beta = 0), beta*C + alpha*t (other beta)
// or C + alpha*t (beta = 1), later blocks C + alpha*t.  The 8 x 4 block
// kernel, the edge rows and columns and the direct path all follow it.
#include <string.h>

#include "blas/gemm_v1.h"
#include "vor/simd/simd_traits.h"

namespace {

typedef zarn::vor::ZARN_VOR_ISA::Sse<float> Tr; // four floats, separate multiply and add

inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }

constexpr int64_t KB = 112, MB = 640, NB = 2000;

int64_t first_kblock(int64_t k) { return k % KB == 0 ? KB : k % KB; }

// How the first block treats C: 0 overwrite (beta 0), 1 accumulate (beta
// 1), 2 scale then accumulate.
inline int beta_form(float beta) { return beta == 0.0f ? 0 : beta == 1.0f ? 1 : 2; }

// The first block with beta = 0 stores 0 + alpha*t rather than alpha*t:
// the same bits as clearing C first and accumulating, which is what a
// threaded caller that applies beta beforehand does (they differ only for
// a product of exactly -0).
inline float combine(int form, float beta, float cold, float t, float alpha) {
    const float at = alpha * t;
    if (form == 0) return 0.0f + at;
    if (form == 1) return cold + at;
    return beta * cold + at;
}

void zerom(int64_t m, int64_t n, float *c, int64_t ldc) {
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) c[i + j * ldc] = 0.0f;
}

void scalm(int64_t m, int64_t n, float beta, float *c, int64_t ldc) {
    if (beta == 1.0f) return;
    if (beta == 0.0f) return zerom(m, n, c, ldc);
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) c[i + j * ldc] = beta * c[i + j * ldc];
}

// The reference formula on an m x n region.
void pst_region(bool ta, bool tb, int64_t m, int64_t n, int64_t k, float alpha, const float *a, int64_t lda,
                const float *b, int64_t ldb, float beta, float *c, int64_t ldc) {
    if (k <= 0) return scalm(m, n, beta, c, ldc);
    int64_t p0 = 0, kc = first_kblock(k);
    int form = beta_form(beta);
    while (p0 < k) {
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) {
                float t = 0.0f;
                for (int64_t p = p0; p < p0 + kc; ++p)
                    t = t + (ta ? a[p + i * lda] : a[i + p * lda]) * (tb ? b[j + p * ldb] : b[p + j * ldb]);
                float *cp = c + i + j * ldc;
                *cp = combine(form, beta, form == 0 ? 0.0f : *cp, t, alpha);
            }
        p0 += kc;
        kc = KB;
        form = 1;
    }
}

// Pack rows x kc of op(A) in panels of 8 rows, depth padded to kd with zeros.
void copya(bool ta, int64_t rows, int64_t kc, int64_t kd, const float *a, int64_t lda, float *dst) {
    for (int64_t r = 0; r < rows; r += 8) {
        float *d = dst + (r / 8) * 8 * kd;
        for (int64_t p = 0; p < kd; ++p)
            for (int64_t i = 0; i < 8; ++i)
                d[8 * p + i] = p < kc ? (ta ? a[p + (r + i) * lda] : a[r + i + p * lda]) : 0.0f;
    }
}

// Pack kc x cols of op(B) in panels of 4 columns, depth padded to kd.
void copyb(bool tb, int64_t cols, int64_t kc, int64_t kd, const float *b, int64_t ldb, float *dst) {
    for (int64_t j0 = 0; j0 < cols; j0 += 4) {
        float *d = dst + (j0 / 4) * 4 * kd;
        for (int64_t p = 0; p < kd; ++p)
            for (int64_t j = 0; j < 4; ++j)
                d[4 * p + j] = p < kc ? (tb ? b[j0 + j + p * ldb] : b[p + (j0 + j) * ldb]) : 0.0f;
    }
}

// Block kernel over full 8 x 4 tiles: rows multiple of 8, cols of 4.
template <int FORM>
void inner(int64_t rows, int64_t cols, int64_t kc, int64_t kd, const float *pa, const float *pb, float alpha,
           float beta, float *c, int64_t ldc) {
    const Tr::V va = Tr::set1(alpha), vb = Tr::set1(beta);
    for (int64_t j0 = 0; j0 < cols; j0 += 4) {
        const float *bp = pb + (j0 / 4) * 4 * kd;
        for (int64_t i0 = 0; i0 < rows; i0 += 8) {
            const float *ap = pa + (i0 / 8) * 8 * kd;
            Tr::V acc[4][2];
            for (int j = 0; j < 4; ++j) acc[j][0] = acc[j][1] = Tr::zero();
            for (int64_t p = 0; p < kc; ++p) {
                const Tr::V a0 = Tr::load(ap + 8 * p), a1 = Tr::load(ap + 8 * p + 4);
                for (int j = 0; j < 4; ++j) {
                    const Tr::V bb = Tr::set1(bp[4 * p + j]);
                    acc[j][0] = Tr::add(acc[j][0], Tr::mul(a0, bb));
                    acc[j][1] = Tr::add(acc[j][1], Tr::mul(a1, bb));
                }
            }
            for (int j = 0; j < 4; ++j)
                for (int h = 0; h < 2; ++h) {
                    float *cp = c + i0 + 4 * h + (j0 + j) * ldc;
                    Tr::V r = Tr::mul(va, acc[j][h]);
                    if (FORM == 0) r = Tr::add(Tr::zero(), r);
                    if (FORM == 1) r = Tr::add(Tr::load(cp), r);
                    if (FORM == 2) r = Tr::add(Tr::mul(vb, Tr::load(cp)), r);
                    Tr::store(cp, r);
                }
        }
    }
}

} // namespace

extern "C" {

ZARN_HIDDEN zint zarn_blas_cnr_def_sgemm_first_kblock(zint k) { return first_kblock(k); }
ZARN_HIDDEN zint zarn_blas_cnr_def_sgemm_first_kdepth(zint k) { return (first_kblock(k) + 3) / 4 * 4; }
int zarn_blas_cnr_def_sgemm_api_support(void) { return GEMM_API_SUPPORT_NONE; }

ZARN_HIDDEN void zarn_blas_cnr_def_sgemm_zerom(const zint *m, const zint *n, float *c, const zint *ldc) {
    zerom(*m, *n, c, *ldc);
}
ZARN_HIDDEN void zarn_blas_cnr_def_sgemm_scalm(const zint *m, const zint *n, const float *beta, float *c,
                                               const zint *ldc) {
    scalm(*m, *n, *beta, c, *ldc);
}
void zarn_blas_cnr_def_sgemm_mscale(const zint *m, const zint *n, const float *beta, float *c, const zint *ldc) {
    scalm(*m, *n, *beta, c, *ldc);
}
void zarn_blas_cnr_def_sgemm_pst(ZARN_V1_ARGS(float)) {
    if (*m <= 0 || *n <= 0) return;
    if (*alpha == 0.0f) return scalm(*m, *n, *beta, c, *ldc);
    pst_region(!zarn_blas_is_n(transa), !zarn_blas_is_n(transb), *m, *n, *k, *alpha, a, *lda, b, *ldb, *beta, c, *ldc);
}

ZARN_HIDDEN void zarn_blas_cnr_def_sgemm_inner(int64_t rows, int64_t cols, int64_t kc, int64_t kd, const float *pa,
                                               const float *pb, float alpha, float beta, float *c, int64_t ldc) {
    inner<1>(rows, cols, kc, kd, pa, pb, alpha, beta, c, ldc);
}
ZARN_HIDDEN void zarn_blas_cnr_def_sgemm_inner_roll(int64_t rows, int64_t cols, int64_t kc, int64_t kd, const float *pa,
                                                    const float *pb, float alpha, float beta, float *c, int64_t ldc) {
    inner<1>(rows, cols, kc, kd, pa, pb, alpha, beta, c, ldc);
}
ZARN_HIDDEN void zarn_blas_cnr_def_sgemm_inner_b_roll(int64_t rows, int64_t cols, int64_t kc, int64_t kd,
                                                      const float *pa, const float *pb, float alpha, float beta,
                                                      float *c, int64_t ldc) {
    inner<2>(rows, cols, kc, kd, pa, pb, alpha, beta, c, ldc);
}
ZARN_HIDDEN void zarn_blas_cnr_def_sgemm_inner_z_roll(int64_t rows, int64_t cols, int64_t kc, int64_t kd,
                                                      const float *pa, const float *pb, float alpha, float beta,
                                                      float *c, int64_t ldc) {
    inner<0>(rows, cols, kc, kd, pa, pb, alpha, beta, c, ldc);
}

void zarn_blas_cnr_def_xsgemm(ZARN_V1_ARGS(float)) {
    const int64_t M = *m, N = *n, K = *k, LDA = *lda, LDB = *ldb, LDC = *ldc;
    const float al = *alpha, be = *beta;
    const bool ta = !zarn_blas_is_n(transa), tb = !zarn_blas_is_n(transb);
    // 1-2. empty; al = 0 only applies be
    if (M <= 0 || N <= 0) return;
    if (al == 0.0f) {
        if (be == 0.0f)
            zerom(M, N, c, LDC);
        else
            scalm(M, N, be, c, LDC);
        return;
    }
    // 3. small products, or no buffer: direct path
    void *block = nullptr;
    if (M >= 8 && N >= 8 && K >= 8) {
        block = zarn_serv_allocate((size_t)(imin(N, NB) * 448 + 311552), 128);
        if (zarn_serv_check_ptr_and_warn(block, "SGEMM") != 0) block = nullptr;
    }
    if (block == nullptr) {
        pst_region(ta, tb, M, N, K, al, a, LDA, b, LDB, be, c, LDC);
        return;
    }
    float *pa = (float *)(((uintptr_t)block + 127) & ~(uintptr_t)127);
    float *pb = pa + MB * KB + 32;
    // 4. k blocks (first the remainder), column blocks, row blocks of 640
    const int64_t n_main = N / 4 * 4, m_main = M / 8 * 8;
    int64_t p0 = 0, kc = first_kblock(K);
    int form = beta_form(be);
    while (p0 < K) {
        const int64_t kd = (kc + 3) / 4 * 4;
        for (int64_t j0 = 0; j0 < n_main; j0 += NB) {
            const int64_t w = imin(NB, n_main - j0);
            copyb(tb, w, kc, kd, tb ? b + j0 + p0 * LDB : b + p0 + j0 * LDB, LDB, pb);
            for (int64_t i0 = 0; i0 < m_main; i0 += MB) {
                const int64_t h = imin(MB, m_main - i0);
                copya(ta, h, kc, kd, ta ? a + p0 + i0 * LDA : a + i0 + p0 * LDA, LDA, pa);
                float *cb = c + i0 + j0 * LDC;
                if (form == 0)
                    inner<0>(h, w, kc, kd, pa, pb, al, be, cb, LDC);
                else if (form == 1)
                    inner<1>(h, w, kc, kd, pa, pb, al, be, cb, LDC);
                else
                    inner<2>(h, w, kc, kd, pa, pb, al, be, cb, LDC);
            }
        }
        p0 += kc;
        kc = KB;
        form = 1;
    }
    zarn_serv_deallocate(block);
    // the last m mod 8 rows of the main columns, then the last n mod 4 columns
    if (M > m_main)
        pst_region(ta, tb, M - m_main, n_main, K, al, ta ? a + m_main * LDA : a + m_main, LDA, b, LDB, be, c + m_main,
                   LDC);
    if (N > n_main)
        pst_region(ta, tb, M, N - n_main, K, al, a, LDA, tb ? b + n_main : b + n_main * LDB, LDB, be, c + n_main * LDC,
                   LDC);
}

} // extern "C"
