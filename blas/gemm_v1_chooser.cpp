// Older-generation GEMM driver: the strategy chooser, which fills the
// prototype (gemm_v1_parts.h lists the other pieces).
#include "blas/gemm_v1_parts.h"

using namespace gemm_v1;

namespace {

/* ------------------------------------------------------------------ */
/* Strategy chooser                                                     */
/* ------------------------------------------------------------------ */
void one_d(gemm_v1_prototype *p, int64_t m, int64_t n) {
    // A square C goes to columns, since n < m is false at n == m. The grid stays as the caller
    // left it, 1 x 1 after clear_choice, and nthreads is not rounded, so an odd team keeps its
    // whole size.
    p->strategy = n < m ? GEMM_V1_1D_ROW : GEMM_V1_1D_COL;
    p->kernel_version = GEMM_V1_VERSION_ASK;
}

// Nothing here checks that rows * cols equals nthreads; the callers keep that rule by passing a
// row count that divides P.
void bsrc(gemm_v1_prototype *p, int64_t rows, int64_t cols, int version) {
    p->strategy = GEMM_V1_2D_BSRC;
    p->row_parts = rows;
    p->col_parts = cols;
    p->kernel_version = version;
}

// Row parts of the classes 3 and 5 (P even).
int64_t rows_35(int64_t m, int64_t n, int64_t P) {
    // With P = 8, a 10000 x 1000 C is cut into 8 row parts and a 100 x 1000 C into 1. Otherwise P
    // = 16 gives 4 (a 4 x 4 grid), while 8 and 12 give 2. The result divides P only if P is even,
    // so round P before the call.
    if (4 * n < m) return P;
    if (m * P < n) return 1;
    if (P % 4 == 0 && P != 12 && P >= 11) return 4;
    return 2;
}

// P x 1, 1 x P or 2 x P/2 for the classes 2 and 4 when the product is not large.
void bsrc_24(gemm_v1_prototype *p, int64_t m, int64_t n, int64_t P, int version) {
    // With P = 8, m = 100 and n = 1000, m * P = 800 is below n and the grid is 1 x 8; with n = 800
    // it is 2 x 4. P must be even here, or P / 2 would drop a thread.
    if (n * P < m)
        bsrc(p, P, 1, version);
    else if (m * P < n)
        bsrc(p, 1, P, version);
    else
        bsrc(p, 2, P / 2, version);
}

// Picks the grid, and for some classes a partition kernel, for a set without blocking support.
// opsv must point to the table of the precision that dbl names, because it is cast back on that
// flag alone.
void no_support(gemm_v1_prototype *p, bool dbl, int64_t m, int64_t n, int64_t k, const void *opsv) {
    (void)k;
    const int64_t P = p->nthreads;
    const int cls = p->cpu_class;
    if (dbl && (cls == GEMM_V1_CLASS_BARCELONA || cls == GEMM_V1_CLASS_BULLDOZER)) {
        const gemm_v1_ops<double> *o = (const gemm_v1_ops<double> *)opsv;
        // An odd team or a C more than twice as long one way as the other is cut along its longer
        // side only. Otherwise P = 8 gives 4 x 2 and P = 6 gives 2 x 3.
        if (P % 2 == 1 || 2 * n < m || 2 * m < n) {
            if (n < m)
                bsrc(p, P, 1, GEMM_V1_VERSION_ASK);
            else
                bsrc(p, 1, P, GEMM_V1_VERSION_ASK);
        } else {
            const int64_t r = P % 4 == 0 ? 4 : 2;
            bsrc(p, r, P / r, GEMM_V1_VERSION_ASK);
        }
        if (cls == GEMM_V1_CLASS_BARCELONA) {
            // This reads col_parts, so it must follow the bsrc calls above. The division
            // truncates: with two column parts n = 769 gives 384 and counts as narrow, n = 770
            // gives 385 and does not.
            const bool narrow = n / p->col_parts < 385;
            p->kernel = (void *)(narrow ? o->part1_1_brc : o->part0_brc);
            p->blk_info = (void *)(narrow ? o->info1_brc : o->info0_brc);
        } else {
            p->kernel = (void *)(P > 15 ? o->part_hi_thr_bdz : o->part_bdz);
            p->blk_info = (void *)(P > 15 ? o->info_hi_thr_bdz : o->info_bdz);
        }
        return;
    }
    one_d(p, m, n);
    // blk_info stays null here, so choose_without_blocking does not ask this kernel for its
    // blocks.
    if (!dbl && cls == GEMM_V1_CLASS_BARCELONA) p->kernel = (void *)((const gemm_v1_ops<float> *)opsv)->part0_brc;
}

template <class T>
void shared_sizes(const gemm_v1_ops<T> *o, int64_t m, int64_t n, int64_t k, gemm_kernel_desc *desc,
                  gemm_v1_prototype *p) {
    if (p->strategy == GEMM_V1_1D_WITH_COPY_0) {
        // The size query runs on a copy of the descriptor, so whatever it stores there does not
        // reach the caller's; only the shift and the byte count are carried into the prototype.
        gemm_kernel_desc d = *desc;
        const zint zm = m, zn = n, zk = k;
        o->get_bufs_size(GEMM_V1_BUFS_B, GEMM_V1_SIZE_LIMITED, &zm, &zn, &zk, &d);
        p->b_count = 1;
        p->b_shift = d.b_align_shift;
        p->b_size = d.b_buf_bytes;
    } else if (p->strategy == GEMM_V1_2D_ACOPY_N) {
        gemm_kernel_desc d = *desc;
        const zint zm = m, zn = n, zk = k;
        o->get_bufs_size(GEMM_V1_BUFS_A, GEMM_V1_SIZE_LIMITED, &zm, &zn, &zk, &d);
        // One shared A buffer is asked for per row part, so row_parts must be final before this
        // point. The driver allocates them as one block.
        p->a_count = (int32_t)p->row_parts;
        p->a_shift = d.a_align_shift;
        p->a_size = d.a_buf_bytes;
    }
}

template <class T>
void finish(const gemm_v1_ops<T> *o, int64_t m, int64_t n, int64_t k, gemm_kernel_desc *desc, gemm_v1_prototype *p,
            int64_t mb, int64_t nb, int64_t kb) {
    p->mb = mb;
    p->nb = nb;
    p->kb = kb;
    // The blocks must be in the descriptor before shared_sizes runs, because the buffer sizes are
    // worked out from a copy of it.
    o->set_blks_size(mb, nb, kb, desc);
    shared_sizes<T>(o, m, n, k, desc, p);
}

} // namespace

namespace {
// The fields of the prototype that a choice sets, cleared before it.
void clear_choice(gemm_v1_prototype *p) {
    // The counts must start at zero because the driver allocates a shared buffer whenever one is
    // positive. The 1 x 1 grid is what plans without a grid of their own keep, such as the
    // one-dimensional ones and 2D_ABCOPY.
    p->a_count = p->b_count = 0;
    p->kernel = nullptr;
    p->blk_info = nullptr;
    p->kernel_version = GEMM_V1_VERSION_ASK;
    p->row_parts = p->col_parts = 1;
}

// What the choosers of both precisions share: the choice cleared and, for
// a set without blocking support (the reproducible set), the choice made,
// with the blocking information of the partition kernel it names.  True
// when the choice is made.
template <class T> bool choose_without_blocking(zint m, zint n, zint k, gemm_kernel_desc *desc, gemm_v1_prototype *p) {
    clear_choice(p);
    if (p->api_support) return false;
    no_support(p, sizeof(T) == 8, m, n, k, ops_of<T>());
    // The partition kernel's blocks go to the prototype, while its three units are written
    // straight into the descriptor. Without blk_info neither is touched.
    if (p->blk_info && desc) {
        zint mb = 0, nb = 0, kb = 0;
        ((typename gemm_v1_fn<T>::blk_info)p->blk_info)(&m, &n, &k, &mb, &nb, &kb, &desc->m_unit, &desc->n_unit,
                                                        &desc->k_unit);
        p->mb = mb;
        p->nb = nb;
        p->kb = kb;
    }
    return true;
}
} // namespace

namespace {
// The double-precision rules of the chooser (P threads, processor class
// cls): the plan, its grid, kernel version and the blocks it overrides.
void rules_d(gemm_v1_prototype *p, int64_t m, int64_t n, int64_t k, int64_t &mb, int64_t &nb, int64_t &kb) {
    int64_t P = p->nthreads;
    const int cls = p->cpu_class;
    switch (cls) {
    case GEMM_V1_CLASS_SSSE3_NO_SSE41:
        // Rounds the team down to an even number, at least 2: 7 becomes 6. The result is stored
        // back so that the plan and its grid agree on the thread count.
        P = imax(2, P / 2 * 2);
        p->nthreads = (int32_t)P;
        if (m >= 8000 && k <= 512 && n >= 3000 && n < m) {
            p->strategy = GEMM_V1_1D_WITH_COPY_0;
            p->kernel_version = GEMM_V1_VERSION_B_PACKED_PACK_A;
            mb = 512;
        } else {
            int64_t r;
            // With P = 8 and k = 100, m = 1000 and n = 200 give 4 * n = 800 < m and so 8 row
            // parts; k = 50 would bring it back to 2. The value m = 128 is taken out of the m <
            // 201 rule, but still falls under the k <= 50 one.
            if (m * P < n)
                r = 1;
            else if (4 * n >= m || (m < 201 && m != 128) || (m < 801 && k <= 50))
                r = 2;
            else
                r = P;
            bsrc(p, r, P / r, GEMM_V1_VERSION_PACK_A);
        }
        break;
    case GEMM_V1_CLASS_SSSE3_LARGE_LLC:
    case GEMM_V1_CLASS_SSSE3_SMALL_LLC: {
        // A team of 3, 5 or 7 keeps its odd thread by going one-dimensional; from 9 up the odd
        // thread is given up for an even grid.
        if (P % 2 == 1 && P < 8) {
            one_d(p, m, n);
            break;
        }
        P = imax(2, P / 2 * 2);
        p->nthreads = (int32_t)P;
        bool large, xgemm_p = false;
        if (cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC && P == 24) {
            // For k <= 127 a product is large only from m = 7000 and n = 3000; for k from 128 to
            // 149, m and n of 1200 are enough. From k = 150 on, just two thin shapes are excluded.
            if (m * 24 < n || m < 500 || n < 500)
                large = false;
            else if (k <= 149)
                large = !((m < 7000 && (m < 1200 || n <= 1199 || k <= 127)) ||
                          (m >= 7000 && n < 3000 && (n <= 1199 || k <= 127)));
            else
                large = !((m > 13999 && n < 513) || (m <= 13999 && m <= 600 && n > 1999));
            // Splits the large products again: from k = 257 most shapes move to the 2D_XGEMM_P
            // plan. A 5000 x 5000 C is held back by the multiple-of-5000 test and stays with
            // 2D_ABCOPY.
            if (large && k > 149 && k >= 257 && (m <= 9999 || k > 512) && !(m % 5000 == 0 && n % 5000 == 0) &&
                (m <= 4700 || n <= 999 || n >= 4001))
                xgemm_p = true;
        } else {
            // Same idea with other limits: m must reach 1000 and m * P must reach n. A 2000 x 2000
            // C is large at k = 140 but not at k = 100, where m >= 7000 and n >= 3000 are needed.
            large = !(m * P < n || m <= 999 ||
                      (k < 150 && ((m > 6999 && n < 3000 && (n <= 1199 || k <= 127)) ||
                                   (m <= 6999 && (m <= 1199 || n <= 1199 || k <= 127)))) ||
                      (k >= 150 && n <= 999));
        }
        if (xgemm_p) {
            p->strategy = GEMM_V1_2D_XGEMM_P;
            p->row_parts = 2;
            p->col_parts = P / 2;
            p->kernel_version = GEMM_V1_VERSION_ASK;
            mb = 200;
            nb = 800;
            kb = 128;
        } else if (large) {
            p->strategy = GEMM_V1_2D_ABCOPY;
            p->kernel_version = GEMM_V1_VERSION_BOTH_PACKED;
            // On the large-cache class m = 8000 gets blocks of 704 rows at k = 600 and of 1024 at
            // k = 300. kb keeps the value that came in with the descriptor.
            mb = cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC ? 448 : (m >= 7001 && (k == 256 || k >= 512) ? 704 : 1024);
            nb = 8;
        } else {
            bsrc_24(p, m, n, P, GEMM_V1_VERSION_PACK_A);
        }
        break;
    }
    case GEMM_V1_CLASS_SSE42:
    case GEMM_V1_CLASS_AVX: {
        bool use_bsrc;
        if (P < 8) {
            // With 5 threads, m = n = 100 leaves 20 rows each and takes the grid with 4 threads,
            // while m = n = 1000 leaves 200 and goes one-dimensional with all 5.
            use_bsrc = P % 2 == 0 || (m >= n && m / P < 32);
            if (!use_bsrc) {
                one_d(p, m, n);
                break;
            }
        } else {
            // The shared packed A needs m >= 200, n >= 128 and k < 5 * n. Below m = 1000 it also
            // needs exactly 8 threads and k from 200 to 2 * m.
            use_bsrc = m <= 199 || n <= 127 || k >= 5 * n || (m <= 999 && (P > 8 || k <= 199 || k > 2 * m)) ||
                       (m == 1000 && (k <= 199 || k > 2 * m));
            // Tested on the unrounded P: 12, 32 and 40 pass, 9 and 36 fall back to the grid. A
            // team that gets past this is a multiple of 4, so the rounding below leaves it
            // unchanged.
            if (!use_bsrc) use_bsrc = !(P == 8 || (P % 4 == 0 && P <= 32) || P % 8 == 0);
        }
        P = imax(2, P / 2 * 2);
        p->nthreads = (int32_t)P;
        if (use_bsrc) {
            const int64_t r = rows_35(m, n, P);
            bsrc(p, r, P / r, cls == GEMM_V1_CLASS_AVX ? GEMM_V1_VERSION_M_OUTER : GEMM_V1_VERSION_PACK_A);
            break;
        }
        // g divides P for the teams that arrive here: 16 gives 4, 24 gives 4 and 40 gives 5.
        const int64_t g = (P >= 31 && P != 32 && P != 33) ? P / 8 : (P < 3 ? P : 4);
        p->strategy = GEMM_V1_2D_ACOPY_N;
        if (cls == GEMM_V1_CLASS_SSE42) {
            p->row_parts = g;
            p->col_parts = P / g;
            p->kernel_version = GEMM_V1_VERSION_A_PACKED;
            mb = imin(m, p->l1_size > 4194304 ? 1000 : 384);
            nb = imin(n, 10000);
        } else {
            // The grid is turned round against the branch above, which also changes the number of
            // shared A buffers: with P = 40 there are 8 here and 5 there.
            p->col_parts = g;
            p->row_parts = P / g;
            p->kernel_version = GEMM_V1_VERSION_A_PACKED_PACK_B;
            mb = imin(m, 5000);
            nb = imin(n, 256);
        }
        break;
    }
    default:
        one_d(p, m, n);
        break;
    }
}

// The single-precision rules (same notation).
void rules_s(gemm_v1_prototype *p, int64_t m, int64_t n, int64_t k, int64_t &mb, int64_t &nb, int64_t &kb) {
    int64_t P = p->nthreads;
    const int cls = p->cpu_class;
    if (cls == GEMM_V1_CLASS_SSSE3_NO_SSE41 || cls == GEMM_V1_CLASS_SSSE3_LARGE_LLC ||
        cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC) {
        // Unlike the double rules, this rounds before any choice is made, so a team of 7 runs as 6
        // and none of these classes goes one-dimensional.
        P = imax(2, P / 2 * 2);
        p->nthreads = (int32_t)P;
    }
    switch (cls) {
    case GEMM_V1_CLASS_SSSE3_NO_SSE41:
        bsrc(p, 2, P / 2, GEMM_V1_VERSION_PACK_A);
        break;
    case GEMM_V1_CLASS_SSSE3_LARGE_LLC:
    case GEMM_V1_CLASS_SSSE3_SMALL_LLC: {
        bool large, xgemm_p = false;
        if (cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC && P == 24) {
            // Below k = 512 a large product needs m >= 7000, n >= 3000 and k >= 120. From 512 on,
            // the shapes left out are those with m from 700 to 800 and n >= 3000.
            if (m * 24 < n || m < 700 || n < 700)
                large = false;
            else if (k < 512)
                large = m >= 7000 && n >= 3000 && k >= 120;
            else {
                large = m > 800 || (m <= 800 && n < 3000);
                if (large)
                    xgemm_p = !((k == 512 && m >= 7000 && n >= 3000) || (m % 5000 == 0 && n % 5000 == 0) ||
                                (m >= 4800 && m <= 5400 && n >= 4000));
            }
        } else {
            large =
                !(m * P < n || m < 2048 || (k < 512 && (m < 7000 || n < 3000 || k < 120)) || (k >= 512 && n < 2048));
        }
        if (large && xgemm_p) {
            // The kernel version is not set here; it is still ASK from clear_choice.
            p->strategy = GEMM_V1_2D_XGEMM_P;
            p->row_parts = 2;
            p->col_parts = P / 2;
            mb = 200;
            nb = 800;
            kb = 128;
        } else if (large) {
            p->strategy = GEMM_V1_2D_ABCOPY;
            p->kernel_version = GEMM_V1_VERSION_BOTH_PACKED;
            mb = 1024;
            nb = 8;
        } else {
            bsrc_24(p, m, n, P, GEMM_V1_VERSION_PACK_A);
        }
        break;
    }
    case GEMM_V1_CLASS_SSE42:
    case GEMM_V1_CLASS_AVX:
        // With P = 5 and m = n = k = 1000 each quotient is 200, so all five threads run
        // one-dimensionally. At 600 the quotients are 120 and the team drops to 4 on a 2 x 2 grid.
        if (P % 2 == 1 && P < 12 &&
            ((m / P > 160 && n / P > 160 && k / P > 160) || m >= n * P || n >= m * P ||
             ((80 * P < m || 80 * P < n) && k >= 1600 * P))) {
            one_d(p, m, n);
            break;
        }
        P = imax(2, P / 2 * 2);
        p->nthreads = (int32_t)P;
        {
            const int64_t r = rows_35(m, n, P);
            bsrc(p, r, P / r, cls == GEMM_V1_CLASS_AVX ? GEMM_V1_VERSION_PACK_AB : GEMM_V1_VERSION_PACK_A);
        }
        break;
    default:
        one_d(p, m, n);
        break;
    }
}

// The chooser of both precisions: the precision's rules between the shared
// preamble and the blocks stored back into the descriptor.
template <class T>
void get_prototype(zint m, zint n, zint k, gemm_kernel_desc *desc, gemm_v1_prototype *p,
                   void (*rules)(gemm_v1_prototype *, int64_t, int64_t, int64_t, int64_t &, int64_t &, int64_t &)) {
    if (choose_without_blocking<T>(m, n, k, desc, p)) return;
    const gemm_v1_ops<T> *o = ops_of<T>();
    // The blocks already in the descriptor are the defaults, so get_blks_size must have run. A
    // rule overrides only the ones it cares about, and finish writes all three back.
    int64_t mb = desc->mb, nb = desc->nb, kb = desc->kb;
    rules(p, m, n, k, mb, nb, kb);
    finish<T>(o, m, n, k, desc, p, mb, nb, kb);
}
} // namespace

void zarn_blas_dgemm_omp_get_prototype(zint m, zint n, zint k, gemm_kernel_desc *desc, gemm_v1_prototype *p) {
    get_prototype<double>(m, n, k, desc, p, rules_d);
}

void zarn_blas_sgemm_omp_get_prototype(zint m, zint n, zint k, gemm_kernel_desc *desc, gemm_v1_prototype *p) {
    get_prototype<float>(m, n, k, desc, p, rules_s);
}

void zarn_blas_dgemm_omp_free_prototype_memory(void **buffer) {
    // The caller's pointer is cleared, so a second call does nothing. The driver relies on this
    // when it frees after a failed allocation and again at its end, in both precisions.
    if (buffer && *buffer) {
        zarn_serv_deallocate(*buffer);
        *buffer = nullptr;
    }
}

// A work plan forced by a test, with the kernel version and blocking
// that the chooser gives it.
template <class T>
void gemm_v1::force(const gemm_v1_ops<T> *o, int64_t m, int64_t n, int64_t k, gemm_kernel_desc *desc,
                    gemm_v1_prototype *p) {
    // Runs after the chooser and replaces its plan, but keeps the nthreads it may have rounded.
    // The set must support blocking, since finish calls set_blks_size.
    int64_t mb = desc->mb, nb = desc->nb, kb = desc->kb;
    const int strategy = get(forced.strategy);
    p->strategy = strategy;
    p->row_parts = get(forced.rows);
    p->col_parts = get(forced.cols);
    // The chooser's own plan may have asked for shared buffers. The request is dropped here, and
    // finish makes a new one if the forced plan needs it.
    p->a_count = p->b_count = 0;
    switch (strategy) {
    case GEMM_V1_2D_BSRC:
    case GEMM_V1_2D_IMPROVED_BSRC:
        p->kernel_version = p->cpu_class == GEMM_V1_CLASS_AVX ? GEMM_V1_VERSION_M_OUTER : GEMM_V1_VERSION_PACK_A;
        break;
    case GEMM_V1_1D_WITH_COPY_0:
        p->kernel_version = GEMM_V1_VERSION_B_PACKED_PACK_A;
        mb = 512;
        break;
    case GEMM_V1_2D_ABCOPY:
        p->kernel_version = GEMM_V1_VERSION_BOTH_PACKED;
        // Much smaller than the chooser's blocks, so even m = 300 is split into five.
        mb = 64;
        nb = 8;
        break;
    case GEMM_V1_2D_XGEMM_P:
        p->kernel_version = GEMM_V1_VERSION_ASK;
        mb = 200;
        nb = 800;
        kb = 128;
        break;
    case GEMM_V1_2D_ACOPY_N:
        p->kernel_version =
            p->cpu_class == GEMM_V1_CLASS_AVX ? GEMM_V1_VERSION_A_PACKED_PACK_B : GEMM_V1_VERSION_A_PACKED;
        mb = imin(m, 96);
        nb = imin(n, 256);
        break;
    default:
        p->kernel_version = GEMM_V1_VERSION_ASK;
        break;
    }
    finish<T>(o, m, n, k, desc, p, mb, nb, kb);
}
// The template's body is in this source file only, so both precisions must be instantiated here
// for the driver to link.
template void gemm_v1::force<float>(const gemm_v1_ops<float> *, int64_t, int64_t, int64_t, gemm_kernel_desc *,
                                    gemm_v1_prototype *);
template void gemm_v1::force<double>(const gemm_v1_ops<double> *, int64_t, int64_t, int64_t, gemm_kernel_desc *,
                                     gemm_v1_prototype *);
