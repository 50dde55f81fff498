/*
 * gemm_v1_kernels.h - the version-1 GEMM kernel family, written once over a
 * SIMD traits type (Sse<T> or Avx<T> of vor/simd/simd_traits.h; only load,
 * store, set1, zero, add and mul) and instantiated by each set (mc, mc3,
 * avx) in its own translation unit.
 *
 * Contract.  Every entry computes C := alpha*op(A)*op(B) + beta*C for an
 * m x n block of column-major C, op(X) = X or X^T (conjugate = transpose).
 * Products are rounded before they are added (no fused multiply-add at
 * these instruction levels); results agree with the reference triple loop
 * to within k*eps relative to sum |alpha*a*b| + |beta*c|.  beta = 0 never
 * reads C (NaN in C is overwritten); alpha = 0 never reads A or B.
 *
 * Packed panels.  A is packed in panels of MR rows: element (i, p) of a
 * panel sits at p*MR + i, consecutive panels are ps elements apart (ps is at
 * least kc*MR; the drivers pass kc rounded up to k_unit, times MR).  Rows
 * beyond the matrix in the last panel are zero.  B is packed the same way in
 * panels of NR columns: element (p, j) at p*NR + j.  alpha is applied while
 * A is packed.  Because depth p is the slowest index inside a panel, a
 * panel can be filled in depth slices, and a kernel can start at depth p0
 * by offsetting the panel pointer by p0*MR.
 *
 * Everything has internal linkage: each set compiles its own copy with its
 * own instruction flags.
 */
#ifndef ZARN_GEMM_V1_KERNELS_H
#define ZARN_GEMM_V1_KERNELS_H

#include <string.h>
#include "blas/gemm_v1.h"
#include "vor/simd/simd_traits.h"

namespace {
namespace v1 {

namespace simd = zarn::vor::ZARN_VOR_ISA; // this set's SIMD traits

#include "blas/kernels/gemm_nest.h"

inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t rup(int64_t v, int64_t u) { return u > 1 ? (v + u - 1) / u * u : v; }

/* ------------------------------------------------------------------ */
/* Packing                                                              */
/* ------------------------------------------------------------------ */
/* rows x kc of op(A) (trans: A stored k x m) into panels of MR rows. */
template <class T, int MR, bool TRANS>
void pack_a(int64_t rows, int64_t kc, const T *a, int64_t lda, T alpha, T *dst, int64_t ps) {
    for (int64_t r0 = 0; r0 < rows; r0 += MR) {
        const int64_t h = imin(MR, rows - r0);
        T *d = dst + (r0 / MR) * ps;
        if (!TRANS) {
            for (int64_t p = 0; p < kc; ++p) {
                const T *s = a + r0 + p * lda;
                T *dp = d + p * MR;
                int64_t i = 0;
                for (; i < h; ++i) dp[i] = alpha * s[i];
                for (; i < MR; ++i) dp[i] = T(0);
            }
        } else {
            for (int64_t i = 0; i < h; ++i) {
                const T *s = a + (r0 + i) * lda;
                for (int64_t p = 0; p < kc; ++p) d[p * MR + i] = alpha * s[p];
            }
            for (int64_t i = h; i < MR; ++i)
                for (int64_t p = 0; p < kc; ++p) d[p * MR + i] = T(0);
        }
    }
}

/* kc x cols of op(B) (trans: B stored n x k) into panels of NR columns. */
template <class T, int NR, bool TRANS>
void pack_b(int64_t cols, int64_t kc, const T *b, int64_t ldb, T, T *dst, int64_t ps) {
    for (int64_t j0 = 0; j0 < cols; j0 += NR) {
        const int64_t w = imin(NR, cols - j0);
        T *d = dst + (j0 / NR) * ps;
        if (!TRANS) {
            for (int64_t j = 0; j < w; ++j) {
                const T *s = b + (j0 + j) * ldb;
                for (int64_t p = 0; p < kc; ++p) d[p * NR + j] = s[p];
            }
            for (int64_t j = w; j < NR; ++j)
                for (int64_t p = 0; p < kc; ++p) d[p * NR + j] = T(0);
        } else {
            for (int64_t p = 0; p < kc; ++p) {
                const T *s = b + j0 + p * ldb;
                T *dp = d + p * NR;
                int64_t j = 0;
                for (; j < w; ++j) dp[j] = s[j];
                for (; j < NR; ++j) dp[j] = T(0);
            }
        }
    }
}

/* ------------------------------------------------------------------ */
/* Register tile                                                        */
/* ------------------------------------------------------------------ */
/* One MR x NC tile (MR = MV vectors), kc deep.  BM: 0 B packed (panel width
 * NRP), 1 B in place not transposed, 2 B in place transposed.  h: rows of
 * C that exist (<= MR). */
template <class Tr, int MV, int NC, int BM, int NRP>
inline void tile(int64_t kc, const typename Tr::T *pa, const typename Tr::T *b, int64_t ldb, typename Tr::T *c,
                 int64_t ldc, int64_t h, int beta0) {
    typedef typename Tr::T T;
    typedef typename Tr::V V;
    constexpr int W = Tr::W, MR = MV * W;
    V acc[NC][MV];
    for (int j = 0; j < NC; ++j)
        for (int v = 0; v < MV; ++v) acc[j][v] = Tr::zero();
    // walk the depth in increasing order: one rank-1 update of the tile per p
    for (int64_t p = 0; p < kc; ++p) {
        V av[MV];
        for (int v = 0; v < MV; ++v) av[v] = Tr::load(pa + p * MR + v * W);
        for (int j = 0; j < NC; ++j) {
            const T bv = BM == 0 ? b[p * NRP + j] : BM == 1 ? b[p + j * ldb] : b[j + p * ldb];
            const V bb = Tr::set1(bv);
            for (int v = 0; v < MV; ++v) acc[j][v] = Tr::add(acc[j][v], Tr::mul(av[v], bb));
        }
    }
    if (h == MR) {
        for (int j = 0; j < NC; ++j)
            for (int v = 0; v < MV; ++v) {
                T *cp = c + j * ldc + v * W;
                Tr::store(cp, beta0 ? acc[j][v] : Tr::add(Tr::load(cp), acc[j][v]));
            }
    } else {
        T tmp[MR];
        for (int j = 0; j < NC; ++j) {
            for (int v = 0; v < MV; ++v) Tr::store(tmp + v * W, acc[j][v]);
            T *cp = c + j * ldc;
            for (int64_t i = 0; i < h; ++i) cp[i] = beta0 ? tmp[i] : cp[i] + tmp[i];
        }
    }
}

/* The tile with NC chosen at run time (edge columns). */
template <class Tr, int MV, int NR, int BM, int NC = NR>
inline void tile_w(int64_t w, int64_t kc, const typename Tr::T *pa, const typename Tr::T *b, int64_t ldb,
                   typename Tr::T *c, int64_t ldc, int64_t h, int beta0) {
    if constexpr (NC >= 1) {
        if (w == NC) return tile<Tr, MV, NC, BM, NR>(kc, pa, b, ldb, c, ldc, h, beta0);
        if constexpr (NC > 1) tile_w<Tr, MV, NR, BM, NC - 1>(w, kc, pa, b, ldb, c, ldc, h, beta0);
    }
}

/* Block kernel (ker0 / ker1): C(m x n) (+)= packed A * B.  ROWS_OUTER
 * selects the traversal: ker0 walks column panels outermost (one B panel
 * stays in L1 while every A panel passes), ker1 walks row panels outermost. */
template <class Tr, int MV, int NR, bool ROWS_OUTER>
void ker(int64_t m, int64_t n, int64_t kc, const typename Tr::T *pa, int64_t a_ps, const typename Tr::T *b, int64_t ldb,
         int btrans, typename Tr::T *c, int64_t ldc, int beta0, int mode) {
    typedef typename Tr::T T;
    constexpr int MR = MV * Tr::W;
    auto one = [&](int64_t i0, int64_t j0) {
        const int64_t h = imin(MR, m - i0), w = imin(NR, n - j0);
        const T *ap = pa + (i0 / MR) * a_ps;
        T *cp = c + i0 + j0 * ldc;
        if (mode == GEMM_V1_KER_B_PACKED)
            tile_w<Tr, MV, NR, 0>(w, kc, ap, b + (j0 / NR) * ldb, ldb, cp, ldc, h, beta0);
        else if (btrans == 0)
            tile_w<Tr, MV, NR, 1>(w, kc, ap, b + j0 * ldb, ldb, cp, ldc, h, beta0);
        else
            tile_w<Tr, MV, NR, 2>(w, kc, ap, b + j0, ldb, cp, ldc, h, beta0);
    };
    if (m <= 0 || n <= 0) return;
    if (kc <= 0) {
        if (beta0)
            for (int64_t j = 0; j < n; ++j)
                for (int64_t i = 0; i < m; ++i) c[i + j * ldc] = T(0);
        return;
    }
    if (ROWS_OUTER) {
        for (int64_t i0 = 0; i0 < m; i0 += MR)
            for (int64_t j0 = 0; j0 < n; j0 += NR) one(i0, j0);
    } else {
        for (int64_t j0 = 0; j0 < n; j0 += NR)
            for (int64_t i0 = 0; i0 < m; i0 += MR) one(i0, j0);
    }
}

/* ------------------------------------------------------------------ */
/* Direct path, small-matrix kernels, beta pass                          */
/* ------------------------------------------------------------------ */
template <class T> inline T elem_b(const T *b, int64_t ldb, bool tb, int64_t p, int64_t j) {
    return tb ? b[j + p * ldb] : b[p + j * ldb];
}

/* C := beta*C, zeros for beta = 0 (C is not read then). */
template <class T> void mscale(int64_t m, int64_t n, T beta, T *c, int64_t ldc) {
    if (beta == T(1)) return;
    for (int64_t j = 0; j < n; ++j) {
        T *cj = c + j * ldc;
        if (beta == T(0))
            for (int64_t i = 0; i < m; ++i) cj[i] = T(0);
        else
            for (int64_t i = 0; i < m; ++i) cj[i] *= beta;
    }
}

/* The direct path: needs no memory, any shape, any beta. */
template <class T>
void pst(bool ta, bool tb, int64_t m, int64_t n, int64_t k, T alpha, const T *a, int64_t lda, const T *b, int64_t ldb,
         T beta, T *c, int64_t ldc) {
    if (m <= 0 || n <= 0) return;
    mscale<T>(m, n, beta, c, ldc);
    if (alpha == T(0) || k <= 0) return;
    for (int64_t j = 0; j < n; ++j) {
        T *cj = c + j * ldc;
        if (!ta) {
            // column form: C(:, j) += A(:, p) * (alpha*B(p, j)), p increasing
            for (int64_t p = 0; p < k; ++p) {
                const T bpj = alpha * elem_b(b, ldb, tb, p, j);
                const T *ap = a + p * lda;
                for (int64_t i = 0; i < m; ++i) cj[i] += ap[i] * bpj;
            }
        } else {
            // dot form over the contiguous columns of the stored A
            for (int64_t i = 0; i < m; ++i) {
                const T *ai = a + i * lda;
                T s = T(0);
                for (int64_t p = 0; p < k; ++p) s += ai[p] * elem_b(b, ldb, tb, p, j);
                cj[i] += alpha * s;
            }
        }
    }
}

/* Small-matrix kernel: beta = 1, k = K fully unrolled. */
template <class T, int K>
void sm(bool ta, bool tb, int64_t m, int64_t n, T alpha, const T *a, int64_t lda, const T *b, int64_t ldb, T *c,
        int64_t ldc) {
    for (int64_t j = 0; j < n; ++j) {
        T bj[K];
        for (int p = 0; p < K; ++p) bj[p] = elem_b(b, ldb, tb, p, j);
        for (int64_t i = 0; i < m; ++i) {
            T s = T(0);
            for (int p = 0; p < K; ++p) s += (ta ? a[p + i * lda] : a[i + p * lda]) * bj[p];
            c[i + j * ldc] += alpha * s;
        }
    }
}

template <class T>
void sm_01_10(bool ta, bool tb, int64_t m, int64_t n, int64_t k, T alpha, const T *a, int64_t lda, const T *b,
              int64_t ldb, T *c, int64_t ldc) {
    switch (k) {
    case 1:
        return sm<T, 1>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    case 2:
        return sm<T, 2>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    case 3:
        return sm<T, 3>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    case 4:
        return sm<T, 4>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    case 5:
        return sm<T, 5>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    case 6:
        return sm<T, 6>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    case 7:
        return sm<T, 7>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    case 8:
        return sm<T, 8>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    case 9:
        return sm<T, 9>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    case 10:
        return sm<T, 10>(ta, tb, m, n, alpha, a, lda, b, ldb, c, ldc);
    default:
        break;
    }
}

/* ------------------------------------------------------------------ */
/* Descriptor protocol                                                  */
/* ------------------------------------------------------------------ */
inline zarn_blas_any_fn any(void *f) { return reinterpret_cast<zarn_blas_any_fn>(f); }

inline void fill_from_row(gemm_kernel_desc *d, const gemm_kernel_entry *row, int index) {
    d->kernel_index = index;
    d->row_flags = (int32_t)row->row_flags;
    d->m_unit = row->m_unit;
    d->n_unit = row->n_unit;
    d->k_unit = row->k_unit;
    d->b_panel_count = (int32_t)row->b_panel_count;
    d->m_min2 = row->m_min2;
    d->n_min2 = row->n_min2;
    d->k_min2 = row->k_min2;
    d->get_blks_size = row->get_blks_size;
    d->get_bufs_size = row->get_bufs_size;
    d->get_bufs = row->get_bufs;
    d->copyan = row->copyan;
    d->copyat = row->copyat;
    d->copyac = row->copyac;
    d->copybn = row->copybn;
    d->copybt = row->copybt;
    d->copybc = row->copybc;
    d->ker0 = row->ker0;
    d->copya_ext = row->copya_ext;
    d->copyb_ext = row->copyb_ext;
}

/* k block common to the rows: below 256 the depth rounded up to k_unit
 * (at least 128); 256 and from 512 on, 256; in between half of k. */
inline int64_t kb_rule(int64_t k, int64_t ku) {
    if (k < 256) return imax(rup(k, ku), 128);
    if (k == 256 || k >= 512) return 256;
    return rup(k / 2, ku);
}

template <class T>
int get_bufs_size(zint which, zint mode, const zint *m, const zint *n, const zint *k, gemm_kernel_desc *d) {
    int64_t b, e, a;
    if (mode == GEMM_V1_SIZE_LIMITED) {
        b = imin(d->mb, *m);
        e = imin(d->nb, *n);
        a = imin(d->kb, *k);
    } else if (mode == GEMM_V1_SIZE_FULL) {
        b = d->mb;
        e = d->nb;
        a = d->kb;
    } else {
        return 1;
    }
    if (which < GEMM_V1_BUFS_A_B_THIRD || which > GEMM_V1_BUFS_THIRD) return 1;
    b = rup(imax(b, 1), d->m_unit);
    e = rup(imax(e, 1), d->n_unit);
    a = rup(imax(a, 1), d->k_unit);
    const int64_t s = sizeof(T);
    const bool wa = which == GEMM_V1_BUFS_A_B_THIRD || which == GEMM_V1_BUFS_A || which == GEMM_V1_BUFS_A_B ||
                    which == GEMM_V1_BUFS_A_THIRD;
    const bool wb = which == GEMM_V1_BUFS_A_B_THIRD || which == GEMM_V1_BUFS_B || which == GEMM_V1_BUFS_A_B ||
                    which == GEMM_V1_BUFS_B_THIRD;
    const bool wc = which == GEMM_V1_BUFS_A_B_THIRD || which == GEMM_V1_BUFS_B_THIRD || which == GEMM_V1_BUFS_A_THIRD ||
                    which == GEMM_V1_BUFS_THIRD;
    if (wa) {
        d->a_buf_bytes = b * a * s + 4096;
        d->a_panel_elems = d->m_unit * a;
        d->a_align_shift = 12;
    }
    if (wb) {
        d->b_buf_bytes = e * a * s + 4096;
        d->b_panel_elems = d->n_unit * a;
        d->b_align_shift = 12;
    }
    if (wc) {
        d->c_buf_bytes = a * s * d->n_unit * d->b_panel_count + 4096;
        d->c_align_shift = 7;
    }
    return 0;
}

inline char *align_up(char *p, int shift) {
    const uintptr_t u = ((uintptr_t)p + ((uintptr_t)1 << shift) - 1) & ~(((uintptr_t)1 << shift) - 1);
    return (char *)u;
}

inline int get_bufs(zint which, void **block, gemm_kernel_desc *d) {
    const bool wa = which == GEMM_V1_BUFS_A_B_THIRD || which == GEMM_V1_BUFS_A || which == GEMM_V1_BUFS_A_THIRD;
    const bool wb = which == GEMM_V1_BUFS_A_B_THIRD || which == GEMM_V1_BUFS_B || which == GEMM_V1_BUFS_B_THIRD;
    const bool wc = which == GEMM_V1_BUFS_A_B_THIRD || which == GEMM_V1_BUFS_B_THIRD || which == GEMM_V1_BUFS_A_THIRD ||
                    which == GEMM_V1_BUFS_THIRD;
    if (!(wa || wb || wc) || which == GEMM_V1_BUFS_A_B) return 1;
    size_t size = 0;
    if (wa) size += (size_t)d->a_buf_bytes + ((size_t)1 << (d->a_align_shift + 1));
    if (wc) size += (size_t)d->c_buf_bytes + ((size_t)1 << (d->c_align_shift + 1));
    if (wb) size += (size_t)d->b_buf_bytes + ((size_t)1 << (d->b_align_shift + 1));
    char *base = (char *)zarn_serv_allocate(size, 128);
    *block = base;
    if (base == nullptr) return 0;
    // carve in the order A, third, B
    char *p = base;
    if (wa) {
        p = align_up(p, d->a_align_shift);
        d->a_buf = p;
        p += d->a_buf_bytes;
    }
    if (wc) {
        p = align_up(p, d->c_align_shift);
        d->c_buf = p;
        p += d->c_buf_bytes;
    }
    if (wb) {
        p = align_up(p, d->b_align_shift);
        d->b_buf = p;
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* Blocked driver (xgemm_par): the loop schemes of the kernel versions   */
/* ------------------------------------------------------------------ */
/* Set hooks for the generic driver. */
template <class T> struct set_hooks {
    typename gemm_v1_fn<T>::blks blks;
    int (*version)(const zint *, const zint *, const zint *, gemm_kernel_desc *);
    const char *name;
};

template <class T>
void direct(bool ta, bool tb, int64_t m, int64_t n, int64_t k, T alpha, const T *a, int64_t lda, const T *b,
            int64_t ldb, T beta, T *c, int64_t ldc) {
    zarn_blas_v1_set_last_path(2);
    pst<T>(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

/* Packed operands that arrive with versions 8 and 16 (A), 32 (B) and 64
 * (both) carry the panel stride in place of the leading dimension.  When the
 * buffer of such a version cannot be obtained, the product still completes:
 * B is then read in place by the kernel, and A panels are packed one at a
 * time on the stack. */
template <class T, int MRMAX>
void stack_a_panels(bool ta, int64_t m, int64_t n, int64_t kc, T alpha, const T *a, int64_t lda, const T *pb,
                    int64_t b_ps, T *c, int64_t ldc, int beta0, typename gemm_v1_fn<T>::copy cpa,
                    typename gemm_v1_fn<T>::ker k0, int64_t mu, int64_t nu) {
    constexpr int64_t DEPTH = 128;
    T panel[MRMAX * DEPTH];
    for (int64_t i0 = 0; i0 < m; i0 += mu) {
        const int64_t h = imin(mu, m - i0);
        for (int64_t p0 = 0; p0 < kc; p0 += DEPTH) {
            const int64_t d = imin(DEPTH, kc - p0);
            const T *as = ta ? a + p0 + i0 * lda : a + i0 + p0 * lda;
            cpa(h, d, as, lda, alpha, panel, d * mu);
            k0(h, n, d, panel, d * mu, pb + p0 * nu, b_ps, 0, c + i0, ldc, beta0 && p0 == 0, GEMM_V1_KER_B_PACKED);
        }
    }
}

/* One product as the loop schemes of the kernel versions see it: the
 * operands (op(A) m x k, op(B) k x n), the descriptor's packing routines
 * and block kernel, its units and blocks, and the version's buffers. */
template <class T> struct par_job {
    bool ta, tb;
    int64_t m, n, k;
    T alpha, beta; // beta after the version's beta pass: 0 or 1
    const T *a, *b;
    T *c;
    int64_t lda, ldb, ldc;
    typename gemm_v1_fn<T>::copy cpa, cpb;
    typename gemm_v1_fn<T>::ker k0;
    int64_t mu, nu, ku, mb, nb, kb;
    T *abuf, *bbuf;

    const T *a_at(int64_t i, int64_t p) const { return ta ? a + p + i * lda : a + i + p * lda; }
    const T *b_at(int64_t p, int64_t j) const { return tb ? b + j + p * ldb : b + p + j * ldb; }
    int64_t kdepth(int64_t kc) const { return rup(kc, ku); }
    int beta0(int64_t p0) const { return beta == T(0) && p0 == 0; }
};

/* Version 2: A and B packed. */
template <class T> void loops_pack_ab(const par_job<T> &x) {
    for (int64_t j0 = 0; j0 < x.n; j0 += x.nb) { // columns of C by NB
        const int64_t w = imin(x.nb, x.n - j0);
        for (int64_t p0 = 0; p0 < x.k; p0 += x.kb) { // K by KB: pack the B block
            const int64_t kc = imin(x.kb, x.k - p0), kd = x.kdepth(kc);
            x.cpb(w, kc, x.b_at(p0, j0), x.ldb, x.alpha, x.bbuf, kd * x.nu);
            for (int64_t i0 = 0; i0 < x.m; i0 += x.mb) { // rows by MB: pack A, kernel
                const int64_t h = imin(x.mb, x.m - i0);
                x.cpa(h, kc, x.a_at(i0, p0), x.lda, x.alpha, x.abuf, kd * x.mu);
                x.k0(h, w, kc, x.abuf, kd * x.mu, x.bbuf, kd * x.nu, 0, x.c + i0 + j0 * x.ldc, x.ldc, x.beta0(p0),
                     GEMM_V1_KER_B_PACKED);
            }
        }
    }
}

/* Version 4: A packed, the kernel reads B in place. */
template <class T> void loops_pack_a(const par_job<T> &x) {
    for (int64_t j0 = 0; j0 < x.n; j0 += x.nb) { // columns of C by NB
        const int64_t w = imin(x.nb, x.n - j0);
        for (int64_t p0 = 0; p0 < x.k; p0 += x.kb) { // K by KB
            const int64_t kc = imin(x.kb, x.k - p0), kd = x.kdepth(kc);
            for (int64_t i0 = 0; i0 < x.m; i0 += x.mb) { // rows by MB: pack A, kernel
                const int64_t h = imin(x.mb, x.m - i0);
                x.cpa(h, kc, x.a_at(i0, p0), x.lda, x.alpha, x.abuf, kd * x.mu);
                x.k0(h, w, kc, x.abuf, kd * x.mu, x.b_at(p0, j0), x.ldb, x.tb, x.c + i0 + j0 * x.ldc, x.ldc, 0,
                     GEMM_V1_KER_B_IN_PLACE);
            }
        }
    }
}

/* Version 8: A arrives packed (panel stride lda); B packed per block, the
 * kernel over all of m. */
template <class T> void loops_a_packed_pack_b(const par_job<T> &x) {
    for (int64_t j0 = 0; j0 < x.n; j0 += x.nb) { // columns of C by NB
        const int64_t w = imin(x.nb, x.n - j0);
        for (int64_t p0 = 0; p0 < x.k; p0 += x.kb) { // K by KB: pack B, kernel
            const int64_t kc = imin(x.kb, x.k - p0), kd = x.kdepth(kc);
            x.cpb(w, kc, x.b_at(p0, j0), x.ldb, x.alpha, x.bbuf, kd * x.nu);
            x.k0(x.m, w, kc, x.a + p0 * x.mu, x.lda, x.bbuf, kd * x.nu, 0, x.c + j0 * x.ldc, x.ldc, x.beta0(p0),
                 GEMM_V1_KER_B_PACKED);
        }
    }
}

/* Version 16: A arrives packed, B read in place. */
template <class T> void loops_a_packed(const par_job<T> &x) {
    for (int64_t j0 = 0; j0 < x.n; j0 += x.nb) { // columns of C by NB
        const int64_t w = imin(x.nb, x.n - j0);
        for (int64_t p0 = 0; p0 < x.k; p0 += x.kb) { // K by KB
            const int64_t kc = imin(x.kb, x.k - p0);
            x.k0(x.m, w, kc, x.a + p0 * x.mu, x.lda, x.b_at(p0, j0), x.ldb, x.tb, x.c + j0 * x.ldc, x.ldc, 0,
                 GEMM_V1_KER_B_IN_PLACE);
        }
    }
}

/* Version 32: B arrives packed (panel stride ldb); A packed per block. */
template <class T> void loops_b_packed_pack_a(const par_job<T> &x) {
    for (int64_t i0 = 0; i0 < x.m; i0 += x.mb) { // rows by MB
        const int64_t h = imin(x.mb, x.m - i0);
        for (int64_t p0 = 0; p0 < x.k; p0 += x.kb) { // K by KB: pack A, kernel
            const int64_t kc = imin(x.kb, x.k - p0), kd = x.kdepth(kc);
            x.cpa(h, kc, x.a_at(i0, p0), x.lda, x.alpha, x.abuf, kd * x.mu);
            x.k0(h, x.n, kc, x.abuf, kd * x.mu, x.b + p0 * x.nu, x.ldb, 0, x.c + i0, x.ldc, 0, GEMM_V1_KER_B_PACKED);
        }
    }
}

/* Version 64: both arrive packed: one kernel call. */
template <class T> void loops_both_packed(const par_job<T> &x) {
    x.k0(x.m, x.n, x.k, x.a, x.lda, x.b, x.ldb, 0, x.c, x.ldc, x.beta == T(0), GEMM_V1_KER_B_PACKED);
}

/* Version 128: rows outermost; A packed panel by panel with the first B
 * block, later B blocks run over the m block packed by then. */
template <class T> void loops_m_outer(const par_job<T> &x) {
    for (int64_t i0 = 0; i0 < x.m; i0 += x.mb) { // rows by MB
        const int64_t h = imin(x.mb, x.m - i0);
        for (int64_t p0 = 0; p0 < x.k; p0 += x.kb) { // K by KB
            const int64_t kc = imin(x.kb, x.k - p0), kd = x.kdepth(kc);
            const int beta0 = x.beta0(p0);
            const T *as = x.a_at(i0, p0);
            T *abuf = x.abuf;
            // columns of C by NB; A packed panel by panel with the first B block
            gemm_n_blocks_packing_a(
                x.n, x.nb, h, x.mu,
                [&](int64_t j0, int64_t w) { x.cpb(w, kc, x.b_at(p0, j0), x.ldb, x.alpha, x.bbuf, kd * x.nu); },
                [&](int64_t r, int64_t hr) {
                    x.cpa(hr, kc, x.ta ? as + r * x.lda : as + r, x.lda, x.alpha, abuf + (r / x.mu) * kd * x.mu,
                          kd * x.mu);
                },
                [&](int64_t r, int64_t hr, int64_t j0, int64_t w) {
                    x.k0(hr, w, kc, abuf + (r / x.mu) * kd * x.mu, kd * x.mu, x.bbuf, kd * x.nu, 0,
                         x.c + i0 + r + j0 * x.ldc, x.ldc, beta0, GEMM_V1_KER_B_PACKED);
                });
        }
    }
}

/* Without its buffer, version 8 lets the kernel read B in place. */
template <class T, int MRMAX> void no_buffer_a_packed(const par_job<T> &x) {
    for (int64_t p0 = 0; p0 < x.k; p0 += x.kb) { // K by KB
        const int64_t kc = imin(x.kb, x.k - p0);
        const T *bs = x.tb ? x.b + p0 * x.ldb : x.b + p0;
        x.k0(x.m, x.n, kc, x.a + p0 * x.mu, x.lda, bs, x.ldb, x.tb, x.c, x.ldc, x.beta0(p0), GEMM_V1_KER_B_IN_PLACE);
    }
}

/* Without its buffer, version 32 packs A panels one at a time on the stack. */
template <class T, int MRMAX> void no_buffer_b_packed(const par_job<T> &x) {
    stack_a_panels<T, MRMAX>(x.ta, x.m, x.n, x.k, x.alpha, x.a, x.lda, x.b, x.ldb, x.c, x.ldc, x.beta == T(0), x.cpa,
                             x.k0, x.mu, x.nu);
}

/* The loop scheme of each kernel version, as data. */
template <class T, int MRMAX> struct version_scheme {
    int version;
    int which;          // the buffers it packs into
    bool beta0_travels; // beta = 0 goes to the kernel; other versions scale C by any beta != 1 first
    bool needs_minima;  // below m_min2, n_min2 or k_min2: the direct path
    bool needs_buffer;  // versions that read only what arrives packed need none
    void (*loops)(const par_job<T> &);
    void (*no_buffer)(const par_job<T> &); // when its buffer cannot be had (null: the direct path)

    static const version_scheme *find(int64_t version) {
        static const version_scheme table[] = {
            {GEMM_V1_VERSION_PACK_AB, GEMM_V1_BUFS_A_B_THIRD, true, true, true, &loops_pack_ab<T>, nullptr},
            {GEMM_V1_VERSION_PACK_A, GEMM_V1_BUFS_A_THIRD, false, true, true, &loops_pack_a<T>, nullptr},
            {GEMM_V1_VERSION_A_PACKED_PACK_B, GEMM_V1_BUFS_B_THIRD, true, false, true, &loops_a_packed_pack_b<T>,
             &no_buffer_a_packed<T, MRMAX>},
            {GEMM_V1_VERSION_A_PACKED, GEMM_V1_BUFS_THIRD, false, false, false, &loops_a_packed<T>, nullptr},
            {GEMM_V1_VERSION_B_PACKED_PACK_A, GEMM_V1_BUFS_A_THIRD, false, false, true, &loops_b_packed_pack_a<T>,
             &no_buffer_b_packed<T, MRMAX>},
            {GEMM_V1_VERSION_BOTH_PACKED, GEMM_V1_BUFS_THIRD, false, false, false, &loops_both_packed<T>, nullptr},
            {GEMM_V1_VERSION_M_OUTER, GEMM_V1_BUFS_A_B_THIRD, true, true, true, &loops_m_outer<T>, nullptr},
        };
        for (const version_scheme &v : table)
            if (v.version == version) return &v;
        return nullptr;
    }
};

/* The blocked driver: the version's beta pass, its buffers, its loops. */
template <class T, int MRMAX>
int par(const set_hooks<T> &hk, const char *transa, const char *transb, int64_t m, int64_t n, int64_t k, T alpha,
        const T *a, int64_t lda, const T *b, int64_t ldb, T beta, T *c, int64_t ldc, int64_t version,
        gemm_kernel_desc *d) {
    typedef gemm_v1_fn<T> F;
    if (m <= 0 || n <= 0) return 0;
    const bool ta = !zarn_blas_is_n(transa), tb = !zarn_blas_is_n(transb);
    const zint zm = m, zn = n, zk = k;
    if (d->mb == 0 || d->nb == 0 || d->kb == 0) hk.blks(&zm, &zn, &zk, d);
    if (version == GEMM_V1_VERSION_ASK) version = hk.version(&zm, &zn, &zk, d);
    const version_scheme<T, MRMAX> *v = version_scheme<T, MRMAX>::find(version);
    // beta pass of the version (an unknown version scales as the others do)
    if (v && v->beta0_travels) {
        if (beta != T(0) && beta != T(1)) {
            mscale<T>(m, n, beta, c, ldc);
            beta = T(1);
        }
    } else if (beta != T(1)) {
        mscale<T>(m, n, beta, c, ldc);
        beta = T(1);
    }
    if (alpha == T(0) || k <= 0) {
        // nothing to add; beta = 0 still clears C
        if (beta == T(0)) mscale<T>(m, n, T(0), c, ldc);
        return 0;
    }
    if (!v) return 1;
    const int64_t mu = d->m_unit, nu = d->n_unit, ku = d->k_unit;
    par_job<T> x = {ta,
                    tb,
                    m,
                    n,
                    k,
                    alpha,
                    beta,
                    a,
                    b,
                    c,
                    lda,
                    ldb,
                    ldc,
                    (typename F::copy)(ta ? d->copyat : d->copyan),
                    (typename F::copy)(tb ? d->copybt : d->copybn),
                    (typename F::ker)d->ker0,
                    mu,
                    nu,
                    ku,
                    rup(imax(d->mb, mu), mu),
                    rup(imax(d->nb, nu), nu),
                    imax(d->kb, 1),
                    nullptr,
                    nullptr};
    if (v->needs_minima && !(m >= d->m_min2 && n >= d->n_min2 && k >= d->k_min2)) {
        direct<T>(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
        return 0;
    }
    void *block = nullptr;
    if (v->needs_buffer) {
        get_bufs_size<T>(v->which, GEMM_V1_SIZE_LIMITED, &zm, &zn, &zk, d);
        get_bufs(v->which, &block, d);
        if (zarn_serv_check_ptr_and_warn(block, hk.name) != 0) {
            if (v->no_buffer) {
                zarn_blas_v1_set_last_path(2);
                v->no_buffer(x);
            } else {
                direct<T>(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
            }
            return 0;
        }
    }
    zarn_blas_v1_set_last_path(3);
    x.abuf = (T *)d->a_buf;
    x.bbuf = (T *)d->b_buf;
    v->loops(x);
    if (block) zarn_serv_deallocate(block);
    return 0;
}

/* ------------------------------------------------------------------ */
/* No-copy path: A and B read in place                                  */
/* ------------------------------------------------------------------ */
/* C := alpha*acc + beta*C for one column segment; beta0: C not read. */
template <class T> inline T nc_out(T acc, T alpha, T beta, int beta0, T cold) {
    if (beta0) return alpha * acc;
    if (beta == T(1)) return cold + alpha * acc;
    return beta * cold + alpha * acc;
}

/* A not transposed: MR x NC register tiles loading A's columns in place. */
template <class Tr, int MV, int NC, bool TB>
inline void nc_tile(int64_t k, const typename Tr::T *a, int64_t lda, const typename Tr::T *b, int64_t ldb,
                    typename Tr::T alpha, typename Tr::T beta, int beta0, typename Tr::T *c, int64_t ldc) {
    typedef typename Tr::T T;
    typedef typename Tr::V V;
    constexpr int W = Tr::W;
    V acc[NC][MV];
    for (int j = 0; j < NC; ++j)
        for (int v = 0; v < MV; ++v) acc[j][v] = Tr::zero();
    for (int64_t p = 0; p < k; ++p) {
        V av[MV];
        for (int v = 0; v < MV; ++v) av[v] = Tr::load(a + p * lda + v * W);
        for (int j = 0; j < NC; ++j) {
            const V bb = Tr::set1(TB ? b[j + p * ldb] : b[p + j * ldb]);
            for (int v = 0; v < MV; ++v) acc[j][v] = Tr::add(acc[j][v], Tr::mul(av[v], bb));
        }
    }
    const V va = Tr::set1(alpha), vb = Tr::set1(beta);
    for (int j = 0; j < NC; ++j)
        for (int v = 0; v < MV; ++v) {
            T *cp = c + j * ldc + v * W;
            V r = Tr::mul(va, acc[j][v]);
            if (!beta0) r = Tr::add(beta == T(1) ? Tr::load(cp) : Tr::mul(vb, Tr::load(cp)), r);
            Tr::store(cp, r);
        }
}

template <class Tr, int MV, int NR, bool TA, bool TB>
void nocopy(int64_t m, int64_t n, int64_t k, typename Tr::T alpha, const typename Tr::T *a, int64_t lda,
            const typename Tr::T *b, int64_t ldb, typename Tr::T beta, int beta0, typename Tr::T *c, int64_t ldc) {
    typedef typename Tr::T T;
    constexpr int MR = MV * Tr::W;
    int64_t i_vec = 0;
    if (!TA) {
        // full row tiles with full column groups; the rest element by element
        i_vec = m / MR * MR;
        const int64_t j_vec = n / NR * NR;
        for (int64_t j0 = 0; j0 < j_vec; j0 += NR)
            for (int64_t i0 = 0; i0 < i_vec; i0 += MR)
                nc_tile<Tr, MV, NR, TB>(k, a + i0, lda, TB ? b + j0 : b + j0 * ldb, ldb, alpha, beta, beta0,
                                        c + i0 + j0 * ldc, ldc);
        for (int64_t j0 = j_vec; j0 < n; ++j0)
            for (int64_t i0 = 0; i0 < i_vec; i0 += MR)
                nc_tile<Tr, MV, 1, TB>(k, a + i0, lda, TB ? b + j0 : b + j0 * ldb, ldb, alpha, beta, beta0,
                                       c + i0 + j0 * ldc, ldc);
    }
    for (int64_t j = 0; j < n; ++j) {
        T *cj = c + j * ldc;
        for (int64_t i = i_vec; i < m; ++i) {
            T s = T(0);
            for (int64_t p = 0; p < k; ++p)
                s += (TA ? a[p + i * lda] : a[i + p * lda]) * (TB ? b[j + p * ldb] : b[p + j * ldb]);
            cj[i] = nc_out<T>(s, alpha, beta, beta0, beta0 ? T(0) : cj[i]);
        }
    }
}

/* Fixed-size no-copy kernel (both not transposed, m = M, k = K). */
template <class T, int M, int K>
void nocopy_fixed(int64_t n, T alpha, const T *a, int64_t lda, const T *b, int64_t ldb, T beta, int beta0, T *c,
                  int64_t ldc) {
    for (int64_t j = 0; j < n; ++j) {
        T acc[M];
        for (int i = 0; i < M; ++i) acc[i] = T(0);
        for (int p = 0; p < K; ++p) {
            const T bp = b[p + j * ldb];
            for (int i = 0; i < M; ++i) acc[i] += a[i + p * lda] * bp;
        }
        T *cj = c + j * ldc;
        for (int i = 0; i < M; ++i) cj[i] = nc_out<T>(acc[i], alpha, beta, beta0, beta0 ? T(0) : cj[i]);
    }
}

/* Planner (xgemm) of the mc and mc3 sets; the avx set wraps it. */
template <class T> struct planner_ops {
    void (*zero)(gemm_kernel_desc *);
    void (*optimal)(gemm_kernel_desc *);
    typename gemm_v1_fn<T>::xgemm_par xpar;
    int (*version)(const zint *, const zint *, const zint *, gemm_kernel_desc *);
};

template <class T>
void planner(const planner_ops<T> &po, const char *transa, const char *transb, const zint *m, const zint *n,
             const zint *k, const T *alpha, const T *a, const zint *lda, const T *b, const zint *ldb, const T *beta,
             T *c, const zint *ldc, bool scale_beta0, bool skip_small = false) {
    const bool ta = !zarn_blas_is_n(transa), tb = !zarn_blas_is_n(transb);
    // 1-2. empty, then tiny problems
    if (*m <= 0 || *n <= 0) return;
    if (!skip_small && *m <= 10 && *n <= 10 && *k >= 1 && *k <= 10 && *beta == T(1)) {
        zarn_blas_v1_set_last_path(1);
        sm_01_10<T>(ta, tb, *m, *n, *k, *alpha, a, *lda, b, *ldb, c, *ldc);
        return;
    }
    // 3. descriptor
    gemm_kernel_desc d;
    po.zero(&d);
    po.optimal(&d);
    // 4-5. beta pass, alpha = 0
    T be = *beta;
    if (be != T(1) && (scale_beta0 || be != T(0))) {
        mscale<T>(*m, *n, be, c, *ldc);
        be = T(1);
    }
    if (*alpha == T(0)) {
        mscale<T>(*m, *n, be, c, *ldc);
        return;
    }
    // 6. below the register granule: direct path
    if (*m < d.m_unit || *n < d.n_unit || *k < d.k_unit) {
        direct<T>(ta, tb, *m, *n, *k, *alpha, a, *lda, b, *ldb, be, c, *ldc);
        return;
    }
    // 7. blocked driver
    ((typename gemm_v1_fn<T>::blks)d.get_blks_size)(m, n, k, &d);
    const zint ver = po.version(m, n, k, &d);
    po.xpar(transa, transb, m, n, k, alpha, a, lda, b, ldb, &be, c, ldc, ver, &d);
}

} // namespace v1
} // namespace

#endif /* ZARN_GEMM_V1_KERNELS_H */
