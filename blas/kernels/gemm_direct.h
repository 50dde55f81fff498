/*
 * gemm_direct.h - the beta scaling and the direct path (no packing, no
 * buffer) of the version-2 GEMM family.
 * Part of gemm_kernels.h, which includes it inside a kernel set's
 * translation unit (compiled with that set's flags).
 */
#ifndef ZARN_GEMM_DIRECT_H
#define ZARN_GEMM_DIRECT_H

namespace ZARN_GEMM_NS {
namespace gk {

/* ================================================================== */
/* Beta scaling                                                        */
/* ================================================================== */
/* C := beta*C for an m x n block; beta = 0 stores zeros without reading. */
template <class S>
static void mscale(int64_t m, int64_t n, typename S::T beta, typename S::T *c, int64_t ldc) {
    typedef typename S::T T;
    constexpr int W = S::W;
    if (m <= 0 || n <= 0) return;
    const typename S::V vb = S::set1(beta);
    const typename S::V z = S::zero();
    for (int64_t j = 0; j < n; ++j) {
        T *cj = c + j * ldc;
        int64_t i = 0;
        if (beta == T(0)) {
            for (; i + W <= m; i += W) S::store(cj + i, z);
            for (; i < m; ++i) cj[i] = T(0);
        } else {
            for (; i + W <= m; i += W) S::store(cj + i, S::mul(vb, S::load(cj + i)));
            for (; i < m; ++i) cj[i] = beta * cj[i];
        }
    }
}

/* ================================================================== */
/* Direct path                                                         */
/* ================================================================== */
/* C := alpha*op(A)*op(B) + beta*C in place, without buffers: two columns
 * of C at a time (a last odd column alone), first scaled by beta, then
 * the product added with the k loop unrolled by four. */
template <class S>
static void direct(bool ta, bool tb, int64_t m, int64_t n, int64_t k, typename S::T alpha,
                   const typename S::T *a, int64_t lda, const typename S::T *b, int64_t ldb,
                   typename S::T beta, typename S::T *c, int64_t ldc) {
    typedef typename S::T T;
    typedef typename S::V V;
    constexpr int W = S::W;
    if (m <= 0 || n <= 0) return;
    if (beta != T(1)) mscale<S>(m, n, beta, c, ldc);
    if (k <= 0 || alpha == T(0)) return;
    auto B = [&](int64_t kk, int64_t j) -> T { return tb ? b[j + kk * ldb] : b[kk + j * ldb]; };
    for (int64_t j = 0; j < n; j += 2) {
        const int64_t nc = imin(2, n - j);
        if (!ta) {
            /* columns of C accumulate alpha*B(k,j) times columns of A */
            for (int64_t jj = j; jj < j + nc; ++jj) {
                T *cj = c + jj * ldc;
                int64_t kk = 0;
                for (; kk + 4 <= k; kk += 4) {
                    const T b0 = alpha * B(kk, jj), b1 = alpha * B(kk + 1, jj);
                    const T b2 = alpha * B(kk + 2, jj), b3 = alpha * B(kk + 3, jj);
                    const T *a0 = a + kk * lda, *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
                    const V v0 = S::set1(b0), v1 = S::set1(b1), v2 = S::set1(b2), v3 = S::set1(b3);
                    int64_t i = 0;
                    for (; i + W <= m; i += W) {
                        V acc = S::load(cj + i);
                        acc = S::fma(S::load(a0 + i), v0, acc);
                        acc = S::fma(S::load(a1 + i), v1, acc);
                        acc = S::fma(S::load(a2 + i), v2, acc);
                        acc = S::fma(S::load(a3 + i), v3, acc);
                        S::store(cj + i, acc);
                    }
                    for (; i < m; ++i) {
                        T s = cj[i];
                        s = S::sfma(a0[i], b0, s);
                        s = S::sfma(a1[i], b1, s);
                        s = S::sfma(a2[i], b2, s);
                        s = S::sfma(a3[i], b3, s);
                        cj[i] = s;
                    }
                }
                for (; kk < k; ++kk) {
                    const T b0 = alpha * B(kk, jj);
                    const T *a0 = a + kk * lda;
                    const V v0 = S::set1(b0);
                    int64_t i = 0;
                    for (; i + W <= m; i += W) S::store(cj + i, S::fma(S::load(a0 + i), v0, S::load(cj + i)));
                    for (; i < m; ++i) cj[i] = S::sfma(a0[i], b0, cj[i]);
                }
            }
        } else {
            /* each element of C is a dot product of a row of op(A) (a
             * stored column) and a column of op(B) */
            for (int64_t jj = j; jj < j + nc; ++jj) {
                T *cj = c + jj * ldc;
                for (int64_t i = 0; i < m; ++i) {
                    const T *ai = a + i * lda;
                    T s;
                    if (!tb) {
                        const T *bj = b + jj * ldb;
                        V v0 = S::zero(), v1 = S::zero(), v2 = S::zero(), v3 = S::zero();
                        int64_t kk = 0;
                        for (; kk + 4 * W <= k; kk += 4 * W) {
                            v0 = S::fma(S::load(ai + kk), S::load(bj + kk), v0);
                            v1 = S::fma(S::load(ai + kk + W), S::load(bj + kk + W), v1);
                            v2 = S::fma(S::load(ai + kk + 2 * W), S::load(bj + kk + 2 * W), v2);
                            v3 = S::fma(S::load(ai + kk + 3 * W), S::load(bj + kk + 3 * W), v3);
                        }
                        for (; kk + W <= k; kk += W) v0 = S::fma(S::load(ai + kk), S::load(bj + kk), v0);
                        s = S::hsum(S::add(S::add(v0, v1), S::add(v2, v3)));
                        for (; kk < k; ++kk) s = S::sfma(ai[kk], bj[kk], s);
                    } else {
                        T s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                        int64_t kk = 0;
                        for (; kk + 4 <= k; kk += 4) {
                            s0 = S::sfma(ai[kk], b[jj + kk * ldb], s0);
                            s1 = S::sfma(ai[kk + 1], b[jj + (kk + 1) * ldb], s1);
                            s2 = S::sfma(ai[kk + 2], b[jj + (kk + 2) * ldb], s2);
                            s3 = S::sfma(ai[kk + 3], b[jj + (kk + 3) * ldb], s3);
                        }
                        for (; kk < k; ++kk) s0 = S::sfma(ai[kk], b[jj + kk * ldb], s0);
                        s = (s0 + s1) + (s2 + s3);
                    }
                    cj[i] = S::sfma(alpha, s, cj[i]);
                }
            }
        }
    }
}

} // namespace gk
} // namespace ZARN_GEMM_NS

#endif
