// Partition kernels of the cnr_def set for two processor families of
// another vendor (brc, bdz): their blocking-information functions, panel
// buffers and blocked products.  Deterministic, with a separate rounding
// after every multiply and every add, in a fixed order: C is scaled by beta
// first; then for each k block (increasing), each element gets
// t = sum of (alpha*A(i,p))*B(p,j) over the block from zero, and C += t.
#include <string.h>

#include "blas/gemm_v1.h"

namespace {

inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }
// Rounds v up to a multiple of u, for v not negative and u positive: rup(130, 4) is 132, and
// rup(132, 4) stays 132.
inline int64_t rup(int64_t v, int64_t u) { return (v + u - 1) / u * u; }

// k block with unit u and the two limits (256, 512 for the normal forms).
int64_t kb_part(int64_t k, int64_t u, int64_t lo, int64_t hi) {
    // A k below lo is covered by one block, since the result is at least k. The floor of 128 may
    // exceed both k and lo, which is harmless because blocked cuts the block to what is left of k.
    if (k < lo) return imax(rup(k, u), 128);
    if (k == lo || k >= hi) return lo;
    // Strictly between lo and hi, k is split into near halves instead of one full block and a
    // short rest. With u = 4, k = 300 has h = 150, not a multiple of 4, so the result is 4 * 37 +
    // 4 = 152 and the blocks are 152 and 148. An odd k whose h is a multiple of u gets a third
    // block: 257 gives 128, 128 and 1.
    const int64_t h = k / 2;
    if (h % u == 0) return h;
    return u * (k / (2 * u)) + u;
}

// a must be a power of two for the mask to work. The result can lie up to a - 1 bytes past p, so
// allocations need that much slack and must be freed through the original pointer.
char *align_up(char *p, uintptr_t a) { return (char *)(((uintptr_t)p + a - 1) & ~(a - 1)); }

// With beta zero the old C is never read, so NaN or uninitialised contents do not survive. With
// beta one C is not touched at all.
template <class T> void scale(int64_t m, int64_t n, T beta, T *c, int64_t ldc) {
    if (beta == T(1)) return;
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) c[i + j * ldc] = beta == T(0) ? T(0) : beta * c[i + j * ldc];
}

// The blocked product over given blocks; pa/pb null: operand read in place.
template <class T>
void blocked(bool ta, bool tb, int64_t m, int64_t n, int64_t k, T alpha, const T *a, int64_t lda, const T *b,
             int64_t ldb, T *c, int64_t ldc, int64_t mb, int64_t nb, int64_t kb, T *pa, T *pb) {
    // Of the three block sizes only kb can affect the result, because it decides where a partial
    // sum ends and is added to C. mb and nb only change the order in which elements are visited.
    // All three must be positive or the loops would not advance.
    for (int64_t p0 = 0; p0 < k; p0 += kb) {
        const int64_t kc = imin(kb, k - p0);
        for (int64_t j0 = 0; j0 < n; j0 += nb) {
            const int64_t w = imin(nb, n - j0);
            // The stride is the current kc, not kb, so a short last block is packed tightly and
            // the read below must use the same kc. At most nb * kb elements are written.
            if (pb) // B block, column by column: (p, j) at j*kc + p
                for (int64_t j = 0; j < w; ++j)
                    for (int64_t p = 0; p < kc; ++p)
                        pb[j * kc + p] = tb ? b[j0 + j + (p0 + p) * ldb] : b[p0 + p + (j0 + j) * ldb];
            for (int64_t i0 = 0; i0 < m; i0 += mb) {
                const int64_t h = imin(mb, m - i0);
                // This sits inside the column loop, so the A block is packed again for each j0.
                // Alpha is multiplied in here, one rounding per element, exactly as the in-place
                // read does it; that keeps both paths bit-identical.
                if (pa) // alpha*A block, row by row: (i, p) at i*kc + p
                    for (int64_t i = 0; i < h; ++i)
                        for (int64_t p = 0; p < kc; ++p)
                            pa[i * kc + p] = alpha * (ta ? a[p0 + p + (i0 + i) * lda] : a[i0 + i + (p0 + p) * lda]);
                for (int64_t j = 0; j < w; ++j)
                    for (int64_t i = 0; i < h; ++i) {
                        // The sum starts from zero, not from C, and runs in increasing p.
                        // Accumulating straight into C or reordering p would change the rounding.
                        T t = T(0);
                        for (int64_t p = 0; p < kc; ++p) {
                            const T av = pa ? pa[i * kc + p]
                                            : alpha * (ta ? a[p0 + p + (i0 + i) * lda] : a[i0 + i + (p0 + p) * lda]);
                            const T bv =
                                pb ? pb[j * kc + p] : (tb ? b[j0 + j + (p0 + p) * ldb] : b[p0 + p + (j0 + j) * ldb]);
                            t = t + av * bv;
                        }
                        T *cp = c + i0 + i + (j0 + j) * ldc;
                        *cp = *cp + t;
                    }
            }
        }
    }
}

// T does not occur in the signature, so the float products can pass the double-precision
// information functions unchanged.
template <class T>
using info_fn = zint (*)(const zint *, const zint *, const zint *, zint *, zint *, zint *, zint *, zint *, zint *);

// One partition product: blocks from the information function, buffers
// from the family's getbufs (which: 1 A only, 3 A and B; bdz always both).
template <class T> int part(info_fn<T> info, bool bdz, int which, ZARN_V1_ARGS(T)) {
    const int64_t M = *m, N = *n, K = *k;
    if (M <= 0 || N <= 0) return 0;
    // Scaling must happen exactly once and before the product, since blocked only adds to C. It
    // also comes before the alpha and K test, so beta still applies when there is no product to
    // add; A and B are then not read.
    scale<T>(M, N, *beta, c, *ldc);
    if (*alpha == T(0) || K <= 0) return 0;
    // The sizes start at zero because some information functions fill in only those that are zero
    // and keep other values as the caller's choice.
    zint mb = 0, nb = 0, kb = 0, mu = 0, nu = 0, ku = 0;
    info(m, n, k, &mb, &nb, &kb, &mu, &nu, &ku);
    mb = imax(mb, 1);
    nb = imax(nb, 1);
    kb = imax(kb, 1);
    // panels are sized in elements of T; the byte counts are those of doubles
    void *block = nullptr;
    T *pa = nullptr, *pb = nullptr;
    if (bdz) {
        double *da, *db;
        zarn_blas_cnr_def_dgemm_getbufs_bdz(mb, nb, kb, &block, &da, &db);
        pa = (T *)da;
        pb = (T *)db;
    } else {
        double *da, *side, *db;
        // The return code is not needed: a failed allocation leaves block null, which is tested
        // below for both families.
        zarn_blas_cnr_def_dgemm_getbufs_brc(which, mb, nb, kb, &block, &da, &side, &db);
        pa = (T *)da;
        pb = which == 3 ? (T *)db : nullptr;
    }
    const bool ta = !zarn_blas_is_n(transa), tb = !zarn_blas_is_n(transb);
    if (zarn_serv_check_ptr_and_warn(block, sizeof(T) == 8 ? "DGEMM" : "SGEMM") != 0) {
        // no panels: the same order, operands read in place
        blocked<T>(ta, tb, M, N, K, *alpha, a, *lda, b, *ldb, c, *ldc, mb, nb, kb, nullptr, nullptr);
        return 0;
    }
    blocked<T>(ta, tb, M, N, K, *alpha, a, *lda, b, *ldb, c, *ldc, mb, nb, kb, pa, pb);
    // The panels point into block, so this one call releases them all.
    zarn_serv_deallocate(block);
    return 0;
}

} // namespace

extern "C" {

// Overwrites whatever the caller passed. kb has to be set first because mb is derived from it: kb
// = 256 gives 61440 / 256 = 240 rows at most, kb = 152 gives 404, cut to 400 as a multiple of 8.
zint zarn_blas_cnr_def_dgemm_blk_info_0_brc(const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb,
                                            zint *mu, zint *nu, zint *ku) {
    *kb = kb_part(*k, 4, 256, 512);
    *mb = imin(61440 / *kb / 8 * 8, imax(*m, 4));
    *nb = imin(imax(*n, 4), 5000);
    *mu = 4;
    *nu = 4;
    *ku = 4;
    return 0;
}
// Non-zero mb, nb and kb are inputs and stay as they are; only zeros are replaced, so callers must
// initialise all three.
zint zarn_blas_cnr_def_dgemm_blk_info_1_brc(const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb,
                                            zint *mu, zint *nu, zint *ku) {
    if (*kb == 0) *kb = kb_part(*k, 4, 256, 512);
    if (*mb == 0) *mb = imin(rup(imax(*m, 1), 4), 128);
    if (*nb == 0) *nb = imin(imax(*n, 4), 384);
    *mu = 4;
    *nu = 4;
    *ku = 4;
    return 0;
}
// Same convention as the brc form above: zero asks for a default. Rows are rounded up to 12, so m
// = 100 gives 108, and the cap 504 is itself a multiple of 12.
static zint bdz_info(const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb, zint *mu, zint *nu,
                     zint *ku, int64_t lo, int64_t hi) {
    if (*kb == 0) *kb = kb_part(*k, 2, lo, hi);
    if (*mb == 0) *mb = imin(rup(imax(*m, 1), 12), 504);
    if (*nb == 0) *nb = imin(imax(*n, 4), 5000);
    *mu = 12;
    *nu = 4;
    *ku = 2;
    return 0;
}
zint zarn_blas_cnr_def_dgemm_blk_info_bdz(const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb,
                                          zint *mu, zint *nu, zint *ku) {
    return bdz_info(m, n, k, mb, nb, kb, mu, nu, ku, 256, 512);
}
// The lower limits change the k blocks and so possibly the last bits of the result: k = 100 is cut
// into 50 and 50 here, but stays one block with the limits 256 and 512.
zint zarn_blas_cnr_def_dgemm_blk_info_hi_thr_bdz(const zint *m, const zint *n, const zint *k, zint *mb, zint *nb,
                                                 zint *kb, zint *mu, zint *nu, zint *ku) {
    return bdz_info(m, n, k, mb, nb, kb, mu, nu, ku, 80, 160);
}
// The single-precision bdz forms have nothing to do.
zint zarn_blas_cnr_def_sgemm_blk_info_bdz(const zint *, const zint *, const zint *, zint *, zint *, zint *, zint *,
                                          zint *, zint *) {
    return 0;
}
zint zarn_blas_cnr_def_sgemm_blk_info_hi_thr_bdz(const zint *, const zint *, const zint *, zint *, zint *, zint *,
                                                 zint *, zint *, zint *) {
    return 0;
}

// Must stay in step with the layout in getbufs_brc. For which = 3 the alignment steps and the gap
// take at most 4095 + 127 + 256 + 4095 = 8573 bytes, which the constant 21760 covers.
zint zarn_blas_cnr_def_dgemm_getbufs_brc_bytes(zint which, zint mb, zint nb, zint kb) {
    switch (which) {
    case 1:
        return (mb * 8 + 64) * kb + 13056;
    case 3:
        return ((mb + nb) * 8 + 64) * kb + 21760;
    case 2:
        return (nb * 8 + 64) * kb + 13568;
    default:
        return kb * 64 + 4864;
    }
}

// The caller owns *block and frees that pointer, not the panels. On failure it returns 1 with
// every output null; a panel not asked for through which is null as well.
int zarn_blas_cnr_def_dgemm_getbufs_brc(zint which, zint mb, zint nb, zint kb, void **block, double **pa, double **side,
                                        double **pb) {
    char *base = (char *)zarn_serv_allocate((size_t)zarn_blas_cnr_def_dgemm_getbufs_brc_bytes(which, mb, nb, kb), 128);
    *block = base;
    *pa = *side = *pb = nullptr;
    if (!base) return 1;
    const bool wa = which == 1 || which == 3, wb = which == 2 || which == 3;
    char *p = align_up(base, 4096);
    if (wa) {
        *pa = (double *)p;
        p += mb * kb * 8;
    }
    // The side area starts 256 bytes past a 128-byte boundary and takes 64 bytes per unit of kb,
    // between the A and B panels.
    p = align_up(p, 128) + 256;
    *side = (double *)p;
    p += 64 * kb;
    if (wb) *pb = (double *)align_up(p, 4096);
    return 0;
}
// Both panels are always laid out, each on a 4096-byte boundary. The two alignments lose at most
// 8190 bytes, within the 16896 added to the request.
int zarn_blas_cnr_def_dgemm_getbufs_bdz(zint mb, zint nb, zint kb, void **block, double **pa, double **pb) {
    char *base = (char *)zarn_serv_allocate((size_t)(kb * (mb + nb) * 8 + 16896), 128);
    *block = base;
    *pa = *pb = nullptr;
    if (!base) return 1;
    char *p = align_up(base, 4096);
    *pa = (double *)p;
    *pb = (double *)align_up(p + mb * kb * 8, 4096);
    return 0;
}
void zarn_blas_cnr_def_dgemm_freebufs_brc(void *block) { zarn_serv_deallocate(block); }
void zarn_blas_cnr_def_dgemm_freebufs_bdz(void *block) { zarn_serv_deallocate(block); }

// The two trailing pointers are accepted but ignored, and which has no effect when bdz is true.
#define CNR_PART_D(name, info, bdz, which)                                                                             \
    int zarn_blas_cnr_def_##name(ZARN_V1_ARGS(double), void *, void *) {                                               \
        return part<double>(zarn_blas_cnr_def_##info, bdz, which, transa, transb, m, n, k, alpha, a, lda, b, ldb,      \
                            beta, c, ldc);                                                                             \
    }
CNR_PART_D(xdgemm0_0_brc, dgemm_blk_info_0_brc, false, 3)
CNR_PART_D(xdgemm0_1_brc, dgemm_blk_info_0_brc, false, 1)
CNR_PART_D(xdgemm1_0_brc, dgemm_blk_info_1_brc, false, 3)
CNR_PART_D(xdgemm1_1_brc, dgemm_blk_info_1_brc, false, 1)
CNR_PART_D(xdgemm1_brc, dgemm_blk_info_1_brc, false, 3)
CNR_PART_D(xdgemm_bdz, dgemm_blk_info_bdz, true, 3)
CNR_PART_D(xdgemm_hi_thr_bdz, dgemm_blk_info_hi_thr_bdz, true, 3)

// B stays in place while its k x n panel would fit in 256 KiB.
int zarn_blas_cnr_def_xdgemm0_brc(ZARN_V1_ARGS(double), void *w1, void *w2) {
    // k and n are capped as the blocking caps them, so from k = 256 on, B stays in place up to n =
    // 128 (exactly 262144 bytes) and is packed from 129. Both targets use the same information
    // function, hence the same k blocks and the same bits.
    if (imin(*k, 256) * imin(*n, 5000) * 8 <= 262144)
        return zarn_blas_cnr_def_xdgemm0_1_brc(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, w1, w2);
    return zarn_blas_cnr_def_xdgemm0_0_brc(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, w1, w2);
}

// Float panels are requested with double-sized byte counts, so they fill only half of the space
// reserved for them.
int zarn_blas_cnr_def_xsgemm0_brc(ZARN_V1_ARGS(float), void *, void *) {
    return part<float>(zarn_blas_cnr_def_dgemm_blk_info_0_brc, false, 3, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                       beta, c, ldc);
}
int zarn_blas_cnr_def_xsgemm1_brc(ZARN_V1_ARGS(float), void *, void *) {
    return part<float>(zarn_blas_cnr_def_dgemm_blk_info_1_brc, false, 3, transa, transb, m, n, k, alpha, a, lda, b, ldb,
                       beta, c, ldc);
}
// The single-precision bdz forms have nothing to do.
int zarn_blas_cnr_def_xsgemm_bdz(ZARN_V1_ARGS(float), void *, void *) { return 0; }
int zarn_blas_cnr_def_xsgemm_hi_thr_bdz(ZARN_V1_ARGS(float), void *, void *) { return 0; }

} // extern "C"
