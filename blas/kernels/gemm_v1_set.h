/*
 * gemm_v1_set.h - the named members of a version-1 set for one precision,
 * generated from the generic family of gemm_v1_kernels.h.  A set's
 * translation unit defines, before expanding ZARN_V1_MEMBERS(set, p, T, Tr,
 * MV, NR), the set-specific functions it names: the row choice
 * (<p>gemm_get_optimal_kernel), the block sizes and the kernel version.
 *
 * MV x NR is the register tile of the row (MV vectors of Tr::W rows, NR
 * columns); m_unit of the table row equals MV * Tr::W and n_unit NR.
 */
#ifndef ZARN_GEMM_V1_SET_H
#define ZARN_GEMM_V1_SET_H

#include "blas/kernels/gemm_v1_kernels.h"

// The call arguments in the order transa to ldc, to be placed inside an argument list whose
// enclosing function declares these very names; the macro adds no parentheses and declares
// nothing. The wrappers below dereference m, n, k, alpha, lda, ldb, beta and ldc, so in functions
// declared through ZARN_V1_ARGS(T) what gets forwarded are the pointers, not their values. Further
// arguments follow after a comma, as version and d do in the par member. The order must match the
// parameter list of the function called: lda and ldb, or m and n, have the same type, so a swap
// would compile and give wrong products.
#define ZARN_V1_FWD_ARGS transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc

/* Packing routines and block kernel of one table row (suffix sfx). */
#define ZARN_V1_ROW_MEMBERS(set, p, T, Tr, MV, NR, sfx, rows_outer)                                                    \
    extern "C" {                                                                                                       \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_copyan##sfx(int64_t r, int64_t kc, const T *s, int64_t ld, T al,      \
                                                             T *d, int64_t ps) {                                       \
        v1::pack_a<T, MV * Tr::W, false>(r, kc, s, ld, al, d, ps);                                                     \
    }                                                                                                                  \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_copyat##sfx(int64_t r, int64_t kc, const T *s, int64_t ld, T al,      \
                                                             T *d, int64_t ps) {                                       \
        v1::pack_a<T, MV * Tr::W, true>(r, kc, s, ld, al, d, ps);                                                      \
    }                                                                                                                  \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_copybn##sfx(int64_t r, int64_t kc, const T *s, int64_t ld, T al,      \
                                                             T *d, int64_t ps) {                                       \
        v1::pack_b<T, NR, false>(r, kc, s, ld, al, d, ps);                                                             \
    }                                                                                                                  \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_copybt##sfx(int64_t r, int64_t kc, const T *s, int64_t ld, T al,      \
                                                             T *d, int64_t ps) {                                       \
        v1::pack_b<T, NR, true>(r, kc, s, ld, al, d, ps);                                                              \
    }                                                                                                                  \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_copya_ext##sfx(int64_t r, int64_t kc, const T *s, int64_t ld, T al,   \
                                                                T *d, int64_t ps) {                                    \
        v1::pack_a<T, MV * Tr::W, false>(r, kc, s, ld, al, d, ps);                                                     \
    }                                                                                                                  \
    ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_copyb_ext##sfx(int64_t r, int64_t kc, const T *s, int64_t ld, T al,   \
                                                                T *d, int64_t ps) {                                    \
        v1::pack_b<T, NR, false>(r, kc, s, ld, al, d, ps);                                                             \
    }                                                                                                                  \
    }

// Defines one block kernel as a plain C function around v1::ker. MV, NR and rows_outer become
// template constants, the rest stays a run-time argument. The panels behind pa are cut by the
// pack_a members at MV * Tr::W rows, so a row must use the same MV and Tr in both macros: with
// avx_d (W = 4) and MV = 3, both sides work on 12 rows. The same name has to go to ZARN_V1_ROW_FNS
// as kername. That table casts the function to void *, so the compiler does not check this
// signature there; change it together with its callers.
#define ZARN_V1_KER(set, p, T, Tr, MV, NR, name, rows_outer)                                                           \
    extern "C" ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_##name(int64_t m, int64_t n, int64_t kc, const T *pa,      \
                                                                   int64_t a_ps, const T *b, int64_t ldb, int bt,      \
                                                                   T *c, int64_t ldc, int beta0, int mode) {           \
        v1::ker<Tr, MV, NR, rows_outer>(m, n, kc, pa, a_ps, b, ldb, bt, c, ldc, beta0, mode);                          \
    }

/* The functions of a table row, by field name, from a member suffix (sfx)
 * and its block kernel; the conjugate forms are the transposed ones. */
#define ZARN_V1_ROW_FNS(set, p, sfx, kername)                                                                          \
    .get_blks_size = v1::any((void *)zarn_blas_##set##_##p##gemm_get_blks_size##sfx),                                  \
    .get_bufs_size = v1::any((void *)zarn_blas_##set##_##p##gemm_get_bufs_size),                                       \
    .get_bufs = v1::any((void *)zarn_blas_##set##_##p##gemm_get_bufs),                                                 \
    .copyan = v1::any((void *)zarn_blas_##set##_##p##gemm_copyan##sfx),                                                \
    .copyat = v1::any((void *)zarn_blas_##set##_##p##gemm_copyat##sfx),                                                \
    .copyac = v1::any((void *)zarn_blas_##set##_##p##gemm_copyat##sfx),                                                \
    .copybn = v1::any((void *)zarn_blas_##set##_##p##gemm_copybn##sfx),                                                \
    .copybt = v1::any((void *)zarn_blas_##set##_##p##gemm_copybt##sfx),                                                \
    .copybc = v1::any((void *)zarn_blas_##set##_##p##gemm_copybt##sfx),                                                \
    .ker0 = v1::any((void *)zarn_blas_##set##_##p##gemm_##kername),                                                    \
    .copya_ext = v1::any((void *)zarn_blas_##set##_##p##gemm_copya_ext##sfx),                                          \
    .copyb_ext = v1::any((void *)zarn_blas_##set##_##p##gemm_copyb_ext##sfx)

/* Members common to the sets' precisions.  NAME "SGEMM"/"DGEMM". */
#define ZARN_V1_MEMBERS(set, p, T, MRMAX, NAME)                                                                        \
    extern "C" {                                                                                                       \
    int zarn_blas_##set##_##p##gemm_api_support(void) { return GEMM_API_SUPPORT_DESCRIPTOR; }                          \
    void zarn_blas_##set##_##p##gemm_zero_desc(gemm_kernel_desc *d) { memset(d, 0, sizeof *d); }                       \
    void zarn_blas_##set##_##p##gemm_set_blks_size(zint mb, zint nb, zint kb, gemm_kernel_desc *d) {                   \
        d->mb = mb;                                                                                                    \
        d->nb = nb;                                                                                                    \
        d->kb = kb;                                                                                                    \
    }                                                                                                                  \
    int zarn_blas_##set##_##p##gemm_get_bufs_size(zint which, zint mode, const zint *m, const zint *n, const zint *k,  \
                                                  gemm_kernel_desc *d) {                                               \
        return v1::get_bufs_size<T>(which, mode, m, n, k, d);                                                          \
    }                                                                                                                  \
    int zarn_blas_##set##_##p##gemm_get_bufs(zint which, void **block, gemm_kernel_desc *d) {                          \
        return v1::get_bufs(which, block, d);                                                                          \
    }                                                                                                                  \
    void zarn_blas_##set##_##p##gemm_free_bufs(void *block) { zarn_serv_deallocate(block); }                           \
    void zarn_blas_##set##_##p##gemm_pst(ZARN_V1_ARGS(T)) {                                                            \
        v1::pst<T>(!zarn_blas_is_n(transa), !zarn_blas_is_n(transb), *m, *n, *k, *alpha, a, *lda, b, *ldb, *beta, c,   \
                   *ldc);                                                                                              \
    }                                                                                                                  \
    void zarn_blas_##set##_##p##gemm_sm_01_10(ZARN_V1_ARGS(T)) {                                                       \
        (void)beta;                                                                                                    \
        v1::sm_01_10<T>(!zarn_blas_is_n(transa), !zarn_blas_is_n(transb), *m, *n, *k, *alpha, a, *lda, b, *ldb, c,     \
                        *ldc);                                                                                         \
    }                                                                                                                  \
    void zarn_blas_##set##_##p##gemm_mscale(const zint *m, const zint *n, const T *beta, T *c, const zint *ldc) {      \
        v1::mscale<T>(*m, *n, *beta, c, *ldc);                                                                         \
    }                                                                                                                  \
    int zarn_blas_##set##_x##p##gemm_par(ZARN_V1_ARGS(T), zint version, gemm_kernel_desc *d) {                         \
        const v1::set_hooks<T> hk = {(gemm_v1_fn<T>::blks)d->get_blks_size,                                            \
                                     zarn_blas_##set##_##p##gemm_get_kernel_version, NAME};                            \
        return v1::par<T, MRMAX>(hk, transa, transb, *m, *n, *k, *alpha, a, *lda, b, *ldb, *beta, c, *ldc, version,    \
                                 d);                                                                                   \
    }                                                                                                                  \
    }                                                                                                                  \
    static const v1::planner_ops<T> set##_##p##_planner = {                                                            \
        zarn_blas_##set##_##p##gemm_zero_desc, zarn_blas_##set##_##p##gemm_get_optimal_kernel,                         \
        zarn_blas_##set##_x##p##gemm_par, zarn_blas_##set##_##p##gemm_get_kernel_version};

/* The small-matrix kernels by name (k = 1 ... 10). */
#define ZARN_V1_SM_ONE(set, p, T, K, KK)                                                                               \
    extern "C" ZARN_HIDDEN void zarn_blas_##set##_##p##gemm_sm_##KK(ZARN_V1_ARGS(T)) {                                 \
        (void)k;                                                                                                       \
        (void)beta;                                                                                                    \
        v1::sm<T, K>(!zarn_blas_is_n(transa), !zarn_blas_is_n(transb), *m, *n, *alpha, a, *lda, b, *ldb, c, *ldc);     \
    }
// Instantiates the ten kernels of fixed inner dimension: ZARN_V1_SM(avx, d, double) gives, among
// others, zarn_blas_avx_dgemm_sm_07, which calls v1::sm<double, 7>. The number is passed twice
// because the second form is only pasted into the name; 08 and 09 would be invalid octal literals
// as template arguments. Each wrapper ignores *k, so the caller must pick the member that matches
// it: *k = 3 has to reach sm_03. It also drops beta, so anything beta asks of C must be dealt with
// outside. The sm_01_10 member differs in that it passes *k on at run time.
#define ZARN_V1_SM(set, p, T)                                                                                          \
    ZARN_V1_SM_ONE(set, p, T, 1, 01)                                                                                   \
    ZARN_V1_SM_ONE(set, p, T, 2, 02)                                                                                   \
    ZARN_V1_SM_ONE(set, p, T, 3, 03)                                                                                   \
    ZARN_V1_SM_ONE(set, p, T, 4, 04)                                                                                   \
    ZARN_V1_SM_ONE(set, p, T, 5, 05)                                                                                   \
    ZARN_V1_SM_ONE(set, p, T, 6, 06)                                                                                   \
    ZARN_V1_SM_ONE(set, p, T, 7, 07)                                                                                   \
    ZARN_V1_SM_ONE(set, p, T, 8, 08)                                                                                   \
    ZARN_V1_SM_ONE(set, p, T, 9, 09)                                                                                   \
    ZARN_V1_SM_ONE(set, p, T, 10, 10)

/* Cache information of the processor (first word nonzero when present). */
namespace {
namespace v1 {
// Tells whether the size in info[word] is known and no larger than bytes. The limit is inclusive:
// with info[0] = 1 and info[2] = 1048576, cache_at_most(2, 1048576) is true and cache_at_most(2,
// 524288) is false. A false answer therefore means either a larger cache or no information at all,
// and callers must make a choice that suits both. word must lie in 1 to 4: 0 would compare the
// presence flag itself, and other values fall outside the array, with no check here. The
// information is fetched anew on each call, so keep the result when it is needed in a loop.
inline bool cache_at_most(int word, long bytes) {
    // All five words start at zero, so that info[0] reads as "not present" if the query below
    // leaves the array untouched, and no word is read uninitialised. The query receives a bare
    // pointer without a length: five longs must be enough for all it writes, and the array has to
    // grow with it.
    long info[5] = {0, 0, 0, 0, 0};
    // No status is taken from this call; success is judged from info[0] alone, in the line below.
    // The query must come after the zeroing and before the test, since the array is the only
    // channel between the two.
    zarn_serv_cache_info(info);
    // The presence test has to stay: without it, missing information would leave info[word] at 0,
    // and 0 <= bytes would report a small cache on a processor nothing is known about. With the
    // flag set, a word of 0 does pass for any bytes of 0 or more. Both sides of the comparison are
    // signed longs, so a negative limit is simply below every non-negative size.
    return info[0] != 0 && info[word] <= bytes;
}
} // namespace v1
} // namespace

#endif /* ZARN_GEMM_V1_SET_H */
