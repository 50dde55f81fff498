/*
 * gemm_nocopy.h - the no-copy kernels of the version-2 GEMM family: A and B
 * read in place, and the fixed-size kernel for m = k = 6.
 * Part of gemm_kernels.h, which includes it inside a kernel set's
 * translation unit (compiled with that set's flags).
 */
#ifndef ZARN_GEMM_NOCOPY_H
#define ZARN_GEMM_NOCOPY_H

namespace ZARN_GEMM_NS {
namespace gk {

/* ================================================================== */
/* No-copy kernels                                                     */
/* ================================================================== */
/* rows <= MV*W rows of C over all n columns, NRN at a time.  With pf, the
 * first pfn full tiles ask for a run of lines each, tile t the one at
 * pf + t*pfld. */
template <class S, int MV, int NRN, bool TB, int BETA, bool FULL>
static void nc_strip_f(int64_t rows, int64_t n, int64_t k, const typename S::T *a, int64_t lda, const typename S::T *b,
                       int64_t ldb, typename S::T alpha, typename S::T beta, typename S::T *c, int64_t ldc,
                       const typename S::T *pf, int64_t pfld, int64_t pfn) {
    int64_t j = 0;
    auto bptr = [&](int64_t jj) { return TB ? b + jj : b + jj * ldb; };
    if (pf)
        for (int64_t t = 0; t < pfn && j + NRN <= n; ++t, j += NRN)
            inplace_tile<S, MV, NRN, TB, BETA, FULL, true>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc,
                                                           pf + t * pfld);
    for (; j + NRN <= n; j += NRN)
        inplace_tile<S, MV, NRN, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc);
    switch (n - j) {
    case 5:
        inplace_tile<S, MV, 5, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc);
        break;
    case 4:
        inplace_tile<S, MV, 4, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc);
        break;
    case 3:
        inplace_tile<S, MV, 3, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc);
        break;
    case 2:
        inplace_tile<S, MV, 2, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc);
        break;
    case 1:
        inplace_tile<S, MV, 1, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc);
        break;
    default:
        break;
    }
}

template <class S, int MV, int NRN, bool TB, int BETA>
static void nc_strip(int64_t rows, int64_t n, int64_t k, const typename S::T *a, int64_t lda, const typename S::T *b,
                     int64_t ldb, typename S::T alpha, typename S::T beta, typename S::T *c, int64_t ldc,
                     const typename S::T *pf, int64_t pfld, int64_t pfn) {
    if (rows == MV * S::W)
        nc_strip_f<S, MV, NRN, TB, BETA, true>(rows, n, k, a, lda, b, ldb, alpha, beta, c, ldc, pf, pfld, pfn);
    else
        nc_strip_f<S, MV, NRN, TB, BETA, false>(rows, n, k, a, lda, b, ldb, alpha, beta, c, ldc, pf, pfld, pfn);
}

/* Size of the next block of the no-copy method from r rows, columns or
 * values of k left, by the rule t (big, step, split); no rule: all of
 * them. */
static inline int64_t nc_block(int64_t r, const int64_t *t) {
    if (!t) return r;
    if (r > t[0]) return t[1];
    if (r > t[2]) return (r + 1) / 2;
    return r;
}

/* No-copy kernel for one (m, n, k) block read in place, its columns in
 * blocks by the rule nt (none: one block). */
template <class S, int MRN, int NRN, bool TA, bool TB, int BETA>
static void nocopy_kernel(int64_t m, int64_t n, int64_t k, typename S::T alpha, const typename S::T *a, int64_t lda,
                          const typename S::T *b, int64_t ldb, typename S::T beta, typename S::T *c, int64_t ldc,
                          const int64_t *nt = nullptr) {
    typedef typename S::T T;
    constexpr int W = S::W;
    constexpr int MV = MRN / W > 0 ? MRN / W : 1;
    constexpr int ROWS = MV * W;
    if (m <= 0 || n <= 0) return;
    if (k <= 0) {
        if (BETA == 0)
            mscale<S>(m, n, T(0), c, ldc);
        else if (BETA == 2)
            mscale<S>(m, n, beta, c, ldc);
        return;
    }
    static_assert(MV <= 2, "row strips are one or two vectors high");
    /* rows of one vector or fewer: the one-vector kernel, without the
     * two-vector frame (its copies of transposed A are twice as tall) */
    if constexpr (MV > 1)
        if (m <= W) {
            nocopy_kernel<S, W, NRN, TA, TB, BETA>(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, nt);
            return;
        }
    /* a strip of rows <= ROWS over nn columns: two vectors (the last
     * masked) or one */
    auto strip = [&](auto bc, int64_t rows, int64_t nn, int64_t kb, const T *as, int64_t ldas, const T *bs, T *cs,
                     const T *pf = nullptr, int64_t pfld = 0, int64_t pfn = 0) {
        constexpr int BB = decltype(bc)::value;
        if (rows > ROWS - W || MV == 1)
            nc_strip<S, MV, NRN, TB, BB>(rows, nn, kb, as, ldas, bs, ldb, alpha, beta, cs, ldc, pf, pfld, pfn);
        else
            nc_strip<S, 1, NRN, TB, BB>(rows, nn, kb, as, ldas, bs, ldb, alpha, beta, cs, ldc, pf, pfld, pfn);
    };
    /* the first chunk of k applies beta, the others add to C */
    auto strip_k = [&](int64_t k0, auto... args) {
        if (k0 == 0)
            strip(std::integral_constant<int, BETA>(), args...);
        else
            strip(std::integral_constant<int, 1>(), args...);
    };
    /* k in chunks of KS: one strip of A (8 KiB) and the chunk's columns of B
     * stay in L1 while the strip runs across a block of columns */
    constexpr int64_t KS = 128;
    alignas(64) T panel[ROWS * KS];
    /* A read in place unless its columns lie far apart and the strip is
     * reused across many columns of B: then a copy in L1 is cheaper than
     * strided reads that miss the TLB */
    const int64_t nb0 = nc_block(n, nt);
    const bool copy_nn = !TA && lda * (int64_t)sizeof(T) > 256 && nb0 > 2 * NRN;
    if (!copy_nn && nb0 < n) {
        /* read in place: block by block */
        for (int64_t jj = 0, nb; jj < n; jj += nb) {
            nb = nc_block(n - jj, nt);
            nocopy_kernel<S, MRN, NRN, TA, TB, BETA>(m, nb, k, alpha, a, lda, TB ? b + jj : b + jj * ldb, ldb, beta,
                                                     c + jj * ldc, ldc);
        }
        return;
    }
    if (copy_nn) {
        /* k chunks outer, blocks of RB rows inner.  A block is copied
         * column by column, each column one run of RB rows (1 KiB) that the
         * hardware fetches ahead, into one panel per strip; short pieces a
         * column apart would each wait for memory.  While a block's strips
         * run, their tiles ask for the next block (or the next chunk's
         * first block), one column run per tile. */
        constexpr int64_t RB = 1024 / (int64_t)sizeof(T) / ROWS * ROWS;
        /* dst[s*ROWS*kb + kk*ROWS + r] = A(i0 + s*ROWS + r, k0 + kk), rows
         * past rb zero */
        auto copy_block = [&](int64_t i0, int64_t rb, int64_t k0, int64_t kb, T *dst0) {
            for (int64_t kk = 0; kk < kb; ++kk) {
                const T *src = a + i0 + (k0 + kk) * lda;
                T *dst = dst0 + kk * ROWS;
                int64_t r = 0;
                for (; r + ROWS <= rb; r += ROWS)
#pragma clang loop unroll(full)
                    for (int v = 0; v < ROWS / W; ++v) S::store(dst + r * kb + v * W, S::load(src + r + v * W));
                if (r < rb) {
                    int64_t q = 0;
                    for (; r + q < rb; ++q) dst[r * kb + q] = src[r + q];
                    for (; q < ROWS; ++q) dst[r * kb + q] = T(0);
                }
            }
        };
        /* A short and several blocks of columns: all of A copied once,
         * chunk after chunk, and each block of columns runs through the
         * chunks in turn, as its lines of C stay in cache between them */
        const int64_t rs = round_up(m, ROWS);
        if (nb0 < n && rs * k * (int64_t)sizeof(T) <= 262144) {
            T *all = (T *)zarn_serv_allocate((size_t)(rs * k * (int64_t)sizeof(T)), 64);
            if (all) {
                for (int64_t k0 = 0; k0 < k; k0 += KS) copy_block(0, m, k0, imin(KS, k - k0), all + rs * k0);
                for (int64_t jj = 0, nb; jj < n; jj += nb) {
                    nb = nc_block(n - jj, nt);
                    for (int64_t k0 = 0; k0 < k; k0 += KS) {
                        const int64_t kb = imin(KS, k - k0);
                        const T *bj = TB ? b + k0 * ldb + jj : b + jj * ldb + k0;
                        for (int64_t i = 0; i < m; i += ROWS) {
                            const int64_t rows = imin(ROWS, m - i);
                            const T *as = all + rs * k0 + i * kb;
                            strip_k(k0, rows, nb, kb, as, (int64_t)ROWS, bj, c + i + jj * ldc);
                        }
                    }
                }
                zarn_serv_deallocate(all);
                return;
            }
        }
        T *buf = (T *)zarn_serv_allocate((size_t)(RB * KS * (int64_t)sizeof(T)), 64);
        /* without the buffer: one strip at a time through the local panel */
        const int64_t rbk = buf ? RB : ROWS;
        T *ablk = buf ? buf : panel;
        for (int64_t k0 = 0; k0 < k; k0 += KS) {
            const int64_t kb = imin(KS, k - k0);
            const T *bk = TB ? b + k0 * ldb : b + k0;
            for (int64_t i0 = 0; i0 < m; i0 += rbk) {
                const int64_t rb = imin(rbk, m - i0), ns = (rb + ROWS - 1) / ROWS;
                copy_block(i0, rb, k0, kb, ablk);
                /* the block the tiles of the last block of columns ask
                 * for: rows i0 + rbk on, or the next chunk's first block
                 * when it is as deep */
                const T *next = i0 + rbk < m                                 ? a + i0 + rbk + k0 * lda
                                : k0 + KS < k && imin(KS, k - k0 - KS) == kb ? a + (k0 + KS) * lda
                                                                             : nullptr;
                const int64_t per = buf ? (kb + ns - 1) / ns : 0;
                /* the copy serves every block of columns */
                for (int64_t jj = 0, nb; jj < n; jj += nb) {
                    nb = nc_block(n - jj, nt);
                    const bool last = jj + nb >= n;
                    const T *bj = TB ? bk + jj : bk + jj * ldb;
                    for (int64_t s2 = 0; s2 < ns; ++s2) {
                        const int64_t i = i0 + s2 * ROWS, rows = imin(ROWS, m - i);
                        const int64_t c0 = s2 * per, pfn = next && last ? imax(0, imin(per, kb - c0)) : 0;
                        const T *pf = pfn > 0 ? next + c0 * lda : nullptr;
                        const T *as = ablk + s2 * ROWS * kb;
                        T *cs = c + i + jj * ldc;
                        strip_k(k0, rows, nb, kb, as, (int64_t)ROWS, bj, cs, pf, lda, pfn);
                    }
                }
            }
        }
        if (buf) zarn_serv_deallocate(buf);
        return;
    }
    for (int64_t i = 0; i < m; i += ROWS) {
        const int64_t rows = imin(ROWS, m - i);
        T *ci = c + i;
        for (int64_t k0 = 0; k0 < k; k0 += KS) {
            const int64_t kb = imin(KS, k - k0);
            const T *as = panel;
            int64_t ldas = ROWS;
            if constexpr (!TA) {
                as = a + i + k0 * lda;
                ldas = lda;
            } else {
                /* panel[kk*ROWS + r] = A(i + r, k0 + kk), zero rows past m */
                if (rows == ROWS) {
                    pack_panel_right<S, ROWS>(kb, a + i * lda + k0, lda, T(1), panel);
                } else {
                    for (int64_t r = 0; r < ROWS; ++r) {
                        if (r < rows) {
                            const T *src = a + (i + r) * lda + k0;
                            for (int64_t kk = 0; kk < kb; ++kk) panel[kk * ROWS + r] = src[kk];
                        } else {
                            for (int64_t kk = 0; kk < kb; ++kk) panel[kk * ROWS + r] = T(0);
                        }
                    }
                }
            }
            const T *bk = TB ? b + k0 * ldb : b + k0;
            strip_k(k0, rows, n, kb, as, ldas, bk, ci);
        }
    }
}

/* Fixed-size kernel for m = 6, k = 6, both operands not transposed. */
template <class S, bool B0>
static void nocopy_m6k6(int64_t n, typename S::T alpha, const typename S::T *a, int64_t lda, const typename S::T *b,
                        int64_t ldb, typename S::T beta, typename S::T *c, int64_t ldc) {
    typedef typename S::T T;
    T A[6][6];
    for (int kk = 0; kk < 6; ++kk)
        for (int i = 0; i < 6; ++i) A[kk][i] = a[i + kk * lda];
    for (int64_t j = 0; j < n; ++j) {
        const T *bj = b + j * ldb;
        T *cj = c + j * ldc;
        T s[6] = {0, 0, 0, 0, 0, 0};
        for (int kk = 0; kk < 6; ++kk)
#pragma clang loop unroll(full)
            for (int i = 0; i < 6; ++i) s[i] = S::fma1(A[kk][i], bj[kk], s[i]);
        for (int i = 0; i < 6; ++i) {
            if constexpr (B0)
                cj[i] = alpha * s[i];
            else
                cj[i] = S::fma1(alpha, s[i], beta * cj[i]);
        }
    }
}

} // namespace gk
} // namespace ZARN_GEMM_NS

#endif
