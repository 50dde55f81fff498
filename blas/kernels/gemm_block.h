/*
 * gemm_block.h - the block kernel of the version-2 GEMM family: register
 * tiles of C from packed panels of A and B.
 * Part of gemm_kernels.h, which includes it inside a kernel set's
 * translation unit (compiled with that set's flags).
 */
#ifndef ZARN_GEMM_BLOCK_H
#define ZARN_GEMM_BLOCK_H

namespace ZARN_GEMM_NS {
namespace gk {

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
static inline void tile(int64_t k, const typename S::T *__restrict pa, const typename S::T *__restrict pb,
                        typename S::T *c, int64_t ldc) {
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
                for (int r = 0; r < H; ++r) acc[r][j] = S::fma1(pa[kk * H + r], pb[kk * NC + j], acc[r][j]);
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
static void row_panel(int64_t n, int64_t k, const typename S::T *pa, const typename S::T *pb, typename S::T *c,
                      int64_t ldc) {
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
static void block_kernel(int64_t m, int64_t n, int64_t k, const typename S::T *pa, const typename S::T *pb,
                         typename S::T *c, int64_t ldc) {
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

} // namespace gk
} // namespace ZARN_GEMM_NS

#endif
