// Older-generation GEMM driver: the eight per-thread work plans
// (gemm_v1_parts.h lists the other pieces).
#include <omp.h>
#include <string.h>

#include "blas/gemm_v1_parts.h"

using namespace gemm_v1;

namespace {

// op(A) rows [r, ...) and depth [p, ...); op(B) depth [p, ...) and columns [j, ...).
template <class T> const T *a_at(const ctx<T> &x, int64_t r, int64_t p) {
    // Storage is column-major, so row r of a transposed A is stored column r: depth p steps by one
    // element and r by lda. Callers can then work in op(A) coordinates without looking at the
    // transpose flag.
    return x.ta ? x.a + p + r * x.lda : x.a + r + p * x.lda;
}
template <class T> const T *b_at(const ctx<T> &x, int64_t p, int64_t j) {
    return x.tb ? x.b + j + p * x.ldb : x.b + p + j * x.ldb;
}

// The prototype's kernel on a sub-product (operands in place).
template <class T>
void kern(const ctx<T> &x, int64_t m, int64_t n, int64_t k, const T *a, const T *b, T beta, T *c, int64_t version) {
    // A thread's share can be empty, for instance when a plan has more threads than rows. A zero k
    // is not filtered out here and still reaches the kernel.
    if (m <= 0 || n <= 0) return;
    const zint zm = m, zn = n, zk = k, lda = x.lda, ldb = x.ldb, ldc = x.ldc;
    // The prototype picks one of three call forms: the descriptor protocol with a version, a
    // partition kernel given as a bare pointer, or the set's ordinary gemm. The cast below has to
    // match the type with which the chooser stored the pointer.
    if (x.proto->api_support) {
        gemm_kernel_desc d = *x.desc; // each thread its own copy
        x.ops->xgemm_par(x.transa, x.transb, &zm, &zn, &zk, &x.alpha, a, &lda, b, &ldb, &beta, c, &ldc, version, &d);
    } else if (x.proto->kernel) {
        ((typename gemm_v1_fn<T>::part)x.proto->kernel)(x.transa, x.transb, &zm, &zn, &zk, &x.alpha, a, &lda, b, &ldb,
                                                        &beta, c, &ldc, nullptr, nullptr);
    } else {
        x.ops->xgemm(x.transa, x.transb, &zm, &zn, &zk, &x.alpha, a, &lda, b, &ldb, &beta, c, &ldc);
    }
}

// Share of `len` for thread i of e in the 1-D plans.
void share_1d(int64_t len, int64_t e, int64_t i, int64_t *start, int64_t *count) {
    // The test below asks whether the remainder len - e * q exceeds 1. With a remainder of 0 or 1
    // the last thread just takes the extra: 9 rows over 4 threads give 2, 2, 2, 3. With 10 rows
    // the even split would leave the last thread 4, so the extras are spread out instead.
    const int64_t q = len / e;
    if (q + 1 < len - q * (e - 1)) {
        if (zarn_serv_get_dynamic()) {
            // rows of q + 1 to as many threads as that takes, the last the rest
            const int64_t s = i * (q + 1);
            *start = imin(s, len);
            *count = imax(0, imin(q + 1, len - s));
        } else {
            // The first big threads get one more than the others: 10 over 4 gives counts 3, 3, 2,
            // 2 at starts 0, 3, 6, 8. The dynamic branch above gives 3, 3, 3, 1, and its clamps
            // leave late threads an empty share when the rows run out early.
            const int64_t big = len - e * q;
            *start = i < big ? i * (q + 1) : big * (q + 1) + (i - big) * q;
            *count = i < big ? q + 1 : q;
        }
    } else {
        *start = i * q;
        *count = i == e - 1 ? len - i * q : q;
    }
}

// Each member multiplies its own rows of op(A) by the whole of op(B), in place. The row ranges of
// C are disjoint, so no locking is needed and beta reaches each element in just one kernel call.
// Threads beyond nthreads do no work but must still meet the barrier, which binds to the whole
// team.
template <class T> void s_1d_row(const ctx<T> &x, int tid) {
    int64_t s, cnt;
    if (tid < x.proto->nthreads) {
        share_1d(x.m, x.proto->nthreads, tid, &s, &cnt);
        kern<T>(x, cnt, x.n, x.k, a_at(x, s, 0), x.b, x.beta, x.c + s, x.proto->kernel_version);
    }
#pragma omp barrier
}

// The column counterpart of s_1d_row: all of op(A) is shared and the columns of op(B) and C are
// divided, so the offset into C is s whole columns of ldc elements.
template <class T> void s_1d_col(const ctx<T> &x, int tid) {
    int64_t s, cnt;
    if (tid < x.proto->nthreads) {
        share_1d(x.n, x.proto->nthreads, tid, &s, &cnt);
        kern<T>(x, x.m, cnt, x.k, x.a, b_at(x, 0, s), x.beta, x.c + s * x.ldc, x.proto->kernel_version);
    }
#pragma omp barrier
}

// Grid e x f: row blocks of whole row units, column blocks of multiples of
// 4 (or plain shares), the last blocks taking the rest.
void grid_block(int64_t len, int64_t parts, int64_t unit, int64_t idx, int64_t *s, int64_t *cnt) {
    // Rounding down to the unit leaves the rest to the last block: 100 rows in 3 parts with unit 8
    // give blocks of 32, 32 and 36. When a plain share is smaller than the unit, blk is 0 and the
    // last part gets everything, so callers must accept empty blocks.
    const int64_t blk = unit > 1 ? (len / parts) / unit * unit : len / parts;
    *s = idx * blk;
    *cnt = idx == parts - 1 ? len - *s : blk;
}

// Not every prototype comes with a descriptor that sets a row unit; a unit of 1 makes grid_block
// fall back to plain shares.
template <class T> int64_t row_unit(const ctx<T> &x) { return x.desc && x.desc->m_unit > 0 ? x.desc->m_unit : 1; }

template <class T> void s_2d_bsrc(const ctx<T> &x, int tid) {
    const int64_t e = x.proto->row_parts, f = x.proto->col_parts;
    if (tid < e * f) {
        int64_t rs, rc, cs, cc;
        grid_block(x.m, e, row_unit(x), tid % e, &rs, &rc);
        grid_block(x.n, f, 4, tid / e, &cs, &cc);
        kern<T>(x, rc, cc, x.k, a_at(x, rs, 0), b_at(x, 0, cs), x.beta, x.c + rs + cs * x.ldc, x.proto->kernel_version);
    }
#pragma omp barrier
}

// The grid of the prototype cut by the two-dimensional partition of the
// work-sharing records (including its dynamic-setting cases).
template <class T> void s_2d_improved_bsrc(const ctx<T> &x, int tid) {
    gemm_get_pointer_fn gn, gt;
    // The view's pointer functions are typed by precision, so the choice is made at compile time
    // from the element size.
    if constexpr (sizeof(T) == 8) {
        gn = gemm_getPointer_notrans_d;
        gt = gemm_getPointer_trans_d;
    } else {
        gn = gemm_getPointer_notrans_s;
        gt = gemm_getPointer_trans_s;
    }
    // The views start out describing the whole operands; the partition call then narrows them to
    // this thread's block. The const_cast is there because the view type holds a plain pointer for
    // A, B and C alike.
    gemm_matrix_view a = {const_cast<T *>(x.a), x.m, x.k, x.lda, 0, 0, x.m, x.ta ? GEMM_VIEW_TRANS : GEMM_VIEW_NOTRANS,
                          x.ta ? gt : gn};
    gemm_matrix_view b = {const_cast<T *>(x.b), x.k, x.n, x.ldb, 0, 0, x.k, x.tb ? GEMM_VIEW_TRANS : GEMM_VIEW_NOTRANS,
                          x.tb ? gt : gn};
    gemm_matrix_view c = {x.c, x.m, x.n, x.ldc, 0, 0, x.m, 0, gn};
    gemm_thread_opts o;
    // Fields that are not set below must read as zero in the partition code.
    memset(&o, 0, sizeof o);
    o.tid = tid;
    o.nthreads = x.proto->nthreads;
    o.pm = x.proto->row_parts;
    o.pn = x.proto->col_parts;
    // Depth is not divided, which is why the kernel call below can pass the full x.k.
    o.pk = 1;
    if (tid < x.proto->row_parts * x.proto->col_parts) {
        gemm_partition_2d(&a, &b, &c, &o);
        // The grid is read back from o, which the partition receives by address and can change, so
        // a thread inside the prototype's grid may still end up without a block.
        if (tid < o.pm * o.pn)
            kern<T>(x, c.rows, c.cols, x.k, (const T *)a.data, (const T *)b.data, x.beta, (T *)c.data,
                    x.proto->kernel_version);
    }
#pragma omp barrier
}

// Cuts the thread's grid block further into mb x nb x kb pieces. Several depth pieces add into the
// same part of C, so every call uses beta 1 and x.beta is not applied here: C must already be
// scaled when this plan starts.
template <class T> void s_2d_xgemm_p(const ctx<T> &x, int tid) {
    const int64_t e = x.proto->row_parts, f = x.proto->col_parts;
    if (tid < e * f) {
        int64_t rs, rc, cs, cc;
        grid_block(x.m, e, row_unit(x), tid % e, &rs, &rc);
        grid_block(x.n, f, 1, tid / e, &cs, &cc);
        // A zero block size would keep the loops below from advancing, hence the lower limit of 1.
        const int64_t mb = imax(1, x.proto->mb), nb = imax(1, x.proto->nb), kb = imax(1, x.proto->kb);
        // sub-blocks of the prototype's blocking, one kernel call each, beta 1
        for (int64_t j = 0; j < cc; j += nb)
            for (int64_t i = 0; i < rc; i += mb)
                for (int64_t p = 0; p < x.k; p += kb)
                    kern<T>(x, imin(mb, rc - i), imin(nb, cc - j), imin(kb, x.k - p), a_at(x, rs + i, p),
                            b_at(x, p, cs + j), T(1), x.c + rs + i + (cs + j) * x.ldc, x.proto->kernel_version);
    }
#pragma omp barrier
}

// Row panels against a B packed once per (k block, column block) by the
// threads together into the shared B buffer.
template <class T> void s_1d_with_copy_0(const ctx<T> &x, int tid) {
    const gemm_kernel_desc *d = x.desc;
    // The plan works with an even number of threads: with P = 7, Pe is 6 and the seventh thread
    // only meets the barriers.
    const int64_t P = x.proto->nthreads, Pe = imax(2, P / 2 * 2);
    const int64_t u = d->m_unit, nu = d->n_unit, ku = d->k_unit;
    const int64_t kb = imax(1, d->kb), nb = imin(imax(1, x.proto->nb), x.n);
    // Panels are whole row units, with the rest going to the last thread: m = 100, Pe = 4 and u =
    // 8 give starts 0, 24, 48, 72 and a last panel of 28 rows.
    const int64_t r = (x.m / Pe) / u * u;
    const int64_t rs = tid * r, re = tid == Pe - 1 ? x.m : rs + r;
    const bool member = tid < Pe;
    T *pb = (T *)x.proto->shared_b;
    const auto cpb = (typename gemm_v1_fn<T>::copy)x.proto->copyb;
    // Threads outside Pe run both loops too and skip only the work, because every thread of the
    // team has to meet the same number of barriers.
    for (int64_t kk = 0; kk < x.k; kk += kb) {
        // The packed depth is padded up to the k unit, so a kc of 5 with a unit of 4 occupies 8.
        // Offsets and leading dimensions of packed data use kd, while the kernel is told the true
        // kc.
        const int64_t kc = imin(kb, x.k - kk), kd = rup(kc, ku);
        for (int64_t j = 0; j < x.n; j += nb) {
            const int64_t w = imin(nb, x.n - j);
            if (member) {
                // Column shares are multiples of nu, so each thread starts on a panel boundary and
                // its packed data begins at cs * kd. For w = 50, Pe = 4 and nu = 4 the shares are
                // 12, 12, 12 and 14.
                const int64_t g = (w / Pe) / nu * nu;
                const int64_t cs = tid * g, cc = tid == Pe - 1 ? w - cs : g;
                if (cc > 0) cpb(cc, kc, b_at(x, kk, j + cs), x.ldb, x.alpha, pb + tid * kd * g, kd * nu);
            }
#pragma omp barrier
            // Every row panel reads all of pb, so the barrier above must come after the last
            // thread has packed. The barrier below keeps the next pass from overwriting pb while
            // another thread is still multiplying.
            if (member)
                for (int64_t i = rs; i < re; i += 512) {
                    const int64_t h = imin(512, re - i);
                    const zint zm = h, zn = w, zk = kc, lda = x.lda, ldb = kd * nu, ldc = x.ldc;
                    const T one = T(1);
                    gemm_kernel_desc dd = *d;
                    // Beta is 1 because each k block adds to the same C; scaling by x.beta has to
                    // be done before the plan runs. The kernel gets a copy of the descriptor, so
                    // the shared one stays unchanged between calls.
                    x.ops->xgemm_par(x.transa, x.transb, &zm, &zn, &zk, &x.alpha, a_at(x, i, kk), &lda, pb, &ldb, &one,
                                     x.c + i + j * x.ldc, &ldc, GEMM_V1_VERSION_B_PACKED_PACK_A, &dd);
                }
#pragma omp barrier
        }
    }
}

// Row panels, each thread packing its own A and B (8 columns at a time,
// visited in a rotated order so that threads work on different columns).
template <class T> void s_2d_abcopy(const ctx<T> &x, int tid) {
    const int64_t P = x.proto->nthreads;
    if (tid < P) {
        gemm_kernel_desc d = *x.desc;
        const int64_t u = d.m_unit, nu = d.n_unit, ku = d.k_unit;
        const int64_t mb = rup(imax(1, x.proto->mb), u), kb = imax(1, d.kb), nb = 8;
        // private buffers: the A size (twice for the last thread) and the B size
        const zint zm = x.m, zn = x.n, zk = x.k;
        // The blocking must be in d before the size query, which receives d and whose results are
        // read from it just below. Both sizes then get slack of two alignment units, so that
        // rounding the start up stays inside the allocation.
        d.mb = mb;
        d.nb = nb;
        x.ops->get_bufs_size(GEMM_V1_BUFS_A_B, GEMM_V1_SIZE_FULL, &zm, &zn, &zk, &d);
        const int64_t asz = d.a_buf_bytes * (tid == P - 1 ? 2 : 1) + (2LL << d.a_align_shift);
        const int64_t bsz = d.b_buf_bytes + (2LL << d.b_align_shift);
        void *ablk = zarn_serv_allocate((size_t)asz, 128);
        void *bblk = ablk ? zarn_serv_allocate((size_t)bsz, 128) : nullptr;
        bool packed = true;
        // Failure of either buffer is not fatal: the thread drops both and computes the same
        // products from the operands in place. Clearing the pointers keeps the deallocations at
        // the end from freeing a block twice.
        if (zarn_serv_check_ptr_and_warn(ablk, prec<T>::name) != 0 ||
            zarn_serv_check_ptr_and_warn(bblk, prec<T>::name) != 0) {
            zarn_serv_deallocate(ablk);
            zarn_serv_deallocate(bblk);
            ablk = bblk = nullptr;
            packed = false;
        }
        // Rounds the address up to a multiple of 2^a_align_shift: with a shift of 12, address 4660
        // becomes 8192. The raw ablk is kept, since that is the pointer to give back.
        T *pa = packed ? (T *)(((uintptr_t)ablk + (1ULL << d.a_align_shift) - 1) & ~((1ULL << d.a_align_shift) - 1))
                       : nullptr;
        T *pb = packed ? (T *)(((uintptr_t)bblk + (1ULL << d.b_align_shift) - 1) & ~((1ULL << d.b_align_shift) - 1))
                       : nullptr;
        const auto cpa = (typename gemm_v1_fn<T>::copy)x.proto->copya;
        const auto cpb = (typename gemm_v1_fn<T>::copy)x.proto->copyb;
        // rows: r each, the last thread also the rest
        const int64_t r = (x.m / P) / u * u;
        const int64_t rs = tid * r, re = tid == P - 1 ? x.m : rs + r;
        // Columns covered by full rotations of P blocks of 8. With n = 100 and P = 4 that is 96,
        // and the last 4 columns go through the plain loop after the rotation.
        const int64_t n_pass = x.n / (8 * P) * (8 * P);
        const T one = T(1);
        auto block = [&](int64_t i, int64_t h, int64_t kk, int64_t kc, int64_t kd, int64_t j, int64_t w) {
            const zint zh = h, zw = w, zc = kc, ldc = x.ldc;
            // Copied from the call's descriptor, not from d, so the mb and nb written for the size
            // query do not reach the kernel.
            gemm_kernel_desc dd = *x.desc;
            if (packed) {
                cpb(w, kc, b_at(x, kk, j), x.ldb, x.alpha, pb, kd * nu);
                const zint lda = kd * u, ldb = kd * nu;
                x.ops->xgemm_par(x.transa, x.transb, &zh, &zw, &zc, &x.alpha, pa, &lda, pb, &ldb, &one,
                                 x.c + i + j * x.ldc, &ldc, GEMM_V1_VERSION_BOTH_PACKED, &dd);
            } else {
                // Without buffers the kernel gets the original leading dimensions and the version
                // that leaves the packing choice to it.
                const zint lda = x.lda, ldb = x.ldb;
                x.ops->xgemm_par(x.transa, x.transb, &zh, &zw, &zc, &x.alpha, a_at(x, i, kk), &lda, b_at(x, kk, j),
                                 &ldb, &one, x.c + i + j * x.ldc, &ldc, GEMM_V1_VERSION_ASK, &dd);
            }
        };
        for (int64_t kk = 0; kk < x.k; kk += kb) {
            const int64_t kc = imin(kb, x.k - kk), kd = rup(kc, ku);
            for (int64_t i = rs; i < re; i += mb) {
                const int64_t h = imin(mb, re - i);
                // A is packed once per row block and depth block and reused for all columns,
                // whereas block() repacks its few columns of B on every call.
                if (packed) cpa(h, kc, a_at(x, i, kk), x.lda, x.alpha, pa, kd * u);
                for (int64_t pass = 0; pass < n_pass; pass += 8 * P)
                    for (int64_t q = 0; q < P; ++q) {
                        // With P = 4, thread 1 visits blocks 1, 2, 3, 0 while thread 0 visits 0,
                        // 1, 2, 3. The order affects only which columns are in use at the same
                        // time, as each thread writes its own rows of C.
                        const int64_t blk = (tid + q) % P;
                        block(i, h, kk, kc, kd, pass + 8 * blk, 8);
                    }
                for (int64_t j = n_pass; j < x.n; j += nb) block(i, h, kk, kc, kd, j, imin(nb, x.n - j));
            }
        }
        zarn_serv_deallocate(ablk);
        zarn_serv_deallocate(bblk);
    }
#pragma omp barrier
}

// Groups of threads sharing a packed A: the group packs its row sub-block
// together (by rows or by depth), then each member multiplies it by its
// share of the columns of B.
template <class T> void s_2d_acopy_n(const ctx<T> &x, int tid) {
    const gemm_kernel_desc *d = x.desc;
    const int64_t P = x.proto->nthreads, Pr = x.proto->row_parts, Pc = x.proto->col_parts;
    const int64_t u = d->m_unit, nu = d->n_unit, ku = d->k_unit;
    const int64_t kb = imax(1, d->kb), mb = rup(imax(1, x.proto->mb), u);
    const bool member = tid < P;
    // Consecutive threads form a group: with Pc = 3, thread 7 is member 1 of group 2. This needs P
    // to equal Pr * Pc, or groups and row blocks would not match up.
    const int64_t g = tid / Pc, pos = tid % Pc;
    const int64_t G = (x.m / Pr) / u * u;
    const int64_t gs = g * G, ge = g == Pr - 1 ? x.m : gs + G;
    // The last group has the most rows, as G is rounded down. Taking nsub from it gives all
    // threads the same number of passes and barriers. With m = 100, Pr = 3, u = 8 and mb = 16,
    // nsub is 3: group 0 has 16, 16 and 0 rows, the last group 16, 16 and 4.
    const int64_t last_rows = x.m - (Pr - 1) * G;
    const int64_t nsub = (last_rows + mb - 1) / mb;
    const int version = x.proto->kernel_version;
    // Depth is divided only if each member gets at least 65 of it: k = 128 with Pc = 2 still packs
    // by rows, k = 130 by depth.
    const bool by_rows = x.k / Pc < 65 || x.proto->cpu_class == GEMM_V1_CLASS_AVX;
    // a_size counts bytes, hence the char pointer arithmetic. All members of a group compute the
    // same area.
    T *area = member ? (T *)((char *)x.proto->shared_a + g * x.proto->a_size) : nullptr;
    const auto cpa = (typename gemm_v1_fn<T>::copy)x.proto->copya;
    for (int64_t kk = 0; kk < x.k; kk += kb) {
        const int64_t kc = imin(kb, x.k - kk), kd = rup(kc, ku);
        // This plan applies beta itself, with the first depth block; later blocks must add to that
        // result, not scale it again.
        const T beta = kk == 0 ? x.beta : T(1);
        for (int64_t s = 0; s < nsub; ++s) {
            // Clamping to the group's end gives zero rows once a smaller group has finished, and
            // the thread then only meets the barriers.
            const int64_t r0 = member ? imin(gs + s * mb, ge) : 0;
            const int64_t rows = member ? imin(mb, ge - r0) : 0;
            // 1. pack the group's sub-block
            if (rows > 0) {
                if (by_rows) {
                    // f * kd is the start of a packed panel as long as f is a multiple of u; the
                    // last member also packs the rows left over by the rounding to 8.
                    const int64_t cnt = (rows / Pc) / 8 * 8;
                    const int64_t f = pos * cnt, c = pos == Pc - 1 ? rows - f : cnt;
                    if (c > 0) cpa(c, kc, a_at(x, r0 + f, kk), x.lda, x.alpha, area + f * kd, kd * u);
                } else {
                    // Here each member fills a slice of every panel, starting f * u elements into
                    // it, with the full panel size kd * u as the stride. For kc = 200 and Pc = 3
                    // the slices are 64, 64 and 72 deep.
                    const int64_t cnt = (kc / Pc) / 4 * 4;
                    const int64_t f = pos * cnt, c = pos == Pc - 1 ? kc - f : cnt;
                    if (c > 0) cpa(rows, c, a_at(x, r0, kk + f), x.lda, x.alpha, area + f * u, kd * u);
                }
            }
#pragma omp barrier
            // 2. columns in chunks, each member its share
            for (int64_t j0 = 0; j0 < x.n; j0 += 10000000) {
                const int64_t w = imin(10000000, x.n - j0);
                // The barrier above ensures the whole area is packed before any member reads it.
                // The one that ends each chunk holds back the repacking for the next sub-block
                // until all members have finished with this one.
                if (rows > 0) {
                    const int64_t sc = (w / Pc) / nu * nu;
                    const int64_t cs = pos * sc, cc = pos == Pc - 1 ? w - cs : sc;
                    if (cc > 0) {
                        const zint zh = rows, zw = cc, zc = kc, lda = kd * u, ldb = x.ldb, ldc = x.ldc;
                        gemm_kernel_desc dd = *d;
                        x.ops->xgemm_par(x.transa, x.transb, &zh, &zw, &zc, &x.alpha, area, &lda, b_at(x, kk, j0 + cs),
                                         &ldb, &beta, x.c + r0 + (j0 + cs) * x.ldc, &ldc, version, &dd);
                    }
                }
#pragma omp barrier
            }
        }
    }
}

} // namespace

// All threads of the region must pass the same id, since the plans differ in how many barriers
// they meet. An unknown id returns without any work or barrier.
template <class T> void gemm_v1::run_strategy(int id, const ctx<T> &x, int tid) {
    switch (id) {
    case GEMM_V1_1D_ROW:
        return s_1d_row<T>(x, tid);
    case GEMM_V1_1D_COL:
        return s_1d_col<T>(x, tid);
    case GEMM_V1_2D_BSRC:
        return s_2d_bsrc<T>(x, tid);
    case GEMM_V1_2D_IMPROVED_BSRC:
        return s_2d_improved_bsrc<T>(x, tid);
    case GEMM_V1_1D_WITH_COPY_0:
        return s_1d_with_copy_0<T>(x, tid);
    case GEMM_V1_2D_ABCOPY:
        return s_2d_abcopy<T>(x, tid);
    case GEMM_V1_2D_XGEMM_P:
        return s_2d_xgemm_p<T>(x, tid);
    case GEMM_V1_2D_ACOPY_N:
        return s_2d_acopy_n<T>(x, tid);
    default:
        break;
    }
}
// The template's body is visible only in this file, so other files link against these two
// instantiations.
template void gemm_v1::run_strategy<float>(int, const ctx<float> &, int);
template void gemm_v1::run_strategy<double>(int, const ctx<double> &, int);

// The work plans by name.  Each is called by every thread of a parallel
// region with the product, the call's descriptor and the prototype that the
// chooser filled (shared buffers included); it does the calling thread's
// share and meets the plan's barriers.
namespace {
template <class T> void plan_by_name(int id, ZARN_V1_ARGS(T), gemm_kernel_desc *desc, gemm_v1_prototype *proto) {
    // The initialisers are positional and must follow the member order of ctx. Each thread builds
    // its own ctx, but desc and proto inside it point to objects shared by the team. Anything
    // other than N counts as transposed.
    const ctx<T> x = {ops_of<T>(),
                      transa,
                      transb,
                      *m,
                      *n,
                      *k,
                      *alpha,
                      a,
                      *lda,
                      b,
                      *ldb,
                      *beta,
                      c,
                      *ldc,
                      desc,
                      proto,
                      !zarn_blas_is_n(transa),
                      !zarn_blas_is_n(transb)};
    run_strategy<T>(id, x, omp_get_thread_num());
}
} // namespace

// Generates one C-linkage entry per plan and precision; the name and the id are separate
// arguments, so each line below must pair them correctly.
#define ZARN_V1_PLAN(p, T, name, id)                                                                                   \
    extern "C" ZARN_HIDDEN void zarn_blas_##p##gemm_##name(ZARN_V1_ARGS(T), gemm_kernel_desc *desc,                    \
                                                           gemm_v1_prototype *proto) {                                 \
        plan_by_name<T>(id, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, desc, proto);                \
    }
ZARN_V1_PLAN(d, double, 1d_row, GEMM_V1_1D_ROW)
ZARN_V1_PLAN(d, double, 1d_col, GEMM_V1_1D_COL)
ZARN_V1_PLAN(d, double, 2d_bsrc, GEMM_V1_2D_BSRC)
ZARN_V1_PLAN(d, double, 2d_improved_bsrc, GEMM_V1_2D_IMPROVED_BSRC)
ZARN_V1_PLAN(d, double, 1d_with_copy_0, GEMM_V1_1D_WITH_COPY_0)
ZARN_V1_PLAN(d, double, 2d_abcopy_abx_m_km_par_p, GEMM_V1_2D_ABCOPY)
ZARN_V1_PLAN(d, double, 2d_xgemm_p, GEMM_V1_2D_XGEMM_P)
ZARN_V1_PLAN(d, double, 2d_acopy_n, GEMM_V1_2D_ACOPY_N)
ZARN_V1_PLAN(s, float, 1d_row, GEMM_V1_1D_ROW)
ZARN_V1_PLAN(s, float, 1d_col, GEMM_V1_1D_COL)
ZARN_V1_PLAN(s, float, 2d_bsrc, GEMM_V1_2D_BSRC)
ZARN_V1_PLAN(s, float, 2d_improved_bsrc, GEMM_V1_2D_IMPROVED_BSRC)
ZARN_V1_PLAN(s, float, 1d_with_copy_0, GEMM_V1_1D_WITH_COPY_0)
ZARN_V1_PLAN(s, float, 2d_abcopy_abx_m_km_par_p, GEMM_V1_2D_ABCOPY)
ZARN_V1_PLAN(s, float, 2d_xgemm_p, GEMM_V1_2D_XGEMM_P)
