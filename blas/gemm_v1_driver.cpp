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

#include "blas/gemm_v1_parts.h"

using namespace gemm_v1;

extern "C" {
// Matrix-vector drivers, when the library has them.
ZARN_HIDDEN void zarn_blas_dgemv(const char *trans, const zint *m, const zint *n, const double *alpha, const double *a,
                                 const zint *lda, const double *x, const zint *incx, const double *beta, double *y,
                                 const zint *incy, zint trans_len) __attribute__((weak));
ZARN_HIDDEN void zarn_blas_sgemv(const char *trans, const zint *m, const zint *n, const float *alpha, const float *a,
                                 const zint *lda, const float *x, const zint *incx, const float *beta, float *y,
                                 const zint *incy, zint trans_len) __attribute__((weak));
}

namespace {

/* ------------------------------------------------------------------ */
/* The driver                                                           */
/* ------------------------------------------------------------------ */
// C := beta*C by T threads, by rows when T*n' < m, else by columns.
template <class T>
void beta_pass(const gemm_v1_ops<T> *o, int64_t Tn, int64_t m, int64_t n, int64_t k, T beta, T *c, int64_t ldc) {
    // For products under 100 in all three dimensions the thread count enters twice. With 4
    // threads, m = 90 and n = 10, a large k gives 40 < 90 and a split by rows; k = 50 gives 160
    // and a split by columns.
    const int64_t n1 = (m < 100 && n < 100 && k < 100) ? n * Tn : n;
    const bool by_rows = Tn * n1 < m;
#pragma omp parallel num_threads((int)Tn)
    {
        // The slices use the real team size, which may be smaller than the one asked for, so they
        // still cover C without overlap. Ten columns over 4 threads start at 0, 2, 5 and 7.
        const int64_t t = omp_get_num_threads(), i = omp_get_thread_num();
        const int64_t len = by_rows ? m : n;
        const int64_t s = len * i / t, e = len * (i + 1) / t;
        // With more threads than rows or columns some slices are empty and are skipped.
        if (e > s) {
            const zint zm = by_rows ? e - s : m, zn = by_rows ? n : e - s, ld = ldc;
            o->mscale(&zm, &zn, &beta, by_rows ? c + s : c + s * ldc, &ld);
        }
    }
}

// Computes a product with a single row or column in C as one matrix-vector product; *done tells
// whether it did.
template <class T>
void gemv_fallback(const char *ta, const char *tb, int64_t m, int64_t n, int64_t k, const T *alpha, const T *a,
                   int64_t lda, const T *b, int64_t ldb, const T *beta, T *c, int64_t ldc, bool *done) {
    typedef void (*gemv_t)(const char *, const zint *, const zint *, const T *, const T *, const zint *, const T *,
                           const zint *, const T *, T *, const zint *, zint);
    gemv_t gemv;
    if constexpr (sizeof(T) == 8)
        gemv = zarn_blas_dgemv;
    else
        gemv = zarn_blas_sgemv;
    *done = false;
    // A weak symbol that was not linked has a null address; the caller then takes the sequential
    // multiply.
    if (!gemv) return;
    const zint zk = k, zn = n, zm = m, LDA = lda, LDB = ldb, LDC = ldc, one = 1;
    // A one-row C is computed transposed: its row is op(B) transposed times the row of op(A), so a
    // plain B is passed with "T". The row of a plain A has stride lda, and the result is written
    // with stride ldc. A 1 x 1 C also comes this way.
    if (m == 1) {
        const zint incx = zarn_blas_is_n(ta) ? lda : 1;
        if (zarn_blas_is_n(tb))
            gemv("T", &zk, &zn, alpha, b, &LDB, a, &incx, beta, c, &LDC, 1);
        else
            gemv("N", &zn, &zk, alpha, b, &LDB, a, &incx, beta, c, &LDC, 1);
    } else {
        // A one-column C is op(A) times the column of op(B). If B is transposed, that column is a
        // row of the stored matrix, hence the stride ldb.
        const zint incx = zarn_blas_is_n(tb) ? 1 : ldb;
        if (zarn_blas_is_n(ta))
            gemv("N", &zm, &zk, alpha, a, &LDA, b, &incx, beta, c, &one, 1);
        else
            gemv("T", &zk, &zm, alpha, a, &LDA, b, &incx, beta, c, &one, 1);
    }
    *done = true;
}

template <class T>
void driver(const char *transa, const char *transb, const zint *pm, const zint *pn, const zint *pk, const T *palpha,
            const T *a, const zint *plda, const T *b, const zint *pldb, const T *pbeta, T *c, const zint *pldc) {
    const gemm_v1_ops<T> *o = ops_of<T>();
    const int64_t m = *pm, n = *pn, k = *pk;
    // Runs the whole product on the calling thread with the caller's own alpha and beta, so it may
    // be used only before C has been scaled.
    auto sequential = [&](int why) {
        last.strategy = why;
        last.team = 1;
        o->xgemm(transa, transb, pm, pn, pk, palpha, a, plda, b, pldb, pbeta, c, pldc);
    };
    // 1-3. empty products, small and thin products
    if (m < 1 || n < 1) return;
    // With k = 0 only beta matters. A small C is done at once; a larger one goes on through the
    // usual thread decisions.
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
    // These two classes skip the thread heuristic: with two or more threads a product that gets
    // this far goes parallel.
    if (cls == GEMM_V1_CLASS_OTHER || cls == GEMM_V1_CLASS_BARCELONA) {
        if (Tn < 2) return sequential(-1);
    } else {
        // 5. one thread; the row panels of class 4
        if (Tn < 2) {
            if (cls == GEMM_V1_CLASS_SSSE3_SMALL_LLC &&
                (zarn_serv_omp_in_parallel() || zarn_serv_cbwr_get(1) != ZARN_CBWR_OFF)) {
                last.strategy = -2;
                last.team = 1;
                // For m = 300 the panels have 128, 128 and 44 rows. Each call covers its own rows
                // of C, so beta is applied once to each row. Row i of op(A) starts at a + i, or at
                // column i when A is transposed.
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
    // After the pass beta becomes 1, so the plans only add to C and do not scale it twice. With
    // alpha zero the scaled C is already the result, and A and B are not read. In the other
    // classes beta goes on to the plan.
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
    // A set without descriptor support leaves this zeroed until the chooser stores the units of a
    // partition kernel in it.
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
    // The context holds the addresses of desc and proto, so it can be built now, though the
    // prototype is filled later, inside the region.
    ctx<T> x = {o,
                transa,
                transb,
                m,
                n,
                k,
                alpha,
                a,
                *plda,
                b,
                *pldb,
                beta,
                c,
                *pldc,
                &desc,
                &proto,
                !zarn_blas_is_n(transa),
                !zarn_blas_is_n(transb)};
    int team_seen = 1;
#pragma omp parallel num_threads((int)Tn)
    {
        const int team = omp_get_num_threads(), tid = omp_get_thread_num();
        // OpenMP may grant one thread only, for example in a nested region. The local beta must be
        // used here, because C may already have been scaled and *pbeta would scale it again.
        if (team == 1) {
            const zint zm = m, zn = n, zk = k;
            o->xgemm(transa, transb, &zm, &zn, &zk, &alpha, a, plda, b, pldb, &beta, c, pldc);
        } else {
#pragma omp single
            {
                // One thread fills the prototype while the others wait at the barrier that ends a
                // single construct, so they see it complete before run_strategy. The plan is made
                // for the team really granted, not for Tn.
                team_seen = team;
                proto.nthreads = team;
                proto.cpu_class = cls;
                proto.api_support = api;
                proto.l1_size = zarn_serv_get_cache_size(0);
                if constexpr (sizeof(T) == 8)
                    zarn_blas_dgemm_omp_get_prototype(m, n, k, &desc, &proto);
                else
                    zarn_blas_sgemm_omp_get_prototype(m, n, k, &desc, &proto);
                // Must follow the chooser, whose choice it overwrites, and come before the
                // allocations, which depend on the buffer counts it sets.
                if (get(forced.strategy) >= 0 && api == GEMM_API_SUPPORT_DESCRIPTOR)
                    force<T>(o, m, n, k, &desc, &proto);
                if (api == GEMM_API_SUPPORT_DESCRIPTOR) {
                    proto.copya = (void *)(x.ta ? desc.copyat : desc.copyan);
                    proto.copyb = (void *)(x.tb ? desc.copybt : desc.copybn);
                }
                // shared buffers, aligned to their power of two
                if (proto.a_count > 0) {
                    // The extra room is two alignment units, 8192 bytes for a shift of 12.
                    // Rounding the start up uses less than one of them.
                    const int64_t per = proto.a_size + (2LL << proto.a_shift);
                    shared_a = zarn_serv_allocate((size_t)(proto.a_count * per), 128);
                    if (zarn_serv_check_ptr_and_warn(shared_a, prec<T>::name) != 0)
                        failed = 1;
                    else {
                        // Adding the unit less one and clearing the low bits rounds up: with a
                        // shift of 6, 0x1010 becomes 0x1040. The raw address stays in shared_a, as
                        // that is the one to free.
                        proto.shared_a = (void *)(((uintptr_t)shared_a + (1ULL << proto.a_shift) - 1) &
                                                  ~((1ULL << proto.a_shift) - 1));
                        proto.a_size = per; // distance between the groups' areas
                    }
                }
                if (!failed && proto.b_count > 0) {
                    const int64_t per = proto.b_size + (2LL << proto.b_shift);
                    shared_b = zarn_serv_allocate((size_t)(proto.b_count * per), 128);
                    if (zarn_serv_check_ptr_and_warn(shared_b, prec<T>::name) != 0)
                        failed = 1;
                    else
                        proto.shared_b = (void *)(((uintptr_t)shared_b + (1ULL << proto.b_shift) - 1) &
                                                  ~((1ULL << proto.b_shift) - 1));
                }
                // The one-dimensional plans need no shared buffer, so the product still completes.
                // nthreads goes back to the full team because the chooser may have rounded it
                // down.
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
            // Called by the whole team, even when the chooser has lowered proto.nthreads below the
            // team size.
            run_strategy<T>(proto.strategy, x, tid);
        }
    }
    // Recorded after the region by the calling thread, because the single block may have run on
    // another thread while the record is kept per thread.
    last.team = team_seen;
    last.strategy = team_seen == 1 ? -1 : proto.strategy;
    // 10. the shared buffers
    zarn_blas_dgemm_omp_free_prototype_memory(&shared_a);
    zarn_blas_dgemm_omp_free_prototype_memory(&shared_b);
}

} // namespace

extern "C" {
// The two length arguments are ignored.
void zarn_blas_dgemm_omp_driver_v1(ZARN_V1_ARGS(double), zint la, zint lb) {
    (void)la;
    (void)lb;
    driver<double>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
void zarn_blas_sgemm_omp_driver_v1(ZARN_V1_ARGS(float), zint la, zint lb) {
    (void)la;
    (void)lb;
    driver<float>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
}
