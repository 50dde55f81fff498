// The matrix-multiply kernel sets avx2 and avx512 called directly: every
// transposition pair on a table of shapes reaching every planner branch,
// the packed panel format, block sizes and buffer placement, beta forms.
#include <cstring>
#include <gtest/gtest.h>

#include "blas/gemm_internal.h"
#include "gemm_test_util.h"
#include "testutil.h"

using namespace gemmtest;

namespace {

bool have_avx512() { return zarn_test_has_avx512(); }
bool have_avx2() { return zarn_test_has_avx2_fma(); }

typedef void (*xs_fn)(const char *, const char *, const zint *, const zint *, const zint *, const float *,
                      const float *, const zint *, const float *, const zint *, const float *, float *, const zint *);
typedef void (*xd_fn)(const char *, const char *, const zint *, const zint *, const zint *, const double *,
                      const double *, const zint *, const double *, const zint *, const double *, double *,
                      const zint *);

template <class T, class F> void run(F f, Problem<T> &p) {
    const char ta[2] = {p.ta, 0}, tb[2] = {p.tb, 0};
    f(ta, tb, &p.m, &p.n, &p.k, &p.alpha, p.a.data(), &p.lda, p.b.data(), &p.ldb, &p.beta, p.c.data(), &p.ldc);
}

template <class T, class F> void sweep(F f, const char *set) {
    const char trans[] = {'N', 'T', 'C', 'n', 't'};
    const T betas[] = {T(0), T(1), T(-0.75)};
    unsigned seed = 1;
    for (const Shape &s : planner_shapes())
        for (char ta : trans)
            for (char tb : trans) {
                if ((ta == 'n' || ta == 't') && (tb != 'N')) continue; /* lower case: a few pairs */
                for (int rep = 0; rep < 2; ++rep) {
                    const T beta = betas[(seed + rep) % 3];
                    Problem<T> p(ta, tb, s.m, s.n, s.k, T(1.25), beta, (seed % 3) * 3, seed);
                    ++seed;
                    run(f, p);
                    p.check(set);
                }
            }
}

TEST(GemmKernels, Avx2FloatAllPairs) {
    if (!have_avx2()) GTEST_SKIP();
    sweep<float>(&zarn_blas_avx2_xsgemm, "avx2 s");
}
TEST(GemmKernels, Avx2DoubleAllPairs) {
    if (!have_avx2()) GTEST_SKIP();
    sweep<double>(&zarn_blas_avx2_xdgemm, "avx2 d");
}
TEST(GemmKernels, Avx512FloatAllPairs) {
    if (!have_avx512()) GTEST_SKIP() << "no AVX-512 on this processor";
    sweep<float>(&zarn_blas_avx512_xsgemm, "avx512 s");
}
TEST(GemmKernels, Avx512DoubleAllPairs) {
    if (!have_avx512()) GTEST_SKIP() << "no AVX-512 on this processor";
    sweep<double>(&zarn_blas_avx512_xdgemm, "avx512 d");
}

/* The packed method of each set: its register blocks and the planner. */
typedef int (*smethod_fn)(const char *, const char *, int64_t, int64_t, int64_t, float, float);
typedef int (*dmethod_fn)(const char *, const char *, int64_t, int64_t, int64_t, double, double);
struct PackedSet {
    const char *name;
    bool (*have)();
    xs_fn xs;
    xd_fn xd;
    smethod_fn smethod;
    dmethod_fn dmethod;
    int mr_s, mr_d, nr; /* register block: float rows, double rows, columns */
    int64_t edge_base;  /* smallest m = n the planner sends to the packed method */
};
const PackedSet packed_sets[] = {
    {"avx2", have_avx2, &zarn_blas_avx2_xsgemm, &zarn_blas_avx2_xdgemm, &zarn_blas_avx2_sgemm_method,
     &zarn_blas_avx2_dgemm_method, 24, 12, 4, 72},
    {"avx512", have_avx512, &zarn_blas_avx512_xsgemm, &zarn_blas_avx512_xdgemm, &zarn_blas_avx512_sgemm_method,
     &zarn_blas_avx512_dgemm_method, 48, 24, 8, 257},
};

/* Large products through the packed method: several k blocks (kc + 1),
 * several n blocks, leading dimensions that are multiples of 256. */
TEST(GemmKernels, PackedBlocksEverySet) {
    const Shape shapes[] = {{193, 390, 385}, {300, 200, 257}, {256, 256, 256}, {77, 389, 193}};
    for (const PackedSet &ks : packed_sets) {
        if (!ks.have()) continue;
        SCOPED_TRACE(ks.name);
        for (const Shape &s : shapes)
            for (char ta : {'N', 'T'})
                for (char tb : {'N', 'T'}) {
                    Problem<float> ps(ta, tb, s.m, s.n, s.k, 0.5f, 0.0f);
                    Problem<double> pd(ta, tb, s.m, s.n, s.k, -1.5, 2.0);
                    if (s.m >= ks.edge_base) { /* avx512 sends m <= 256 elsewhere */
                        ASSERT_EQ(0, ks.smethod(&ps.ta, &ps.tb, s.m, s.n, s.k, 0.5f, 0.f));
                        ASSERT_EQ(0, ks.dmethod(&pd.ta, &pd.tb, s.m, s.n, s.k, -1.5, 2.0));
                    }
                    run(ks.xs, ps);
                    ps.check("packed s");
                    run(ks.xd, pd);
                    pd.check("packed d");
                }
        /* ld a multiple of 256 */
        Problem<double> q('N', 'N', 256, 200, 300, 1.0, 1.0, 256);
        EXPECT_EQ(q.lda % 256, 0);
        run(ks.xd, q);
        q.check("ld 512");
        /* columns of B a page or more apart, a ragged last panel */
        Problem<float> r('T', 'N', 300, 151, 300, 1.5f, 0.0f, 1024);
        ASSERT_EQ(0, ks.smethod(&r.ta, &r.tb, r.m, r.n, r.k, 1.5f, 0.f));
        run(ks.xs, r);
        r.check("ldb 1224");
    }
}

/* No-copy products whose columns of A lie far apart: A goes through the
 * kernel's row blocks, so shapes with several blocks and a ragged last one
 * (a part strip, a strip of one vector), A of one vector or less (the
 * one-vector strips), several chunks of k of unequal depth, and every beta
 * form; short A against several blocks of columns (copied once, or read in
 * place block by block). */
TEST(GemmKernels, NoCopyRowBlocksEverySet) {
    const Shape shapes[] = {{530, 40, 300}, {1000, 13, 129}, {257, 63, 517}, {72, 25, 1000},
                            {70, 200, 300}, {40, 150, 517},  {12, 150, 300}, {24, 700, 200}};
    for (const PackedSet &ks : packed_sets) {
        if (!ks.have()) continue;
        SCOPED_TRACE(ks.name);
        unsigned seed = 11;
        for (const Shape &s : shapes)
            for (char tb : {'N', 'T'})
                for (int bf = 0; bf < 3; ++bf, ++seed) {
                    const double beta = bf == 0 ? 0.0 : bf == 1 ? 1.0 : -0.5;
                    Problem<float> ps('N', tb, s.m, s.n, s.k, 0.75f, (float)beta, seed % 3, seed);
                    ASSERT_NE(0, ks.smethod(&ps.ta, &ps.tb, s.m, s.n, s.k, 0.75f, (float)beta));
                    run(ks.xs, ps);
                    ps.check("s no-copy blocks");
                    Problem<double> pd('N', tb, s.m, s.n, s.k, -1.25, beta, seed % 2, seed);
                    ASSERT_NE(0, ks.dmethod(&pd.ta, &pd.tb, s.m, s.n, s.k, -1.25, beta));
                    run(ks.xd, pd);
                    pd.check("d no-copy blocks");
                }
    }
}

/* Every height of edge panel against every edge width, on the packed
 * method of each set. */
TEST(GemmKernels, EdgePanelsEverySet) {
    for (const PackedSet &ks : packed_sets) {
        if (!ks.have()) continue;
        SCOPED_TRACE(ks.name);
        const int64_t base_s = ks.edge_base, base_d = ks.edge_base;
        for (int64_t m = base_s; m < base_s + ks.mr_s; ++m)
            for (int64_t n = base_s; n < base_s + ks.nr; ++n) {
                Problem<float> ps('N', 'T', m, n, 9, 1.0f, 1.0f, 0, (unsigned)(m * 7 + n));
                ASSERT_EQ(0, ks.smethod(&ps.ta, &ps.tb, m, n, 9, 1.0f, 1.0f)) << m << " " << n;
                run(ks.xs, ps);
                ps.check("s edges");
            }
        for (int64_t m = base_d; m < base_d + ks.mr_d; ++m) {
            const int64_t n = base_d + 3 + m % ks.nr;
            Problem<double> pd('T', 'N', m, n, 11, 1.0, 0.0, 1, (unsigned)m);
            ASSERT_EQ(0, ks.dmethod(&pd.ta, &pd.tb, m, n, 11, 1.0, 0.0)) << m << " " << n;
            run(ks.xd, pd);
            pd.check("d edges");
        }
    }
}

/* Planner choices named by the family's rules. */
TEST(GemmKernels, PlannerChoices) {
    enum { PACKED = 0, NOCOPY = 1, SMALL = 2, SMALLN = 3, DIRECT = 4 };
    EXPECT_EQ(NOCOPY, zarn_blas_avx2_sgemm_method("N", "N", 100, 3, 100, 1.f, 0.f));
    EXPECT_EQ(SMALL, zarn_blas_avx2_sgemm_method("N", "N", 6, 100, 6, 1.f, 0.f));
    EXPECT_EQ(SMALL, zarn_blas_avx2_sgemm_method("N", "N", 50, 50, 128, 1.f, 0.f));
    EXPECT_EQ(SMALL, zarn_blas_avx2_sgemm_method("N", "N", 50, 50, 129, 1.f, 0.f)); /* m < 72 */
    EXPECT_EQ(PACKED, zarn_blas_avx2_sgemm_method("N", "N", 72, 72, 1, 1.f, 0.f));
    EXPECT_EQ(NOCOPY, zarn_blas_avx2_sgemm_method("N", "N", 51, 4, 4, 1.f, 0.f));
    EXPECT_EQ(NOCOPY, zarn_blas_avx2_sgemm_method("T", "N", 31, 4, 4, 1.f, 0.f));
    EXPECT_EQ(PACKED, zarn_blas_avx2_sgemm_method("T", "N", 56, 56, 5, 1.f, 0.f));
    EXPECT_EQ(SMALL, zarn_blas_avx2_sgemm_method("T", "N", 55, 56, 5, 1.f, 0.f));
    EXPECT_EQ(PACKED, zarn_blas_avx2_sgemm_method("N", "N", 1, 1, 1, 0.f, 0.f));
    EXPECT_EQ(SMALL, zarn_blas_avx2_dgemm_method("N", "N", 9, 500, 9, 1.0, 0.0));
    EXPECT_EQ(SMALL, zarn_blas_avx2_dgemm_method("N", "N", 100, 5, 50, 1.0, 1.0));
    EXPECT_EQ(PACKED, zarn_blas_avx2_dgemm_method("N", "N", 200, 5, 50, 1.0, 1.0));
    EXPECT_EQ(NOCOPY, zarn_blas_avx2_dgemm_method("N", "N", 200, 3, 3, 1.0, 1.0));
    EXPECT_EQ(SMALL, zarn_blas_avx2_dgemm_method("N", "T", 40, 40, 6, 1.0, 1.0));
    EXPECT_EQ(SMALL, zarn_blas_avx2_dgemm_method("T", "N", 40, 40, 6, 1.0, 1.0)); /* size test: m < 56 */
    EXPECT_EQ(PACKED, zarn_blas_avx2_dgemm_method("T", "N", 60, 60, 6, 1.0, 1.0));
    /* avx2 direct: 56 to 100 rows and columns, k from 16 to 128 */
    for (const char *ta : {"N", "T"})
        for (const char *tb : {"N", "T"}) {
            EXPECT_EQ(DIRECT, zarn_blas_avx2_sgemm_method(ta, tb, 56, 100, 16, 1.f, 0.f));
            EXPECT_EQ(DIRECT, zarn_blas_avx2_dgemm_method(ta, tb, 100, 56, 128, 1.0, 2.0));
            EXPECT_NE(DIRECT, zarn_blas_avx2_sgemm_method(ta, tb, 55, 100, 64, 1.f, 0.f));
            EXPECT_NE(DIRECT, zarn_blas_avx2_dgemm_method(ta, tb, 64, 101, 64, 1.0, 0.0));
            EXPECT_NE(DIRECT, zarn_blas_avx2_sgemm_method(ta, tb, 64, 64, 129, 1.f, 0.f));
            EXPECT_NE(DIRECT, zarn_blas_avx2_dgemm_method(ta, tb, 64, 64, 15, 1.0, 0.0));
        }
    EXPECT_EQ(PACKED, zarn_blas_avx2_dgemm_method("N", "N", 64, 64, 64, 0.0, 1.0));
    EXPECT_EQ(NOCOPY, zarn_blas_avx512_sgemm_method("N", "N", 191, 500, 9, 1.f, 1.f));
    EXPECT_EQ(PACKED, zarn_blas_avx512_sgemm_method("T", "N", 300, 100, 300, 1.f, 1.f));
    EXPECT_EQ(NOCOPY, zarn_blas_avx512_sgemm_method("N", "N", 100, 100, 513, 1.f, 1.f));
    /* tall with A not transposed: packed from 192 rows and 64 columns */
    EXPECT_EQ(PACKED, zarn_blas_avx512_sgemm_method("N", "N", 4096, 64, 4096, 1.f, 0.f));
    EXPECT_EQ(PACKED, zarn_blas_avx512_dgemm_method("N", "T", 192, 64, 513, 1.0, 0.0));
    EXPECT_EQ(NOCOPY, zarn_blas_avx512_dgemm_method("N", "N", 4096, 63, 4096, 1.0, 0.0));

    EXPECT_EQ(PACKED, zarn_blas_avx512_sgemm_method("N", "N", 32, 32, 32, 0.f, 1.f));
    EXPECT_EQ(SMALLN, zarn_blas_avx512_dgemm_method("T", "N", 100, 3, 90, 1.0, 1.0));
    EXPECT_EQ(SMALLN, zarn_blas_avx512_dgemm_method("N", "N", 100, 2, 90, 1.0, 1.0));
    /* direct: up to 256 rows and columns with k up to 512; thin up to 64
     * rows or columns with k up to 256 */
    for (const char *ta : {"N", "T"}) {
        EXPECT_EQ(DIRECT, zarn_blas_avx512_sgemm_method(ta, "N", 32, 32, 32, 1.f, 0.f));
        EXPECT_EQ(DIRECT, zarn_blas_avx512_dgemm_method(ta, "T", 256, 256, 512, 1.0, 0.0));
        EXPECT_EQ(DIRECT, zarn_blas_avx512_dgemm_method(ta, "N", 100, 4, 90, 1.0, 1.0));
        EXPECT_EQ(DIRECT, zarn_blas_avx512_sgemm_method(ta, "N", 2048, 64, 256, 1.f, 0.f));
        EXPECT_EQ(DIRECT, zarn_blas_avx512_dgemm_method(ta, "N", 64, 2048, 256, 1.0, 0.0));
        EXPECT_NE(DIRECT, zarn_blas_avx512_sgemm_method(ta, "N", 257, 256, 256, 1.f, 0.f));
        EXPECT_NE(DIRECT, zarn_blas_avx512_dgemm_method(ta, "N", 64, 2049, 256, 1.0, 0.0));
        EXPECT_NE(DIRECT, zarn_blas_avx512_dgemm_method(ta, "N", 64, 300, 257, 1.0, 0.0));
    }
}

/* The direct path of each set, called through its kernel information:
 * rows around one and two vectors, columns around the register block,
 * k around the transposed strip's chunk, leading dimensions past the
 * rows, every transposition pair and beta form (NaN in C under beta =
 * 0). */
typedef void (*info_fn)(gemm_op_record *, gemm_matrix_view *, gemm_matrix_view *, gemm_matrix_view *, gemm_strategy *,
                        gemm_kernel_info *);
struct DirectSet {
    const char *name;
    bool (*have)();
    info_fn sinfo, dinfo;
};
const DirectSet direct_sets[] = {
    {"avx2", have_avx2, &zarn_blas_avx2_sgemm_initialize_kernel_info, &zarn_blas_avx2_dgemm_initialize_kernel_info},
    {"avx512", have_avx512, &zarn_blas_avx512_sgemm_initialize_kernel_info,
     &zarn_blas_avx512_dgemm_initialize_kernel_info},
};

template <class T> void run_direct(info_fn init, Problem<T> &p) {
    const bool ds = sizeof(T) == 8;
    gemm_op_record op;
    std::memset(&op, 0, sizeof(op));
    gemm_set_scal<T>(op.alpha, p.alpha);
    gemm_set_scal<T>(op.beta, p.beta);
    op.operation = GEMM_OP_GEMM;
    auto gp = [&](bool n) {
        return n ? (ds ? gemm_getPointer_notrans_d : gemm_getPointer_notrans_s)
                 : (ds ? gemm_getPointer_trans_d : gemm_getPointer_trans_s);
    };
    const bool an = is_n(p.ta), bn = is_n(p.tb);
    gemm_matrix_view va{p.a.data(), p.m, p.k, p.lda, 0, 0, p.m, an ? GEMM_VIEW_NOTRANS : GEMM_VIEW_TRANS, gp(an)};
    gemm_matrix_view vb{p.b.data(), p.k, p.n, p.ldb, 0, 0, p.k, bn ? GEMM_VIEW_NOTRANS : GEMM_VIEW_TRANS, gp(bn)};
    gemm_matrix_view vc{p.c.data(), p.m, p.n, p.ldc, 0, 0, p.m, 0, gp(true)};
    gemm_strategy st;
    std::memset(&st, 0, sizeof(st));
    gemm_kernel_info info;
    init(&op, &va, &vb, &vc, &st, &info);
    gemm_fn_cast<typename gemm_fn<T>::direct>(info.direct)(&op, &va, &vb, &vc);
}

TEST(GemmKernels, DirectPathEverySet) {
    const int64_t ms[] = {1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 64, 70};
    const int64_t ns[] = {1, 2, 5, 6, 7, 8, 9, 13, 16, 17};
    const int64_t ks[] = {1, 4, 33, 128, 129, 257, 300};
    const char pairs[4][2] = {{'N', 'N'}, {'N', 'T'}, {'T', 'N'}, {'T', 'T'}};
    for (const DirectSet &ds : direct_sets) {
        if (!ds.have()) continue;
        SCOPED_TRACE(ds.name);
        unsigned seed = 5;
        for (int64_t m : ms)
            for (int64_t n : ns) {
                const int64_t k = ks[seed % 7];
                const char *pr = pairs[seed % 4];
                const double beta = seed % 3 == 0 ? 0.0 : seed % 3 == 1 ? 1.0 : -0.5;
                Problem<float> ps(pr[0], pr[1], m, n, k, -0.75f, (float)beta, 1 + seed % 3, seed);
                run_direct(ds.sinfo, ps);
                ps.check("direct s");
                Problem<double> pd(pr[1], pr[0], m, n, ks[(seed + 3) % 7], 1.25, beta, seed % 2 * 5, seed);
                run_direct(ds.dinfo, pd);
                pd.check("direct d");
                ++seed;
            }
        /* NaN and infinity in A reach exactly the row of C they belong to */
        for (const char *pr : pairs) {
            Problem<double> p(pr[0], pr[1], 37, 11, 19, 1.0, 0.0, 2, 3);
            const int64_t at = is_n(p.ta) ? 5 + 4 * p.lda : 4 + 5 * p.lda; /* op(A)(5, 4) */
            p.a[at] = std::numeric_limits<double>::quiet_NaN();
            run_direct(ds.dinfo, p);
            for (int64_t j = 0; j < p.n; ++j)
                for (int64_t i = 0; i < p.m; ++i)
                    ASSERT_EQ(i == 5, std::isnan(p.c[i + j * p.ldc])) << pr[0] << pr[1] << " " << i << "," << j;
        }
    }
}

/* Packing of a 25-row A block on avx2 float: one 24-row panel, one 1-row
 * panel, no padding, alpha folded in. */
TEST(GemmKernels, PackedPanelFormat) {
    if (!have_avx2()) GTEST_SKIP();
    const int64_t m = 25, k = 5, lda = 30;
    std::vector<float> a(lda * k);
    for (int64_t i = 0; i < (int64_t)a.size(); ++i) a[i] = (float)i;
    gemm_op_record op;
    std::memset(&op, 0, sizeof(op));
    gemm_matrix_view va{a.data(), m, k, lda, 0, 0, m, GEMM_VIEW_NOTRANS, gemm_getPointer_notrans_s};
    gemm_matrix_view vb{a.data(), k, 8, lda, 0, 0, k, GEMM_VIEW_TRANS, gemm_getPointer_trans_s};
    gemm_matrix_view vc{a.data(), m, 8, lda, 0, 0, m, 0, gemm_getPointer_notrans_s};
    gemm_strategy st;
    std::memset(&st, 0, sizeof(st));
    EXPECT_EQ(1, zarn_blas_avx2_sgemm_map_thread_to_kernel(nullptr, &st, nullptr, m, 8, k));
    gemm_kernel_info info;
    zarn_blas_avx2_sgemm_initialize_kernel_info(&op, &va, &vb, &vc, &st, &info);
    EXPECT_EQ(24, info.strategy.m_r);
    EXPECT_EQ(4, info.strategy.n_r);
    EXPECT_EQ(32, info.strategy.m_r_padded);
    EXPECT_EQ(16, info.strategy.n_r_padded);
    EXPECT_EQ(2, info.strategy.kind);
    EXPECT_EQ(4, info.strategy.loop_order);
    EXPECT_STREQ("SGEMM", info.routine_name);
    EXPECT_EQ(12, info.direct_m_min);
    EXPECT_EQ(4, info.direct_n_min);
    std::vector<float> out(m * k + 8, -7.f);
    gemm_fn_cast<gemm_fn<float>::copy>(info.copy_a)(m, k, a.data(), lda, 2.f, out.data());
    for (int64_t kk = 0; kk < k; ++kk)
        for (int64_t r = 0; r < 24; ++r) ASSERT_EQ(out[kk * 24 + r], 2.f * a[r + kk * lda]);
    for (int64_t kk = 0; kk < k; ++kk) ASSERT_EQ(out[24 * k + kk], 2.f * a[24 + kk * lda]);
    EXPECT_EQ(out[m * k], -7.f); /* nothing written past the block */

    /* B (transposed storage), 7 columns: panels of 4, 2, 1 */
    std::vector<float> pb(7 * k + 4, -7.f);
    gemm_fn_cast<gemm_fn<float>::copy>(info.copy_b)(7, k, a.data(), lda, 1.f, pb.data());
    for (int64_t kk = 0; kk < k; ++kk) {
        for (int j = 0; j < 4; ++j) ASSERT_EQ(pb[kk * 4 + j], a[j + kk * lda]);
        for (int j = 0; j < 2; ++j) ASSERT_EQ(pb[4 * k + kk * 2 + j], a[4 + j + kk * lda]);
        ASSERT_EQ(pb[6 * k + kk], a[6 + kk * lda]);
    }
    EXPECT_EQ(pb[7 * k], -7.f);

    /* no-copy kind takes the no-copy register block */
    gemm_thread_opts o;
    std::memset(&o, 0, sizeof(o));
    o.copy_mode = 5;
    zarn_blas_avx2_sgemm_map_thread_to_kernel(&o, &st, nullptr, m, 8, k);
    EXPECT_EQ(16, st.kind);
    EXPECT_EQ(16, st.m_r);
    EXPECT_EQ(6, st.n_r);
    EXPECT_EQ(4, st.strategy_flags);
    o.copy_mode = 1;
    zarn_blas_avx2_dgemm_map_thread_to_kernel(&o, &st, nullptr, m, 8, k);
    EXPECT_EQ(4, st.kind);
    EXPECT_EQ(12, st.m_r);
    EXPECT_EQ(8, st.padding_unit);
}

/* Block sizes and the placement of the panel buffers. */
TEST(GemmKernels, BufferPlan) {
    struct Case {
        int64_t m, n, k, kc, mc, nc;
    };
    const Case cs[] = {{100, 100, 100, 128, 120, 100},
                       {5, 3, 300, 150, 24, 4},
                       {20000, 1000, 1000, 192, 10008, 384},
                       {50, 500, 40, 128, 72, 24}};
    for (const Case &c : cs) {
        gemm_matrix_view va{nullptr, c.m, c.k, c.m, 0, 0, c.m, 1, gemm_getPointer_notrans_s};
        gemm_matrix_view vb{nullptr, c.k, c.n, c.k, 0, 0, c.k, 1, gemm_getPointer_notrans_s};
        gemm_strategy st;
        std::memset(&st, 0, sizeof(st));
        zarn_blas_avx2_sgemm_map_thread_to_kernel(nullptr, &st, nullptr, 0, 0, 0);
        gemm_buffers r;
        EXPECT_EQ(c.kc, zarn_blas_avx2_sgemm_initialize_buffers(&va, &vb, &st, &r));
        EXPECT_EQ(c.mc, r.mc) << c.m;
        EXPECT_EQ(c.nc, r.nc) << c.n;
        EXPECT_EQ(3, r.buffer_kind);
        ASSERT_EQ(0, gemm_fn_cast<gemm_bufs_fn>(r.get_bufs)(&r));
        ASSERT_NE(nullptr, r.base);
        EXPECT_EQ(768u, (uintptr_t)r.b.data % 4096);
        EXPECT_EQ(1664u, (uintptr_t)r.a.data % 2097152);
        EXPECT_GE((char *)r.a.data, (char *)r.b.data + r.nc * r.kc * 4 + 768);
        EXPECT_LE((char *)r.a.data + r.mc * r.kc * 4, (char *)r.base + (r.mc + r.nc) * r.kc * 4 + 4204928);
        gemm_fn_cast<gemm_bufs_fn>(r.free_bufs)(&r);
        r.buffer_kind = 9;
        EXPECT_EQ(1, gemm_fn_cast<gemm_bufs_fn>(r.get_bufs)(&r));
    }
}

/* k = 0 or alpha = 0: beta*C; beta = 0 writes exact zeros over NaN;
 * m or n = 0 leaves C untouched. */
TEST(GemmKernels, ScalingOnlyCases) {
    if (!have_avx2()) GTEST_SKIP();
    for (int64_t k : {0, 7})
        for (double beta : {0.0, 1.0, 2.0})
            for (int64_t m : {5, 100}) {
                Problem<double> p('N', 'N', m, 90, k, k ? 0.0 : 1.0, beta, 2);
                run(&zarn_blas_avx2_xdgemm, p);
                p.check("scaling");
                if (beta == 0.0)
                    for (int64_t j = 0; j < p.n; ++j)
                        for (int64_t i = 0; i < p.m; ++i) ASSERT_EQ(0.0, p.c[i + j * p.ldc]);
            }
    Problem<float> z('N', 'N', 0, 5, 5, 1.f, 0.f, 1);
    run(&zarn_blas_avx2_xsgemm, z);
    for (size_t i = 0; i < z.c.size(); ++i) ASSERT_TRUE(std::isnan(z.c[i]));
}

} // namespace
