// Matrix-multiply drivers of the current generation: quick returns,
// degenerate shapes handed to the level-2 drivers, stripes, the thread
// count, the choice between the copy path and the no-copy driver, and the
// four per-thread strategies (plain call on the thread's own blocks, shared
// packed A, grid by K, no-copy grid).
//
// Single and double precision are one design, written once over the
// element type; the points where single precision differs are marked.
#include <omp.h>
#include <string.h>
#include <atomic>

#include "blas/gemm_internal.h"
#include "blas/gemm_v1.h"

namespace {

inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }
// For v not negative and any positive unit, not just powers of two: round_up(130, 16) is 145 / 16
// * 16 = 144.
inline int64_t round_up(int64_t v, int64_t u) { return (v + u - 1) / u * u; }

// every call writes it: static TLS, no lookup through the dynamic linker
thread_local int last_path __attribute__((tls_model("initial-exec"))) = 0;

// omp_parallel_acopy places a gemm_buffers record in the slot's raw shared storage by a cast, so
// growth of that record has to be caught at compile time.
static_assert(sizeof(gemm_buffers) <= sizeof(((gemm_group_slot *)nullptr)->shared),
              "a group slot holds one buffer record");

// Everything that differs between the precisions: written once, one line
// per precision (element type, the letter of its operations, routine name,
// stripe rounding).
template <class T> struct prec;

// p is pasted into the names of the operations, so it has to be their precision letter. The
// wrappers take sizes and strides by value and pass the addresses of their own parameters, so
// callers can give expressions such as an imin result.
#define ZARN_GEMM_PREC(T, p, NAME, STRIPE_ROUND)                                                                       \
    template <> struct prec<T> {                                                                                       \
        static constexpr int is_double = sizeof(T) == 8;                                                               \
        static constexpr const char *name = NAME;                                                                      \
        static constexpr int64_t stripe_round = STRIPE_ROUND;                                                          \
        static void xgemm(const char *ta, const char *tb, const zint *m, const zint *n, const zint *k, const T *al,    \
                          const T *a, const zint *lda, const T *b, const zint *ldb, const T *be, T *c,                 \
                          const zint *ldc) {                                                                           \
            zarn_blas_x##p##gemm(ta, tb, m, n, k, al, a, lda, b, ldb, be, c, ldc);                                     \
        }                                                                                                              \
        static int map(gemm_thread_opts *o, gemm_strategy *s, zint m, zint n, zint k) {                                \
            return zarn_blas_##p##gemm_map_thread_to_kernel(o, s, nullptr, m, n, k);                                   \
        }                                                                                                              \
        static void info(gemm_op_record *op, gemm_matrix_view *a, gemm_matrix_view *b, gemm_matrix_view *c,            \
                         gemm_strategy *s, gemm_kernel_info *i) {                                                      \
            zarn_blas_##p##gemm_initialize_kernel_info(op, a, b, c, s, i);                                             \
        }                                                                                                              \
        static zint buffers(gemm_matrix_view *a, gemm_matrix_view *b, gemm_strategy *s, gemm_buffers *r) {             \
            return zarn_blas_##p##gemm_initialize_buffers(a, b, s, r);                                                 \
        }                                                                                                              \
        static void gemv(const char *t, zint m, zint n, const T *al, const T *a, zint lda, const T *x, zint incx,      \
                         const T *be, T *y, zint incy) {                                                               \
            zarn_blas_##p##gemv(t, &m, &n, al, a, &lda, x, &incx, be, y, &incy, 1);                                    \
        }                                                                                                              \
        static void gemmger(const char *ta, const char *tb, zint m, zint n, const T *al, const T *u, zint incu,        \
                            const T *v, zint incv, const T *be, T *c, zint ldc) {                                      \
            zarn_blas_##p##gemmger(ta, tb, &m, &n, al, u, &incu, v, &incv, be, c, &ldc);                               \
        }                                                                                                              \
        static void copy(zint n, const T *x, zint incx, T *y) {                                                        \
            const zint one = 1;                                                                                        \
            zarn_blas_##p##copy(&n, x, &incx, y, &one);                                                                \
        }                                                                                                              \
        static gemm_get_pointer_fn gp_n() { return &gemm_getPointer_notrans_##p; }                                     \
        static gemm_get_pointer_fn gp_t() { return &gemm_getPointer_trans_##p; }                                       \
        static zarn_blas_thread_opts_fn setter(const zarn_blas_set_desc &d) { return d.set_thread_opts_##p; }          \
    };
// The last argument is the multiple to which gemm_stripes rounds its row and column blocks.
ZARN_GEMM_PREC(float, s, "SGEMM", 16)
ZARN_GEMM_PREC(double, d, "DGEMM", 8)
#undef ZARN_GEMM_PREC

// The set in use, as its description tells the driver about it.
const zarn_blas_set_desc &set_in_use() { return zarn_blas_set_table[zarn_blas_set_in_use()]; }

// How the set in use shares a product among the threads.
template <class T>
void set_thread_opts(const gemm_op_record *op, const gemm_matrix_view *a, const gemm_matrix_view *b,
                     const gemm_matrix_view *c, gemm_thread_opts *o) {
    // The set's function pointer must be non-null here; sets listed with none for their options
    // have a null one.
    prec<T>::setter(set_in_use())(op, a, b, c, o);
}

// Hand-off to the older-generation driver (kernel sets of protocol 1).
template <class T>
void gemm_older_generation(const char *ta, const char *tb, const zint *m, const zint *n, const zint *k, const T *al,
                           const T *a, const zint *lda, const T *b, const zint *ldb, const T *be, T *c,
                           const zint *ldc) {
    // if constexpr is required, not a matter of taste: the branch for the other precision would
    // not compile with T pointers.
    if constexpr (sizeof(T) == 4)
        zarn_blas_sgemm_omp_driver_v1(ta, tb, m, n, k, al, a, lda, b, ldb, be, c, ldc, 1, 1);
    else
        zarn_blas_dgemm_omp_driver_v1(ta, tb, m, n, k, al, a, lda, b, ldb, be, c, ldc, 1, 1);
}

// Goes through the view's own pointer function, so i and j are positions in the matrix as the
// product uses it, transposed or not.
template <class T> T *elem(const gemm_matrix_view *v, int64_t i, int64_t j) { return (T *)v->get_pointer(v, i, j); }

// Narrows a view to a block whose start is relative to the view as it stands. The pointer is taken
// first, from the unchanged view. The offsets add up, so they stay correct when a view is cut more
// than once; ld is kept.
void cut(gemm_matrix_view *v, int64_t r0, int64_t rows, int64_t c0, int64_t cols) {
    v->data = v->get_pointer(v, r0, c0);
    v->row_offset += r0;
    v->col_offset += c0;
    v->rows = rows;
    v->cols = cols;
}

template <class T>
void call_driver(gemm_kernel_info *info, gemm_op_record *op, gemm_matrix_view *a, gemm_matrix_view *b,
                 gemm_matrix_view *c, gemm_buffers *sh) {
    // The kernel is stored without its type and cast back through gemm_fn for this precision. A
    // null sh means that the caller supplies no packed buffers.
    gemm_fn_cast<typename gemm_fn<T>::driver>(info->driver)(op, a, b, c, sh, info);
}
template <class T>
void call_direct(gemm_kernel_info *info, gemm_op_record *op, gemm_matrix_view *a, gemm_matrix_view *b,
                 gemm_matrix_view *c) {
    // The direct entry takes neither buffers nor kernel info, which makes it usable after a buffer
    // could not be allocated.
    gemm_fn_cast<typename gemm_fn<T>::direct>(info->direct)(op, a, b, c);
}

// Per-thread context of a copy-path region.
template <class T> struct thread_ctx {
    gemm_op_record op;
    // Private copies of the views: cutting them to a thread's share leaves the other threads'
    // views and the original record alone.
    gemm_matrix_view a, b, c;
    gemm_thread_opts o;
    gemm_kernel_info info;
    gemm_strategy st;
};

// ------------------------------------------------------------------
// Strategy: plain call of the driver entry on the thread's own views.
// ------------------------------------------------------------------
template <class T> void omp_no_parallel_copy(thread_ctx<T> &x) {
    // Each strategy notes its number in the thread that runs it; the calling thread is thread 0 of
    // the region, so its value is the one the caller can read back.
    last_path = 1;
    call_driver<T>(&x.info, &x.op, &x.a, &x.b, &x.c, nullptr);
}

// ------------------------------------------------------------------
// Strategy: the threads pack each block of A together into one shared
// buffer, then each multiplies it by its own columns of B.
// ------------------------------------------------------------------
template <class T> void omp_parallel_acopy(thread_ctx<T> &x) {
    last_path = 2;
    const int64_t P = x.o.nthreads, tid = x.o.tid;
    // Number of threads that pack A; zero or less means all of them. The others still pass every
    // barrier.
    const int64_t S = x.o.share_a > 0 ? imin(x.o.share_a, P) : P;
    zarn_barrier *bar = &x.o.slot->barrier;
    gemm_buffers *grp = (gemm_buffers *)x.o.slot->shared;
    const int64_t m = x.c.rows, n = x.c.cols, k = x.a.cols;
    // Unit of rows for packing A, so that pieces packed by different threads meet at a kernel
    // boundary; 1 if the kernel names none.
    const int64_t u = x.info.strategy.m_r > 0 ? x.info.strategy.m_r : 1;
    const T alpha = gemm_scal<T>(x.op.alpha), beta = gemm_scal<T>(x.op.beta);

    // this thread's columns
    int64_t c0, cn;
    // A thread may get no columns when n is below P. It still helps to pack and must still reach
    // each barrier, or the others would wait forever.
    gemm_even_split(n, P, tid, &c0, &cn);
    gemm_matrix_view bcol = x.b, ccol = x.c;
    cut(&bcol, 0, k, c0, cn);
    cut(&ccol, 0, m, c0, cn);

    // 1. the group's shared buffer: A blocks of up to min(P, 10) kernel blocks
    if (tid == 0) {
        // the group's record with the block sizes of a shared A, the same
        // k blocks as every thread's record below
        x.st.kind = GEMM_KIND_ACOPIED;
        prec<T>::buffers(&x.a, &x.b, &x.st, grp);
        // With P = 4 and a block of 100 rows H is 400; if m is only 250 and u is 8, it shrinks to
        // 256. The result is stored before get_bufs, so the buffer is requested for the enlarged
        // block.
        int64_t H = imin(P, 10) * grp->mc;
        if (m < H) H = round_up(m, u);
        grp->mc = H;
        grp->buffer_kind = GEMM_BUF_A;
        gemm_fn_cast<gemm_bufs_fn>(grp->get_bufs)(grp);
        if (!grp->base) __atomic_store_n(x.o.failed, 1, __ATOMIC_RELAXED);
    }
    // 2. the private buffer for this thread's packed B
    gemm_buffers mine;
    gemm_strategy stb = x.info.strategy;
    stb.kind = GEMM_KIND_ACOPIED;
    // Set up with the same strategy kind as the group's record, because the loops below step by
    // the group's kc while this thread's B goes into its own buffer.
    prec<T>::buffers(&x.a, &bcol, &stb, &mine);
    mine.buffer_kind = GEMM_BUF_B;
    gemm_fn_cast<gemm_bufs_fn>(mine.get_bufs)(&mine);
    if (!mine.base) __atomic_store_n(x.o.failed, 1, __ATOMIC_RELAXED);
    // 3.
    zarn_barrier_wait(bar, tid != 0, P);
    // 4. no memory: every thread computes its own columns in place
    if (__atomic_load_n(x.o.failed, __ATOMIC_RELAXED)) {
        // Thread 0 alone releases the group's buffer, and each thread its own. A buffer may well
        // exist here, since one failed allocation sends everybody down this path.
        if (tid == 0) {
            zarn_serv_check_ptr_and_warn(grp->base, prec<T>::name);
            if (grp->base) gemm_fn_cast<gemm_bufs_fn>(grp->free_bufs)(grp);
        }
        if (mine.base) gemm_fn_cast<gemm_bufs_fn>(mine.free_bufs)(&mine);
        // Nothing has been written to C yet, so the unchanged op still applies the caller's beta,
        // once per column.
        if (cn > 0) call_direct<T>(&x.info, &x.op, &x.a, &bcol, &ccol);
        return;
    }
    // 5. k blocks, then row blocks of A
    const int64_t kc = grp->kc, H = grp->mc;
    // A record that joins the group's packed A to this thread's B buffer. mine stays as it was, so
    // it can be freed by its own description.
    gemm_buffers merged = mine;
    merged.a.data = grp->a.data;
    for (int64_t kk = 0; kk < k; kk += kc) {
        const int64_t kb = imin(kc, k - kk);
        for (int64_t ii = 0; ii < m; ii += H) {
            const int64_t mb = imin(H, m - ii);
            // No thread may overwrite the shared buffer while another still multiplies with the
            // previous block.
            zarn_barrier_wait(bar, tid != 0, P);
            if (tid < S) {
                // An equal share of the rows, rounded up to the unit: mb = 100, S = 3 and u = 8
                // give 34, then 40, so the packers take 40, 40 and 20 rows.
                const int64_t L = ((mb + S - 1) / S + u - 1) / u * u;
                const int64_t r0 = tid * L;
                // Rounding can leave the last packers without rows; they go straight to the next
                // barrier.
                if (r0 < mb) {
                    const int64_t rows = imin(L, mb - r0);
                    // Every row before r0 takes kb packed elements, so this piece starts at r0 *
                    // kb and the pieces join without gaps. alpha is handed to the packing routine.
                    gemm_fn_cast<typename gemm_fn<T>::copy>(x.info.copy_a)(rows, kb, elem<T>(&x.a, ii + r0, kk), x.a.ld,
                                                                           alpha, (T *)grp->a.data + r0 * kb);
                }
            }
            // The whole block must be packed before anyone multiplies, since each thread uses all
            // of A's rows and not just those it packed.
            zarn_barrier_wait(bar, tid != 0, P);
            if (cn > 0) {
                gemm_op_record op = x.op;
                // The caller's beta belongs to the first k block only; later blocks add to what is
                // already in C and so use 1.
                gemm_set_scal<T>(op.beta, kk == 0 ? beta : T(1));
                gemm_matrix_view av = x.a, bv = bcol, cv = ccol;
                cut(&av, ii, mb, kk, kb);
                cut(&bv, kk, kb, 0, cn);
                cut(&cv, ii, mb, 0, cn);
                call_driver<T>(&x.info, &op, &av, &bv, &cv, &merged);
            }
        }
    }
    // 6.
    gemm_fn_cast<gemm_bufs_fn>(mine.free_bufs)(&mine);
    // The private buffer could go at once, but the shared one may be freed only when the last
    // thread has finished with it.
    zarn_barrier_wait(bar, tid != 0, P);
    if (tid == 0) gemm_fn_cast<gemm_bufs_fn>(grp->free_bufs)(grp);
}

// k slice s of Pk: start and length.
void k_slice(int64_t k, int64_t pk, int64_t s, int64_t *start, int64_t *len) {
    // The first G slices are one longer: k = 10 in 4 slices gives lengths 3, 3, 2, 2 at starts 0,
    // 3, 6, 8.
    const int64_t L = imax(1, k / pk), G = imax(0, k - pk * L);
    int64_t st, ln;
    if (s < G) {
        st = s * (L + 1);
        ln = L + 1;
    } else {
        st = G + s * L;
        ln = L;
    }
    // With fewer columns than slices L is 1 and the surplus slices are empty: for k = 2 and pk =
    // 4, slices 2 and 3 get start 2 and length 0.
    if (st >= k) {
        st = k;
        ln = 0;
    } else if (st + ln > k) {
        ln = k - st;
    }
    *start = st;
    *len = ln;
}

// ------------------------------------------------------------------
// Strategy: grid by K.  Each thread computes one block of one k slice;
// slices beyond the first go to scratch planes summed into C.
// ------------------------------------------------------------------
template <class T> void gblock_by_k_omp(thread_ctx<T> &x, void **planes_slot) {
    last_path = 3;
    const int64_t P = x.o.nthreads, i = x.o.tid;
    const int64_t pm = imax(1, x.o.pm), pn = imax(1, x.o.pn), pk = imax(1, x.o.pk);
    zarn_barrier *bar = &x.o.slot->barrier;
    const int64_t m = x.c.rows, n = x.c.cols, k = x.a.cols;
    // Threads fill the rows of the grid first, then its columns, then the k slices: with pm = 2,
    // pn = 3 and pk = 2, thread 9 has position 3 in slice 1, hence mi = 1 and ni = 1.
    const int64_t mi = (i % (pm * pn)) % pm, ni = (i % (pm * pn)) / pm, ki = i / (pm * pn);
    int64_t r0, rl, c0, cl, k0, kl;
    gemm_even_split(m, pm, mi, &r0, &rl);
    gemm_even_split(n, pn, ni, &c0, &cl);
    k_slice(k, pk, ki, &k0, &kl);
    // Leading dimension of a scratch plane, at least 64 more than m: m = 1000 gives 1024 + 64 =
    // 1088.
    const int64_t ldw = round_up(m, 256) + 64;
    T *planes = nullptr;
    if (pk > 1) {
        zarn_barrier_wait(bar, i != 0, P);
        // One full m by n plane for each slice but the first, which writes to C itself.
        // planes_slot is shared by the whole region, so one thread allocates for all.
        if (i == 0) *planes_slot = zarn_serv_allocate((size_t)((pk - 1) * ldw * n * (int64_t)sizeof(T)), 4096);
        zarn_barrier_wait(bar, i != 0, P);
        planes = (T *)*planes_slot;
        // Every thread sees the same null pointer. The views are still uncut here, so thread 0
        // computes the whole product and the rest leave before touching C.
        if (zarn_serv_check_ptr_and_warn(planes, prec<T>::name)) {
            if (i == 0) call_driver<T>(&x.info, &x.op, &x.a, &x.b, &x.c, nullptr);
            return;
        }
    }
    // Threads beyond the grid have no block, but they go on to the barriers below, which count all
    // P threads.
    if (ki < pk && i < pm * pn * pk) {
        gemm_op_record op = x.op;
        gemm_matrix_view av = x.a, bv = x.b, cv = x.c;
        // A's columns and B's rows must take the same k range, or the block would multiply
        // unrelated parts.
        cut(&av, r0, rl, k0, kl);
        cut(&bv, k0, kl, c0, cl);
        if (ki == 0) {
            cut(&cv, r0, rl, c0, cl);
        } else {
            // Slices after the first start from beta 0, so the fresh scratch memory does not enter
            // the result and the caller's beta is applied only in slice 0.
            gemm_set_scal<T>(op.beta, T(0));
            // Same position in the plane as the block has in C, at row r0 and column c0, in plane
            // ki - 1.
            cv.data = planes + (ki - 1) * ldw * n + r0 + c0 * ldw;
            cv.ld = ldw;
            cv.rows = rl;
            cv.cols = cl;
        }
        if (rl > 0 && cl > 0) call_driver<T>(&x.info, &op, &av, &bv, &cv, nullptr);
    }
    if (pk == 1) return;
    // The sums read the planes of other threads, so all blocks have to be finished first.
    zarn_barrier_wait(bar, i != 0, P);
    // sum: the block's columns shared among its pk slices
    if (ki < pk && rl > 0 && cl > 0) {
        int64_t s0, sl;
        // The threads that computed the slices of one block now divide its columns, so each
        // element of C is updated by exactly one of them.
        k_slice(cl, pk, ki, &s0, &sl);
        T *c = (T *)x.c.data;
        const int64_t ldc = x.c.ld, np = pk - 1;
        for (int64_t j = c0 + s0; j < c0 + s0 + sl; ++j) {
            for (int64_t r = r0; r < r0 + rl; ++r) {
                const int64_t off = r + j * ldw;
                T sum;
                if (prec<T>::is_double && np >= 9) {
                    // Planes 1 to g go round eight partial sums and the rest are added singly: np
                    // = 10 gives g = 8 and leaves plane 9, while np = 9 gives g = 0.
                    const int64_t g = (np - 2) / 8 * 8;
                    T s[8] = {planes[off], 0, 0, 0, 0, 0, 0, 0};
                    for (int64_t p = 1; p <= g; ++p) s[(p - 1) % 8] += planes[p * ldw * n + off];
                    // The order of these additions is part of the result: floating-point sums
                    // regrouped differently can differ in their last bits.
                    sum = (((s[0] + s[2]) + s[4]) + s[6]) + (((s[1] + s[3]) + s[5]) + s[7]);
                    for (int64_t p = g + 1; p < np; ++p) sum += planes[p * ldw * n + off];
                } else {
                    sum = planes[off];
                    for (int64_t p = 1; p < np; ++p) sum += planes[p * ldw * n + off];
                }
                c[r + j * ldc] = sum + c[r + j * ldc];
            }
        }
    }
    // Other threads may still be reading the planes, so thread 0 waits for them before it frees
    // the memory.
    zarn_barrier_wait(bar, i != 0, P);
    if (i == 0) zarn_serv_deallocate(planes);
}

// ------------------------------------------------------------------
// No-copy driver: C in Pm x Pn blocks, k in Pk slices, computed on the
// unpacked matrices; partial slices go to scratch tiles and are added
// once the slice that carries beta is in place.
// ------------------------------------------------------------------
template <class T> void omp_driver_nocopy(gemm_op_record *op0, int64_t t) {
    last_path = 4;
    gemm_thread_opts o;
    memset(&o, 0, sizeof(o));
    o.cpu_type = op0->cpu_type;
    o.nthreads = (int32_t)t;
    o.max_threads = op0->max_threads;
    o.copy_mode = GEMM_COPY_NOCOPY;
    gemm_strategy st;
    gemm_kernel_info info;
    gemm_op_record op = *op0;
    // The kernel is chosen from the full sizes and described before the thread options are filled
    // in; the grid below comes from those options.
    prec<T>::map(&o, &st, op.c.rows, op.c.cols, op.a.cols);
    prec<T>::info(&op, &op.a, &op.b, &op.c, &st, &info);
    set_thread_opts<T>(&op, &op.a, &op.b, &op.c, &o);
    const int64_t m = op.c.rows, n = op.c.cols, k = op.a.cols;
    const int64_t pm = imax(1, o.pm), pn = imax(1, o.pn), pk = imax(1, o.pk);
    const int64_t mb = imax(1, o.mb), nb = imax(1, o.nb), kb = imax(1, o.kb);
    const int64_t cells = pm * pn * pk;
    // A flag for each loop index, also when there are more threads than cells.
    const int64_t nidx = imax(t, cells);
    // One cache line per flag, so threads spinning on one are not disturbed by stores to its
    // neighbours.
    struct alignas(64) flag_line {
        std::atomic<int32_t> v;
        char pad[60];
    };
    flag_line *flags = nullptr;
    T *tiles = nullptr;
    int64_t use_pk = pk;
    if (pk > 1) {
        flags = (flag_line *)zarn_serv_allocate((size_t)(nidx * sizeof(flag_line)), 64);
        // Each block has a tile of mb by nb elements for every slice but slice 0, which goes
        // directly into C.
        tiles = (T *)zarn_serv_allocate((size_t)((pk - 1) * pm * pn * mb * nb * (int64_t)sizeof(T)), 4096);
        if (zarn_serv_check_ptr_and_warn(flags, prec<T>::name) || zarn_serv_check_ptr_and_warn(tiles, prec<T>::name)) {
            // no scratch: one slice, every cell writes C directly
            if (flags) zarn_serv_deallocate(flags);
            if (tiles) zarn_serv_deallocate(tiles);
            flags = nullptr;
            tiles = nullptr;
            use_pk = 1;
        } else {
            // Cleared before the region starts, because a leftover nonzero value would let a
            // thread add a tile that is not computed yet.
            for (int64_t c = 0; c < nidx; ++c) flags[c].v.store(0, std::memory_order_relaxed);
        }
    }
    // Without scratch the single remaining slice has to cover all of k, not just the planned kb.
    const int64_t kbu = use_pk == pk ? kb : k;
    const int64_t ncell = pm * pn * use_pk, nloop = imax(t, ncell);
    // The team may differ in size from t; work is dealt by loop index, so any number of threads
    // covers every cell.
    const int req = (int)imax(1, op0->max_threads);
    auto block_of = [&](int64_t c, int64_t &mi, int64_t &ni, int64_t &s) {
        const int64_t ki = c / (pm * pn);
        ni = (c % (pm * pn)) / pm;
        mi = (c % (pm * pn)) % pm;
        // The first and last slices change places: with 4 slices, ki 0, 1, 2, 3 compute slices 3,
        // 1, 2, 0. The exchange is its own inverse, which cell_of below depends on.
        s = use_pk == 1 ? 0 : (ki == 0 ? use_pk - 1 : (ki == use_pk - 1 ? 0 : ki));
    };
#pragma omp parallel num_threads(req)
    {
        const int64_t P = omp_get_num_threads(), tid = omp_get_thread_num();
        // static schedule: contiguous chunk of loop indices per thread
        const int64_t chunk = (nloop + P - 1) / P;
        // Both ends are capped at nloop: 10 indices on 4 threads make chunks of 3, 3, 3 and 1, and
        // a thread past the end gets an empty range.
        const int64_t lo = imin(nloop, tid * chunk), hi = imin(nloop, lo + chunk);
        // compute phase for all of this thread's cells, then the sums, so
        // that no cell waits on a cell queued behind it on the same thread
        for (int64_t c = lo; c < hi; ++c) {
            if (c >= ncell) continue;
            int64_t mi, ni, s;
            block_of(c, mi, ni, s);
            const int64_t r0 = mi * mb, c0 = ni * nb, k0 = s * kbu;
            // Block sizes are rounded by the plan, so the last block may be short; one that starts
            // beyond the matrix gives a length of zero or less and is skipped below.
            const int64_t rl = imin(r0 + mb, m) - r0, cl = imin(c0 + nb, n) - c0;
            const int64_t kl = imax(0, imin(k0 + kbu, k) - k0);
            if (rl > 0 && cl > 0) {
                gemm_op_record opc = op;
                gemm_matrix_view av = op.a, bv = op.b, cv = op.c;
                // The start is capped at k, so an empty slice still points no further than the end
                // of the matrix.
                cut(&av, r0, rl, imin(k0, k), kl);
                cut(&bv, imin(k0, k), kl, c0, cl);
                if (s == 0) {
                    cut(&cv, r0, rl, c0, cl);
                } else {
                    gemm_set_scal<T>(opc.beta, T(0));
                    // Tiles of one block lie together, ordered by slice: with 3 slices and pm = 2,
                    // block (1, 0) and slice 2 give tile 2 * 1 + 1 = 3.
                    cv.data = tiles + ((use_pk - 1) * (mi + ni * pm) + s - 1) * mb * nb;
                    cv.ld = mb;
                    cv.rows = rl;
                    cv.cols = cl;
                }
                call_driver<T>(&info, &opc, &av, &bv, &cv, nullptr);
            }
            // Set for empty cells too. The release store pairs with the acquire loads below, so
            // whoever sees the 1 also sees the finished tile or block of C.
            if (use_pk > 1) flags[c].v.store(1, std::memory_order_release);
        }
        if (use_pk > 1) {
            for (int64_t c = lo; c < hi; ++c) {
                if (c >= ncell) continue;
                int64_t mi, ni, s;
                block_of(c, mi, ni, s);
                const int64_t r0 = mi * mb, c0 = ni * nb;
                const int64_t rl = imin(r0 + mb, m) - r0, cl = imin(c0 + nb, n) - c0;
                if (rl <= 0 || cl <= 0) continue;
                // this slice's share of the block's columns
                const int64_t w = imax(1, cl / use_pk), rem = cl - w * use_pk;
                // The first rem slices take one more column: 10 columns among 4 slices start at 0,
                // 3, 6, 8 with lengths 3, 3, 2, 2. With 2 columns, slices 2 and 3 start past the
                // end and do nothing.
                int64_t j0 = s * w + imin(s, imax(0, rem)), jl = w + (s < rem ? 1 : 0);
                if (j0 >= cl) continue;
                if (j0 + jl > cl || s == use_pk - 1) jl = cl - j0;
                // The way back from a slice to the cell that computes it, using the same exchange
                // of first and last as block_of; the two must change together.
                auto cell_of = [&](int64_t slice) {
                    const int64_t ki = slice == 0 ? use_pk - 1 : (slice == use_pk - 1 ? 0 : slice);
                    return ki * pm * pn + mi + ni * pm;
                };
                T *cm = (T *)op.c.data;
                const int64_t ldc = op.c.ld;
                // Adds only this thread's columns j0 to j0 + jl, so the slices of one block never
                // write the same element of C.
                auto add_tile = [&](int64_t slice) {
                    const T *tl = tiles + ((use_pk - 1) * (mi + ni * pm) + slice - 1) * mb * nb;
                    for (int64_t j = j0; j < j0 + jl; ++j)
                        for (int64_t r = 0; r < rl; ++r) cm[r0 + r + (c0 + j) * ldc] += tl[r + j * mb];
                };
                // Slice 0 writes C with the caller's beta; a tile added before that would be
                // scaled or overwritten, so its flag is awaited first.
                int64_t cell0 = cell_of(0);
                while (flags[cell0].v.load(std::memory_order_acquire) == 0) __builtin_ia32_pause();
                // No wait for the own tile: this thread computed it in its first loop.
                if (s >= 1) add_tile(s);
                for (int64_t o2 = 1; o2 < use_pk; ++o2) {
                    if (o2 == s) continue;
                    const int64_t cc = cell_of(o2);
                    while (flags[cc].v.load(std::memory_order_acquire) == 0) __builtin_ia32_pause();
                    add_tile(o2);
                }
            }
        }
    }
    // Released after the region has ended, when no thread can still be reading a flag or a tile.
    if (flags) zarn_serv_deallocate(flags);
    if (tiles) zarn_serv_deallocate(tiles);
}

// ------------------------------------------------------------------
// Copy path: one parallel region; each thread takes its options, its
// strategy and its share of the views.
// ------------------------------------------------------------------
template <class T> void copy_path(gemm_op_record *op0, int64_t t) {
    const int64_t nslots = t / 2 + 3;
    // Stack memory that lasts until this function returns, which is after the region ends. The 64
    // spare bytes make room for the rounding on the next line.
    gemm_group_slot *slots = (gemm_group_slot *)__builtin_alloca(nslots * sizeof(gemm_group_slot) + 64);
    slots = (gemm_group_slot *)round_up((int64_t)(uintptr_t)slots, 64);
    // Every group's barrier starts from zeroed memory.
    memset(slots, 0, nslots * sizeof(gemm_group_slot));
    // This flag and planes are shared by the team: the first tells that a buffer is missing, the
    // second carries the scratch address from thread 0 to the others.
    volatile int32_t failed = 0;
    void *planes = nullptr;
#pragma omp parallel num_threads((int)t)
    {
        thread_ctx<T> x;
        x.op = *op0;
        x.a = op0->a;
        x.b = op0->b;
        x.c = op0->c;
        memset(&x.o, 0, sizeof(x.o));
        x.o.cpu_type = op0->cpu_type;
        x.o.max_threads = op0->max_threads;
        x.o.tid = omp_get_thread_num();
        x.o.nthreads = omp_get_num_threads();
        x.o.failed = &failed;
        const int64_t m = x.c.rows, n = x.c.cols, k = x.a.cols;
        // The runtime may grant fewer threads than asked; a lone thread computes the whole product
        // with no options, slot or barrier.
        if (x.o.nthreads == 1) {
            last_path = 1;
            prec<T>::map(&x.o, &x.st, m, n, k);
            prec<T>::info(&x.op, &x.a, &x.b, &x.c, &x.st, &x.info);
            call_driver<T>(&x.info, &x.op, &x.a, &x.b, &x.c, nullptr);
        } else {
            set_thread_opts<T>(&x.op, &x.a, &x.b, &x.c, &x.o);
            int which;
            // A split by k takes precedence over a shared packed A.
            if (x.o.partition == GEMM_PART_K)
                which = 3;
            else if (x.o.copy_mode == GEMM_COPY_SHARED_A)
                which = 2;
            else
                which = 1;
            // Kernel and strategy are chosen from the sizes of the whole product, before the views
            // are cut, so every thread decides from the same numbers.
            prec<T>::map(&x.o, &x.st, m, n, k);
            prec<T>::info(&x.op, &x.a, &x.b, &x.c, &x.st, &x.info);
            switch (x.o.partition) {
            case GEMM_PART_M:
                // Only the plain strategy needs the cut here; the shared-A strategy divides the
                // columns of B and C itself and must receive the whole views.
                if (which == 1) gemm_partition_1d(&x.a, &x.c, &x.o, 0, &x.b);
                break;
            case GEMM_PART_N:
                if (which == 1) gemm_partition_1d(&x.a, &x.c, &x.o, 1, &x.b);
                break;
            case GEMM_PART_2D:
                // Done for either remaining strategy, so a shared A is packed from the block that
                // the thread's group received.
                gemm_partition_2d(&x.a, &x.b, &x.c, &x.o);
                break;
            default:
                break;
            }
            // Looked up after the partition step, which receives the options by pointer; threads
            // with the same group number meet at the same barrier.
            x.o.slot = &slots[x.o.group < nslots ? x.o.group : 0];
            if (x.o.tid < x.o.nthreads) {
                if (which == 3)
                    gblock_by_k_omp<T>(x, &planes);
                else if (which == 2)
                    omp_parallel_acopy<T>(x);
                else
                    omp_no_parallel_copy<T>(x);
            }
        }
    }
}

// Stripes requested by the user: the product cut into that many row
// groups, the threads beyond them sharing the columns.  A function of its
// own, so that the driver's every call does not pay the OpenMP runtime's
// thread query that a parallel region puts at the top of its function.
template <class T>
__attribute__((noinline)) void gemm_stripes(int stripes, const char *transa, const char *transb, const zint *pm,
                                            const zint *pn, const zint *pk, const T *alpha, const T *a,
                                            const zint *plda, const T *b, const zint *pldb, const T *beta, T *c,
                                            const zint *pldc) {
    const int64_t m = *pm, n = *pn, lda = *plda, ldb = *pldb, ldc = *pldc;
    // Tells below whether a row of the product is a row or a column of the stored A, and likewise
    // for the columns of B.
    const bool tan = zarn_blas_trans_opt(transa) == 'N', tbn = zarn_blas_trans_opt(transb) == 'N';
    last_path = 5;
    const int req = zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS);
#pragma omp parallel num_threads(req > 0 ? req : 1)
    {
        const int64_t P = omp_get_num_threads(), tid = omp_get_thread_num(), s = stripes;
        // P = 8 with 3 stripes gives g = 3 row groups and r = 2 column blocks, so threads 6 and 7
        // get column block 2. That starts past n, and the test below leaves them idle.
        const int64_t g = imin(P, s), r = imax(1, P / s);
        // Rounding up keeps g * mb at or above m: for double, m = 100 and g = 3 give 34, then 40,
        // so the groups have 40, 40 and 20 rows.
        const int64_t mb = round_up((m + g - 1) / g, prec<T>::stripe_round);
        const int64_t nb = round_up((n + r - 1) / r, prec<T>::stripe_round);
        const int64_t row0 = (tid % g) * mb, col0 = (tid / g) * nb;
        if (row0 < m && col0 < n) {
            const zint mm = imin(mb, m - row0), nn = imin(nb, n - col0);
            const T *as = tan ? a + row0 : a + row0 * lda;
            const T *bs = tbn ? b + col0 * ldb : b + col0;
            // The blocks of C do not overlap, so each call can apply the caller's beta to its own
            // part.
            prec<T>::xgemm(transa, transb, &mm, &nn, pk, alpha, as, plda, bs, pldb, beta, c + row0 + col0 * ldc, pldc);
        }
    }
}

// ------------------------------------------------------------------
// The driver
// ------------------------------------------------------------------
template <class T>
void gemm_drive(const char *transa, const char *transb, const zint *pm, const zint *pn, const zint *pk, const T *alpha,
                const T *a, const zint *plda, const T *b, const zint *pldb, const T *beta, T *c, const zint *pldc) {
    const int64_t m = *pm, n = *pn, k = *pk, lda = *plda, ldb = *pldb, ldc = *pldc;
    // Cleared first, so a call that returns early does not show the path of the previous one.
    last_path = 0;
    // 1. nothing to do
    if (m < 1 || n < 1) return;
    // 2.
    const char ta = zarn_blas_trans_opt(transa), tb = zarn_blas_trans_opt(transb);
    const bool tan = ta == 'N', tbn = tb == 'N';
    bool skip_n1_k1 = false;
    // 3. degenerate shapes
    if (k != 0) {
        if (m == 1) {
            // The single row of op(A) lies along a stored row (stride lda) or, transposed, down a
            // stored column. The result is the row of C, hence the stride ldc in the calls.
            const zint incx = tan ? lda : 1;
            if (tbn)
                prec<T>::gemv("T", k, n, alpha, b, ldb, a, incx, beta, c, ldc);
            else
                prec<T>::gemv("N", n, k, alpha, b, ldb, a, incx, beta, c, ldc);
            return;
        }
        // Single precision only. n > 49 rules out n == 1, so skip_n1_k1 matters for k == 1, which
        // then goes on to the general path.
        if (!prec<T>::is_double && tan && tb == 'T' && n > 49) {
            if (k > 129 && m < 8 && (set_in_use().flags & ZARN_BLAS_FLAG_GEMV_STRIPS) &&
                zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS) == 1) {
                // Each row of C is built from strips of 100 columns of B: k = 250 makes strips of
                // 100, 100 and 50. The first applies beta and the others add with 1.
                const int64_t kc = 100;
                for (int64_t i = 0; i < m; ++i)
                    for (int64_t kk = 0; kk < k; kk += kc) {
                        const T one = T(1);
                        prec<T>::gemv("N", n, imin(kc, k - kk), alpha, b + kk * ldb, ldb, a + i + kk * lda, lda,
                                      kk == 0 ? beta : &one, c + i, ldc);
                    }
                return;
            }
            skip_n1_k1 = true;
        }
        if (!skip_n1_k1 && n == 1) {
            // The single column of op(B) is a stored column with stride 1, or a stored row with
            // stride ldb.
            const zint incx = tbn ? 1 : ldb;
            if (tan)
                prec<T>::gemv("N", m, k, alpha, a, lda, b, incx, beta, c, 1);
            else
                prec<T>::gemv("T", k, m, alpha, a, lda, b, incx, beta, c, 1);
            return;
        }
        if (!skip_n1_k1 && k == 1) {
            const zint incu = tan ? 1 : lda, incv = tbn ? ldb : 1;
            // A transposed A supplies its vector with stride lda; from 65 elements on it is first
            // copied to consecutive memory.
            if (incu != 1 && m >= 65) {
                T *buf = (T *)zarn_serv_allocate((size_t)(m * (int64_t)sizeof(T)), 128);
                // If the allocation fails, control falls through to the strided call below, which
                // gives the product without the copy.
                if (!zarn_serv_check_ptr_and_warn(buf, prec<T>::name)) {
                    prec<T>::copy(m, a, incu, buf);
                    prec<T>::gemmger(transa, transb, m, n, alpha, buf, 1, b, incv, beta, c, ldc);
                    zarn_serv_deallocate(buf);
                    return;
                }
            }
            prec<T>::gemmger(transa, transb, m, n, alpha, a, incu, b, incv, beta, c, ldc);
            return;
        }
    }
    // 4. stripes requested by the user
    const int stripes = zarn_serv_get_num_stripes();
    // Comes after the degenerate shapes, so those handed to level 2 ignore the requested stripes.
    if (stripes >= 1) {
        gemm_stripes<T>(stripes, transa, transb, pm, pn, pk, alpha, a, plda, b, pldb, beta, c, pldc);
        return;
    }
    // 5. kernel sets of the older protocol have their own driver
    if (zarn_blas_get_kernel_api_version() != GEMM_API_VERSION_2) {
        gemm_older_generation<T>(transa, transb, pm, pn, pk, alpha, a, plda, b, pldb, beta, c, pldc);
        return;
    }
    // 6. thread count
    const gemm_thread_rules *rules = set_in_use().thread_rules;
    // Small products are settled here, before the thread limit is even asked for.
    if (gemm_one_thread_work(prec<T>::is_double, rules, m, n, k)) {
        prec<T>::xgemm(transa, transb, pm, pn, pk, alpha, a, plda, b, pldb, beta, c, pldc);
        return;
    }
    const int T_max = zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS);
    const int t = gemm_thread_count(prec<T>::is_double, rules, T_max, m, n, k);
    if (t <= 1) {
        prec<T>::xgemm(transa, transb, pm, pn, pk, alpha, a, plda, b, pldb, beta, c, pldc);
        return;
    }
    // 7. the problem record and views
    gemm_op_record op;
    // Fields not assigned below stay zero.
    memset(&op, 0, sizeof(op));
    op.transa = transa;
    op.transb = transb;
    gemm_set_scal<T>(op.alpha, *alpha);
    gemm_set_scal<T>(op.beta, *beta);
    op.options[0] = op.options[1] = op.options[2] = GEMM_OPTIONS_GEMM;
    op.transa_code = ta == 'N' ? GEMM_TRANS_CODE_N : ta == 'T' ? GEMM_TRANS_CODE_T : GEMM_TRANS_CODE_C;
    op.transb_code = tb == 'N' ? GEMM_TRANS_CODE_N : tb == 'T' ? GEMM_TRANS_CODE_T : GEMM_TRANS_CODE_C;
    op.operation = GEMM_OP_GEMM;
    // Sizes are those of op(A), m by k, even when A is transposed; the pointer function at the end
    // maps such positions to the stored matrix. The const_cast is needed because A and B share the
    // view type with C, which is written.
    op.a = {const_cast<T *>(a),
            m,
            k,
            lda,
            0,
            0,
            m,
            tan ? GEMM_VIEW_NOTRANS : (ta == 'C' ? GEMM_VIEW_CONJTRANS : GEMM_VIEW_TRANS),
            tan ? prec<T>::gp_n() : prec<T>::gp_t()};
    op.b = {const_cast<T *>(b),
            k,
            n,
            ldb,
            0,
            0,
            k,
            tbn ? GEMM_VIEW_NOTRANS : (tb == 'C' ? GEMM_VIEW_CONJTRANS : GEMM_VIEW_TRANS),
            tbn ? prec<T>::gp_n() : prec<T>::gp_t()};
    op.c = {c, m, n, ldc, 0, 0, m, 0, prec<T>::gp_n()};
    op.cpu_type = zarn_serv_cpu_detect();
    // Both counts are kept because they are used differently: the no-copy driver opens its region
    // with max_threads, while the copy path opens it with t.
    op.max_threads = T_max;
    op.nthreads = t;
    // gemm_omp_driver_v2: copy path or no-copy driver
    if (gemm_use_copy_path(prec<T>::is_double, rules, t, m, n, k, tbn, lda, ldb, ldc))
        copy_path<T>(&op, t);
    else
        omp_driver_nocopy<T>(&op, t);
}

} // namespace

extern "C" {

// Path of this thread's latest call: 1 plain call, 2 shared A, 3 grid by k, 4 no-copy, 5 stripes.
// It stays 0 for quick returns, level-2 shapes, the older driver and products settled on one
// thread before a region opens.
int gemm_last_path(void) { return last_path; }

// The two unnamed trailing integers are the lengths of the option letters and are not used.
void zarn_blas_sgemm(const char *transa, const char *transb, const zint *m, const zint *n, const zint *k,
                     const float *alpha, const float *a, const zint *lda, const float *b, const zint *ldb,
                     const float *beta, float *c, const zint *ldc, zint, zint) {
    gemm_drive<float>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

void zarn_blas_dgemm(const char *transa, const char *transb, const zint *m, const zint *n, const zint *k,
                     const double *alpha, const double *a, const zint *lda, const double *b, const zint *ldb,
                     const double *beta, double *c, const zint *ldc, zint, zint) {
    gemm_drive<double>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

} // extern "C"
