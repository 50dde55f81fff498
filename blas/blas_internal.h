/*
 * blas_internal.h - what the BLAS entry points, drivers, dispatchers and
 * kernel sets of libjzarn share.  Nothing declared here is exported.
 *
 * Integers below the public entry points are signed 64-bit (zint) and are
 * passed by reference, as are the scalars.  The prefix x in an operation
 * name (xsaxpy, xdgemm) marks an internal entry: no argument checking.
 *
 * Kernel sets and dispatch
 * ------------------------
 * Every kernel set (blas/kernel_sets.h) implements every operation of
 * ZARN_BLAS_DISPATCH_LIST as zarn_blas_<set>_<op>; the dispatcher
 * zarn_blas_<op> (blas/dispatch.cpp) forwards to the set chosen for the
 * processor.  Adding an operation is one line in the list below plus its
 * implementation in the sets that have work for it (the others get an empty
 * one from blas/kernel_set_stubs.cpp).
 */
#ifndef ZARN_BLAS_INTERNAL_H
#define ZARN_BLAS_INTERNAL_H

#include <stdint.h>
#include "zarn_serv.h"
#include "blas/kernel_sets.h"

#ifndef ZARN_HIDDEN
/* Hidden symbols stay out of the library's dynamic symbol table, so other modules cannot bind to
   them or replace them. The guard lets a definition made earlier in the build win. A kernel set's
   definitions carry the same mark as the declarations generated here. */
#define ZARN_HIDDEN __attribute__((visibility("hidden")))
#endif

/* The argument checks further down still take int. A caller holding int arguments has to widen
   them into zint variables before passing addresses on; casting the pointer would make the callee
   read eight bytes where four exist. */
typedef int64_t zint;

/* The option character of a transposition argument, in upper case; a null
 * option counts as N.  Below the entry points every option is valid, so the
 * null rule only keeps the kernels' own callers from dereferencing null. */
static inline char zarn_blas_trans_opt(const char *t) { return t ? (char)(*t & 0xDF) : 'N'; }
/* Clearing bit 5 folds case, so 'n' (0x6E) and 'N' (0x4E) both answer 1, as does a null option. T
   and C both answer 0, which suits real matrices, where the conjugate transpose equals the
   transpose. */
static inline int zarn_blas_is_n(const char *t) { return zarn_blas_trans_opt(t) == 'N'; }

#if defined(__cplusplus)
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* GEMM protocol records                                               */
/* ------------------------------------------------------------------ */

/* Kernel interface versions of a set (get_kernel_api_version). */
enum {
    GEMM_API_VERSION_1 = 1, /* descriptor protocol, older-generation driver */
    /* The avx512 set answers with this value, which tells the caller that the
       initialize_kernel_info family is the one to use and the descriptor operations are empty. */
    GEMM_API_VERSION_2 = 2, /* kernel-information protocol, current driver */
};
/* Answers of <p>gemm_api_support. */
enum {
    /* The answers are 0, 1 and 4, not a running count, so compare them with the names. */
    GEMM_API_SUPPORT_NONE = 0,       /* no descriptor protocol (the reproducible set) */
    GEMM_API_SUPPORT_DESCRIPTOR = 1, /* the descriptor protocol is present */
    /* The avx512 set gives this answer for both precisions although it has no descriptor protocol.
       A nonzero answer therefore does not by itself mean that a descriptor can be requested; test
       for GEMM_API_SUPPORT_DESCRIPTOR. */
    GEMM_API_SUPPORT_V2 = 4,         /* the version-2 sets */
};
/* Function slots whose exact prototype belongs to the set that fills them
 * are stored as this generic pointer type and cast back by their user. */
typedef void (*zarn_blas_any_fn)(void);

/* Version 1: descriptor that the older driver lets a set fill. */
typedef struct gemm_kernel_desc {
    int32_t kernel_index;
    /* Thirty-two bits here but sixty-four in gemm_kernel_entry, so a value copied from a table row
       is narrowed; flags above bit 31 would be lost. */
    int32_t row_flags;
    /* The order matches the first three parameters of sgemm_set_blks_size and dgemm_set_blks_size.
       All three have the same type, so swapping two of them compiles without a warning. */
    int64_t mb, nb, kb;
    int64_t m_unit, n_unit, k_unit;
    int64_t m_min2, n_min2, k_min2;
    /* Untyped because one descriptor serves both float and double. Element counts and byte counts
       stand side by side below: 1000 elements are 4000 bytes in single precision and 8000 in
       double, so the two must not be mixed. */
    void *a_buf;
    int64_t a_panel_elems;
    int64_t a_buf_bytes;
    int32_t a_align_shift;
    void *b_buf;
    int64_t b_panel_elems;
    int64_t b_buf_bytes;
    int32_t b_align_shift;
    /* These slots have no usable prototype of their own. The user casts a slot back to the type
       the set stored; a call through any other function type is undefined behavior, and the
       compiler cannot detect the mismatch. */
    zarn_blas_any_fn get_blks_size, get_bufs_size, get_bufs;
    zarn_blas_any_fn copyan, copyat, copyac, copybn, copybt, copybc;
    zarn_blas_any_fn copya_ext, copyb_ext;
    /* Narrower than the 64-bit field of the same name in gemm_kernel_entry, and placed elsewhere,
       so a table row has to be transferred field by field and not by copying memory. */
    int32_t b_panel_count;
    zarn_blas_any_fn ker0;
    void *c_buf;
    int64_t c_buf_bytes;
    int32_t c_align_shift;
} gemm_kernel_desc;

/* One row of a version-1 set's kernel table: 20 words. */
typedef struct gemm_kernel_entry {
    /* The row has eight integers followed by twelve function pointers, 20 words or 160 bytes with
       64-bit pointers. Field order matters to positional initializers, and it is not the
       descriptor's order: b_panel_count comes fourth here, while there it follows the copy slots. */
    int64_t m_unit, n_unit, k_unit;
    int64_t b_panel_count;
    int64_t m_min2, n_min2, k_min2;
    /* Widened to 64 bits, which keeps the integer part of the row uniform and free of padding. */
    int64_t row_flags;
    zarn_blas_any_fn get_blks_size, get_bufs_size, get_bufs;
    zarn_blas_any_fn copyan, copyat, copyac, copybn, copybt, copybc;
    /* Comes before the two ext slots here but after them in gemm_kernel_desc. As the slots share
       one generic type, a mix-up would compile and fail when the kernel is called. */
    zarn_blas_any_fn ker0;
    zarn_blas_any_fn copya_ext, copyb_ext;
} gemm_kernel_entry;

/* Version 2: kernel-information protocol. */
struct gemm_matrix_view;
/* The view hands itself to the function, so the callback can use the data pointer and offsets
   without extra state. The result is untyped because the view records no element size; the caller
   casts it to float or double. The view is const, yet the returned pointer allows writes to the
   matrix. */
typedef void *(*gemm_get_pointer_fn)(const struct gemm_matrix_view *view, int64_t i, int64_t j);

/* A logical view of one operand (A is m x k, B is k x n, C is m x n). */
typedef struct gemm_matrix_view {
    /* The view refers to the matrix and has no field saying who owns it, so the storage must
       outlive the view and copies of the view share it. */
    void *data;
    int64_t rows;
    int64_t cols;
    int64_t ld;
    /* The offsets are stored beside data, so a block inside a larger operand can be described with
       the same base pointer. Code that reads data directly must take them into account itself or
       ask get_pointer. */
    int64_t row_offset;
    int64_t col_offset;
    /* Held separately from rows, so a view of part of an operand can still state the extent of the
       whole. */
    int64_t full_rows;
    /* The transposition values are single bits, so flags & 6 tests for T or C in one step. These
       are not the codes of gemm_op_record, which count 0, 1, 2. */
    int32_t flags; /* 1 N, 2 T, 4 C; 0 for C */
    /* A slot and not a fixed function, so that a view can bring its own address rule. Call it with
       the view that contains it, as the answer depends on that view's fields. */
    gemm_get_pointer_fn get_pointer;
} gemm_matrix_view;

/* Nothing in the union tells which member is live; the s or d family of the function that reads it
   decides. Storing 1.0f through s sets four of the eight bytes, so reading d afterwards does not
   give 1.0. */
typedef union gemm_scalar {
    float s;
    double d;
} gemm_scalar;

/* The problem record of one call. */
typedef struct gemm_op_record {
    /* Occupies 24 bytes at the front. Removing it would shift every later field, so code built
       against the old layout has to be rebuilt together with this header. */
    int64_t reserved[3];
    /* The record keeps a pointer to the option character and not the character itself, so the
       caller's variable has to stay alive as long as the record is used. */
    const char *transa;
    const char *transb;
    /* Both scalars are stored by value, unlike the kernel arguments, which are passed by
       reference. Later changes to the caller's variables do not reach the record. */
    gemm_scalar alpha;
    gemm_scalar beta;
    int32_t options[3];  /* 2 for GEMM */
    /* For the codes 0, 1 and 2 the matching view flag is 1 << code: N gives 1, T gives 2, C gives
       4. The value -1 has to be sorted out first, since shifting by a negative count is undefined. */
    int32_t transa_code; /* 0 N, 1 T, 2 C, -1 other */
    /* The extra value 3 would turn into 8 under the shift that links codes and view flags, which
       is no valid flag, so an absent option needs its own branch. */
    int32_t transb_code; /* as transa_code; 3 when absent */
    int32_t operation;   /* 0 GEMM */
    /* Embedded by value: copying the record copies the three views, but the copies still point to
       the same matrix elements. */
    gemm_matrix_view a, b, c;
    int32_t cpu_type;
    int32_t max_threads;
    /* Separate from max_threads, so a count chosen for this call can be lower than the limit
       without overwriting it. */
    int32_t nthreads;
} gemm_op_record;

typedef struct gemm_strategy {
    int32_t strategy_flags;
    /* The listed values are distinct powers of two. They sort the call by what gets packed, a
       choice the sets also face in their method functions, where for example the avx512 double set
       leaves A in place for many products below 192 rows. */
    int32_t kind; /* 2 copy A and B, 4 A packed, 16 no copy, 32 */
    int32_t loop_order;
    int32_t buffer_mode;
    int64_t reserved;
    /* Rows and columns of the register block. In the avx512 set the packed blocks are 24 x 8 for
       double and 48 x 8 for float, three vectors of 8 or 16 lanes high in both cases. */
    int64_t m_r;
    int64_t n_r;
    int64_t k_step;
    /* The padded sizes have fields of their own, so that the space a panel takes in the buffer can
       exceed the rows or columns the kernel computes. Use these for layout and m_r and n_r for
       counting work. */
    int64_t m_r_padded;
    int64_t n_r_padded;
    int64_t padding_unit;
    /* Generic slot; its user must know the prototype, which this header does not record. */
    zarn_blas_any_fn check;
} gemm_strategy;

/* The record a version-2 set fills through its initialize_kernel_info operation. It gathers
   limits, a routine name, function slots and the strategy, so the generic driver can work from
   data without naming a particular set. */
typedef struct gemm_kernel_info {
    int64_t direct_m_min;
    int64_t direct_n_min;
    int64_t third_min;
    /* Points to text the record does not own. The sets name themselves with string literals such
       as "DGEMM", which live as long as the program, so nothing should free this pointer. */
    const char *routine_name;
    /* All these slots have the same generic type although their functions take different
       arguments. An assignment to the wrong slot passes the compiler unnoticed. */
    zarn_blas_any_fn copy_a, copy_b, scale_diag, ker0, tri_kernel;
    zarn_blas_any_fn mscale, driver, direct;
    zarn_blas_any_fn rank_k_1, rank_k_2;
    /* Held by value. The initialize_kernel_info operations also take a separate gemm_strategy
       pointer, so there can be two copies in play, and a change to one does not show in the other. */
    gemm_strategy strategy;
} gemm_kernel_info;

/* One packed operand inside gemm_buffers. */
typedef struct gemm_pack_view {
    /* Untyped like the data of a matrix view; the element type follows from the precision of the
       kernels in use. */
    void *data;
    int64_t kb;
    int64_t mnb; /* m block for A, n block for B */
    /* Counts elements. A byte distance between panels is this number times 4 for float or 8 for
       double. */
    int64_t panel_elems;
    int64_t k_step;
    int64_t r; /* m_r for A, n_r for B */
    int64_t kb_rounded;
    /* 128 bytes are two 64-byte cache lines and a multiple of the 64 bytes of a 512-bit vector, so
       a vector loaded from the start of the data does not straddle a line. */
    int64_t alignment; /* 128 */
    /* Declared to take a gemm_matrix_view, not a gemm_pack_view. The packed view itself cannot be
       passed without a cast, and its fields lie in a different order. */
    gemm_get_pointer_fn get_pointer;
} gemm_pack_view;

typedef struct gemm_buffers {
    void *base;
    void *pack_header;
    gemm_pack_view a;
    gemm_pack_view b;
    /* Compare for equality and do not test bits. 3 looks like 1 | 2, but the rule stops there: 4
       concerns B and has the bit of B clear, while 5 has the bit of A set only by chance of
       numbering. */
    int32_t buffer_kind; /* 1 A, 2 B, 3 A and B, 4 B per copy, 5 A per copy */
    int64_t mc, nc, kc;
    /* 1664 is 13 times 128, so adding it to an aligned base keeps the 128-byte alignment of the
       packed data. */
    int64_t a_offset;    /* 1664 */
    /* A multiple of 4096, so a base aligned for A also meets the alignment listed for B. */
    int64_t a_alignment; /* 2 MiB */
    /* 768 is 6 times 128 and keeps that alignment too. It also differs from the offset of A:
       counted from a 4096-byte boundary, the two starts lie 896 bytes, or 14 cache lines, apart,
       so the packed blocks do not begin at the same place in a page. */
    int64_t b_offset;    /* 768 */
    int64_t b_alignment; /* 4096 */
    int64_t copies;
    /* Stored as generic pointers like the kernel slots, and therefore to be cast back before a
       call. Keeping the release function beside the memory lets the code that releases it use the
       partner of the function that obtained it. */
    zarn_blas_any_fn get_bufs, set_bufs_pack, free_bufs;
} gemm_buffers;

/* ------------------------------------------------------------------ */
/* Operation list                                                      */
/* ------------------------------------------------------------------ */
/* X(ZC, result, op, (parameters), (arguments)) for every operation that
 * a kernel set implements and a dispatcher forwards.  ZC is passed
 * through unchanged (the generators use it for the set name). */
#define ZARN_BLAS_L12_OPS(X, ZC)                                                                                       \
    X(ZC, void, xsaxpy,                                                                                                \
      (const zint *n, const float *alpha, const float *x, const zint *incx, float *y, const zint *incy),               \
      (n, alpha, x, incx, y, incy))                                                                                    \
    X(ZC, void, xdaxpy,                                                                                                \
      (const zint *n, const double *alpha, const double *x, const zint *incx, double *y, const zint *incy),            \
      (n, alpha, x, incx, y, incy))                                                                                    \
    X(ZC, void, xscopy, (const zint *n, const float *x, const zint *incx, float *y, const zint *incy),                 \
      (n, x, incx, y, incy))                                                                                           \
    X(ZC, void, xdcopy, (const zint *n, const double *x, const zint *incx, double *y, const zint *incy),               \
      (n, x, incx, y, incy))                                                                                           \
    X(ZC, float, xsdot, (const zint *n, const float *x, const zint *incx, const float *y, const zint *incy),           \
      (n, x, incx, y, incy))                                                                                           \
    X(ZC, double, xddot, (const zint *n, const double *x, const zint *incx, const double *y, const zint *incy),        \
      (n, x, incx, y, incy))                                                                                           \
    X(ZC, void, xsscal, (const zint *n, const float *alpha, float *x, const zint *incx), (n, alpha, x, incx))          \
    X(ZC, void, xdscal, (const zint *n, const double *alpha, double *x, const zint *incx), (n, alpha, x, incx))        \
    X(ZC, void, xsgemv,                                                                                                \
      (const char *trans, const zint *m, const zint *n, const float *alpha, const float *a, const zint *lda,           \
       const float *x, const zint *incx, const float *beta, float *y, const zint *incy, zint trans_len),               \
      (trans, m, n, alpha, a, lda, x, incx, beta, y, incy, trans_len))                                                 \
    X(ZC, void, xdgemv,                                                                                                \
      (const char *trans, const zint *m, const zint *n, const double *alpha, const double *a, const zint *lda,         \
       const double *x, const zint *incx, const double *beta, double *y, const zint *incy, zint trans_len),            \
      (trans, m, n, alpha, a, lda, x, incx, beta, y, incy, trans_len))                                                 \
    X(ZC, void, xsger,                                                                                                 \
      (const zint *m, const zint *n, const float *alpha, const float *x, const zint *incx, const float *y,             \
       const zint *incy, float *a, const zint *lda),                                                                   \
      (m, n, alpha, x, incx, y, incy, a, lda))                                                                         \
    X(ZC, void, xdger,                                                                                                 \
      (const zint *m, const zint *n, const double *alpha, const double *x, const zint *incx, const double *y,          \
       const zint *incy, double *a, const zint *lda),                                                                  \
      (m, n, alpha, x, incx, y, incy, a, lda))                                                                         \
    X(ZC, void, xsgemmger,                                                                                             \
      (const char *transa, const char *transb, const zint *m, const zint *n, const float *alpha, const float *x,       \
       const zint *incx, const float *y, const zint *incy, const float *beta, float *c, const zint *ldc),              \
      (transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc))                                                   \
    X(ZC, void, xdgemmger,                                                                                             \
      (const char *transa, const char *transb, const zint *m, const zint *n, const double *alpha, const double *x,     \
       const zint *incx, const double *y, const zint *incy, const double *beta, double *c, const zint *ldc),           \
      (transa, transb, m, n, alpha, x, incx, y, incy, beta, c, ldc))

/* The GEMM operations (one line each, same form as above): the version-1
 * descriptor protocol (empty in cnr_def, avx2, avx512) and the partition
 * kernels of the reproducible set (empty in every other set). */
#define ZARN_BLAS_GEMM_V1_OPS(X, ZC)                                                                                   \
    X(ZC, int, xsgemm_par,                                                                                             \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const float *alpha,        \
       const float *a, const zint *lda, const float *b, const zint *ldb, const float *beta, float *c, const zint *ldc, \
       zint version, gemm_kernel_desc *desc),                                                                          \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, version, desc))                                   \
    X(ZC, int, xdgemm_par,                                                                                             \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const double *alpha,       \
       const double *a, const zint *lda, const double *b, const zint *ldb, const double *beta, double *c,              \
       const zint *ldc, zint version, gemm_kernel_desc *desc),                                                         \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, version, desc))                                   \
    X(ZC, void, sgemm_zero_desc, (gemm_kernel_desc * desc), (desc))                                                    \
    X(ZC, void, sgemm_get_optimal_kernel, (gemm_kernel_desc * desc), (desc))                                           \
    X(ZC, void, sgemm_set_blks_size, (zint mb, zint nb, zint kb, gemm_kernel_desc * desc), (mb, nb, kb, desc))         \
    X(ZC, int, sgemm_get_bufs_size,                                                                                    \
      (zint which, zint mode, const zint *m, const zint *n, const zint *k, gemm_kernel_desc *desc),                    \
      (which, mode, m, n, k, desc))                                                                                    \
    X(ZC, void, dgemm_zero_desc, (gemm_kernel_desc * desc), (desc))                                                    \
    X(ZC, void, dgemm_get_optimal_kernel, (gemm_kernel_desc * desc), (desc))                                           \
    X(ZC, void, dgemm_set_blks_size, (zint mb, zint nb, zint kb, gemm_kernel_desc * desc), (mb, nb, kb, desc))         \
    X(ZC, int, dgemm_get_bufs_size,                                                                                    \
      (zint which, zint mode, const zint *m, const zint *n, const zint *k, gemm_kernel_desc *desc),                    \
      (which, mode, m, n, k, desc))
/* Each blk_info entry reads m, n and k and has six non-const zint pointers for its results, so the
   caller supplies storage for all six. The multiply entries return int, not void as xsgemm and
   xdgemm do, and end with two untyped pointers whose meaning the prototype leaves open. The lists
   must keep parameters and arguments in step: a dispatcher forwards the argument list exactly as
   written. */
#define ZARN_BLAS_GEMM_PART_OPS(X, ZC)                                                                                 \
    X(ZC, zint, dgemm_blk_info_0_brc,                                                                                  \
      (const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb, zint *mu, zint *nu, zint *ku),       \
      (m, n, k, mb, nb, kb, mu, nu, ku))                                                                               \
    X(ZC, zint, dgemm_blk_info_1_brc,                                                                                  \
      (const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb, zint *mu, zint *nu, zint *ku),       \
      (m, n, k, mb, nb, kb, mu, nu, ku))                                                                               \
    X(ZC, zint, dgemm_blk_info_bdz,                                                                                    \
      (const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb, zint *mu, zint *nu, zint *ku),       \
      (m, n, k, mb, nb, kb, mu, nu, ku))                                                                               \
    X(ZC, zint, dgemm_blk_info_hi_thr_bdz,                                                                             \
      (const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb, zint *mu, zint *nu, zint *ku),       \
      (m, n, k, mb, nb, kb, mu, nu, ku))                                                                               \
    X(ZC, zint, sgemm_blk_info_bdz,                                                                                    \
      (const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb, zint *mu, zint *nu, zint *ku),       \
      (m, n, k, mb, nb, kb, mu, nu, ku))                                                                               \
    X(ZC, zint, sgemm_blk_info_hi_thr_bdz,                                                                             \
      (const zint *m, const zint *n, const zint *k, zint *mb, zint *nb, zint *kb, zint *mu, zint *nu, zint *ku),       \
      (m, n, k, mb, nb, kb, mu, nu, ku))                                                                               \
    X(ZC, int, xdgemm0_brc,                                                                                            \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const double *alpha,       \
       const double *a, const zint *lda, const double *b, const zint *ldb, const double *beta, double *c,              \
       const zint *ldc, void *w1, void *w2),                                                                           \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, w1, w2))                                          \
    X(ZC, int, xdgemm1_1_brc,                                                                                          \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const double *alpha,       \
       const double *a, const zint *lda, const double *b, const zint *ldb, const double *beta, double *c,              \
       const zint *ldc, void *w1, void *w2),                                                                           \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, w1, w2))                                          \
    X(ZC, int, xsgemm0_brc,                                                                                            \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const float *alpha,        \
       const float *a, const zint *lda, const float *b, const zint *ldb, const float *beta, float *c, const zint *ldc, \
       void *w1, void *w2),                                                                                            \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, w1, w2))                                          \
    X(ZC, int, xdgemm_bdz,                                                                                             \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const double *alpha,       \
       const double *a, const zint *lda, const double *b, const zint *ldb, const double *beta, double *c,              \
       const zint *ldc, void *w1, void *w2),                                                                           \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, w1, w2))                                          \
    X(ZC, int, xdgemm_hi_thr_bdz,                                                                                      \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const double *alpha,       \
       const double *a, const zint *lda, const double *b, const zint *ldb, const double *beta, double *c,              \
       const zint *ldc, void *w1, void *w2),                                                                           \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, w1, w2))                                          \
    X(ZC, int, xsgemm_bdz,                                                                                             \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const float *alpha,        \
       const float *a, const zint *lda, const float *b, const zint *ldb, const float *beta, float *c, const zint *ldc, \
       void *w1, void *w2),                                                                                            \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, w1, w2))                                          \
    X(ZC, int, xsgemm_hi_thr_bdz,                                                                                      \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const float *alpha,        \
       const float *a, const zint *lda, const float *b, const zint *ldb, const float *beta, float *c, const zint *ldc, \
       void *w1, void *w2),                                                                                            \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, w1, w2))
/* The GEMM operations of the single-threaded multiply, the beta scaling and
 * the protocol answers (every set), and the version-2 kernel-information
 * protocol (empty in the sets of the older driver). */
struct gemm_thread_opts;
/* For operations without parameters the list passes (void) and (), so that a generated declaration
   reads f(void) and a generated call reads f(). The multiply entries return nothing, so a failure
   cannot be reported through them. The mscale entries take just the size, beta and C, which lets a
   driver apply beta separately from the product. */
#define ZARN_BLAS_GEMM_COMMON_OPS(X, ZC)                                                                               \
    X(ZC, void, xsgemm,                                                                                                \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const float *alpha,        \
       const float *a, const zint *lda, const float *b, const zint *ldb, const float *beta, float *c,                  \
       const zint *ldc),                                                                                               \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc))                                                  \
    X(ZC, void, xdgemm,                                                                                                \
      (const char *transa, const char *transb, const zint *m, const zint *n, const zint *k, const double *alpha,       \
       const double *a, const zint *lda, const double *b, const zint *ldb, const double *beta, double *c,              \
       const zint *ldc),                                                                                               \
      (transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc))                                                  \
    X(ZC, int, get_kernel_api_version, (void), ())                                                                     \
    X(ZC, int, sgemm_api_support, (void), ())                                                                          \
    X(ZC, int, dgemm_api_support, (void), ())                                                                          \
    X(ZC, void, sgemm_mscale, (const zint *m, const zint *n, const float *beta, float *c, const zint *ldc),            \
      (m, n, beta, c, ldc))                                                                                            \
    X(ZC, void, dgemm_mscale, (const zint *m, const zint *n, const double *beta, double *c, const zint *ldc),          \
      (m, n, beta, c, ldc))
/* Unlike the rest of the list, map_thread_to_kernel takes m, n and k by value; passing addresses
   out of habit is a type error in C++. The two initialize operations take non-const pointers, so a
   caller has to expect its strategy and views to be modified. The opts structure is only
   forward-declared here, which is enough for passing its address. */
#define ZARN_BLAS_GEMM_INFO_OPS(X, ZC)                                                                                 \
    X(ZC, void, sgemm_initialize_kernel_info,                                                                          \
      (gemm_op_record * op, gemm_matrix_view * a, gemm_matrix_view * b, gemm_matrix_view * c,                          \
       gemm_strategy * strategy, gemm_kernel_info * info),                                                             \
      (op, a, b, c, strategy, info))                                                                                   \
    X(ZC, void, dgemm_initialize_kernel_info,                                                                          \
      (gemm_op_record * op, gemm_matrix_view * a, gemm_matrix_view * b, gemm_matrix_view * c,                          \
       gemm_strategy * strategy, gemm_kernel_info * info),                                                             \
      (op, a, b, c, strategy, info))                                                                                   \
    X(ZC, int, sgemm_map_thread_to_kernel,                                                                             \
      (struct gemm_thread_opts * opts, gemm_strategy * strategy, void *ignored, zint m, zint n, zint k),               \
      (opts, strategy, ignored, m, n, k))                                                                              \
    X(ZC, int, dgemm_map_thread_to_kernel,                                                                             \
      (struct gemm_thread_opts * opts, gemm_strategy * strategy, void *ignored, zint m, zint n, zint k),               \
      (opts, strategy, ignored, m, n, k))                                                                              \
    X(ZC, zint, sgemm_initialize_buffers,                                                                              \
      (gemm_matrix_view * a, gemm_matrix_view * b, gemm_strategy * strategy, gemm_buffers * bufs),                     \
      (a, b, strategy, bufs))                                                                                          \
    X(ZC, zint, dgemm_initialize_buffers,                                                                              \
      (gemm_matrix_view * a, gemm_matrix_view * b, gemm_strategy * strategy, gemm_buffers * bufs),                     \
      (a, b, strategy, bufs))
/* The common part exists in every set and the information part does not, so keeping them as two
   lists lets a stub generator expand just the second one for the sets of the older driver. */
#define ZARN_BLAS_GEMM_V2_OPS(X, ZC) ZARN_BLAS_GEMM_COMMON_OPS(X, ZC) ZARN_BLAS_GEMM_INFO_OPS(X, ZC)
/* The lists are simply placed next to each other with no separator. X therefore has to expand to
   something complete, such as a declaration with its own semicolon; a macro that yields a bare
   expression would not compile here. */
#define ZARN_BLAS_GEMM_OPS(X, ZC)                                                                                      \
    ZARN_BLAS_GEMM_V1_OPS(X, ZC) ZARN_BLAS_GEMM_PART_OPS(X, ZC) ZARN_BLAS_GEMM_V2_OPS(X, ZC)

/* All dispatched operations. */
#define ZARN_BLAS_DISPATCH_LIST(X, ZC) ZARN_BLAS_L12_OPS(X, ZC) ZARN_BLAS_GEMM_OPS(X, ZC)

/* Declarations of the dispatchers and of every set's kernels. */
#define ZARN_BLAS_DECL_DISPATCHER(ZC, ret, op, params, args) ZARN_HIDDEN ret zarn_blas_##op params;
/* Builds the name by pasting: set avx512 and op xdgemm give zarn_blas_avx512_xdgemm. A set whose
   definition has a different name or linkage still compiles, and the mismatch first shows when the
   library is linked. */
#define ZARN_BLAS_DECL_KERNEL(set, ret, op, params, args) ZARN_HIDDEN ret zarn_blas_##set##_##op params;
/* Hands the set name to the dispatch list as ZC, which the list passes through to the kernel
   declaration. One use declares every operation for one set, including those the set fills with
   empty stubs. */
#define ZARN_BLAS_DECL_SET(set) ZARN_BLAS_DISPATCH_LIST(ZARN_BLAS_DECL_KERNEL, set)
/* The dispatcher declaration ignores its first argument, so ~ is a mere placeholder. Neither this
   line nor the next ends in a semicolon because each generated declaration brings its own. Both
   stand inside the extern "C" block, so the pasted names are also the link names. */
ZARN_BLAS_DISPATCH_LIST(ZARN_BLAS_DECL_DISPATCHER, ~)
ZARN_BLAS_SETS(ZARN_BLAS_DECL_SET)

/* What the generic code knows of a set (one record per line of
 * blas/kernel_sets.h, filled by field name in blas/dispatch.cpp). */
typedef void (*zarn_blas_thread_opts_fn)(const gemm_op_record *op, const gemm_matrix_view *a, const gemm_matrix_view *b,
                                         const gemm_matrix_view *c, struct gemm_thread_opts *o);
/* One constant record per set, indexed by set number. Generic code reads a set's properties here,
   so it needs no chain of processor comparisons. Records are filled by field name, which means a
   forgotten field becomes zero or null without a diagnostic. */
typedef struct zarn_blas_set_desc {
    const char *name;
    int cpu_type;                               /* ZARN_CPU_* */
    int branch;                                 /* zarn_blas_set_branch */
    int gemm;                                   /* zarn_blas_set_gemm */
    /* Test for null before calling. The two precisions have separate slots with the same type, so
       a swap of s and d goes unnoticed by the compiler. */
    zarn_blas_thread_opts_fn set_thread_opts_s; /* null for the older driver's sets */
    zarn_blas_thread_opts_fn set_thread_opts_d;
    /* Declared through an incomplete type: this header allows the pointer to be passed around, but
       reading the rules needs the header that defines the structure. */
    const struct gemm_thread_rules *thread_rules; /* thread count and copy path; null for the older driver's sets */
    unsigned flags;                               /* zarn_blas_set_flags */
} zarn_blas_set_desc;

/* The sets' descriptions, by set number, and the one set chooser: the set
 * of this processor type and reproducibility branch (a type without a set
 * prints message 1213 and ends the process). */
ZARN_HIDDEN extern const zarn_blas_set_desc zarn_blas_set_table[ZARN_BLAS_SET_COUNT];
/* Returns an index into zarn_blas_set_table. There is no error value to check, because an
   unsupported processor type ends the process inside the call. Code that wants the set already
   chosen should use zarn_blas_set_in_use, which keeps the answer. */
ZARN_HIDDEN int zarn_blas_choose_set(void);
/* The chooser's answer, chosen once (again after the dispatchers' test reset). */
ZARN_HIDDEN int zarn_blas_set_in_use(void);

/* Test hooks of the dispatchers: the function a slot holds (null while
 * unresolved) and forgetting every slot. */
ZARN_HIDDEN void *zarn_blas_dispatch_slot(const char *op);
/* After this call zarn_blas_dispatch_slot reports null for an operation until it is resolved
   again, and the kept set number is chosen anew. A function pointer that a test fetched earlier is
   not changed by the reset and may still lead to the previous set. */
ZARN_HIDDEN void zarn_blas_dispatch_reset_for_tests(void);

/* ------------------------------------------------------------------ */
/* Level-1 and level-2 drivers                                          */
/* ------------------------------------------------------------------ */
ZARN_HIDDEN void zarn_blas_saxpy(const zint *n, const float *alpha, const float *x, const zint *incx, float *y,
                                 const zint *incy);
/* Differs from the dispatcher zarn_blas_xdaxpy by one letter and has the same parameters, so
   calling the wrong one compiles. This is the driver level, which may open a parallel region; the
   dispatcher forwards directly to the chosen set's kernel. */
ZARN_HIDDEN void zarn_blas_daxpy(const zint *n, const double *alpha, const double *x, const zint *incx, double *y,
                                 const zint *incy);
/* The source comes before the destination, and without a scalar the two vectors are told apart by
   const alone. With both pointers non-const in the caller, swapped arguments go undetected. */
ZARN_HIDDEN void zarn_blas_scopy(const zint *n, const float *x, const zint *incx, float *y, const zint *incy);
ZARN_HIDDEN void zarn_blas_dcopy(const zint *n, const double *x, const zint *incx, double *y, const zint *incy);
/* Updates x in place; it is the one vector argument here, and it is not const. */
ZARN_HIDDEN void zarn_blas_sscal(const zint *n, const float *alpha, float *x, const zint *incx);
ZARN_HIDDEN void zarn_blas_dscal(const zint *n, const double *alpha, double *x, const zint *incx);
/* Result and inputs are single precision, so a caller that needs a double-precision sum of float
   products cannot get the lost digits back by widening the return value. */
ZARN_HIDDEN float zarn_blas_sdot(const zint *n, const float *x, const zint *incx, const float *y, const zint *incy);
ZARN_HIDDEN double zarn_blas_ddot(const zint *n, const double *x, const zint *incx, const double *y, const zint *incy);

/* trans_len is passed by value at the end, in the manner of the hidden string length of Fortran
   calls. The gemv entries of the dispatch list have it as well, so it must be forwarded even
   though trans is a single character. */
ZARN_HIDDEN void zarn_blas_sgemv(const char *trans, const zint *m, const zint *n, const float *alpha, const float *a,
                                 const zint *lda, const float *x, const zint *incx, const float *beta, float *y,
                                 const zint *incy, zint trans_len);
ZARN_HIDDEN void zarn_blas_dgemv(const char *trans, const zint *m, const zint *n, const double *alpha, const double *a,
                                 const zint *lda, const double *x, const zint *incx, const double *beta, double *y,
                                 const zint *incy, zint trans_len);
/* The leading t is passed by value, whereas m, n and the scalars stay pointers. The remaining
   arguments keep the order of zarn_blas_sgemv, so a driver can forward its own list unchanged
   behind t. */
ZARN_HIDDEN void zarn_blas_sgemv_omp(int t, const char *trans, const zint *m, const zint *n, const float *alpha,
                                     const float *a, const zint *lda, const float *x, const zint *incx,
                                     const float *beta, float *y, const zint *incy, zint trans_len);
ZARN_HIDDEN void zarn_blas_dgemv_omp(int t, const char *trans, const zint *m, const zint *n, const double *alpha,
                                     const double *a, const zint *lda, const double *x, const zint *incx,
                                     const double *beta, double *y, const zint *incy, zint trans_len);
/* Adds alpha times the outer product of x and y to a, so a is both input and output. There is no
   beta; a caller that wants the old contents scaled or dropped needs gemmger. */
ZARN_HIDDEN void zarn_blas_sger(const zint *m, const zint *n, const float *alpha, const float *x, const zint *incx,
                                const float *y, const zint *incy, float *a, const zint *lda);
ZARN_HIDDEN void zarn_blas_dger(const zint *m, const zint *n, const double *alpha, const double *x, const zint *incx,
                                const double *y, const zint *incy, double *a, const zint *lda);
/* Takes the arguments of zarn_blas_sger behind t. Splitting an outer product by columns gives the
   threads disjoint parts of a, so no partial results have to be summed. */
ZARN_HIDDEN void zarn_blas_sger_omp(int t, const zint *m, const zint *n, const float *alpha, const float *x,
                                    const zint *incx, const float *y, const zint *incy, float *a, const zint *lda);
ZARN_HIDDEN void zarn_blas_dger_omp(int t, const zint *m, const zint *n, const double *alpha, const double *x,
                                    const zint *incx, const double *y, const zint *incy, double *a, const zint *lda);
/* A matrix product whose inner dimension is one, which is why there is no k: C becomes alpha times
   u times the transpose of v, plus beta times C. For u = (1, 2), v = (3, 4), alpha = 1 and beta =
   0 the rows of C are 3, 4 and 6, 8. The vectors are called x and y in the dispatch list but stand
   in the same positions. */
ZARN_HIDDEN void zarn_blas_sgemmger(const char *transa, const char *transb, const zint *m, const zint *n,
                                    const float *alpha, const float *u, const zint *incu, const float *v,
                                    const zint *incv, const float *beta, float *c, const zint *ldc);
ZARN_HIDDEN void zarn_blas_dgemmger(const char *transa, const char *transb, const zint *m, const zint *n,
                                    const double *alpha, const double *u, const zint *incu, const double *v,
                                    const zint *incv, const double *beta, double *c, const zint *ldc);
/* Same argument order as zarn_blas_sgemmger after the leading t. Both option strings travel along,
   without the length arguments that gemv has. */
ZARN_HIDDEN void zarn_blas_sgemmger_omp(int t, const char *transa, const char *transb, const zint *m, const zint *n,
                                        const float *alpha, const float *u, const zint *incu, const float *v,
                                        const zint *incv, const float *beta, float *c, const zint *ldc);
ZARN_HIDDEN void zarn_blas_dgemmger_omp(int t, const char *transa, const char *transb, const zint *m, const zint *n,
                                        const double *alpha, const double *u, const zint *incu, const double *v,
                                        const zint *incv, const double *beta, double *c, const zint *ldc);

/* Argument checks of the checked entry points: 0 valid, 1 reported. */
ZARN_HIDDEN int zarn_blas_errchk_sgemv(const char *trans, const int *m, const int *n, const float *alpha,
                                       const float *a, const int *lda, const float *x, const int *incx,
                                       const float *beta, const float *y, const int *incy, int trans_len);
/* Works on the caller's original int arguments, before they are widened to zint. The vector y is
   const here although gemv updates it, because a check has nothing to write. On a result of 1 the
   error has already been reported, so the caller returns without starting the product. */
ZARN_HIDDEN int zarn_blas_errchk_dgemv(const char *trans, const int *m, const int *n, const double *alpha,
                                       const double *a, const int *lda, const double *x, const int *incx,
                                       const double *beta, const double *y, const int *incy, int trans_len);
ZARN_HIDDEN int zarn_blas_errchk_sger(const int *m, const int *n, const float *alpha, const float *x, const int *incx,
                                      const float *y, const int *incy, const float *a, const int *lda);
/* Takes a as const for the same reason, though ger itself updates it. The order of the arguments
   equals that of zarn_blas_dger; the integers are int here and zint there, so the same pointers
   cannot be passed to both. */
ZARN_HIDDEN int zarn_blas_errchk_dger(const int *m, const int *n, const double *alpha, const double *x, const int *incx,
                                      const double *y, const int *incy, const double *a, const int *lda);

/* Test hooks of the drivers: the team size of the last parallel region a
 * level-1/level-2 driver of this thread opened (1 when it ran the kernel
 * once), and the last gemv plan (0 one call, 1 row split, 2 column split
 * with partial vectors, 3 transposed partial plan, 4 transposed split). */
ZARN_HIDDEN int zarn_blas_l12_last_team(void);
/* Read it on the thread that made the gemv call, directly afterwards, since a later gemv replaces
   the value. The plans differ in how y is shared: in a row split each thread owns its own elements
   of y, whereas in a column split every thread contributes to the same elements, so partial
   vectors are needed and must be added up at the end. */
ZARN_HIDDEN int zarn_blas_l12_last_plan(void);

#if defined(__cplusplus)
}
#endif
#endif /* ZARN_BLAS_INTERNAL_H */
