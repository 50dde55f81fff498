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
template <class S> static void mscale(int64_t m, int64_t n, typename S::T beta, typename S::T *c, int64_t ldc) {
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
/* Register tile read in place                                         */
/* ================================================================== */
/* Register tile read in place (the no-copy and direct methods): rows <=
 * MV*W rows of C (the last vector masked unless FULL) by NC columns, from
 * MV vectors of a column of A (a, lda) and NC broadcasts of B per value of
 * k.  Callers transpose strips of A into a small local panel when A is
 * transposed, so that the same vector code serves all four transposition
 * pairs.  BETA: 0 C = alpha*AB (C not read), 1 C += alpha*AB, 2 C =
 * alpha*AB + beta*C. */
template <class S, int MV, int NC, bool TB, int BETA, bool FULL, bool PF = false>
static inline void inplace_tile(int64_t rows, int64_t k, const typename S::T *a, int64_t lda, const typename S::T *b,
                                int64_t ldb, typename S::T alpha, typename S::T beta, typename S::T *c, int64_t ldc,
                                const typename S::T *pf = nullptr) {
    typedef typename S::T T;
    typedef typename S::V V;
    constexpr int W = S::W;
    const typename S::M mk = S::first(FULL ? W : rows - (MV - 1) * W);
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
        if (!FULL && v == MV - 1) return S::load_m(p + v * W, mk);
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
#pragma clang loop unroll(full)
    for (int v = 0; v < MV; ++v)
#pragma clang loop unroll(full)
        for (int j = 0; j < NC; ++j)
            if constexpr (TWO) acc[v][j] = S::add(acc[v][j], acc2[v][j]);
    const V va = S::set1(alpha), vb = S::set1(beta);
    if constexpr (BETA == 0) {
        /* alpha = 1 stores the sums as they are: a branch of its own, not a
         * multiply by a selected factor on the multiply-add ports */
        if (alpha != T(1)) {
#pragma clang loop unroll(full)
            for (int v = 0; v < MV; ++v)
#pragma clang loop unroll(full)
                for (int j = 0; j < NC; ++j) acc[v][j] = S::mul(va, acc[v][j]);
        }
    }
#pragma clang loop unroll(full)
    for (int j = 0; j < NC; ++j) {
        T *cj = c + j * ldc;
#pragma clang loop unroll(full)
        for (int v = 0; v < MV; ++v) {
            const V r = acc[v][j];
            const bool last = !FULL && v == MV - 1;
            V out;
            if constexpr (BETA == 0) {
                out = r;
            } else {
                V cv = last ? S::load_m(cj + v * W, mk) : S::load(cj + v * W);
                if constexpr (BETA == 1)
                    out = S::fma(va, r, cv);
                else
                    out = S::fma(va, r, S::mul(vb, cv));
            }
            if (last)
                S::store_m(cj + v * W, out, mk);
            else
                S::store(cj + v * W, out);
        }
    }
}

/* ================================================================== */
/* Direct path                                                         */
/* ================================================================== */
/* Rows of C fewer than one vector with A transposed: each element of C a
 * dot product of a row of op(A) (a stored column) and a column of op(B),
 * added to C after the beta pass. */
template <class S>
static void direct_dots(bool tb, int64_t m, int64_t n, int64_t k, typename S::T alpha, const typename S::T *a,
                        int64_t lda, const typename S::T *b, int64_t ldb, typename S::T *c, int64_t ldc) {
    typedef typename S::T T;
    typedef typename S::V V;
    constexpr int W = S::W;
    for (int64_t jj = 0; jj < n; ++jj) {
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
                for (; kk < k; ++kk) s = S::fma1(ai[kk], bj[kk], s);
            } else {
                T s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                int64_t kk = 0;
                for (; kk + 4 <= k; kk += 4) {
                    s0 = S::fma1(ai[kk], b[jj + kk * ldb], s0);
                    s1 = S::fma1(ai[kk + 1], b[jj + (kk + 1) * ldb], s1);
                    s2 = S::fma1(ai[kk + 2], b[jj + (kk + 2) * ldb], s2);
                    s3 = S::fma1(ai[kk + 3], b[jj + (kk + 3) * ldb], s3);
                }
                for (; kk < k; ++kk) s0 = S::fma1(ai[kk], b[jj + kk * ldb], s0);
                s = (s0 + s1) + (s2 + s3);
            }
            cj[i] = S::fma1(alpha, s, cj[i]);
        }
    }
}

/* Register block of the direct path: two vectors of rows by 8 columns
 * with 32 vector registers (sixteen accumulators), by 6 with 16 (twelve);
 * either keeps more independent sums in flight than the latency of the
 * fused multiply-add times its issue rate. */
template <class S> struct direct_block {
    static constexpr int MV = 2;
    static constexpr int NC = sizeof(typename S::V) == 64 ? 8 : 6;
    /* values of k per transposed strip of A: a local panel of 16 KiB */
    static constexpr int64_t KS = 16384 / (MV * S::W * (int64_t)sizeof(typename S::T));
};

/* The last columns of a strip, fewer than NC: one tile of exactly nr. */
template <class S, int MV, int NC, bool TB, int BETA, bool FULL>
static inline void direct_tail(int64_t nr, int64_t rows, int64_t k, const typename S::T *a, int64_t lda,
                               const typename S::T *b, int64_t ldb, typename S::T alpha, typename S::T beta,
                               typename S::T *c, int64_t ldc) {
    if constexpr (NC >= 1) {
        if (nr == NC)
            inplace_tile<S, MV, NC, TB, BETA, FULL>(rows, k, a, lda, b, ldb, alpha, beta, c, ldc);
        else
            direct_tail<S, MV, NC - 1, TB, BETA, FULL>(nr, rows, k, a, lda, b, ldb, alpha, beta, c, ldc);
    }
}

/* One strip of rows <= MV*W rows of C over all n columns, NC at a time. */
template <class S, int MV, int NC, bool TB, int BETA, bool FULL>
static void direct_cols(int64_t rows, int64_t n, int64_t k, const typename S::T *a, int64_t lda, const typename S::T *b,
                        int64_t ldb, typename S::T alpha, typename S::T beta, typename S::T *c, int64_t ldc) {
    int64_t j = 0;
    for (; j + NC <= n; j += NC)
        inplace_tile<S, MV, NC, TB, BETA, FULL>(rows, k, a, lda, TB ? b + j : b + j * ldb, ldb, alpha, beta,
                                                c + j * ldc, ldc);
    if (j < n)
        direct_tail<S, MV, NC - 1, TB, BETA, FULL>(n - j, rows, k, a, lda, TB ? b + j : b + j * ldb, ldb, alpha, beta,
                                                   c + j * ldc, ldc);
}

/* A strip by its height: two full vectors, two with the last masked, one
 * full, one masked. */
template <class S, bool TB, int BETA>
static void direct_strip(int64_t rows, int64_t n, int64_t k, const typename S::T *a, int64_t lda,
                         const typename S::T *b, int64_t ldb, typename S::T alpha, typename S::T beta, typename S::T *c,
                         int64_t ldc) {
    constexpr int W = S::W, MV = direct_block<S>::MV, NC = direct_block<S>::NC;
    static_assert(MV == 2, "strips of one or two vectors");
    if (rows == 2 * W)
        direct_cols<S, 2, NC, TB, BETA, true>(rows, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
    else if (rows > W)
        direct_cols<S, 2, NC, TB, BETA, false>(rows, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
    else if (rows == W)
        direct_cols<S, 1, NC, TB, BETA, true>(rows, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
    else
        direct_cols<S, 1, NC, TB, BETA, false>(rows, n, k, a, lda, b, ldb, alpha, beta, c, ldc);
}

/* The register-blocked direct product for one transposition pair and beta
 * form.  A not transposed: strips of A read in place, each over the whole
 * k.  A transposed: each strip of op(A) is transposed, KS values of k at
 * a time, into a panel on the stack; the first chunk of k applies beta,
 * the later ones add to C. */
template <class S, bool TA, bool TB, int BETA>
static void direct_blocked(int64_t m, int64_t n, int64_t k, typename S::T alpha, const typename S::T *a, int64_t lda,
                           const typename S::T *b, int64_t ldb, typename S::T beta, typename S::T *c, int64_t ldc) {
    typedef typename S::T T;
    constexpr int R = direct_block<S>::MV * S::W;
    if constexpr (!TA) {
        for (int64_t i = 0; i < m; i += R)
            direct_strip<S, TB, BETA>(imin(R, m - i), n, k, a + i, lda, b, ldb, alpha, beta, c + i, ldc);
    } else {
        constexpr int64_t KS = direct_block<S>::KS;
        alignas(64) T panel[R * KS];
        for (int64_t i = 0; i < m; i += R) {
            const int64_t rows = imin(R, m - i);
            for (int64_t k0 = 0; k0 < k; k0 += KS) {
                const int64_t kb = imin(KS, k - k0);
                /* panel[kk*R + r] = A(k0 + kk, i + r) */
                if (rows == R) {
                    pack_panel_right<S, R>(kb, a + i * lda + k0, lda, T(1), panel);
                } else {
                    for (int64_t r = 0; r < rows; ++r) {
                        const T *src = a + (i + r) * lda + k0;
                        for (int64_t kk = 0; kk < kb; ++kk) panel[kk * R + r] = src[kk];
                    }
                }
                const T *bk = TB ? b + k0 * ldb : b + k0;
                if (k0 == 0)
                    direct_strip<S, TB, BETA>(rows, n, kb, panel, R, bk, ldb, alpha, beta, c + i, ldc);
                else
                    direct_strip<S, TB, 1>(rows, n, kb, panel, R, bk, ldb, alpha, beta, c + i, ldc);
            }
        }
    }
}

/* Direct path: C := alpha*op(A)*op(B) + beta*C in place, without packing
 * and without buffers (it also serves when no buffer can be had).  Tiles
 * of two vectors of rows by NC columns of C, each summed over k in
 * registers and written once; beta = 0 never reads C.  Rows of C fewer
 * than a vector with A transposed and B not: dot products over the
 * contiguous k instead. */
template <class S>
static void direct(bool ta, bool tb, int64_t m, int64_t n, int64_t k, typename S::T alpha, const typename S::T *a,
                   int64_t lda, const typename S::T *b, int64_t ldb, typename S::T beta, typename S::T *c,
                   int64_t ldc) {
    typedef typename S::T T;
    typedef void (*fn)(int64_t, int64_t, int64_t, T, const T *, int64_t, const T *, int64_t, T, T *, int64_t);
    if (m <= 0 || n <= 0) return;
    if (k <= 0 || alpha == T(0)) {
        if (beta != T(1)) mscale<S>(m, n, beta, c, ldc);
        return;
    }
    if (ta && !tb && m < S::W) {
        if (beta != T(1)) mscale<S>(m, n, beta, c, ldc);
        direct_dots<S>(tb, m, n, k, alpha, a, lda, b, ldb, c, ldc);
        return;
    }
    static const fn table[4][3] = {
        {&direct_blocked<S, false, false, 0>, &direct_blocked<S, false, false, 1>, &direct_blocked<S, false, false, 2>},
        {&direct_blocked<S, false, true, 0>, &direct_blocked<S, false, true, 1>, &direct_blocked<S, false, true, 2>},
        {&direct_blocked<S, true, false, 0>, &direct_blocked<S, true, false, 1>, &direct_blocked<S, true, false, 2>},
        {&direct_blocked<S, true, true, 0>, &direct_blocked<S, true, true, 1>, &direct_blocked<S, true, true, 2>},
    };
    const int bf = beta == T(0) ? 0 : beta == T(1) ? 1 : 2;
    table[(ta ? 2 : 0) + (tb ? 1 : 0)][bf](m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

} // namespace gk
} // namespace ZARN_GEMM_NS

#endif
