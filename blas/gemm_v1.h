/*
 * gemm_v1.h - the older-generation matrix multiply: the typed prototypes of
 * the descriptor slots (gemm_kernel_desc of blas_internal.h), the members of
 * the version-1 kernel sets (mc, mc3, avx) and of the reproducible set
 * (cnr_def), and the threaded driver that serves them.
 *
 * Everything here is internal to libjzarn (hidden visibility).  Integers are
 * signed 64-bit.
 */
#ifndef ZARN_GEMM_V1_H
#define ZARN_GEMM_V1_H

#include <stdint.h>
#include "blas/blas_internal.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* Arguments of a single-threaded product, all by reference. */
#define ZARN_V1_ARGS(T)                                                                                                \
    const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const T *alpha, const T *a,   \
        const zint *lda, const T *b, const zint *ldb, const T *beta, T *c, const zint *ldc

/* Kernel versions of the blocked driver xgemm_par: which operands it packs
 * and how its loops run.  Each value names one loop scheme. */
enum gemm_v1_kernel_version {
    GEMM_V1_VERSION_ASK = 0,              /* none given: the set's get_kernel_version decides */
    GEMM_V1_VERSION_PACK_AB = 2,          /* n, k, m blocks; A and B packed */
    GEMM_V1_VERSION_PACK_A = 4,           /* n, k, m blocks; A packed, B read in place */
    GEMM_V1_VERSION_A_PACKED_PACK_B = 8,  /* A arrives packed; B packed per n block */
    GEMM_V1_VERSION_A_PACKED = 16,        /* A arrives packed; B read in place */
    GEMM_V1_VERSION_B_PACKED_PACK_A = 32, /* B arrives packed; A packed per m block */
    GEMM_V1_VERSION_BOTH_PACKED = 64,     /* both arrive packed: one kernel call */
    GEMM_V1_VERSION_M_OUTER = 128,        /* m, k, n blocks; A packed panel by panel with the first B block */
};

/* Buffer codes (which) of get_bufs_size and get_bufs: the buffers of one
 * block.  The third buffer holds b_panel_count B panels. */
enum gemm_v1_bufs_which {
    GEMM_V1_BUFS_A_B_THIRD = 100, /* packed A, packed B and the third buffer */
    GEMM_V1_BUFS_A = 101,         /* packed A */
    GEMM_V1_BUFS_B = 102,         /* packed B */
    GEMM_V1_BUFS_A_B = 103,       /* packed A and B (sizes only; get_bufs refuses it) */
    GEMM_V1_BUFS_B_THIRD = 104,   /* packed B and the third buffer */
    GEMM_V1_BUFS_A_THIRD = 105,   /* packed A and the third buffer */
    GEMM_V1_BUFS_THIRD = 106,     /* the third buffer alone */
};

/* Size modes of get_bufs_size. */
enum gemm_v1_bufs_mode {
    GEMM_V1_SIZE_LIMITED = 107, /* blocks limited by the problem: min(mb, m), ... */
    GEMM_V1_SIZE_FULL = 108,    /* the full blocks mb, nb, kb */
};

/* Trailing mode argument of a set's block kernel (ker0 / ker1). */
enum gemm_v1_ker_mode {
    GEMM_V1_KER_B_PACKED = 2,   /* B packed, panel stride in ldb */
    GEMM_V1_KER_B_IN_PLACE = 3, /* B read in place (btrans 0 N, 1 T) */
};

/* Members of a version-1 set (descriptor protocol) for one precision p. */
#define ZARN_GEMM_V1_SET_DECL(set, p, T)                                                                               \
    ZARN_HIDDEN void zarn_blas_##set##_x##p##gemm(ZARN_V1_ARGS(T));                                                    \
    ZARN_HIDDEN int zarn_blas_##set##_x##p##gemm_par(ZARN_V1_ARGS(T), zint version, gemm_kernel_desc *desc);           \
    ZARN_HIDDEN int zarn_blas_##set##_##p##gemm_api_support(void);                                                     \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_zero_desc(gemm_kernel_desc *desc);                                    \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_get_optimal_kernel(gemm_kernel_desc *desc);                           \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_set_blks_size(zint mb, zint nb, zint kb, gemm_kernel_desc *desc);     \
    ZARN_HIDDEN int zarn_blas_##set##_##p##gemm_get_bufs_size(zint which, zint mode, const zint *m, const zint *n,     \
                                                              const zint *k, gemm_kernel_desc *desc);                  \
    ZARN_HIDDEN int zarn_blas_##set##_##p##gemm_get_bufs(zint which, void **block, gemm_kernel_desc *desc);            \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_free_bufs(void *block);                                               \
    ZARN_HIDDEN int zarn_blas_##set##_##p##gemm_get_kernel_version(const zint *m, const zint *n, const zint *k,        \
                                                                   gemm_kernel_desc *desc);                            \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_pst(ZARN_V1_ARGS(T));                                                 \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_sm_01_10(ZARN_V1_ARGS(T));                                            \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_mscale(const zint *m, const zint *n, const T *beta, T *c,             \
                                                        const zint *ldc);

ZARN_GEMM_V1_SET_DECL(mc, s, float)
ZARN_GEMM_V1_SET_DECL(mc, d, double)
ZARN_GEMM_V1_SET_DECL(mc3, s, float)
ZARN_GEMM_V1_SET_DECL(mc3, d, double)
ZARN_GEMM_V1_SET_DECL(avx, s, float)
ZARN_GEMM_V1_SET_DECL(avx, d, double)

ZARN_HIDDEN int zarn_blas_mc_get_kernel_api_version(void);
ZARN_HIDDEN int zarn_blas_mc3_get_kernel_api_version(void);
ZARN_HIDDEN int zarn_blas_avx_get_kernel_api_version(void);
ZARN_HIDDEN int zarn_blas_cnr_def_get_kernel_api_version(void);

/* The avx no-copy path (also reachable for tests). */
ZARN_HIDDEN void zarn_blas_avx_dgemm_nocopy(ZARN_V1_ARGS(double));
ZARN_HIDDEN void zarn_blas_avx_sgemm_nocopy(ZARN_V1_ARGS(float));
/* Which path the planner of a version-1 set took last on this thread:
 * 0 none, 1 small-matrix kernel, 2 direct, 3 blocked, 4 no-copy, 5 fixed-size no-copy. */
ZARN_HIDDEN int zarn_blas_v1_last_path(void);
ZARN_HIDDEN void zarn_blas_v1_set_last_path(int path);

/* Reproducible set. */
ZARN_HIDDEN void zarn_blas_cnr_def_xdgemm(ZARN_V1_ARGS(double));
ZARN_HIDDEN void zarn_blas_cnr_def_xsgemm(ZARN_V1_ARGS(float));
ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_pst(ZARN_V1_ARGS(double));
ZARN_HIDDEN void zarn_blas_cnr_def_sgemm_pst(ZARN_V1_ARGS(float));
ZARN_HIDDEN int zarn_blas_cnr_def_dgemm_api_support(void);
ZARN_HIDDEN int zarn_blas_cnr_def_sgemm_api_support(void);
ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_mscale(const zint *m, const zint *n, const double *beta, double *c,
                                                const zint *ldc);
ZARN_HIDDEN void zarn_blas_cnr_def_sgemm_mscale(const zint *m, const zint *n, const float *beta, float *c,
                                                const zint *ldc);
/* Blocking of the reproducible products (functions of the dimensions only). */
ZARN_HIDDEN zint zarn_blas_cnr_def_dgemm_kblock(zint k);
ZARN_HIDDEN zint zarn_blas_cnr_def_dgemm_mblock(zint m, zint n, zint k);
ZARN_HIDDEN zint zarn_blas_cnr_def_sgemm_first_kblock(zint k);
ZARN_HIDDEN zint zarn_blas_cnr_def_sgemm_first_kdepth(zint k);

/* Partition kernels of the reproducible set. */
#define ZARN_CNR_BLKINFO(name)                                                                                         \
    ZARN_HIDDEN zint zarn_blas_cnr_def_##name(const zint *m, const zint *n, const zint *k, zint *mb, zint *nb,         \
                                              zint *kb, zint *mu, zint *nu, zint *ku);
ZARN_CNR_BLKINFO(dgemm_blk_info_0_brc)
ZARN_CNR_BLKINFO(dgemm_blk_info_1_brc)
ZARN_CNR_BLKINFO(dgemm_blk_info_bdz)
ZARN_CNR_BLKINFO(dgemm_blk_info_hi_thr_bdz)
ZARN_CNR_BLKINFO(sgemm_blk_info_bdz)
ZARN_CNR_BLKINFO(sgemm_blk_info_hi_thr_bdz)
#define ZARN_CNR_PART(name, T) ZARN_HIDDEN int zarn_blas_cnr_def_##name(ZARN_V1_ARGS(T), void *w1, void *w2);
ZARN_CNR_PART(xdgemm0_brc, double)
ZARN_CNR_PART(xdgemm1_brc, double)
ZARN_CNR_PART(xdgemm0_0_brc, double)
ZARN_CNR_PART(xdgemm0_1_brc, double)
ZARN_CNR_PART(xdgemm1_0_brc, double)
ZARN_CNR_PART(xdgemm1_1_brc, double)
ZARN_CNR_PART(xdgemm_bdz, double)
ZARN_CNR_PART(xdgemm_hi_thr_bdz, double)
ZARN_CNR_PART(xsgemm0_brc, float)
ZARN_CNR_PART(xsgemm1_brc, float)
ZARN_CNR_PART(xsgemm_bdz, float)
ZARN_CNR_PART(xsgemm_hi_thr_bdz, float)
/* Panel buffers of the partition kernels: which 0 neither, 1 A, 2 B, 3 both. */
ZARN_HIDDEN int zarn_blas_cnr_def_dgemm_getbufs_brc(zint which, zint mb, zint nb, zint kb, void **block, double **pa,
                                                    double **side, double **pb);
ZARN_HIDDEN int zarn_blas_cnr_def_dgemm_getbufs_bdz(zint mb, zint nb, zint kb, void **block, double **pa, double **pb);
ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_freebufs_brc(void *block);
ZARN_HIDDEN void zarn_blas_cnr_def_dgemm_freebufs_bdz(void *block);
ZARN_HIDDEN zint zarn_blas_cnr_def_dgemm_getbufs_brc_bytes(zint which, zint mb, zint nb, zint kb);

/* The older-generation threaded drivers (arguments of zarn_blas_dgemm). */
ZARN_HIDDEN void zarn_blas_sgemm_omp_driver_v1(ZARN_V1_ARGS(float), zint la, zint lb);
ZARN_HIDDEN void zarn_blas_dgemm_omp_driver_v1(ZARN_V1_ARGS(double), zint la, zint lb);

#if defined(__cplusplus)
}

/* ------------------------------------------------------------------ */
/* Typed prototypes of the descriptor slots (C++ only)                  */
/* ------------------------------------------------------------------ */
template <class T> struct gemm_v1_fn {
    /* Pack rows (A) or columns (B) of op(X), kc deep, into panels of the
     * set's unit; panel r starts at dst + r*ps.  A routines multiply by
     * alpha; B routines ignore it. */
    typedef void (*copy)(int64_t count, int64_t kc, const T *src, int64_t ld, T alpha, T *dst, int64_t ps);
    /* Block kernel: C(m x n) (+)= packed A (panel stride a_ps) times B, kc
     * deep.  mode 2: B packed with panel stride ldb; mode 3: B in place
     * (btrans 0 N, 1 T).  beta0: overwrite C instead of adding to it. */
    typedef void (*ker)(int64_t m, int64_t n, int64_t kc, const T *pa, int64_t a_ps, const T *b, int64_t ldb,
                        int btrans, T *c, int64_t ldc, int beta0, int mode);
    typedef void (*blks)(const zint *m, const zint *n, const zint *k, gemm_kernel_desc *desc);
    typedef int (*bufs_size)(zint which, zint mode, const zint *m, const zint *n, const zint *k,
                             gemm_kernel_desc *desc);
    typedef int (*bufs)(zint which, void **block, gemm_kernel_desc *desc);
    typedef void (*xgemm)(ZARN_V1_ARGS(T));
    typedef int (*xgemm_par)(ZARN_V1_ARGS(T), zint version, gemm_kernel_desc *desc);
    typedef int (*part)(ZARN_V1_ARGS(T), void *w1, void *w2);
    typedef zint (*blk_info)(const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb, zint *mu,
                             zint *nu, zint *ku);
    typedef void (*mscale)(const zint *m, const zint *n, const T *beta, T *c, const zint *ldc);
};

/* The GEMM operations of one kernel set as the older driver uses them. */
template <class T> struct gemm_v1_ops {
    typename gemm_v1_fn<T>::xgemm xgemm;
    typename gemm_v1_fn<T>::xgemm_par xgemm_par;
    int (*api_support)(void);
    void (*zero_desc)(gemm_kernel_desc *);
    void (*get_optimal_kernel)(gemm_kernel_desc *);
    void (*set_blks_size)(zint, zint, zint, gemm_kernel_desc *);
    typename gemm_v1_fn<T>::bufs_size get_bufs_size;
    typename gemm_v1_fn<T>::mscale mscale;
    /* partition kernels and their blocking information (real work only in
     * the reproducible set; empty operations elsewhere) */
    typename gemm_v1_fn<T>::part part0_brc, part_bdz, part_hi_thr_bdz;
    typename gemm_v1_fn<T>::blk_info info_bdz, info_hi_thr_bdz;
    /* double precision only (null in the single-precision tables) */
    typename gemm_v1_fn<T>::part part1_1_brc;
    typename gemm_v1_fn<T>::blk_info info0_brc, info1_brc;
};

/* The set the dispatch rule chooses for this processor (type 2 with the
 * reproducibility branch not OFF: the reproducible set).  A test may force
 * a set: 0 mc, 1 mc3, 2 avx, 3 cnr_def, -1 back to the processor's. */
ZARN_HIDDEN const gemm_v1_ops<float> *gemm_v1_sops(void);
ZARN_HIDDEN const gemm_v1_ops<double> *gemm_v1_dops(void);
ZARN_HIDDEN void gemm_v1_force_set(int set);

/* The prototype that the strategy chooser fills. */
enum gemm_v1_strategy_id {
    GEMM_V1_1D_ROW = 0,
    GEMM_V1_1D_COL,
    GEMM_V1_2D_BSRC,
    GEMM_V1_2D_IMPROVED_BSRC,
    GEMM_V1_1D_WITH_COPY_0,
    GEMM_V1_2D_ABCOPY,
    GEMM_V1_2D_XGEMM_P,
    GEMM_V1_2D_ACOPY_N,
};

/* Processor classes of the driver: the processor generation its thread
 * heuristic, beta pass and strategy chooser are tuned for. */
enum gemm_v1_cpu_class_id {
    GEMM_V1_CLASS_OTHER = 0,           /* none of the classes below */
    GEMM_V1_CLASS_SSSE3_NO_SSE41 = 1,  /* type 2 without SSE4.1 */
    GEMM_V1_CLASS_SSSE3_LARGE_LLC = 2, /* type 2 with SSE4.1, last-level cache above 3 MiB */
    GEMM_V1_CLASS_SSE42 = 3,           /* type 3 */
    GEMM_V1_CLASS_SSSE3_SMALL_LLC = 4, /* type 2 with SSE4.1, last-level cache of 3 MiB or less */
    GEMM_V1_CLASS_AVX = 5,             /* type 4 */
    /* The classes of another vendor's processors: detection never gives
     * them (every processor counts as the tuned vendor's); they remain the
     * chooser's entries for the reproducible set's partition kernels. */
    GEMM_V1_CLASS_BARCELONA = 6, /* AMD family 10h */
    GEMM_V1_CLASS_BULLDOZER = 8, /* AMD with FMA4 */
};

struct gemm_v1_prototype {
    int32_t nthreads; /* P */
    int64_t row_parts, col_parts;
    int64_t mb, nb, kb;
    int32_t a_count, b_count; /* shared buffers asked for */
    int64_t a_size, b_size;   /* bytes of one shared buffer */
    int32_t a_shift, b_shift;
    void *kernel_par; /* blocked kernel entry (with blocking information) */
    void *kernel;     /* plain kernel entry */
    void *blk_info;   /* partition kernels' blocking information */
    int32_t kernel_version;
    void *copya, *copyb; /* packing entries for the transpose options */
    int32_t strategy;    /* gemm_v1_strategy_id */
    int32_t cpu_class;
    int32_t api_support;
    int64_t l1_size;
    void *shared_a, *shared_b; /* shared buffers (rounded addresses) */
};

/* Chooser and its pieces (exposed for tests). */
ZARN_HIDDEN void zarn_blas_dgemm_omp_get_prototype(zint m, zint n, zint k, gemm_kernel_desc *desc,
                                                   gemm_v1_prototype *proto);
ZARN_HIDDEN void zarn_blas_sgemm_omp_get_prototype(zint m, zint n, zint k, gemm_kernel_desc *desc,
                                                   gemm_v1_prototype *proto);
ZARN_HIDDEN void zarn_blas_dgemm_omp_free_prototype_memory(void **buffer);
/* The work plans by name (every thread of the region calls the plan). */
#define ZARN_V1_PLAN_DECL(p, T, name)                                                                                  \
    extern "C" ZARN_HIDDEN void zarn_blas_##p##gemm_##name(ZARN_V1_ARGS(T), gemm_kernel_desc *desc,                    \
                                                           gemm_v1_prototype *proto);
ZARN_V1_PLAN_DECL(d, double, 1d_row)
ZARN_V1_PLAN_DECL(d, double, 1d_col)
ZARN_V1_PLAN_DECL(d, double, 2d_bsrc)
ZARN_V1_PLAN_DECL(d, double, 2d_improved_bsrc)
ZARN_V1_PLAN_DECL(d, double, 1d_with_copy_0)
ZARN_V1_PLAN_DECL(d, double, 2d_abcopy_abx_m_km_par_p)
ZARN_V1_PLAN_DECL(d, double, 2d_xgemm_p)
ZARN_V1_PLAN_DECL(d, double, 2d_acopy_n)
ZARN_V1_PLAN_DECL(s, float, 1d_row)
ZARN_V1_PLAN_DECL(s, float, 1d_col)
ZARN_V1_PLAN_DECL(s, float, 2d_bsrc)
ZARN_V1_PLAN_DECL(s, float, 2d_improved_bsrc)
ZARN_V1_PLAN_DECL(s, float, 1d_with_copy_0)
ZARN_V1_PLAN_DECL(s, float, 2d_abcopy_abx_m_km_par_p)
ZARN_V1_PLAN_DECL(s, float, 2d_xgemm_p)
/* Thread heuristic: 1 parallel, 0 sequential. */
ZARN_HIDDEN int gemm_v1_go_parallel(int is_double, int64_t T, int64_t m, int64_t n, int64_t k);
/* Processor class of the current processor. */
ZARN_HIDDEN int gemm_v1_cpu_class(void);
/* What the driver did last on this thread (tests): strategy id, -1 sequential
 * call, -2 row panels; and the team size of the main region. */
ZARN_HIDDEN int gemm_v1_last_strategy(void);
ZARN_HIDDEN int gemm_v1_last_team(void);
/* Force a strategy's shared-buffer failure path in tests is done through
 * the allocator hooks; the class may be forced for tests (-1 detected). */
ZARN_HIDDEN void gemm_v1_force_class(int cls);
/* Force a work plan (tests): id of gemm_v1_strategy_id and its grid; -1 back
 * to the chooser.  Only for the sets with blocking support. */
ZARN_HIDDEN void gemm_v1_force_strategy(int id, int64_t rows, int64_t cols);
#endif

#endif /* ZARN_GEMM_V1_H */
