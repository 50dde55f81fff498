/*
 * gemm_internal.h - internal interfaces of the matrix multiply: typed access
 * to the version-2 protocol records of blas_internal.h, the work-sharing
 * options and group barrier, the drivers and the kernel-set members.
 *
 * Everything here is internal to libjzarn (hidden visibility).  All integers
 * below the public entry points are signed 64-bit.
 */
#ifndef ZARN_GEMM_INTERNAL_H
#define ZARN_GEMM_INTERNAL_H

#include <stdint.h>
#include <stddef.h>
#include "blas/blas_internal.h"

/* View flags */
enum { GEMM_VIEW_NOTRANS = 1, GEMM_VIEW_TRANS = 2, GEMM_VIEW_CONJTRANS = 4 };
enum { GEMM_OP_GEMM = 0 };
/* Strategy kinds */
enum { GEMM_KIND_COPY_AB = 2, GEMM_KIND_ACOPIED = 4, GEMM_KIND_NOCOPY = 16, GEMM_KIND_OTHER = 32 };
/* Strategy flags the check function sets. */
enum {
    GEMM_STRATEGY_FLAGS_PACKED = 2, /* a packed kind (the default) */
    GEMM_STRATEGY_FLAGS_NOCOPY = 4, /* the no-copy kind */
};
/* Loop orders of the packed driver (gemm_strategy.loop_order). */
enum {
    GEMM_LOOP_M_K_N = 4,         /* m blocks, k blocks, n blocks (default); the m block's A
                                  panels packed during the first n block */
    GEMM_LOOP_K_M_N = 32,        /* k blocks, m blocks, n blocks; A packed as above */
    GEMM_LOOP_K_M_WHOLE_A = 128, /* k blocks, m blocks; the whole A block packed first,
                                    then B block by block */
};
/* buffer_mode of the strategy: the packed-buffer variant of the buffer functions. */
enum { GEMM_BUFFER_MODE_PACK = 2 };
/* Option codes of a GEMM in the problem record (symmetric and triangular
 * routines use others). */
enum { GEMM_OPTIONS_GEMM = 2 };
/* Transposition codes of the problem record. */
enum { GEMM_TRANS_CODE_N = 0, GEMM_TRANS_CODE_T = 1, GEMM_TRANS_CODE_C = 2, GEMM_TRANS_CODE_OTHER = -1 };

/* Buffer kinds of gemm_buffers: which packed operands one block holds. */
enum {
    GEMM_BUF_A = 1,          /* packed A */
    GEMM_BUF_B = 2,          /* packed B */
    GEMM_BUF_AB = 3,         /* packed A and B */
    GEMM_BUF_B_PER_COPY = 4, /* one packed B per copy */
    GEMM_BUF_A_PER_COPY = 5, /* one packed A per copy */
};
/* Placement of the packed panels inside a block: A starts a fixed offset
 * past a 2 MiB boundary, B past a page boundary; the offsets keep the two
 * panels off the same cache sets. */
#define GEMM_BUF_A_OFFSET 1664
#define GEMM_BUF_A_ALIGN 2097152 /* 2 MiB */
#define GEMM_BUF_B_OFFSET 768
#define GEMM_BUF_B_ALIGN 4096
#define GEMM_BUF_PACK_HEADER 8192 /* room for the pack header before the panels */
#define GEMM_BUF_PANEL_ALIGN 128  /* alignment recorded in the pack views */
/* Bytes asked for beyond the panels: room to reach each alignment (up to
 * twice the unit) plus the offsets. */
#define GEMM_PAD_A (2 * GEMM_BUF_A_ALIGN + GEMM_BUF_A_OFFSET)
#define GEMM_PAD_B (2 * GEMM_BUF_B_ALIGN + GEMM_BUF_B_OFFSET)
#define GEMM_PAD_AB (2 * GEMM_BUF_A_ALIGN + GEMM_PAD_B + GEMM_BUF_A_OFFSET)
#define GEMM_PAD_A_PER_COPY (2 * GEMM_BUF_B_ALIGN + GEMM_BUF_A_OFFSET)
#define GEMM_PAD_COPIES (2 * GEMM_BUF_A_ALIGN)
#define GEMM_PAD_PACK_A (3 * GEMM_BUF_A_ALIGN + GEMM_BUF_A_OFFSET)
#define GEMM_PAD_PACK_B (3 * GEMM_BUF_A_ALIGN + GEMM_BUF_B_OFFSET)

/* ------------------------------------------------------------------ */
/* Work sharing                                                        */
/* ------------------------------------------------------------------ */
/* Barrier of a group of threads: two counters, each on its own line. */
typedef struct zarn_barrier {
    alignas(64) uint64_t arrived;
    alignas(64) uint64_t released;
} zarn_barrier;
#define ZARN_BARRIER_YIELD_MAX_CYCLES 5000

enum { GEMM_PART_M = 0, GEMM_PART_N = 1, GEMM_PART_2D = 2, GEMM_PART_K = 4 };
enum { GEMM_COPY_NONE = 0, GEMM_COPY_SHARED_A = 1, GEMM_COPY_OTHER = 3, GEMM_COPY_NOCOPY = 5 };

/* One group slot: the group's barrier and its shared buffer record. */
typedef struct gemm_group_slot {
    zarn_barrier barrier;
    alignas(64) unsigned char shared[256];
} gemm_group_slot;

/* Per-thread options: how the product is shared among the threads. */
typedef struct gemm_thread_opts {
    int32_t cpu_type;
    int32_t tid;
    int32_t nthreads;    /* threads that take part */
    int32_t max_threads; /* BLAS domain maximum */
    int64_t pm, pn, pk;  /* grid along M, N, K */
    int32_t partition;   /* GEMM_PART_* */
    int32_t copy_mode;   /* GEMM_COPY_*; 3 the further kind */
    int32_t rounding;    /* always 0: even split */
    int32_t share_a;     /* threads sharing the packed A */
    int64_t mb, nb, kb;  /* blocks of the no-copy grid */
    int32_t group, group_count;
    gemm_group_slot *slot;
    volatile int32_t *failed;
    void (*strategy)(void);
} gemm_thread_opts;

#if defined(__cplusplus)
extern "C" {
#endif

/* Element-address functions of the views. */
ZARN_HIDDEN void *gemm_getPointer_notrans_s(const gemm_matrix_view *v, int64_t i, int64_t j);
ZARN_HIDDEN void *gemm_getPointer_trans_s(const gemm_matrix_view *v, int64_t i, int64_t j);
ZARN_HIDDEN void *gemm_getPointer_notrans_d(const gemm_matrix_view *v, int64_t i, int64_t j);
ZARN_HIDDEN void *gemm_getPointer_trans_d(const gemm_matrix_view *v, int64_t i, int64_t j);

/* Even split of len among nthr threads: share of thread tid. */
ZARN_HIDDEN void gemm_even_split(int64_t len, int64_t nthr, int64_t tid, int64_t *start, int64_t *length);
ZARN_HIDDEN void gemm_partition_1d(gemm_matrix_view *a, gemm_matrix_view *c, gemm_thread_opts *opts, int split_n,
                                   gemm_matrix_view *b);
ZARN_HIDDEN void gemm_partition_2d(gemm_matrix_view *a, gemm_matrix_view *b, gemm_matrix_view *c,
                                   gemm_thread_opts *opts);
ZARN_HIDDEN void zarn_barrier_wait(zarn_barrier *b, int not_master, int64_t nthr);

/* Option setters (copy path and no-copy grid). */
ZARN_HIDDEN void gemm_set_thread_opts_avx2_d(const gemm_op_record *op, const gemm_matrix_view *a,
                                             const gemm_matrix_view *b, const gemm_matrix_view *c, gemm_thread_opts *o);
ZARN_HIDDEN void gemm_set_thread_opts_avx512_d(const gemm_op_record *op, const gemm_matrix_view *a,
                                               const gemm_matrix_view *b, const gemm_matrix_view *c,
                                               gemm_thread_opts *o);
ZARN_HIDDEN void gemm_set_thread_opts_avx2_s(const gemm_op_record *op, const gemm_matrix_view *a,
                                             const gemm_matrix_view *b, const gemm_matrix_view *c, gemm_thread_opts *o);
ZARN_HIDDEN void gemm_set_thread_opts_avx512_s(const gemm_op_record *op, const gemm_matrix_view *a,
                                               const gemm_matrix_view *b, const gemm_matrix_view *c,
                                               gemm_thread_opts *o);
/* No-copy grid (part of the setters, exposed for tests). */
ZARN_HIDDEN void gemm_nocopy_grid(int is_double, int avx512, int64_t m, int64_t n, int64_t k, int64_t t,
                                  gemm_thread_opts *o);
/* Regression model of the grid-by-K choice: 1 or 0. */
ZARN_HIDDEN int gemm_regression_model(int is_double, double m, double n, double k, int64_t t);
/* Grid-by-K grid: returns the threads it uses (pm*pn*pk). */
ZARN_HIDDEN int64_t gemm_grid_by_k(int is_double, int64_t m, int64_t n, int64_t k, int64_t t, gemm_thread_opts *o);

/* Drivers. */
ZARN_HIDDEN void zarn_blas_sgemm(const char *transa, const char *transb, const zint *m, const zint *n, const zint *k,
                                 const float *alpha, const float *a, const zint *lda, const float *b, const zint *ldb,
                                 const float *beta, float *c, const zint *ldc, zint la, zint lb);
ZARN_HIDDEN void zarn_blas_dgemm(const char *transa, const char *transb, const zint *m, const zint *n, const zint *k,
                                 const double *alpha, const double *a, const zint *lda, const double *b,
                                 const zint *ldb, const double *beta, double *c, const zint *ldc, zint la, zint lb);
/* Argument checks of sgemm / dgemm: 0 valid, 1 reported. */
ZARN_HIDDEN int zarn_blas_errchk_sgemm(const char *transa, const char *transb, const int *m, const int *n, const int *k,
                                       const float *alpha, const float *a, const int *lda, const float *b,
                                       const int *ldb, const float *beta, const float *c, const int *ldc, int la,
                                       int lb);
ZARN_HIDDEN int zarn_blas_errchk_dgemm(const char *transa, const char *transb, const int *m, const int *n, const int *k,
                                       const double *alpha, const double *a, const int *lda, const double *b,
                                       const int *ldb, const double *beta, const double *c, const int *ldc, int la,
                                       int lb);
/* How the current driver shares a product among threads on a set: the
 * figures of its thread-count model and its choice between the copy path
 * and the no-copy driver.  One record per set of the current driver (the
 * set list's opts column names it; the set's description points to it). */
typedef struct gemm_thread_rules {
    /* [is_double]: products of at most this many multiply-adds run on one
     * thread without asking for a count (0: none) */
    int64_t one_thread_work[2];
    /* [is_double]: multiply-adds per unit of the model's work estimate */
    double work_unit[2];
    /* single precision with n*10 < m: at most m/24 threads */
    int cap_thin_single;
    /* a leading dimension that is a multiple of 256 takes the copy path */
    int copy_on_ld256;
    /* past the shared rules, 1 for the copy path, 0 for the no-copy driver */
    int (*copy_rule)(int is_double, int64_t t, int64_t m, int64_t n, int64_t k, int transb_n);
} gemm_thread_rules;
ZARN_HIDDEN extern const gemm_thread_rules gemm_thread_rules_avx2;
ZARN_HIDDEN extern const gemm_thread_rules gemm_thread_rules_avx512;

/* 1 when a product is too small for more than one thread whatever the
 * maximum thread count (the driver then asks for no count). */
ZARN_HIDDEN int gemm_one_thread_work(int is_double, const gemm_thread_rules *r, int64_t m, int64_t n, int64_t k);
/* Thread count of the current-generation driver (exposed for tests). */
ZARN_HIDDEN int gemm_thread_count(int is_double, const gemm_thread_rules *r, int64_t max_threads, int64_t m, int64_t n,
                                  int64_t k);
/* Copy path (1) or no-copy driver (0) for a thread count (exposed for tests);
 * a set without rules (null) always copies. */
ZARN_HIDDEN int gemm_use_copy_path(int is_double, const gemm_thread_rules *r, int64_t t, int64_t m, int64_t n,
                                   int64_t k, int transb_n, int64_t lda, int64_t ldb, int64_t ldc);
/* Strategy that ran last on this thread (tests): 0 single call, 1
 * omp_no_parallel_copy, 2 omp_parallel_acopy, 3 gblock_by_k_omp, 4
 * omp_driver_nocopy, 5 stripes. */
ZARN_HIDDEN int gemm_last_path(void);

/* Planner of the version-2 members (tests): the method chosen, 0 packed,
 * 1 no-copy, 2 small, 3 fixed width. */
#define ZARN_GEMM_V2_DECL(set, p, T)                                                                                   \
    ZARN_HIDDEN int zarn_blas_##set##_##p##gemm_method(const char *transa, const char *transb, zint m, zint n, zint k, \
                                                       T alpha, T beta);

ZARN_GEMM_V2_DECL(avx2, s, float)
ZARN_GEMM_V2_DECL(avx2, d, double)
ZARN_GEMM_V2_DECL(avx512, s, float)
ZARN_GEMM_V2_DECL(avx512, d, double)

#if defined(__cplusplus)
}

/* ------------------------------------------------------------------ */
/* Typed access to the records (C++ only)                               */
/* ------------------------------------------------------------------ */
template <class T> static inline T gemm_scal(const gemm_scalar &s);
template <> inline float gemm_scal<float>(const gemm_scalar &s) { return s.s; }
template <> inline double gemm_scal<double>(const gemm_scalar &s) { return s.d; }
template <class T> static inline void gemm_set_scal(gemm_scalar &s, T v);
template <> inline void gemm_set_scal<float>(gemm_scalar &s, float v) { s.s = v; }
template <> inline void gemm_set_scal<double>(gemm_scalar &s, double v) { s.d = v; }

/* Typed prototypes of the function slots of the records. */
template <class T> struct gemm_fn {
    /* pack rows x kb of op(X) starting at src, multiplying by scalar */
    typedef void (*copy)(int64_t rows, int64_t kb, const T *src, int64_t ld, T scalar, T *dst);
    /* block kernel: C (m x n) = or += packed A * packed B; beta01 0 or 1 */
    typedef void (*ker0)(int64_t m, int64_t n, int64_t k, const T *pa, const T *pb, T beta01, T *c, int64_t ldc);
    typedef void (*mscale)(int64_t m, int64_t n, T beta, T *c, int64_t ldc);
    typedef void (*driver)(gemm_op_record *op, gemm_matrix_view *a, gemm_matrix_view *b, gemm_matrix_view *c,
                           gemm_buffers *shared, gemm_kernel_info *info);
    typedef void (*direct)(gemm_op_record *op, gemm_matrix_view *a, gemm_matrix_view *b, gemm_matrix_view *c);
};
typedef int (*gemm_check_fn)(gemm_strategy *s);
typedef int (*gemm_bufs_fn)(gemm_buffers *r);
typedef int (*gemm_set_bufs_pack_fn)(void *block, gemm_buffers *r);

template <class F> static inline F gemm_fn_cast(zarn_blas_any_fn f) { return reinterpret_cast<F>(f); }
template <class F> static inline zarn_blas_any_fn gemm_any(F f) { return reinterpret_cast<zarn_blas_any_fn>(f); }
#endif

#endif /* ZARN_GEMM_INTERNAL_H */
