// Work sharing of the matrix multiply: element addresses of the operand
// views, the even split of a length among threads, the one- and
// two-dimensional partitions of the views, and the spinning group barrier.
#include <immintrin.h>

#include "blas/gemm_internal.h"

extern "C" {

void *gemm_getPointer_notrans_s(const gemm_matrix_view *v, int64_t i, int64_t j) {
    return (float *)v->data + (i + j * v->ld);
}
void *gemm_getPointer_trans_s(const gemm_matrix_view *v, int64_t i, int64_t j) {
    return (float *)v->data + (j + i * v->ld);
}
void *gemm_getPointer_notrans_d(const gemm_matrix_view *v, int64_t i, int64_t j) {
    return (double *)v->data + (i + j * v->ld);
}
void *gemm_getPointer_trans_d(const gemm_matrix_view *v, int64_t i, int64_t j) {
    return (double *)v->data + (j + i * v->ld);
}

// Share of thread tid when len is split among nthr threads: equal shares
// of q (one more when that keeps the last share from growing too large),
// the last thread taking the rest.
void gemm_even_split(int64_t len, int64_t nthr, int64_t tid, int64_t *start, int64_t *length) {
    if (nthr < 1) nthr = 1;
    int64_t q = len / nthr;
    if (q + 1 < len - q * (nthr - 1)) q += 1;
    int64_t s = tid * q;
    int64_t l = tid < nthr - 1 ? q : len - (nthr - 1) * q;
    if (s >= len || l <= 0) {
        s = 0;
        l = 0;
    } else if (s + l > len) {
        l = len - s;
    }
    *start = s;
    *length = l;
}

} // extern "C"

namespace {

// Move a view to rows [r0, r0 + rows) and columns [c0, c0 + cols).
void cut_view(gemm_matrix_view *v, int64_t r0, int64_t rows, int64_t c0, int64_t cols) {
    v->data = v->get_pointer(v, r0, c0);
    v->row_offset += r0;
    v->col_offset += c0;
    v->rows = rows;
    v->cols = cols;
}

// Blocks of one dimension of the two-dimensional grid: start and length of
// block idx among g blocks of len; g may shrink when dynamic.
void grid_dim(int64_t len, int64_t &g, int64_t idx, bool dynamic, int64_t *start, int64_t *length) {
    int64_t w = len / g;
    int64_t s, l;
    if (w + 1 >= len - w * (g - 1)) {
        s = idx * w;
        l = idx < g - 1 ? w : len - w * (g - 1);
    } else if (!dynamic) {
        const int64_t extra = len % g;
        if (idx < extra) {
            s = idx * (w + 1);
            l = w + 1;
        } else {
            s = extra * (w + 1) + (idx - extra) * w;
            l = w;
        }
    } else {
        if (g < len - w * (g - 1)) w += 1;
        const int64_t v = w + 1;
        g = (len + v - 1) / v;
        s = idx * v;
        l = idx < g - 1 ? v : len - v * (g - 1);
    }
    if (idx >= g || l < 0) l = 0;
    if (s > len) s = len; // clamp to the end
    if (s + l > len) l = len - s;
    *start = s;
    *length = l;
}

} // namespace

extern "C" {

// Split M (A and C rows) or N (B and C columns) evenly; the thread's share
// of the options' team.
void gemm_partition_1d(gemm_matrix_view *a, gemm_matrix_view *c, gemm_thread_opts *o, int split_n,
                       gemm_matrix_view *b) {
    int64_t s, l;
    if (!split_n) {
        gemm_even_split(c->rows, o->nthreads, o->tid, &s, &l);
        cut_view(a, s, l, 0, a->cols);
        cut_view(c, s, l, 0, c->cols);
    } else {
        gemm_even_split(c->cols, o->nthreads, o->tid, &s, &l);
        cut_view(b, 0, b->rows, s, l);
        cut_view(c, 0, c->rows, s, l);
    }
}

// Two-dimensional grid of pm row blocks by pn column blocks: thread i
// takes row block i mod g and column block i div g; A keeps all its
// columns, B all its rows, C is cut to both.  The team becomes g*h.
void gemm_partition_2d(gemm_matrix_view *a, gemm_matrix_view *b, gemm_matrix_view *c, gemm_thread_opts *o) {
    const bool dynamic = zarn_serv_get_dynamic() != 0;
    int64_t g = o->pm > 0 ? o->pm : 1, h = o->pn > 0 ? o->pn : 1;
    const int64_t m = c->rows, n = c->cols;
    // the grid's shape first (dynamic may shrink it), then this thread's block
    int64_t gs = g, hs = h, dummy_s, dummy_l;
    grid_dim(m, gs, 0, dynamic, &dummy_s, &dummy_l);
    grid_dim(n, hs, 0, dynamic, &dummy_s, &dummy_l);
    g = gs;
    h = hs;
    o->nthreads = (int32_t)(g * h);
    int64_t r0 = 0, rl = 0, c0 = 0, cl = 0;
    if (o->tid < g * h) {
        int64_t g2 = o->pm > 0 ? o->pm : 1, h2 = o->pn > 0 ? o->pn : 1;
        grid_dim(m, g2, o->tid % g, dynamic, &r0, &rl);
        grid_dim(n, h2, o->tid / g, dynamic, &c0, &cl);
    }
    o->pm = g;
    o->pn = h;
    cut_view(a, r0, rl, 0, a->cols);
    cut_view(b, 0, b->rows, c0, cl);
    cut_view(c, r0, rl, c0, cl);
}

// Group barrier: non-masters count themselves in and wait for the release;
// the master (thread 0 of the group) waits for all and releases them.
void zarn_barrier_wait(zarn_barrier *b, int not_master, int64_t nthr) {
    if (nthr <= 1) return;
    const uint64_t target = __atomic_load_n(&b->released, __ATOMIC_ACQUIRE) + (uint64_t)(nthr - 1);
    int64_t spins = 0;
    auto wait = [&](uint64_t *word) {
        while (__atomic_load_n(word, __ATOMIC_ACQUIRE) < target) {
            if (spins < ZARN_BARRIER_YIELD_MAX_CYCLES) {
                ++spins;
                _mm_pause();
            } else {
                zarn_serv_thread_yield();
            }
        }
    };
    if (not_master) {
        __atomic_fetch_add(&b->arrived, 1, __ATOMIC_ACQ_REL);
        wait(&b->released);
    } else {
        wait(&b->arrived);
        __atomic_store_n(&b->released, target, __ATOMIC_RELEASE);
    }
}

} // extern "C"
