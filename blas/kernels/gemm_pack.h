/*
 * gemm_pack.h - packing of the version-2 GEMM family: A into row panels, B
 * into column panels, in the packed format of gemm_kernels.h.
 * Part of gemm_kernels.h, which includes it inside a kernel set's
 * translation unit (compiled with that set's flags).
 */
#ifndef ZARN_GEMM_PACK_H
#define ZARN_GEMM_PACK_H

namespace ZARN_GEMM_NS {
namespace gk {

/* ================================================================== */
/* Packing                                                             */
/* ================================================================== */

/* One panel of H rows of A stored column-major (element (i,k) at
 * src[i + k*ld]): for each k the H elements, scaled. */
template <class S, int H>
static inline void pack_panel_down(int64_t kb, const typename S::T *src, int64_t ld, typename S::T alpha,
                                   typename S::T *dst) {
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

/* G::W runs of G::W values (run r at src + r*ld), transposed in registers
 * and scaled: value kk of every run stored as one vector at
 * dst + kk*dstride. */
template <class G>
static inline void transpose_block(const typename G::T *src, int64_t ld, typename G::V scale, typename G::T *dst,
                                   int64_t dstride) {
    typename G::V v[G::W];
#pragma clang loop unroll(full)
    for (int r = 0; r < G::W; ++r) v[r] = G::load(src + r * ld);
    G::transpose(v);
#pragma clang loop unroll(full)
    for (int kk = 0; kk < G::W; ++kk) G::store(dst + kk * dstride, G::mul(scale, v[kk]));
}

/* One panel of H rows of A stored transposed (element (i,k) at
 * src[k + i*ld]): blocks of W rows by W values of k transposed in
 * registers, the rest of k element by element.  A step over all H rows
 * opens H runs of memory at once, a page or more apart; beyond 32 of them
 * (the avx512 float panel: 48) the hardware no longer fetches them ahead,
 * and the panel goes W rows at a time along the whole depth instead (on
 * Zen 5 the pack a third faster, TN 4096 x 64 x 4096 a fifth).  Shorter
 * panels keep the step over all rows, which reads half-line vectors
 * (AVX2) whole lines in two steps (double precision: 6 % slower the
 * other way). */
template <class S, int H>
static inline void pack_panel_right(int64_t kb, const typename S::T *src, int64_t ld, typename S::T alpha,
                                    typename S::T *dst) {
    typedef typename S::T T;
    int64_t k0 = 0;
    if constexpr (H >= S::W) {
        constexpr int W = S::W;
        const typename S::V va = S::set1(alpha);
        const int64_t kw = kb / W * W;
        auto block = [&](int r0, int64_t k) { transpose_block<S>(src + r0 * ld + k, ld, va, dst + k * H + r0, H); };
        if constexpr (H > 32 && W * sizeof(T) >= 64) {
            for (int r0 = 0; r0 < H; r0 += W)
                for (int64_t k = 0; k < kw; k += W) block(r0, k);
        } else {
            for (int64_t k = 0; k < kw; k += W)
#pragma clang loop unroll(full)
                for (int r0 = 0; r0 < H; r0 += W) block(r0, k);
        }
        k0 = kw;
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
static void pack_a(int64_t rows, int64_t kb, const typename S::T *src, int64_t ld, typename S::T alpha,
                   typename S::T *dst) {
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
    for (; i + MR <= rows;) step(std::integral_constant<int, MR>());
    pow2_tail<MR>(rows - i, step);
}

/* One column panel of width Wd of B: element (k,j) at src[k + j*ld]
 * (not transposed) or src[j + k*ld] (transposed). */
template <class S, int Wd, bool TRANS>
static inline void pack_panel_b(int64_t kb, const typename S::T *src, int64_t ld, typename S::T scalar,
                                typename S::T *dst) {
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
static inline void pack_panel_b_ahead(int64_t kb, const typename S::T *src, int64_t ld, typename S::T scalar,
                                      typename S::T *dst, const typename S::T *ahead) {
    typedef typename S::T T;
    constexpr int64_t L = 64 / (int64_t)sizeof(T);
    const T *col[Wd];
    for (int j = 0; j < Wd; ++j) col[j] = src + j * ld;
    int64_t k1 = 0;
    if constexpr (S::kAvx512) {
        /* a line of k of every column per step, in blocks of Wd values of
         * k transposed in registers (double: the set's vectors, float:
         * their halves): a vector load per column and a vector store per
         * value of k instead of an element each (eight threads, double
         * 64 x 4096 x 4096 on Zen 5: +22-25 %) */
        typedef std::conditional_t<S::W == Wd, S, simd::Avx<T>> G;
        if constexpr (G::W == Wd && L % Wd == 0) {
            const typename G::V vs = G::set1(scalar);
            for (; k1 + L <= kb; k1 += L) {
#pragma clang loop unroll(full)
                for (int j = 0; j < Wd; ++j) _mm_prefetch((const char *)(ahead + j * ld + k1), _MM_HINT_T0);
#pragma clang loop unroll(full)
                for (int64_t kq = k1; kq < k1 + L; kq += Wd) transpose_block<G>(src + kq, ld, vs, dst + kq * Wd, Wd);
            }
        }
    }
    for (int64_t k0 = k1; k0 < kb; k0 += L) {
#pragma clang loop unroll(full)
        for (int j = 0; j < Wd; ++j) _mm_prefetch((const char *)(ahead + j * ld + k0), _MM_HINT_T0);
        const int64_t ke = imin(kb, k0 + L);
        for (int64_t k = k0; k < ke; ++k)
#pragma clang loop unroll(full)
            for (int j = 0; j < Wd; ++j) dst[k * Wd + j] = scalar * col[j][k];
    }
}

template <class S, int NR, bool TRANS>
static void pack_b(int64_t cols, int64_t kb, const typename S::T *src, int64_t ld, typename S::T scalar,
                   typename S::T *dst) {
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
    for (; j + NR <= cols;) step(std::integral_constant<int, NR>());
    pow2_tail<NR>(cols - j, step);
}

} // namespace gk
} // namespace ZARN_GEMM_NS

#endif
