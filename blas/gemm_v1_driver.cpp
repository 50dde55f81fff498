// Older-generation GEMM driver: the threaded matrix multiply for the kernel
// sets of protocol version 1 (mc, mc3, avx and the reproducible cnr_def).
//
// The driver takes small and thin products sequentially, classifies the
// processor, decides with its thread heuristic whether to go parallel,
// applies beta in a parallel pass for the classes that want it, lets the
// strategy chooser pick one of eight per-thread work plans with the blocking
// handed to the set's blocked kernel entry, and runs it in one OpenMP region.
// Single and double precision are one design written once over the element
// type; where single precision differs it is marked.
#include <omp.h>
#include <string.h>

#include <atomic>

#include "blas/gemm_internal.h"
#include "blas/gemm_v1.h"

namespace {

// Test hooks, all in one place.  What a test forces is read by every
// thread of a region, hence atomics (relaxed: a test sets them between
// calls); what the driver and the planners did last is per thread.
struct forced_choices {
    std::atomic<int> set{-1};       // the older driver's set number (gemm_v1_force_set)
    std::atomic<int> cls{-1};       // processor class
    std::atomic<int> strategy{-1};  // work plan, with its grid
    std::atomic<int64_t> rows{1}, cols{1};
};
forced_choices forced;
template <class V> V get(const std::atomic<V> &a) { return a.load(std::memory_order_relaxed); }
template <class V> void put(std::atomic<V> &a, V v) { a.store(v, std::memory_order_relaxed); }

struct last_done {
    int path = 0;       // planner path (zarn_blas_v1_last_path)
    int strategy = -1;  // work plan, or -1 sequential, -2 row panels, -3 gemv, -4 beta only
    int team = 0;       // team size of the main region
};
thread_local last_done last;

inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t rup(int64_t v, int64_t u) { return u > 1 ? (v + u - 1) / u * u : v; }

// Last-level cache above which a type-2 processor counts as the larger class.
constexpr long LARGE_LLC_BYTES = 3145728;  // 3 MiB

/* ------------------------------------------------------------------ */
/* The kernel sets                                                      */
/* ------------------------------------------------------------------ */
// The GEMM operations of every set by set number, filled by name from the
// set list.  Only the sets of the older driver are ever used here; of
// those, the reproducible set is driven through its partition kernels
// (api_support 0), the others through the descriptor protocol.
#define V1_DOPS(Z, set, ...)                                                                      \
    {.xgemm = zarn_blas_##set##_xdgemm,                                                           \
     .xgemm_par = zarn_blas_##set##_xdgemm_par,                                                   \
     .api_support = zarn_blas_##set##_dgemm_api_support,                                          \
     .zero_desc = zarn_blas_##set##_dgemm_zero_desc,                                              \
     .get_optimal_kernel = zarn_blas_##set##_dgemm_get_optimal_kernel,                            \
     .set_blks_size = zarn_blas_##set##_dgemm_set_blks_size,                                      \
     .get_bufs_size = zarn_blas_##set##_dgemm_get_bufs_size,                                      \
     .mscale = zarn_blas_##set##_dgemm_mscale,                                                    \
     .part0_brc = zarn_blas_##set##_xdgemm0_brc,                                                  \
     .part1_1_brc = zarn_blas_##set##_xdgemm1_1_brc,                                              \
     .part_bdz = zarn_blas_##set##_xdgemm_bdz,                                                    \
     .part_hi_thr_bdz = zarn_blas_##set##_xdgemm_hi_thr_bdz,                                      \
     .info0_brc = zarn_blas_##set##_dgemm_blk_info_0_brc,                                         \
     .info1_brc = zarn_blas_##set##_dgemm_blk_info_1_brc,                                         \
     .info_bdz = zarn_blas_##set##_dgemm_blk_info_bdz,                                            \
     .info_hi_thr_bdz = zarn_blas_##set##_dgemm_blk_info_hi_thr_bdz},
// Single precision has no counterparts of xdgemm1_1_brc, dgemm_blk_info_0_brc
// and dgemm_blk_info_1_brc.
#define V1_SOPS(Z, set, ...)                                                                      \
    {.xgemm = zarn_blas_##set##_xsgemm,                                                           \
     .xgemm_par = zarn_blas_##set##_xsgemm_par,                                                   \
     .api_support = zarn_blas_##set##_sgemm_api_support,                                          \
     .zero_desc = zarn_blas_##set##_sgemm_zero_desc,                                              \
     .get_optimal_kernel = zarn_blas_##set##_sgemm_get_optimal_kernel,                            \
     .set_blks_size = zarn_blas_##set##_sgemm_set_blks_size,                                      \
     .get_bufs_size = zarn_blas_##set##_sgemm_get_bufs_size,                                      \
     .mscale = zarn_blas_##set##_sgemm_mscale,                                                    \
     .part0_brc = zarn_blas_##set##_xsgemm0_brc,                                                  \
     .part1_1_brc = nullptr,                                                                      \
     .part_bdz = zarn_blas_##set##_xsgemm_bdz,                                                    \
     .part_hi_thr_bdz = zarn_blas_##set##_xsgemm_hi_thr_bdz,                                      \
     .info0_brc = nullptr,                                                                        \
     .info1_brc = nullptr,                                                                        \
     .info_bdz = zarn_blas_##set##_sgemm_blk_info_bdz,                                            \
     .info_hi_thr_bdz = zarn_blas_##set##_sgemm_blk_info_hi_thr_bdz},
const gemm_v1_ops<double> dops[ZARN_BLAS_SET_COUNT] = {ZARN_BLAS_SET_LIST(V1_DOPS, ~)};
const gemm_v1_ops<float> sops[ZARN_BLAS_SET_COUNT] = {ZARN_BLAS_SET_LIST(V1_SOPS, ~)};
#undef V1_DOPS
#undef V1_SOPS

bool older_driver_set(int s) { return zarn_blas_set_table[s].gemm != ZARN_BLAS_GEMM_V2; }

// The set of this processor (the one chooser of the dispatchers), or the
// one a test forced: the forced number counts the older driver's sets in
// list order (0 mc, 1 mc3, 2 avx, 3 cnr_def).  A set of the current driver
// has nothing for this driver: like a type without a set, that ends the
// process with message 1213.
int set_index(void)
{
    const int want = get(forced.set);
    if (want >= 0) {
        for (int s = 0, i = 0; s < ZARN_BLAS_SET_COUNT; ++s)
            if (older_driver_set(s) && i++ == want) return s;
    }
    const int s = zarn_blas_choose_set();
    if (older_driver_set(s)) return s;
    zarn_serv_print(0, 1213, 1, zarn_serv_cpu_detect());
    zarn_serv_exit(1);
}

template <class T> const gemm_v1_ops<T> *ops_of();
template <> const gemm_v1_ops<double> *ops_of<double>() { return &dops[set_index()]; }
template <> const gemm_v1_ops<float> *ops_of<float>() { return &sops[set_index()]; }

template <class T> struct prec;
template <> struct prec<double> {
    static constexpr bool is_double = true;
    static constexpr const char *name = "DGEMM";
};
template <> struct prec<float> {
    static constexpr bool is_double = false;
    static constexpr const char *name = "SGEMM";
};

}  // namespace

extern "C" {
// Matrix-vector drivers, when the library has them.
ZARN_HIDDEN void zarn_blas_dgemv(const char *trans, const zint *m, const zint *n, const double *alpha,
                                 const double *a, const zint *lda, const double *x, const zint *incx,
                                 const double *beta, double *y, const zint *incy, zint trans_len)
    __attribute__((weak));
ZARN_HIDDEN void zarn_blas_sgemv(const char *trans, const zint *m, const zint *n, const float *alpha,
                                 const float *a, const zint *lda, const float *x, const zint *incx,
                                 const float *beta, float *y, const zint *incy, zint trans_len)
    __attribute__((weak));

int zarn_blas_v1_last_path(void) { return last.path; }
void zarn_blas_v1_set_last_path(int path) { last.path = path; }
}

const gemm_v1_ops<float> *gemm_v1_sops(void) { return ops_of<float>(); }
const gemm_v1_ops<double> *gemm_v1_dops(void) { return ops_of<double>(); }
void gemm_v1_force_set(int set) { put(forced.set, set); }
void gemm_v1_force_class(int cls) { put(forced.cls, cls); }
void gemm_v1_force_strategy(int id, int64_t rows, int64_t cols)
{
    put(forced.rows, rows);
    put(forced.cols, cols);
    put(forced.strategy, id);
}
int gemm_v1_last_strategy(void) { return last.strategy; }
int gemm_v1_last_team(void) { return last.team; }

/* ------------------------------------------------------------------ */
/* Processor class and thread heuristic                                 */
/* ------------------------------------------------------------------ */
int gemm_v1_cpu_class(void)
{
    const int cls = get(forced.cls);
    if (cls >= 0) return cls;
    // Every processor counts as one the tuned paths are built for (the
    // vendor test always passes), so the classes of other vendors' processors
    // come only from a caller that forces them.
    switch (zarn_serv_cpu_detect()) {
    case ZARN_CPU_SSSE3:
        if (!zarn_serv_cpuhasjub()) return GEMM_V1_CLASS_SSSE3_NO_SSE41;
        return zarn_serv_get_cache_size(2) > LARGE_LLC_BYTES ? GEMM_V1_CLASS_SSSE3_LARGE_LLC
                                                             : GEMM_V1_CLASS_SSSE3_SMALL_LLC;
    case ZARN_CPU_SSE42: return GEMM_V1_CLASS_SSE42;
    case ZARN_CPU_AVX: return GEMM_V1_CLASS_AVX;
    default: return GEMM_V1_CLASS_OTHER;
    }
}

int gemm_v1_go_parallel(int is_double, int64_t T, int64_t m, int64_t n, int64_t k)
{
    // products of three dimensions exceed 64 bits for the largest calls
    typedef __int128 wide;
    int64_t h = imax(1, T / 2), nh = n / h, mh = m / 2;
    bool par;
    if (is_double) {
        par = (36 / h) < (wide)k * mh * nh / 512 || (48 / h) < ((wide)(mh + nh) * k + (wide)mh * nh) / 128 ||
              (512 / h) < k;
        if (T <= 8) return nh > 0 && par;
    } else {
        if (k < 5 || mh < 5 || (nh < 2 && (n < 6 || nh != 1 || k < 256 || m < 256))) return 0;
        par = (wide)k * mh * nh / 512 >= 19 || ((wide)(mh + nh) * k + (wide)mh * nh) / 256 >= 25 || k > 256;
        if (T <= 8) return par;
    }
    if (!par) return 0;
    // more than 8 threads: refine
    if (m < (wide)n * T || n > 100) {
        if ((wide)T * m <= n) {
            nh = n / T;
            h = T;
            mh = m;
        }
        if (m / T < 4 && n / T == 0) return 0;
        if (h > 1 && nh < 2 && m < 301 && (wide)k * mh < 2450) return 0;
    } else {
        const int64_t mt = m / T;
        if (mt < 9 && n < 4) return 0;
        if ((wide)k * (mt + n) < 225) return 0;
        if (mt < 4 && n / T == 0) return 0;
    }
    return 1;
}

namespace {

/* ------------------------------------------------------------------ */
/* Work plans                                                           */
/* ------------------------------------------------------------------ */
template <class T> struct ctx {
    const gemm_v1_ops<T> *ops;
    const char *transa, *transb;
    int64_t m, n, k;
    T alpha;
    const T *a;
    int64_t lda;
    const T *b;
    int64_t ldb;
    T beta;
    T *c;
    int64_t ldc;
    const gemm_kernel_desc *desc;
    gemm_v1_prototype *proto;
    bool ta, tb;
};

// op(A) rows [r, ...) and depth [p, ...); op(B) depth [p, ...) and columns [j, ...).
template <class T> const T *a_at(const ctx<T> &x, int64_t r, int64_t p)
{
    return x.ta ? x.a + p + r * x.lda : x.a + r + p * x.lda;
}
template <class T> const T *b_at(const ctx<T> &x, int64_t p, int64_t j)
{
    return x.tb ? x.b + j + p * x.ldb : x.b + p + j * x.ldb;
}

// The prototype's kernel on a sub-product (operands in place).
template <class T>
void kern(const ctx<T> &x, int64_t m, int64_t n, int64_t k, const T *a, const T *b, T beta, T *c,
          int64_t version)
{
    if (m <= 0 || n <= 0) return;
    const zint zm = m, zn = n, zk = k, lda = x.lda, ldb = x.ldb, ldc = x.ldc;
    if (x.proto->api_support) {
        gemm_kernel_desc d = *x.desc;  // each thread its own copy
        x.ops->xgemm_par(x.transa, x.transb, &zm, &zn, &zk, &x.alpha, a, &lda, b, &ldb, &beta, c,
                         &ldc, version, &d);
    } else if (x.proto->kernel) {
        ((typename gemm_v1_fn<T>::part)x.proto->kernel)(x.transa, x.transb, &zm, &zn, &zk,
                                                        &x.alpha, a, &lda, b, &ldb, &beta, c, &ldc,
                                                        nullptr, nullptr);
    } else {
        x.ops->xgemm(x.transa, x.transb, &zm, &zn, &zk, &x.alpha, a, &lda, b, &ldb, &beta, c, &ldc);
    }
}

// Share of `len` for thread i of e in the 1-D plans.
void share_1d(int64_t len, int64_t e, int64_t i, int64_t *start, int64_t *count)
{
    const int64_t q = len / e;
    if (q + 1 < len - q * (e - 1)) {
        if (zarn_serv_get_dynamic()) {
            // rows of q + 1 to as many threads as that takes, the last the rest
            const int64_t s = i * (q + 1);
            *start = imin(s, len);
            *count = imax(0, imin(q + 1, len - s));
        } else {
            const int64_t big = len - e * q;
            *start = i < big ? i * (q + 1) : big * (q + 1) + (i - big) * q;
            *count = i < big ? q + 1 : q;
        }
    } else {
        *start = i * q;
        *count = i == e - 1 ? len - i * q : q;
    }
}

template <class T> void s_1d_row(const ctx<T> &x, int tid)
{
    int64_t s, cnt;
    if (tid < x.proto->nthreads) {
        share_1d(x.m, x.proto->nthreads, tid, &s, &cnt);
        kern<T>(x, cnt, x.n, x.k, a_at(x, s, 0), x.b, x.beta, x.c + s, x.proto->kernel_version);
    }
#pragma omp barrier
}

template <class T> void s_1d_col(const ctx<T> &x, int tid)
{
    int64_t s, cnt;
    if (tid < x.proto->nthreads) {
        share_1d(x.n, x.proto->nthreads, tid, &s, &cnt);
        kern<T>(x, x.m, cnt, x.k, x.a, b_at(x, 0, s), x.beta, x.c + s * x.ldc,
                x.proto->kernel_version);
    }
#pragma omp barrier
}

// Grid e x f: row blocks of whole row units, column blocks of multiples of
// 4 (or plain shares), the last blocks taking the rest.
void grid_block(int64_t len, int64_t parts, int64_t unit, int64_t idx, int64_t *s, int64_t *cnt)
{
    const int64_t blk = unit > 1 ? (len / parts) / unit * unit : len / parts;
    *s = idx * blk;
    *cnt = idx == parts - 1 ? len - *s : blk;
}

template <class T> int64_t row_unit(const ctx<T> &x)
{
    return x.desc && x.desc->m_unit > 0 ? x.desc->m_unit : 1;
}

template <class T> void s_2d_bsrc(const ctx<T> &x, int tid)
{
    const int64_t e = x.proto->row_parts, f = x.proto->col_parts;
    if (tid < e * f) {
        int64_t rs, rc, cs, cc;
        grid_block(x.m, e, row_unit(x), tid % e, &rs, &rc);
        grid_block(x.n, f, 4, tid / e, &cs, &cc);
        kern<T>(x, rc, cc, x.k, a_at(x, rs, 0), b_at(x, 0, cs), x.beta, x.c + rs + cs * x.ldc,
                x.proto->kernel_version);
    }
#pragma omp barrier
}

// The grid of the prototype cut by the two-dimensional partition of the
// work-sharing records (including its dynamic-setting cases).
template <class T> void s_2d_improved_bsrc(const ctx<T> &x, int tid)
{
    gemm_get_pointer_fn gn, gt;
    if constexpr (sizeof(T) == 8) {
        gn = gemm_getPointer_notrans_d;
        gt = gemm_getPointer_trans_d;
    } else {
        gn = gemm_getPointer_notrans_s;
        gt = gemm_getPointer_trans_s;
    }
    gemm_matrix_view a = {const_cast<T *>(x.a), x.m, x.k, x.lda, 0, 0, x.m,
                          x.ta ? GEMM_VIEW_TRANS : GEMM_VIEW_NOTRANS, x.ta ? gt : gn};
    gemm_matrix_view b = {const_cast<T *>(x.b), x.k, x.n, x.ldb, 0, 0, x.k,
                          x.tb ? GEMM_VIEW_TRANS : GEMM_VIEW_NOTRANS, x.tb ? gt : gn};
    gemm_matrix_view c = {x.c, x.m, x.n, x.ldc, 0, 0, x.m, 0, gn};
    gemm_thread_opts o;
    memset(&o, 0, sizeof o);
    o.tid = tid;
    o.nthreads = x.proto->nthreads;
    o.pm = x.proto->row_parts;
    o.pn = x.proto->col_parts;
    o.pk = 1;
    if (tid < x.proto->row_parts * x.proto->col_parts) {
        gemm_partition_2d(&a, &b, &c, &o);
        if (tid < o.pm * o.pn)
            kern<T>(x, c.rows, c.cols, x.k, (const T *)a.data, (const T *)b.data, x.beta, (T *)c.data,
                    x.proto->kernel_version);
    }
#pragma omp barrier
}

template <class T> void s_2d_xgemm_p(const ctx<T> &x, int tid)
{
    const int64_t e = x.proto->row_parts, f = x.proto->col_parts;
    if (tid < e * f) {
        int64_t rs, rc, cs, cc;
        grid_block(x.m, e, row_unit(x), tid % e, &rs, &rc);
        grid_block(x.n, f, 1, tid / e, &cs, &cc);
        const int64_t mb = imax(1, x.proto->mb), nb = imax(1, x.proto->nb), kb = imax(1, x.proto->kb);
        // sub-blocks of the prototype's blocking, one kernel call each, beta 1
        for (int64_t j = 0; j < cc; j += nb)
            for (int64_t i = 0; i < rc; i += mb)
                for (int64_t p = 0; p < x.k; p += kb)
                    kern<T>(x, imin(mb, rc - i), imin(nb, cc - j), imin(kb, x.k - p),
                            a_at(x, rs + i, p), b_at(x, p, cs + j), T(1),
                            x.c + rs + i + (cs + j) * x.ldc, x.proto->kernel_version);
    }
#pragma omp barrier
}

// Row panels against a B packed once per (k block, column block) by the
// threads together into the shared B buffer.
template <class T> void s_1d_with_copy_0(const ctx<T> &x, int tid)
{
    const gemm_kernel_desc *d = x.desc;
    const int64_t P = x.proto->nthreads, Pe = imax(2, P / 2 * 2);
    const int64_t u = d->m_unit, nu = d->n_unit, ku = d->k_unit;
    const int64_t kb = imax(1, d->kb), nb = imin(imax(1, x.proto->nb), x.n);
    const int64_t r = (x.m / Pe) / u * u;
    const int64_t rs = tid * r, re = tid == Pe - 1 ? x.m : rs + r;
    const bool member = tid < Pe;
    T *pb = (T *)x.proto->shared_b;
    const auto cpb = (typename gemm_v1_fn<T>::copy)x.proto->copyb;
    for (int64_t kk = 0; kk < x.k; kk += kb) {
        const int64_t kc = imin(kb, x.k - kk), kd = rup(kc, ku);
        for (int64_t j = 0; j < x.n; j += nb) {
            const int64_t w = imin(nb, x.n - j);
            if (member) {
                const int64_t g = (w / Pe) / nu * nu;
                const int64_t cs = tid * g, cc = tid == Pe - 1 ? w - cs : g;
                if (cc > 0) cpb(cc, kc, b_at(x, kk, j + cs), x.ldb, x.alpha, pb + tid * kd * g, kd * nu);
            }
#pragma omp barrier
            if (member)
                for (int64_t i = rs; i < re; i += 512) {
                    const int64_t h = imin(512, re - i);
                    const zint zm = h, zn = w, zk = kc, lda = x.lda, ldb = kd * nu, ldc = x.ldc;
                    const T one = T(1);
                    gemm_kernel_desc dd = *d;
                    x.ops->xgemm_par(x.transa, x.transb, &zm, &zn, &zk, &x.alpha, a_at(x, i, kk),
                                     &lda, pb, &ldb, &one, x.c + i + j * x.ldc, &ldc,
                                     GEMM_V1_VERSION_B_PACKED_PACK_A, &dd);
                }
#pragma omp barrier
        }
    }
}

// Row panels, each thread packing its own A and B (8 columns at a time,
// visited in a rotated order so that threads work on different columns).
template <class T> void s_2d_abcopy(const ctx<T> &x, int tid)
{
    const int64_t P = x.proto->nthreads;
    if (tid < P) {
        gemm_kernel_desc d = *x.desc;
        const int64_t u = d.m_unit, nu = d.n_unit, ku = d.k_unit;
        const int64_t mb = rup(imax(1, x.proto->mb), u), kb = imax(1, d.kb), nb = 8;
        // private buffers: the A size (twice for the last thread) and the B size
        const zint zm = x.m, zn = x.n, zk = x.k;
        d.mb = mb;
        d.nb = nb;
        x.ops->get_bufs_size(GEMM_V1_BUFS_A_B, GEMM_V1_SIZE_FULL, &zm, &zn, &zk, &d);
        const int64_t asz = d.a_buf_bytes * (tid == P - 1 ? 2 : 1) + (2LL << d.a_align_shift);
        const int64_t bsz = d.b_buf_bytes + (2LL << d.b_align_shift);
        void *ablk = zarn_serv_allocate((size_t)asz, 128);
        void *bblk = ablk ? zarn_serv_allocate((size_t)bsz, 128) : nullptr;
        bool packed = true;
        if (zarn_serv_check_ptr_and_warn(ablk, prec<T>::name) != 0 ||
            zarn_serv_check_ptr_and_warn(bblk, prec<T>::name) != 0) {
            zarn_serv_deallocate(ablk);
            zarn_serv_deallocate(bblk);
            ablk = bblk = nullptr;
            packed = false;
        }
        T *pa = packed ? (T *)(((uintptr_t)ablk + (1ULL << d.a_align_shift) - 1) & ~((1ULL << d.a_align_shift) - 1)) : nullptr;
        T *pb = packed ? (T *)(((uintptr_t)bblk + (1ULL << d.b_align_shift) - 1) & ~((1ULL << d.b_align_shift) - 1)) : nullptr;
        const auto cpa = (typename gemm_v1_fn<T>::copy)x.proto->copya;
        const auto cpb = (typename gemm_v1_fn<T>::copy)x.proto->copyb;
        // rows: r each, the last thread also the rest
        const int64_t r = (x.m / P) / u * u;
        const int64_t rs = tid * r, re = tid == P - 1 ? x.m : rs + r;
        const int64_t n_pass = x.n / (8 * P) * (8 * P);
        const T one = T(1);
        auto block = [&](int64_t i, int64_t h, int64_t kk, int64_t kc, int64_t kd, int64_t j, int64_t w) {
            const zint zh = h, zw = w, zc = kc, ldc = x.ldc;
            gemm_kernel_desc dd = *x.desc;
            if (packed) {
                cpb(w, kc, b_at(x, kk, j), x.ldb, x.alpha, pb, kd * nu);
                const zint lda = kd * u, ldb = kd * nu;
                x.ops->xgemm_par(x.transa, x.transb, &zh, &zw, &zc, &x.alpha, pa, &lda, pb, &ldb,
                                 &one, x.c + i + j * x.ldc, &ldc,
                                 GEMM_V1_VERSION_BOTH_PACKED, &dd);
            } else {
                const zint lda = x.lda, ldb = x.ldb;
                x.ops->xgemm_par(x.transa, x.transb, &zh, &zw, &zc, &x.alpha, a_at(x, i, kk), &lda,
                                 b_at(x, kk, j), &ldb, &one, x.c + i + j * x.ldc, &ldc,
                                 GEMM_V1_VERSION_ASK, &dd);
            }
        };
        for (int64_t kk = 0; kk < x.k; kk += kb) {
            const int64_t kc = imin(kb, x.k - kk), kd = rup(kc, ku);
            for (int64_t i = rs; i < re; i += mb) {
                const int64_t h = imin(mb, re - i);
                if (packed) cpa(h, kc, a_at(x, i, kk), x.lda, x.alpha, pa, kd * u);
                for (int64_t pass = 0; pass < n_pass; pass += 8 * P)
                    for (int64_t q = 0; q < P; ++q) {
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
template <class T> void s_2d_acopy_n(const ctx<T> &x, int tid)
{
    const gemm_kernel_desc *d = x.desc;
    const int64_t P = x.proto->nthreads, Pr = x.proto->row_parts, Pc = x.proto->col_parts;
    const int64_t u = d->m_unit, nu = d->n_unit, ku = d->k_unit;
    const int64_t kb = imax(1, d->kb), mb = rup(imax(1, x.proto->mb), u);
    const bool member = tid < P;
    const int64_t g = tid / Pc, pos = tid % Pc;
    const int64_t G = (x.m / Pr) / u * u;
    const int64_t gs = g * G, ge = g == Pr - 1 ? x.m : gs + G;
    const int64_t last_rows = x.m - (Pr - 1) * G;
    const int64_t nsub = (last_rows + mb - 1) / mb;
    const int version = x.proto->kernel_version;
    const bool by_rows = x.k / Pc < 65 || x.proto->cpu_class == GEMM_V1_CLASS_AVX;
    T *area = member ? (T *)((char *)x.proto->shared_a + g * x.proto->a_size) : nullptr;
    const auto cpa = (typename gemm_v1_fn<T>::copy)x.proto->copya;
    for (int64_t kk = 0; kk < x.k; kk += kb) {
        const int64_t kc = imin(kb, x.k - kk), kd = rup(kc, ku);
        const T beta = kk == 0 ? x.beta : T(1);
        for (int64_t s = 0; s < nsub; ++s) {
            const int64_t r0 = member ? imin(gs + s * mb, ge) : 0;
            const int64_t rows = member ? imin(mb, ge - r0) : 0;
            // 1. pack the group's sub-block
            if (rows > 0) {
                if (by_rows) {
                    const int64_t cnt = (rows / Pc) / 8 * 8;
                    const int64_t f = pos * cnt, c = pos == Pc - 1 ? rows - f : cnt;
                    if (c > 0) cpa(c, kc, a_at(x, r0 + f, kk), x.lda, x.alpha, area + f * kd, kd * u);
                } else {
                    const int64_t cnt = (kc / Pc) / 4 * 4;
                    const int64_t f = pos * cnt, c = pos == Pc - 1 ? kc - f : cnt;
                    if (c > 0) cpa(rows, c, a_at(x, r0, kk + f), x.lda, x.alpha, area + f * u, kd * u);
                }
            }
#pragma omp barrier
            // 2. columns in chunks, each member its share
            for (int64_t j0 = 0; j0 < x.n; j0 += 10000000) {
                const int64_t w = imin(10000000, x.n - j0);
                if (rows > 0) {
                    const int64_t sc = (w / Pc) / nu * nu;
                    const int64_t cs = pos * sc, cc = pos == Pc - 1 ? w - cs : sc;
                    if (cc > 0) {
                        const zint zh = rows, zw = cc, zc = kc, lda = kd * u, ldb = x.ldb, ldc = x.ldc;
                        gemm_kernel_desc dd = *d;
                        x.ops->xgemm_par(x.transa, x.transb, &zh, &zw, &zc, &x.alpha, area, &lda,
                                         b_at(x, kk, j0 + cs), &ldb, &beta,
                                         x.c + r0 + (j0 + cs) * x.ldc, &ldc, version, &dd);
                    }
                }
#pragma omp barrier
            }
        }
    }
}

template <class T> void run_strategy(int id, const ctx<T> &x, int tid)
{
    switch (id) {
    case GEMM_V1_1D_ROW: return s_1d_row<T>(x, tid);
    case GEMM_V1_1D_COL: return s_1d_col<T>(x, tid);
    case GEMM_V1_2D_BSRC: return s_2d_bsrc<T>(x, tid);
    case GEMM_V1_2D_IMPROVED_BSRC: return s_2d_improved_bsrc<T>(x, tid);
    case GEMM_V1_1D_WITH_COPY_0: return s_1d_with_copy_0<T>(x, tid);
    case GEMM_V1_2D_ABCOPY: return s_2d_abcopy<T>(x, tid);
    case GEMM_V1_2D_XGEMM_P: return s_2d_xgemm_p<T>(x, tid);
    case GEMM_V1_2D_ACOPY_N: return s_2d_acopy_n<T>(x, tid);
    default: break;
    }
}

/* ------------------------------------------------------------------ */
/* Strategy chooser                                                     */
/* ------------------------------------------------------------------ */
void one_d(gemm_v1_prototype *p, int64_t m, int64_t n)
{
    p->strategy = n < m ? GEMM_V1_1D_ROW : GEMM_V1_1D_COL;
    p->kernel_version = GEMM_V1_VERSION_ASK;
}

void bsrc(gemm_v1_prototype *p, int64_t rows, int64_t cols, int version)
{
    p->strategy = GEMM_V1_2D_BSRC;
    p->row_parts = rows;
    p->col_parts = cols;
    p->kernel_version = version;
}

// Row parts of the classes 3 and 5 (P even).
int64_t rows_35(int64_t m, int64_t n, int64_t P)
{
    if (4 * n < m) return P;
    if (m * P < n) return 1;
    if (P % 4 == 0 && P != 12 && P >= 11) return 4;
    return 2;
}

// P x 1, 1 x P or 2 x P/2 for the classes 2 and 4 when the product is not large.
void bsrc_24(gemm_v1_prototype *p, int64_t m, int64_t n, int64_t P, int version)
{
    if (n * P < m) bsrc(p, P, 1, version);
    else if (m * P < n) bsrc(p, 1, P, version);
    else bsrc(p, 2, P / 2, version);
}

void no_support(gemm_v1_prototype *p, bool dbl, int64_t m, int64_t n, int64_t k, const void *opsv)
{
    (void)k;
    const int64_t P = p->nthreads;
    const int cls = p->cpu_class;
    if (dbl && (cls == GEMM_V1_CLASS_BARCELONA || cls == GEMM_V1_CLASS_BULLDOZER)) {
        const gemm_v1_ops<double> *o = (const gemm_v1_ops<double> *)opsv;
        if (P % 2 == 1 || 2 * n < m || 2 * m < n) {
            if (n < m) bsrc(p, P, 1, GEMM_V1_VERSION_ASK);
            else bsrc(p, 1, P, GEMM_V1_VERSION_ASK);
        } else {
            const int64_t r = P % 4 == 0 ? 4 : 2;
            bsrc(p, r, P / r, GEMM_V1_VERSION_ASK);
        }
        if (cls == GEMM_V1_CLASS_BARCELONA) {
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
    if (!dbl && cls == GEMM_V1_CLASS_BARCELONA)
        p->kernel = (void *)((const gemm_v1_ops<float> *)opsv)->part0_brc;
}

template <class T>
void shared_sizes(const gemm_v1_ops<T> *o, int64_t m, int64_t n, int64_t k, gemm_kernel_desc *desc,
                  gemm_v1_prototype *p)
{
    if (p->strategy == GEMM_V1_1D_WITH_COPY_0) {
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
        p->a_count = (int32_t)p->row_parts;
        p->a_shift = d.a_align_shift;
        p->a_size = d.a_buf_bytes;
    }
}

template <class T>
void finish(const gemm_v1_ops<T> *o, int64_t m, int64_t n, int64_t k, gemm_kernel_desc *desc,
            gemm_v1_prototype *p, int64_t mb, int64_t nb, int64_t kb)
{
    p->mb = mb;
    p->nb = nb;
    p->kb = kb;
    o->set_blks_size(mb, nb, kb, desc);
    shared_sizes<T>(o, m, n, k, desc, p);
}

}  // namespace

namespace {
// The fields of the prototype that a choice sets, cleared before it.
void clear_choice(gemm_v1_prototype *p)
{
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
template <class T>
bool choose_without_blocking(zint m, zint n, zint k, gemm_kernel_desc *desc, gemm_v1_prototype *p)
{
    clear_choice(p);
    if (p->api_support) return false;
    no_support(p, sizeof(T) == 8, m, n, k, ops_of<T>());
    if (p->blk_info && desc) {
        zint mb = 0, nb = 0, kb = 0;
        ((typename gemm_v1_fn<T>::blk_info)p->blk_info)(&m, &n, &k, &mb, &nb, &kb, &desc->m_unit,
                                                         &desc->n_unit, &desc->k_unit);
        p->mb = mb;
        p->nb = nb;
        p->kb = kb;
    }
    return true;
}
}  // namespace

void zarn_blas_dgemm_omp_get_prototype(zint m, zint n, zint k, gemm_kernel_desc *desc,
                                       gemm_v1_prototype *p)
{
    if (choose_without_blocking<double>(m, n, k, desc, p)) return;
    const gemm_v1_ops<double> *o = gemm_v1_dops();
    int64_t P = p->nthreads;
    const int cls = p->cpu_class;
    int64_t mb = desc->mb, nb = desc->nb, kb = desc->kb;
    switch (cls) {
    case GEMM_V1_CLASS_SSSE3_NO_SSE41:
        P = imax(2, P / 2 * 2);
        p->nthreads = (int32_t)P;
        if (m >= 8000 && k <= 512 && n >= 3000 && n < m) {
            p->strategy = GEMM_V1_1D_WITH_COPY_0;
            p->kernel_version = GEMM_V1_VERSION_B_PACKED_PACK_A;
            mb = 512;
        } else {
            int64_t r;
            if (m * P < n) r = 1;
            else if (4 * n >= m || (m < 201 && m != 128) || (m < 801 && k <= 50)) r = 2;
            else r = P;
            bsrc(p, r, P / r, GEMM_V1_VERSION_PACK_A);
        }
        break;
    case GEMM_V1_CLASS_SSSE3_LARGE_LLC:
    case GEMM_V1_CLASS_SSSE3_SMALL_LLC: {
        if (P % 2 == 1 && P < 8) {
            one_d(p, m, n);
            break;
        }
        P = imax(2, P / 2 * 2);
        p->nthreads = (int32_t)P;
        bool large, xgemm_p = false;
        if (cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC && P == 24) {
            if (m * 24 < n || m < 500 || n < 500) large = false;
            else if (k <= 149)
                large = !((m < 7000 && (m < 1200 || n <= 1199 || k <= 127)) ||
                          (m >= 7000 && n < 3000 && (n <= 1199 || k <= 127)));
            else
                large = !((m > 13999 && n < 513) || (m <= 13999 && m <= 600 && n > 1999));
            if (large && k > 149 && k >= 257 && (m <= 9999 || k > 512) &&
                !(m % 5000 == 0 && n % 5000 == 0) && (m <= 4700 || n <= 999 || n >= 4001))
                xgemm_p = true;
        } else {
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
            mb = cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC ? 448
                 : (m >= 7001 && (k == 256 || k >= 512) ? 704 : 1024);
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
            use_bsrc = P % 2 == 0 || (m >= n && m / P < 32);
            if (!use_bsrc) {
                one_d(p, m, n);
                break;
            }
        } else {
            use_bsrc = m <= 199 || n <= 127 || k >= 5 * n || (m <= 999 && (P > 8 || k <= 199 || k > 2 * m)) ||
                       (m == 1000 && (k <= 199 || k > 2 * m));
            if (!use_bsrc) use_bsrc = !(P == 8 || (P % 4 == 0 && P <= 32) || P % 8 == 0);
        }
        P = imax(2, P / 2 * 2);
        p->nthreads = (int32_t)P;
        if (use_bsrc) {
            const int64_t r = rows_35(m, n, P);
            bsrc(p, r, P / r,
                 cls == GEMM_V1_CLASS_AVX ? GEMM_V1_VERSION_M_OUTER : GEMM_V1_VERSION_PACK_A);
            break;
        }
        const int64_t g = (P >= 31 && P != 32 && P != 33) ? P / 8 : (P < 3 ? P : 4);
        p->strategy = GEMM_V1_2D_ACOPY_N;
        if (cls == GEMM_V1_CLASS_SSE42) {
            p->row_parts = g;
            p->col_parts = P / g;
            p->kernel_version = GEMM_V1_VERSION_A_PACKED;
            mb = imin(m, p->l1_size > 4194304 ? 1000 : 384);
            nb = imin(n, 10000);
        } else {
            p->col_parts = g;
            p->row_parts = P / g;
            p->kernel_version = GEMM_V1_VERSION_A_PACKED_PACK_B;
            mb = imin(m, 5000);
            nb = imin(n, 256);
        }
        break;
    }
    default: one_d(p, m, n); break;
    }
    finish<double>(o, m, n, k, desc, p, mb, nb, kb);
}

void zarn_blas_sgemm_omp_get_prototype(zint m, zint n, zint k, gemm_kernel_desc *desc,
                                       gemm_v1_prototype *p)
{
    if (choose_without_blocking<float>(m, n, k, desc, p)) return;
    const gemm_v1_ops<float> *o = gemm_v1_sops();
    int64_t P = p->nthreads;
    const int cls = p->cpu_class;
    int64_t mb = desc->mb, nb = desc->nb, kb = desc->kb;
    if (cls == GEMM_V1_CLASS_SSSE3_NO_SSE41 || cls == GEMM_V1_CLASS_SSSE3_LARGE_LLC ||
        cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC) {
        P = imax(2, P / 2 * 2);
        p->nthreads = (int32_t)P;
    }
    switch (cls) {
    case GEMM_V1_CLASS_SSSE3_NO_SSE41: bsrc(p, 2, P / 2, GEMM_V1_VERSION_PACK_A); break;
    case GEMM_V1_CLASS_SSSE3_LARGE_LLC:
    case GEMM_V1_CLASS_SSSE3_SMALL_LLC: {
        bool large, xgemm_p = false;
        if (cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC && P == 24) {
            if (m * 24 < n || m < 700 || n < 700) large = false;
            else if (k < 512) large = m >= 7000 && n >= 3000 && k >= 120;
            else {
                large = m > 800 || (m <= 800 && n < 3000);
                if (large)
                    xgemm_p = !((k == 512 && m >= 7000 && n >= 3000) || (m % 5000 == 0 && n % 5000 == 0) ||
                                (m >= 4800 && m <= 5400 && n >= 4000));
            }
        } else {
            large = !(m * P < n || m < 2048 || (k < 512 && (m < 7000 || n < 3000 || k < 120)) ||
                      (k >= 512 && n < 2048));
        }
        if (large && xgemm_p) {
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
            bsrc(p, r, P / r,
                 cls == GEMM_V1_CLASS_AVX ? GEMM_V1_VERSION_PACK_AB : GEMM_V1_VERSION_PACK_A);
        }
        break;
    default: one_d(p, m, n); break;
    }
    finish<float>(o, m, n, k, desc, p, mb, nb, kb);
}

void zarn_blas_dgemm_omp_free_prototype_memory(void **buffer)
{
    if (buffer && *buffer) {
        zarn_serv_deallocate(*buffer);
        *buffer = nullptr;
    }
}

namespace {

// A work plan forced by a test, with the kernel version and blocking
// that the chooser gives it.
template <class T>
void force(const gemm_v1_ops<T> *o, int64_t m, int64_t n, int64_t k, gemm_kernel_desc *desc,
           gemm_v1_prototype *p)
{
    int64_t mb = desc->mb, nb = desc->nb, kb = desc->kb;
    const int strategy = get(forced.strategy);
    p->strategy = strategy;
    p->row_parts = get(forced.rows);
    p->col_parts = get(forced.cols);
    p->a_count = p->b_count = 0;
    switch (strategy) {
    case GEMM_V1_2D_BSRC:
    case GEMM_V1_2D_IMPROVED_BSRC:
        p->kernel_version =
            p->cpu_class == GEMM_V1_CLASS_AVX ? GEMM_V1_VERSION_M_OUTER : GEMM_V1_VERSION_PACK_A;
        break;
    case GEMM_V1_1D_WITH_COPY_0:
        p->kernel_version = GEMM_V1_VERSION_B_PACKED_PACK_A;
        mb = 512;
        break;
    case GEMM_V1_2D_ABCOPY:
        p->kernel_version = GEMM_V1_VERSION_BOTH_PACKED;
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
        p->kernel_version = p->cpu_class == GEMM_V1_CLASS_AVX ? GEMM_V1_VERSION_A_PACKED_PACK_B
                                                              : GEMM_V1_VERSION_A_PACKED;
        mb = imin(m, 96);
        nb = imin(n, 256);
        break;
    default: p->kernel_version = GEMM_V1_VERSION_ASK; break;
    }
    finish<T>(o, m, n, k, desc, p, mb, nb, kb);
}

}  // namespace

namespace {

/* ------------------------------------------------------------------ */
/* The driver                                                           */
/* ------------------------------------------------------------------ */
// C := beta*C by T threads, by rows when T*n' < m, else by columns.
template <class T>
void beta_pass(const gemm_v1_ops<T> *o, int64_t Tn, int64_t m, int64_t n, int64_t k, T beta, T *c,
               int64_t ldc)
{
    const int64_t n1 = (m < 100 && n < 100 && k < 100) ? n * Tn : n;
    const bool by_rows = Tn * n1 < m;
#pragma omp parallel num_threads((int)Tn)
    {
        const int64_t t = omp_get_num_threads(), i = omp_get_thread_num();
        const int64_t len = by_rows ? m : n;
        const int64_t s = len * i / t, e = len * (i + 1) / t;
        if (e > s) {
            const zint zm = by_rows ? e - s : m, zn = by_rows ? n : e - s, ld = ldc;
            o->mscale(&zm, &zn, &beta, by_rows ? c + s : c + s * ldc, &ld);
        }
    }
}

template <class T>
void gemv_fallback(const char *ta, const char *tb, int64_t m, int64_t n, int64_t k, const T *alpha,
                   const T *a, int64_t lda, const T *b, int64_t ldb, const T *beta, T *c,
                   int64_t ldc, bool *done)
{
    typedef void (*gemv_t)(const char *, const zint *, const zint *, const T *, const T *,
                           const zint *, const T *, const zint *, const T *, T *, const zint *, zint);
    gemv_t gemv;
    if constexpr (sizeof(T) == 8) gemv = zarn_blas_dgemv;
    else gemv = zarn_blas_sgemv;
    *done = false;
    if (!gemv) return;
    const zint zk = k, zn = n, zm = m, LDA = lda, LDB = ldb, LDC = ldc, one = 1;
    if (m == 1) {
        const zint incx = zarn_blas_is_n(ta) ? lda : 1;
        if (zarn_blas_is_n(tb)) gemv("T", &zk, &zn, alpha, b, &LDB, a, &incx, beta, c, &LDC, 1);
        else gemv("N", &zn, &zk, alpha, b, &LDB, a, &incx, beta, c, &LDC, 1);
    } else {
        const zint incx = zarn_blas_is_n(tb) ? 1 : ldb;
        if (zarn_blas_is_n(ta)) gemv("N", &zm, &zk, alpha, a, &LDA, b, &incx, beta, c, &one, 1);
        else gemv("T", &zk, &zm, alpha, a, &LDA, b, &incx, beta, c, &one, 1);
    }
    *done = true;
}

template <class T>
void driver(const char *transa, const char *transb, const zint *pm, const zint *pn, const zint *pk,
            const T *palpha, const T *a, const zint *plda, const T *b, const zint *pldb,
            const T *pbeta, T *c, const zint *pldc)
{
    const gemm_v1_ops<T> *o = ops_of<T>();
    const int64_t m = *pm, n = *pn, k = *pk;
    auto sequential = [&](int why) {
        last.strategy = why;
        last.team = 1;
        o->xgemm(transa, transb, pm, pn, pk, palpha, a, plda, b, pldb, pbeta, c, pldc);
    };
    // 1-3. empty products, small and thin products
    if (m < 1 || n < 1) return;
    if (k == 0) {
        if (m <= 100 && n <= 100) return sequential(-1);
    } else {
        if (m == 1 || n == 1) {
            bool done;
            gemv_fallback<T>(transa, transb, m, n, k, palpha, a, *plda, b, *pldb, pbeta, c, *pldc, &done);
            if (done) {
                last.strategy = -3;
                last.team = 1;
                return;
            }
            return sequential(-1);
        }
        if ((m <= 16 && n <= 16 && k <= 16) || (k < 5 && m <= 100 && n <= 100)) return sequential(-1);
    }
    // 4. thread count and processor class
    const int64_t Tn = zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS);
    const int cls = gemm_v1_cpu_class();
    if (cls == GEMM_V1_CLASS_SSSE3_NO_SSE41 && (k < 5 || m < 6)) return sequential(-1);
    if (cls == GEMM_V1_CLASS_OTHER || cls == GEMM_V1_CLASS_BARCELONA) {
        if (Tn < 2) return sequential(-1);
    } else {
        // 5. one thread; the row panels of class 4
        if (Tn < 2) {
            if (cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC &&
                (zarn_serv_omp_in_parallel() || zarn_serv_cbwr_get(1) != ZARN_CBWR_OFF)) {
                last.strategy = -2;
                last.team = 1;
                for (int64_t i = 0; i < m; i += 128) {
                    const zint h = imin(128, m - i);
                    const T *ai = zarn_blas_is_n(transa) ? a + i : a + i * *plda;
                    o->xgemm(transa, transb, &h, pn, pk, palpha, ai, plda, b, pldb, pbeta, c + i, pldc);
                }
                return;
            }
            return sequential(-1);
        }
        // 6. thread heuristic
        if (!gemm_v1_go_parallel(prec<T>::is_double, Tn, m, n, k)) return sequential(-1);
    }
    // 7. beta first
    T alpha = *palpha, beta = *pbeta;
    const bool prescale = cls == GEMM_V1_CLASS_SSSE3_NO_SSE41 || cls == GEMM_V1_CLASS_SSSE3_LARGE_LLC ||
                          cls == GEMM_V1_CLASS_SSE42 || cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC ||
                          cls == GEMM_V1_CLASS_BULLDOZER;
    if (prescale || alpha == T(0)) {
        if (beta != T(1)) beta_pass<T>(o, Tn, m, n, k, beta, c, *pldc);
        if (alpha == T(0)) {
            last.strategy = -4;
            return;
        }
        beta = T(1);
    }
    // 8. the kernel and its blocking
    gemm_kernel_desc desc;
    memset(&desc, 0, sizeof desc);
    const int api = o->api_support();
    if (api == GEMM_API_SUPPORT_DESCRIPTOR) {
        o->zero_desc(&desc);
        o->get_optimal_kernel(&desc);
        ((typename gemm_v1_fn<T>::blks)desc.get_blks_size)(pm, pn, pk, &desc);
    }
    // 9. the main region
    gemm_v1_prototype proto;
    memset(&proto, 0, sizeof proto);
    void *shared_a = nullptr, *shared_b = nullptr;
    int failed = 0;
    ctx<T> x = {o, transa, transb, m, n, k, alpha, a, *plda, b, *pldb, beta, c, *pldc, &desc, &proto,
                !zarn_blas_is_n(transa), !zarn_blas_is_n(transb)};
    int team_seen = 1;
#pragma omp parallel num_threads((int)Tn)
    {
        const int team = omp_get_num_threads(), tid = omp_get_thread_num();
        if (team == 1) {
            const zint zm = m, zn = n, zk = k;
            o->xgemm(transa, transb, &zm, &zn, &zk, &alpha, a, plda, b, pldb, &beta, c, pldc);
        } else {
#pragma omp single
            {
                team_seen = team;
                proto.nthreads = team;
                proto.cpu_class = cls;
                proto.api_support = api;
                proto.l1_size = zarn_serv_get_cache_size(0);
                if constexpr (sizeof(T) == 8) zarn_blas_dgemm_omp_get_prototype(m, n, k, &desc, &proto);
                else zarn_blas_sgemm_omp_get_prototype(m, n, k, &desc, &proto);
                if (get(forced.strategy) >= 0 && api == GEMM_API_SUPPORT_DESCRIPTOR)
                    force<T>(o, m, n, k, &desc, &proto);
                if (api == GEMM_API_SUPPORT_DESCRIPTOR) {
                    proto.copya = (void *)(x.ta ? desc.copyat : desc.copyan);
                    proto.copyb = (void *)(x.tb ? desc.copybt : desc.copybn);
                }
                // shared buffers, aligned to their power of two
                if (proto.a_count > 0) {
                    const int64_t per = proto.a_size + (2LL << proto.a_shift);
                    shared_a = zarn_serv_allocate((size_t)(proto.a_count * per), 128);
                    if (zarn_serv_check_ptr_and_warn(shared_a, prec<T>::name) != 0) failed = 1;
                    else {
                        proto.shared_a = (void *)(((uintptr_t)shared_a + (1ULL << proto.a_shift) - 1) &
                                                  ~((1ULL << proto.a_shift) - 1));
                        proto.a_size = per;  // distance between the groups' areas
                    }
                }
                if (!failed && proto.b_count > 0) {
                    const int64_t per = proto.b_size + (2LL << proto.b_shift);
                    shared_b = zarn_serv_allocate((size_t)(proto.b_count * per), 128);
                    if (zarn_serv_check_ptr_and_warn(shared_b, prec<T>::name) != 0) failed = 1;
                    else
                        proto.shared_b = (void *)(((uintptr_t)shared_b + (1ULL << proto.b_shift) - 1) &
                                                  ~((1ULL << proto.b_shift) - 1));
                }
                if (failed) {
                    zarn_blas_dgemm_omp_free_prototype_memory(&shared_a);
                    zarn_blas_dgemm_omp_free_prototype_memory(&shared_b);
                    // every thread falls back to a one-dimensional plan
                    proto.nthreads = team;
                    proto.strategy = m > n ? GEMM_V1_1D_ROW : GEMM_V1_1D_COL;
                    proto.kernel_version = GEMM_V1_VERSION_ASK;
                    proto.kernel = nullptr;
                }
            }
            run_strategy<T>(proto.strategy, x, tid);
        }
    }
    last.team = team_seen;
    last.strategy = team_seen == 1 ? -1 : proto.strategy;
    // 10. the shared buffers
    zarn_blas_dgemm_omp_free_prototype_memory(&shared_a);
    zarn_blas_dgemm_omp_free_prototype_memory(&shared_b);
}

}  // namespace

extern "C" {
void zarn_blas_dgemm_omp_driver_v1(ZARN_V1_ARGS(double), zint la, zint lb)
{
    (void)la;
    (void)lb;
    driver<double>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
void zarn_blas_sgemm_omp_driver_v1(ZARN_V1_ARGS(float), zint la, zint lb)
{
    (void)la;
    (void)lb;
    driver<float>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
}

// The work plans by name.  Each is called by every thread of a parallel
// region with the product, the call's descriptor and the prototype that the
// chooser filled (shared buffers included); it does the calling thread's
// share and meets the plan's barriers.
namespace {
template <class T>
void plan_by_name(int id, ZARN_V1_ARGS(T), gemm_kernel_desc *desc, gemm_v1_prototype *proto)
{
    const ctx<T> x = {ops_of<T>(), transa, transb, *m, *n, *k, *alpha, a, *lda, b, *ldb, *beta, c, *ldc,
                      desc, proto, !zarn_blas_is_n(transa), !zarn_blas_is_n(transb)};
    run_strategy<T>(id, x, omp_get_thread_num());
}
}  // namespace

#define ZARN_V1_PLAN(p, T, name, id)                                                               \
    extern "C" ZARN_HIDDEN void zarn_blas_##p##gemm_##name(ZARN_V1_ARGS(T), gemm_kernel_desc *desc, \
                                                           gemm_v1_prototype *proto)               \
    {                                                                                              \
        plan_by_name<T>(id, transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, desc,    \
                        proto);                                                                    \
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
