/*
 * gemm_kernels.h - the matrix-multiply kernel family of the version-2 kernel
 * sets, written once over a SIMD traits type S (load, store, masked tail,
 * fma, broadcast) and a member description P (register blocks, block-size
 * rules, thresholds).  Each kernel set includes this file inside its own
 * translation unit, compiled with that set's flags, with ZARN_GEMM_NS naming
 * the set's namespace.
 *
 * Contract of the family: C := alpha*op(A)*op(B) + beta*C for an m x n
 * column-major C; op(X) is X or its transpose (conjugate transpose is the
 * transpose for real data).  m <= 0 or n <= 0 leaves C untouched; beta = 0
 * never reads C (NaN in C does not survive); k = 0 or alpha = 0 gives
 * beta*C.  Results of the packed, no-copy and direct methods agree up to
 * the rounding of a reordered k sum.
 *
 * Packed panel format.  A packed block of A (mb x kb) is a sequence of row
 * panels: full panels of m_r rows, then the remaining rows split largest
 * first into panels of the powers of two below m_r.  A panel of height h
 * stores for k = 0..kb-1 the h elements of column k; panels follow without
 * gaps and without padding, so the panel starting at row i0 begins at
 * element i0*kb.  B is packed the same way in column panels of width n_r
 * (edge widths by powers of two): for each k the w elements of row k.
 * Packing A multiplies by alpha; packing B by its scalar (1 from the
 * drivers).
 */
#ifndef ZARN_GEMM_NS
#error "define ZARN_GEMM_NS (the kernel set's namespace) before including gemm_kernels.h"
#endif

#include <stdint.h>
#include <string.h>
#include <type_traits>
#include <immintrin.h>
#include "zarn_serv.h"
#include "blas/gemm_internal.h"

namespace ZARN_GEMM_NS {
namespace gk {

static inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
static inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }
static inline int64_t round_up(int64_t v, int64_t u) { return (v + u - 1) / u * u; }
static inline bool opt_is_n(const char *t) { return zarn_blas_is_n(t); }
static inline bool opt_is_c(const char *t) { return zarn_blas_trans_opt(t) == 'C'; }

/* Largest power of two strictly below v (v >= 2). */
static constexpr int pow2_below(int v) {
    int p = 1;
    while (p * 2 < v) p *= 2;
    return p;
}

/* The remainder rem < FULL of a loop by FULL, taken by its binary digits
 * from the largest power of two below FULL down to 1: f(integral_constant<H>)
 * for each digit H set in rem. */
template <int FULL, class F>
static inline void pow2_tail(int64_t rem, F &&f) {
    static_assert(FULL <= 64, "tails of at most 63");
    constexpr int P0 = pow2_below(FULL);
    if constexpr (P0 >= 32) if (rem & 32) f(std::integral_constant<int, 32>());
    if constexpr (P0 >= 16) if (rem & 16) f(std::integral_constant<int, 16>());
    if constexpr (P0 >= 8) if (rem & 8) f(std::integral_constant<int, 8>());
    if constexpr (P0 >= 4) if (rem & 4) f(std::integral_constant<int, 4>());
    if constexpr (P0 >= 2) if (rem & 2) f(std::integral_constant<int, 2>());
    if (rem & 1) f(std::integral_constant<int, 1>());
}

/* ================================================================== */
/* Packing                                                             */
/* ================================================================== */

/* One panel of H rows of A stored column-major (element (i,k) at
 * src[i + k*ld]): for each k the H elements, scaled. */
template <class S, int H>
static inline void pack_panel_down(int64_t kb, const typename S::T *src, int64_t ld,
                                   typename S::T alpha, typename S::T *dst) {
    typedef typename S::T T;
    constexpr int W = S::W;
    if constexpr (H >= W) {
        constexpr int MV = H / W;
        const typename S::V va = S::set1(alpha);
        for (int64_t k = 0; k < kb; ++k) {
            const T *s = src + k * ld;
            T *d = dst + k * H;
#pragma clang loop unroll(full)
            for (int v = 0; v < MV; ++v) S::store(d + v * W, S::mul(va, S::load(s + v * W)));
        }
    } else {
        for (int64_t k = 0; k < kb; ++k)
#pragma clang loop unroll(full)
            for (int r = 0; r < H; ++r) dst[k * H + r] = alpha * src[r + k * ld];
    }
}

/* One panel of H rows of A stored transposed (element (i,k) at
 * src[k + i*ld]).  Rows are read along k in chunks so that reads stay
 * sequential and the panel being written stays in L1. */
template <class S, int H>
static inline void pack_panel_right(int64_t kb, const typename S::T *src, int64_t ld,
                                    typename S::T alpha, typename S::T *dst) {
    typedef typename S::T T;
    int64_t k0 = 0;
    if constexpr (S::HAS_TRANSPOSE && H >= S::W) {
        /* W rows by W values of k at a time, transposed in registers */
        constexpr int W = S::W;
        const typename S::V va = S::set1(alpha);
        for (; k0 + W <= kb; k0 += W) {
#pragma clang loop unroll(full)
            for (int r0 = 0; r0 < H; r0 += W) {
                typename S::V v[W];
#pragma clang loop unroll(full)
                for (int r = 0; r < W; ++r) v[r] = S::load(src + (r0 + r) * ld + k0);
                S::transpose(v);
#pragma clang loop unroll(full)
                for (int kk = 0; kk < W; ++kk) S::store(dst + (k0 + kk) * H + r0, S::mul(va, v[kk]));
            }
        }
    }
    for (; k0 + 8 <= kb; k0 += 8) {
        for (int r = 0; r < H; ++r) {
            const T *s = src + r * ld + k0;
            T *d = dst + k0 * H + r;
#pragma clang loop unroll(full)
            for (int kk = 0; kk < 8; ++kk) d[kk * H] = alpha * s[kk];
        }
    }
    for (; k0 < kb; ++k0)
        for (int r = 0; r < H; ++r) dst[k0 * H + r] = alpha * src[r * ld + k0];
}

/* Pack rows x kb of op(A): full panels of MR rows, then the binary digits
 * of the remainder. */
template <class S, int MR, bool TRANS>
static void pack_a(int64_t rows, int64_t kb, const typename S::T *src, int64_t ld,
                   typename S::T alpha, typename S::T *dst) {
    int64_t i = 0;
    if constexpr (!TRANS) {
        /* all full panels column by column (one value of k of every panel
         * at a time): each column of A is read as one run of rows, which
         * the hardware fetches ahead, rather than in short pieces a panel
         * apart */
        const int64_t np = rows / MR;
        if (np > 1) {
            for (int64_t k = 0; k < kb; ++k)
                for (int64_t p = 0; p < np; ++p)
                    pack_panel_down<S, MR>(1, src + p * MR + k * ld, ld, alpha, dst + p * MR * kb + k * MR);
            i = np * MR;
        }
    }
    auto step = [&](auto hc) {
        constexpr int H = decltype(hc)::value;
        const typename S::T *s = TRANS ? src + i * ld : src + i;
        if constexpr (TRANS)
            pack_panel_right<S, H>(kb, s, ld, alpha, dst + i * kb);
        else
            pack_panel_down<S, H>(kb, s, ld, alpha, dst + i * kb);
        i += H;
    };
    for (; i + MR <= rows; ) step(std::integral_constant<int, MR>());
    pow2_tail<MR>(rows - i, step);
}

/* One column panel of width Wd of B: element (k,j) at src[k + j*ld]
 * (not transposed) or src[j + k*ld] (transposed). */
template <class S, int Wd, bool TRANS>
static inline void pack_panel_b(int64_t kb, const typename S::T *src, int64_t ld,
                                typename S::T scalar, typename S::T *dst) {
    typedef typename S::T T;
    if constexpr (TRANS) {
        for (int64_t k = 0; k < kb; ++k)
#pragma clang loop unroll(full)
            for (int j = 0; j < Wd; ++j) dst[k * Wd + j] = scalar * src[j + k * ld];
    } else {
        const T *col[Wd];
        for (int j = 0; j < Wd; ++j) col[j] = src + j * ld;
        for (int64_t k = 0; k < kb; ++k)
#pragma clang loop unroll(full)
            for (int j = 0; j < Wd; ++j) dst[k * Wd + j] = scalar * col[j][k];
    }
}

/* One full column panel of B not transposed, asking meanwhile for the
 * same k range of the columns at ahead (the panel a few to the right):
 * one line of each of its columns per line of k, so that the pack of that
 * panel finds its runs in cache instead of waiting on each column in turn. */
template <class S, int Wd>
static inline void pack_panel_b_ahead(int64_t kb, const typename S::T *src, int64_t ld,
                                      typename S::T scalar, typename S::T *dst,
                                      const typename S::T *ahead) {
    typedef typename S::T T;
    constexpr int64_t L = 64 / (int64_t)sizeof(T);
    const T *col[Wd];
    for (int j = 0; j < Wd; ++j) col[j] = src + j * ld;
    for (int64_t k0 = 0; k0 < kb; k0 += L) {
#pragma clang loop unroll(full)
        for (int j = 0; j < Wd; ++j) _mm_prefetch((const char *)(ahead + j * ld + k0), _MM_HINT_T0);
        const int64_t ke = imin(kb, k0 + L);
        for (int64_t k = k0; k < ke; ++k)
#pragma clang loop unroll(full)
            for (int j = 0; j < Wd; ++j) dst[k * Wd + j] = scalar * col[j][k];
    }
}

template <class S, int NR, bool TRANS>
static void pack_b(int64_t cols, int64_t kb, const typename S::T *src, int64_t ld,
                   typename S::T scalar, typename S::T *dst) {
    int64_t j = 0;
    /* columns a page or more apart: each a run of its own that the
     * hardware does not fetch ahead of the first touch; asked for two panels
     * ahead (the last panels ask for the columns that follow the block, the
     * next block's first ones when B goes on) */
    if (!TRANS && ld * (int64_t)sizeof(typename S::T) >= 4096) {
        constexpr int64_t PD = 2;
        for (; j + NR <= cols; j += NR)
            pack_panel_b_ahead<S, NR>(kb, src + j * ld, ld, scalar, dst + j * kb, src + (j + PD * NR) * ld);
    }
    auto step = [&](auto wc) {
        constexpr int Wd = decltype(wc)::value;
        const typename S::T *s = TRANS ? src + j : src + j * ld;
        pack_panel_b<S, Wd, TRANS>(kb, s, ld, scalar, dst + j * kb);
        j += Wd;
    };
    for (; j + NR <= cols; ) step(std::integral_constant<int, NR>());
    pow2_tail<NR>(cols - j, step);
}

/* ================================================================== */
/* Block kernel                                                        */
/* ================================================================== */

/* One H x NC*NP tile of C from an H-row panel of A and NP consecutive
 * NC-column panels of B, all packed with depth k.  ACC: C += A*B, else
 * C = A*B (C not read).  H >= W: H/W vector accumulators per column,
 * fused multiply-add, k unrolled by 4; the next A panel and the tile's C
 * lines are prefetched.  NP = 2 serves short panels of A, whose own
 * accumulators would be too few to cover the latency of the FMA. */
template <class S, int H, int NC, bool ACC, int NP = 1>
static inline void tile(int64_t k, const typename S::T *__restrict pa,
                        const typename S::T *__restrict pb, typename S::T *c, int64_t ldc) {
    typedef typename S::T T;
    typedef typename S::V V;
    constexpr int W = S::W;
    if constexpr (H >= W) {
        constexpr int MV = H / W, NT = NC * NP;
        V acc[MV][NT];
#pragma clang loop unroll(full)
        for (int v = 0; v < MV; ++v)
#pragma clang loop unroll(full)
            for (int j = 0; j < NT; ++j) acc[v][j] = S::zero();
        const T *pb1 = pb + (NP > 1 ? NC * k : 0);
        auto step = [&](int64_t kk) {
            V a[MV];
#pragma clang loop unroll(full)
            for (int v = 0; v < MV; ++v) a[v] = S::load(pa + kk * H + v * W);
#pragma clang loop unroll(full)
            for (int j = 0; j < NT; ++j) {
                V b = S::bcast((j < NC ? pb : pb1) + kk * NC + j % NC);
#pragma clang loop unroll(full)
                for (int v = 0; v < MV; ++v) acc[v][j] = S::fma(a[v], b, acc[v][j]);
            }
        };
        int64_t kk = 0;
        /* Prefetch the tile's C lines during the last 136 values of k. */
        const int64_t kpf = k > 136 ? k - 136 : 0;
        for (; kk + 4 <= kpf; kk += 4) {
            _mm_prefetch((const char *)(pa + kk * H) + 640, _MM_HINT_T0);
            _mm_prefetch((const char *)(pb + kk * NC) + 256, _MM_HINT_T0);
            if constexpr (NP > 1) _mm_prefetch((const char *)(pb1 + kk * NC) + 256, _MM_HINT_T0);
            step(kk);
            step(kk + 1);
            step(kk + 2);
            step(kk + 3);
        }
#pragma clang loop unroll(full)
        for (int j = 0; j < NT; ++j) {
            _mm_prefetch((const char *)(c + j * ldc), _MM_HINT_T0);
            _mm_prefetch((const char *)(c + j * ldc + H - 1), _MM_HINT_T0);
        }
        for (; kk + 4 <= k; kk += 4) {
            _mm_prefetch((const char *)(pa + kk * H) + 640, _MM_HINT_T0);
            step(kk);
            step(kk + 1);
            step(kk + 2);
            step(kk + 3);
        }
        for (; kk < k; ++kk) step(kk);
#pragma clang loop unroll(full)
        for (int j = 0; j < NT; ++j) {
            T *cj = c + j * ldc;
#pragma clang loop unroll(full)
            for (int v = 0; v < MV; ++v) {
                if constexpr (ACC)
                    S::store(cj + v * W, S::add(S::load(cj + v * W), acc[v][j]));
                else
                    S::store(cj + v * W, acc[v][j]);
            }
        }
    } else {
        T acc[H][NC];
        for (int r = 0; r < H; ++r)
            for (int j = 0; j < NC; ++j) acc[r][j] = T(0);
        for (int64_t kk = 0; kk < k; ++kk)
#pragma clang loop unroll(full)
            for (int j = 0; j < NC; ++j)
#pragma clang loop unroll(full)
                for (int r = 0; r < H; ++r)
                    acc[r][j] = S::sfma(pa[kk * H + r], pb[kk * NC + j], acc[r][j]);
        for (int j = 0; j < NC; ++j)
            for (int r = 0; r < H; ++r) {
                if constexpr (ACC)
                    c[r + j * ldc] = c[r + j * ldc] + acc[r][j];
                else
                    c[r + j * ldc] = acc[r][j];
            }
    }
}

/* All column panels of B against one H-row panel of A: groups of NR
 * columns, then the binary digits of the remainder. */
template <class S, int H, int NR, bool ACC>
static void row_panel(int64_t n, int64_t k, const typename S::T *pa, const typename S::T *pb,
                      typename S::T *c, int64_t ldc) {
    int64_t j = 0;
    /* the next A panel goes to L2 while this one is in use, a few lines
     * before each tile, so that it is all there when its turn comes */
    const char *next = (const char *)(pa + H * k);
    const int64_t lines = (H * k * (int64_t)sizeof(typename S::T) + 63) / 64, tiles = n / NR;
    const int64_t per = tiles > 0 ? imin(8, (lines + tiles - 1) / tiles) : 0;
    /* panels of A of one vector: two panels of B per tile */
    constexpr bool PAIR = H >= S::W && H / S::W * NR < 8;
    int64_t l0 = 0;
    if constexpr (PAIR)
        for (; j + 2 * NR <= n; j += 2 * NR, l0 += 2 * per) {
            for (int64_t l = l0; l < l0 + 2 * per && l < lines; ++l) _mm_prefetch(next + l * 64, _MM_HINT_T1);
            tile<S, H, NR, ACC, 2>(k, pa, pb + j * k, c + j * ldc, ldc);
        }
    for (; j + NR <= n; j += NR, l0 += per) {
        for (int64_t l = l0; l < l0 + per && l < lines; ++l) _mm_prefetch(next + l * 64, _MM_HINT_T1);
        tile<S, H, NR, ACC>(k, pa, pb + j * k, c + j * ldc, ldc);
    }
    pow2_tail<NR>(n - j, [&](auto wc) {
        constexpr int Wd = decltype(wc)::value;
        tile<S, H, Wd, ACC>(k, pa, pb + j * k, c + j * ldc, ldc);
        j += Wd;
    });
}

/* Block kernel: m x n block of C against packed A (m rows) and packed B
 * (n columns) of depth k; rows by panels of MR, then by the binary digits
 * of m mod MR, matching the packing. */
template <class S, int MR, int NR, bool ACC>
static void block_kernel(int64_t m, int64_t n, int64_t k, const typename S::T *pa,
                         const typename S::T *pb, typename S::T *c, int64_t ldc) {
    if (m <= 0 || n <= 0 || k <= 0) {
        if (!ACC && k <= 0)
            for (int64_t j = 0; j < n; ++j)
                for (int64_t i = 0; i < m; ++i) c[i + j * ldc] = 0;
        return;
    }
    int64_t i = 0;
    for (; i + MR <= m; i += MR) row_panel<S, MR, NR, ACC>(n, k, pa + i * k, pb, c + i, ldc);
    int64_t rem = m - i;
    auto step = [&](auto hc) {
        constexpr int H = decltype(hc)::value;
        row_panel<S, H, NR, ACC>(n, k, pa + i * k, pb, c + i, ldc);
        i += H;
    };
    pow2_tail<MR>(rem, step);
}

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

/* ================================================================== */
/* No-copy kernels                                                     */
/* ================================================================== */
/* Register block of the no-copy method: MRN rows (MV vectors) by NRN
 * columns, read in place.  When A is transposed, a strip of MRN rows of
 * op(A) over the k block is first transposed into a small local panel so
 * that the same vector code serves all four transposition pairs.
 * BETA: 0 C = alpha*AB, 1 C += alpha*AB, 2 C = alpha*AB + beta*C. */
template <class S, int MV, int NC, bool TB, int BETA, bool FULL, bool PF = false>
static inline void nc_tile(int64_t rows, int64_t k, const typename S::T *a, int64_t lda,
                           const typename S::T *b, int64_t ldb, typename S::T alpha,
                           typename S::T beta, typename S::T *c, int64_t ldc,
                           const typename S::T *pf = nullptr) {
    typedef typename S::T T;
    typedef typename S::V V;
    constexpr int W = S::W;
    const typename S::M mk = S::mask(FULL ? W : rows - (MV - 1) * W);
    V acc[MV][NC];
    /* two interleaved k streams keep enough independent accumulators in
     * flight when the tile is narrow */
    constexpr bool TWO = MV * NC < 8;
    V acc2[TWO ? MV : 1][TWO ? NC : 1];
#pragma clang loop unroll(full)
    for (int v = 0; v < MV; ++v)
#pragma clang loop unroll(full)
        for (int j = 0; j < NC; ++j) {
            acc[v][j] = S::zero();
            if constexpr (TWO) acc2[v][j] = S::zero();
        }
    /* one base pointer per column of B, opaque to the compiler, so that
     * each broadcast is base + k*scale rather than a chain of adds */
    const T *bcol[NC];
#pragma clang loop unroll(full)
    for (int j = 0; j < NC; ++j) {
        bcol[j] = TB ? b + j : b + j * ldb;
        __asm__("" : "+r"(bcol[j]));
    }
    auto bval = [&](int j, int64_t kk) -> const T * { return TB ? bcol[j] + kk * ldb : bcol[j] + kk; };
    auto loada = [&](int v, const T *p) -> V {
        if (!FULL && v == MV - 1) return S::loadm(p + v * W, mk);
        return S::load(p + v * W);
    };
    auto step = [&](auto &ac, int64_t kk, const T *ap) {
        V av[MV];
#pragma clang loop unroll(full)
        for (int v = 0; v < MV; ++v) av[v] = loada(v, ap);
#pragma clang loop unroll(full)
        for (int j = 0; j < NC; ++j) {
            V bv = S::bcast(bval(j, kk));
#pragma clang loop unroll(full)
            for (int v = 0; v < MV; ++v) ac[v][j] = S::fma(av[v], bv, ac[v][j]);
        }
    };
    int64_t kk = 0;
    const T *ap = a;
    /* PF: a run of source lines at pf (consecutive lines), one line every
     * eight steps of k, spread over the tile instead of asked for all at
     * once */
    auto ask = [&](int64_t at) {
        if constexpr (PF)
            if ((at & 7) == 0) _mm_prefetch((const char *)pf + (at >> 3) * 64, _MM_HINT_T0);
    };
    if constexpr (TWO) {
        for (; kk + 2 <= k; kk += 2, ap += 2 * lda) {
            ask(kk);
            ask(kk + 1);
            step(acc, kk, ap);
            step(acc2, kk + 1, ap + lda);
        }
    } else {
        for (; kk + 4 <= k; kk += 4, ap += 4 * lda) {
            ask(kk);
            step(acc, kk, ap);
            step(acc, kk + 1, ap + lda);
            step(acc, kk + 2, ap + 2 * lda);
            step(acc, kk + 3, ap + 3 * lda);
        }
    }
    for (; kk < k; ++kk, ap += lda) {
        ask(kk);
        step(acc, kk, ap);
    }
    const V va = S::set1(alpha), vb = S::set1(beta);
#pragma clang loop unroll(full)
    for (int j = 0; j < NC; ++j) {
        T *cj = c + j * ldc;
#pragma clang loop unroll(full)
        for (int v = 0; v < MV; ++v) {
            V r = acc[v][j];
            if constexpr (TWO) r = S::add(r, acc2[v][j]);
            const bool last = !FULL && v == MV - 1;
            V out;
            if constexpr (BETA == 0) {
                out = S::mul(va, r);
            } else {
                V cv = last ? S::loadm(cj + v * W, mk) : S::load(cj + v * W);
                if constexpr (BETA == 1) out = S::fma(va, r, cv);
                else out = S::fma(va, r, S::mul(vb, cv));
            }
            if (last) S::storem(cj + v * W, mk, out);
            else S::store(cj + v * W, out);
        }
    }
}

/* rows <= MV*W rows of C over all n columns, NRN at a time.  With pf, the
 * first pfn full tiles ask for a run of lines each, tile t the one at
 * pf + t*pfld. */
template <class S, int MV, int NRN, bool TB, int BETA, bool FULL>
static void nc_strip_f(int64_t rows, int64_t n, int64_t k, const typename S::T *a, int64_t lda,
                       const typename S::T *b, int64_t ldb, typename S::T alpha, typename S::T beta,
                       typename S::T *c, int64_t ldc, const typename S::T *pf, int64_t pfld,
                       int64_t pfn) {
    int64_t j = 0;
    auto bptr = [&](int64_t jj) { return TB ? b + jj : b + jj * ldb; };
    if (pf)
        for (int64_t t = 0; t < pfn && j + NRN <= n; ++t, j += NRN)
            nc_tile<S, MV, NRN, TB, BETA, FULL, true>(rows, k, a, lda, bptr(j), ldb, alpha, beta,
                                                      c + j * ldc, ldc, pf + t * pfld);
    for (; j + NRN <= n; j += NRN)
        nc_tile<S, MV, NRN, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc);
    switch (n - j) {
    case 5: nc_tile<S, MV, 5, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc); break;
    case 4: nc_tile<S, MV, 4, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc); break;
    case 3: nc_tile<S, MV, 3, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc); break;
    case 2: nc_tile<S, MV, 2, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc); break;
    case 1: nc_tile<S, MV, 1, TB, BETA, FULL>(rows, k, a, lda, bptr(j), ldb, alpha, beta, c + j * ldc, ldc); break;
    default: break;
    }
}

template <class S, int MV, int NRN, bool TB, int BETA>
static void nc_strip(int64_t rows, int64_t n, int64_t k, const typename S::T *a, int64_t lda,
                     const typename S::T *b, int64_t ldb, typename S::T alpha, typename S::T beta,
                     typename S::T *c, int64_t ldc, const typename S::T *pf, int64_t pfld, int64_t pfn) {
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
static void nocopy_kernel(int64_t m, int64_t n, int64_t k, typename S::T alpha,
                          const typename S::T *a, int64_t lda, const typename S::T *b, int64_t ldb,
                          typename S::T beta, typename S::T *c, int64_t ldc,
                          const int64_t *nt = nullptr) {
    typedef typename S::T T;
    constexpr int W = S::W;
    constexpr int MV = MRN / W > 0 ? MRN / W : 1;
    constexpr int ROWS = MV * W;
    if (m <= 0 || n <= 0) return;
    if (k <= 0) {
        if (BETA == 0) mscale<S>(m, n, T(0), c, ldc);
        else if (BETA == 2) mscale<S>(m, n, beta, c, ldc);
        return;
    }
    static_assert(MV <= 2, "row strips are one or two vectors high");
    /* a strip of rows <= ROWS over nn columns: two vectors (the last
     * masked) or one */
    auto strip = [&](auto bc, int64_t rows, int64_t nn, int64_t kb, const T *as, int64_t ldas,
                     const T *bs, T *cs, const T *pf = nullptr, int64_t pfld = 0, int64_t pfn = 0) {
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
            nocopy_kernel<S, MRN, NRN, TA, TB, BETA>(m, nb, k, alpha, a, lda, TB ? b + jj : b + jj * ldb,
                                                     ldb, beta, c + jj * ldc, ldc);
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
                    for (int v = 0; v < ROWS / W; ++v)
                        S::store(dst + r * kb + v * W, S::load(src + r + v * W));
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
                const T *next = i0 + rbk < m ? a + i0 + rbk + k0 * lda
                                : k0 + KS < k && imin(KS, k - k0 - KS) == kb ? a + (k0 + KS) * lda : nullptr;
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
static void nocopy_m6k6(int64_t n, typename S::T alpha, const typename S::T *a, int64_t lda,
                        const typename S::T *b, int64_t ldb, typename S::T beta,
                        typename S::T *c, int64_t ldc) {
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
            for (int i = 0; i < 6; ++i) s[i] = S::sfma(A[kk][i], bj[kk], s[i]);
        for (int i = 0; i < 6; ++i) {
            if constexpr (B0) cj[i] = alpha * s[i];
            else cj[i] = S::sfma(alpha, s[i], beta * cj[i]);
        }
    }
}

} // namespace gk
} // namespace ZARN_GEMM_NS
