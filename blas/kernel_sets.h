/*
 * kernel_sets.h - the BLAS kernel sets, one line each.
 *
 * This list is the one place that names the sets.  From it come the set
 * numbers and descriptions and the one set chooser (blas/dispatch.cpp), the
 * dispatchers' tables, the empty operations of each set
 * (blas/kernel_set_stubs.cpp), the older GEMM driver's operation tables, the
 * build's folder-to-flags map (cmake/ZarnIsa.cmake reads the lines below)
 * and the structure test's list of per-set folders.  Adding a set is one
 * line here plus the folder blas/<set>/ with its kernels.
 *
 * X(Z, set, isa, cpu_type, branch, gemm, opts, flags), Z passed through
 * unchanged:
 *   set       the folder blas/<set>/ and the <set> of zarn_blas_<set>_<op>
 *   isa       the instruction set the folder is compiled for (a key of
 *             cmake/ZarnIsa.cmake; sse2 is the baseline)
 *   cpu_type  the processor type (zarn_serv_cpu_detect) that selects it
 *   branch    when the reproducibility branch matters: ANY, it does not;
 *             OFF, only with the branch OFF; ON, only with any other branch
 *   gemm      its matrix-multiply protocol: V1 the descriptor protocol of the
 *             older driver, V1_PART the older driver's partition kernels of
 *             the reproducible set, V2 the kernel-information protocol
 *   opts      how the current driver shares a product among threads for
 *             it: the thread-option setters gemm_set_thread_opts_<opts>_<p>
 *             and the thread rules gemm_thread_rules_<opts> (thread count,
 *             copy path or no-copy driver); avx2, avx512, or none for the
 *             sets of the older driver
 *   flags     NONE, or GEMV_STRIPS: a single-threaded float product with
 *             few rows of A and B transposed runs as strips of gemv calls
 *
 * Keep one entry a line and the columns as they are: CMake reads them.
 */
#ifndef ZARN_BLAS_KERNEL_SETS_H
#define ZARN_BLAS_KERNEL_SETS_H

#define ZARN_BLAS_SET_LIST(X, Z)                                                                                       \
    X(Z, mc, ssse3, ZARN_CPU_SSSE3, OFF, V1, none, NONE)                                                               \
    X(Z, mc3, sse42, ZARN_CPU_SSE42, ANY, V1, none, NONE)                                                              \
    X(Z, avx, avx, ZARN_CPU_AVX, ANY, V1, none, GEMV_STRIPS)                                                           \
    X(Z, avx2, avx2, ZARN_CPU_AVX2, ANY, V2, avx2, NONE)                                                               \
    X(Z, avx512, avx512, ZARN_CPU_AVX512, ANY, V2, avx512, NONE)                                                       \
    X(Z, cnr_def, sse2, ZARN_CPU_SSSE3, ON, V1_PART, none, NONE)

/* S(set) for every set, in list order. */
#define ZARN_BLAS_SET_NAME_OF(S, set, ...) S(set)
#define ZARN_BLAS_SETS(S) ZARN_BLAS_SET_LIST(ZARN_BLAS_SET_NAME_OF, S)

/* Set numbers: ZARN_BLAS_SET_<set>, in list order. */
#define ZARN_BLAS_SET_ENUM(Z, set, ...) ZARN_BLAS_SET_##set,
enum zarn_blas_set_id { ZARN_BLAS_SET_LIST(ZARN_BLAS_SET_ENUM, ~) ZARN_BLAS_SET_COUNT };
#undef ZARN_BLAS_SET_ENUM

/* The branch and gemm columns as values. */
enum zarn_blas_set_branch {
    ZARN_BLAS_BRANCH_ANY = 0, /* the set does not depend on the branch */
    ZARN_BLAS_BRANCH_OFF = 1, /* only with the reproducibility branch OFF */
    ZARN_BLAS_BRANCH_ON = 2,  /* only with a branch other than OFF */
};
enum zarn_blas_set_gemm {
    ZARN_BLAS_GEMM_V1 = 1,      /* descriptor protocol (older driver) */
    ZARN_BLAS_GEMM_V1_PART = 2, /* partition kernels of the reproducible set (older driver) */
    ZARN_BLAS_GEMM_V2 = 3,      /* kernel-information protocol (current driver) */
};

/* The flags column as values. */
enum zarn_blas_set_flags {
    ZARN_BLAS_FLAG_NONE = 0,
    ZARN_BLAS_FLAG_GEMV_STRIPS = 1, /* float GEMM, one thread, m < 8, B transposed: gemv strips */
};

#endif /* ZARN_BLAS_KERNEL_SETS_H */
