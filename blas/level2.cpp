// Level-2 drivers: gemv, ger and gemmger (the rank-1 form of the matrix
// product) in both precisions.
//
// A driver either calls the dispatched kernel once or hands the problem to
// its parallel companion, which splits rows, columns or the elements of y
// among an OpenMP team.  Two gemv plans let every thread compute a partial
// vector and then sum the team's partial values in a fixed order, so a
// result repeats bit for bit for the same team size.
#include <omp.h>

#include "blas/blas_internal.h"
#include "blas/level12_util.h"

namespace {

using zarn_l12::piece_ptr;

// Shape of the dispatched gemv kernels. Sizes and increments go by pointer, so a piece's length
// has to sit in a local that outlives the call; the calls below pass 1 for the closing by-value
// zint.
template <typename T>
using gemv_fn = void (*)(const char *, const zint *, const zint *, const T *, const T *, const zint *, const T *,
                         const zint *, const T *, T *, const zint *, zint);
template <typename T>
using ger_fn = void (*)(const zint *, const zint *, const T *, const T *, const zint *, const T *, const zint *, T *,
                        const zint *);
template <typename T>
using gemmger_fn = void (*)(const char *, const char *, const zint *, const zint *, const T *, const T *, const zint *,
                            const T *, const zint *, const T *, T *, const zint *);

// Thresholds that differ between the precisions.
struct gemv_rule {
    // Both sizes must be below the limit: with 64, a 63 by 5000 matrix still goes on to the thread
    // rules.
    zint small;     // one call when m and n are both below
    // Tested in gemv_threads and again in gemv_omp, each time together with m / T <= 500. The two
    // tests must stay in step, or a count granted for the column split would run the row split.
    zint n_per_thr; // trans N: parallel when n >= n_per_thr * T
    // Compared with a thread's row share rounded down to eight: a smaller share needs share * n >=
    // 1536, a larger one 3072.
    zint mt8_split; // trans N, T <= 12: limit between the two products
    bool mt8_min16; // trans N: mt8 taken as 0 when mt < 16
    // Also read by gemv_omp, where the same pair of limits selects plan 3.
    zint tall_m;    // trans T partial plan: m >= tall_m and n <= tall_n
    zint tall_n;
    // Compared with n / T: below it m * (n / T) must reach 2048, otherwise 4096.
    zint nt_split; // trans T, T <= 12: limit between the two products
};
// The initialisers are positional, so a new or moved field in gemv_rule must be matched in both
// tables.
const gemv_rule rule_d = {64, 64, 64, false, 10000, 100, 64};
const gemv_rule rule_s = {128, 128, 32, true, 20000, 200, 32};

// Thread count of a gemv, 0 for one kernel call.
int gemv_threads(const gemv_rule &r, bool nt, zint m, zint n) {
    // Tested before the gate, so a small problem does not pay for the thread query.
    if (m < r.small && n < r.small) return 0;
    const int T = zarn_l12::gate_threads();
    if (T < 2) return 0;
    // Fallback for more than 12 threads when the product misses 4096: one thread per 3072 matrix
    // elements, kept within 1 and T, so 100 by 100 asks for 3. A result of 1 differs from 0 in
    // that it still goes through gemv_omp, whose one-thread branch makes the full call.
    auto dynamic_count = [&](zint per) -> int {
        if (per == 0 || !zarn_serv_get_dynamic()) return 0;
        zint t = m * n / 3072;
        if (t < 1) t = 1;
        return static_cast<int>(t < T ? t : T);
    };
    if (nt) {
        const zint mt = m / T;
        // Few rows per thread and many columns, the case of plan 2. In double with T = 4 this
        // means m up to 2003 and n from 256.
        if (mt <= 500 && n >= r.n_per_thr * T) return T;
        if (T <= 12) {
            // Rounded as the row split of plan 1 rounds its pieces. In double with T = 4, m = 200
            // gives 50, cut to 48, and n = 32 is enough (1536); m = 300 gives 75, cut to 72, and n
            // must be at least 43 (3096 against 3072).
            zint mt8 = mt & ~zint(7);
            if (r.mt8_min16 && mt < 16) mt8 = 0;
            return mt8 * n >= (mt8 < r.mt8_split ? 1536 : 3072) ? T : 0;
        }
        if (mt * n >= 4096) return T;
        return dynamic_count(mt);
    }
    // With trans T, y has n elements, too few here to share out well, so plan 3 splits the many
    // rows instead.
    if (m >= r.tall_m && n <= r.tall_n) return T;
    const zint nt_ = n / T;
    // With n < T the share nt_ is 0, the product is 0 and the problem stays in one call.
    if (T <= 12) return m * nt_ >= (nt_ < r.nt_split ? 2048 : 4096) ? T : 0;
    if (m * nt_ >= 4096) return T;
    return dynamic_count(nt_);
}

// Sum of the p partial values v[k*stride] (k = 0..p-1) with an optional
// first term, double order: four two-lane accumulators over each group of
// eight, then the rest one by one.
double sum_partials(const double *v, zint stride, int p, bool with_first, double first) {
    // Short sums run strictly left to right. Floating-point addition is not associative, so
    // changing this order or the pairing below changes the low bits of results.
    if (p < 8) {
        double s = with_first ? first + v[0] : v[0];
        for (int k = 1; k < p; ++k) s = s + v[k * stride];
        return s;
    }
    // The first term seeds lane 0 of A, so it takes part in the pairing rather than being added at
    // the end.
    double A[2] = {with_first ? first : 0.0, 0}, B[2] = {0, 0}, C[2] = {0, 0}, D[2] = {0, 0};
    int p8 = p & ~7;
    for (int g = 0; g < p8; g += 8) {
        A[0] = A[0] + v[(g + 0) * stride], A[1] = A[1] + v[(g + 1) * stride];
        B[0] = B[0] + v[(g + 2) * stride], B[1] = B[1] + v[(g + 3) * stride];
        C[0] = C[0] + v[(g + 4) * stride], C[1] = C[1] + v[(g + 5) * stride];
        D[0] = D[0] + v[(g + 6) * stride], D[1] = D[1] + v[(g + 7) * stride];
    }
    double s = ((A[0] + B[0]) + (C[0] + D[0])) + ((A[1] + B[1]) + (C[1] + D[1]));
    // For p = 11 the accumulators take v[0] to v[7] and this loop appends the vectors 8, 9 and 10
    // in turn.
    for (int k = p8; k < p; ++k) s = s + v[k * stride];
    return s;
}

// Single order, column-split plan: even and odd vectors in two sums.
float sum_partials(const float *v, zint stride, int p, bool with_first, float first) {
    // The form plan 3 uses: left to right from the first term for any p, without the accumulators
    // of the double version.
    if (with_first) {
        float s = first;
        for (int k = 0; k < p; ++k) s = s + v[k * stride];
        return s;
    }
    // A single vector has no odd partner: v[stride] would lie beyond the partials.
    if (p == 1) return v[0];
    float se = v[0], so = v[stride];
    int p2 = p & ~1;
    for (int k = 2; k < p2; k += 2) {
        se = se + v[k * stride];
        so = so + v[(k + 1) * stride];
    }
    // For p = 5, se holds vectors 0 and 2, so holds 1 and 3, and vector 4 is added last.
    float s = se + so;
    if (p & 1) s = s + v[(p - 1) * stride];
    return s;
}

// Runs one gemv in a team of at most t threads. The plan follows from t, but the pieces follow
// from the team size P, since OpenMP may grant fewer threads. The branch conditions are equal on
// all threads, so the whole team takes one branch and meets the same barriers. t must be positive,
// and sizes are not checked here.
template <typename T>
void gemv_omp(gemv_fn<T> kernel, const gemv_rule &r, int t, const char *trans, const zint *m, const zint *n,
              const T *alpha, const T *a, const zint *lda, const T *x, const zint *incx, const T *beta, T *y,
              const zint *incy) {
    const zint M = *m, N = *n, LDA = *lda, IX = *incx, IY = *incy;
    const bool nt = zarn_blas_is_n(trans);
    const T zero = 0;
    const zint one = 1;
    // Shared by the team and written by thread 0 alone; the others read partials only after a
    // barrier, which makes the pointer visible to them.
    int plan = 0, team = 1;
    T *partials = nullptr;
#pragma omp parallel num_threads(t)
    {
        const int P = omp_get_num_threads(), i = omp_get_thread_num();
        if (i == 0) team = P;
        // The request was for one thread or only one was granted: the same full call as the serial
        // path, reported as plan 0.
        if (P == 1) {
            kernel(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
        } else if (nt && (M / t > 500 || N < r.n_per_thr * t)) {
            // Rows split in multiples of eight; the last thread takes the rest.
            if (i == 0) plan = 1;
            // M = 100 with P = 4 gives Y = 24: pieces start at 0, 24, 48 and 72, and the last has
            // 28 rows. When M / P is below eight, Y is 0 and the last thread does all the rows.
            zint Y = (M / P) & ~zint(7);
            zint s = i * Y < M - 1 ? i * Y : M - 1;
            zint len = i == P - 1 ? M - (P - 1) * Y : Y;
            // The pieces of y do not overlap, so each kernel call can apply beta to its own part;
            // x is read whole by every thread.
            if (len > 0) kernel(trans, &len, n, alpha, a + s, lda, x, incx, beta, piece_ptr(y, s, len, M, IY), incy, 1);
        } else if (nt) {
            // Columns split; every thread fills a partial vector of m values,
            // then finishes its share of the rows of y.
            if (i == 0) {
                plan = 2;
                // One vector of M values per thread, stored one after the other, so row k of
                // thread j is at partials[j * M + k].
                partials = static_cast<T *>(zarn_serv_allocate(static_cast<size_t>(P) * M * sizeof(T), 64));
                // Without the buffer thread 0 solves the whole problem alone; the others see the
                // null pointer after the barrier and do nothing.
                if (partials == nullptr) kernel(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
            }
#pragma omp barrier
            if (partials != nullptr) {
                // The remainder goes to the last thread: N = 1030 with P = 4 gives 257, 257, 257
                // and 259 columns.
                zint w = N / P, s = i * w, len = i == P - 1 ? N - s : w;
                T *vi = partials + i * M;
                // The partial product is formed with a zero beta and unit increment; the caller's
                // beta is applied once, in the summation. A thread without columns must clear its
                // vector, because the summation reads all P of them.
                if (len > 0)
                    kernel(trans, m, &len, alpha, a + s * LDA, lda, piece_ptr(x, s, len, N, IX), incx, &zero, vi, &one,
                           1);
                else
                    for (zint k = 0; k < M; ++k) vi[k] = 0;
#pragma omp barrier
                // Work is now shared by rows, and each row needs every thread's partial, hence the
                // barrier before this point.
                zint h = M / P, r0 = i * h, r1 = i == P - 1 ? M : (i + 1) * h;
                // Moves the base to logical element 0 when y is stored backwards: M = 3 and IY =
                // -2 give y + 4, and k = 0, 1, 2 land on offsets 4, 2, 0.
                T *ys = IY < 0 ? y - (M - 1) * IY : y;
                const T b = *beta;
                for (zint k = r0; k < r1; ++k) {
                    T sum = sum_partials(partials + k, M, P, false, T(0));
                    T &yk = ys[k * IY];
                    // With beta zero the old y is not read, so a NaN or an unset value there does
                    // not reach the result.
                    yk = b == 0 ? sum : b == 1 ? yk + sum : b * yk + sum;
                }
#pragma omp barrier
                // The preceding barrier matters: other threads may still be reading these vectors
                // for their own rows.
                if (i == 0) zarn_serv_deallocate(partials);
            }
        } else if (M >= r.tall_m && N <= r.tall_n) {
            // Tall and narrow: rows split, partial vectors of n values summed
            // by the master into y.
            if (i == 0) {
                plan = 3;
                partials = static_cast<T *>(zarn_serv_allocate(static_cast<size_t>(P) * N * sizeof(T), 64));
                // The full call replaces the parallel work if allocation fails. Otherwise
                // everything is cleared first, so a thread that gets no rows contributes zeros.
                if (partials == nullptr)
                    kernel(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
                else
                    for (zint k = 0; k < P * N; ++k) partials[k] = 0;
            }
#pragma omp barrier
            if (partials != nullptr) {
                zint h = M / P, s = i * h, len = i == P - 1 ? M - s : h;
                if (len > 0)
                    kernel(trans, &len, n, alpha, a + s, lda, piece_ptr(x, s, len, M, IX), incx, &zero,
                           partials + i * N, &one, 1);
#pragma omp barrier
                // Once the barrier has passed, only thread 0 touches the partials, so it can sum
                // and free them without another barrier.
                if (i == 0) {
                    T *ys = IY < 0 ? y - (N - 1) * IY : y;
                    const T b = *beta;
                    for (zint j = 0; j < N; ++j) {
                        T &yj = ys[j * IY];
                        // The scaled old value enters as the first term of the sum, whereas plan 2
                        // adds it after the partials. With beta zero y is not read.
                        T first = b == 0 ? T(0) : b == 1 ? yj : b * yj;
                        yj = sum_partials(partials + j, N, P, true, first);
                    }
                    zarn_serv_deallocate(partials);
                }
            }
        } else {
            // The elements of y split among the threads.
            if (i == 0) plan = 4;
            // Each element of y depends on one column of a, so threads take disjoint columns with
            // the whole of x, and nothing has to be combined afterwards.
            zint w = N / P, s = i * w, len = i == P - 1 ? N - s : w;
            if (len > 0)
                kernel(trans, m, &len, alpha, a + s * LDA, lda, x, incx, beta, piece_ptr(y, s, len, N, IY), incy, 1);
        }
    }
    // Stored after the region, on the calling thread, because the hooks are thread-local.
    zarn_l12::set_last_team(team);
    zarn_l12::set_last_plan(team == 1 ? 0 : plan);
}

// Empty sizes return before anything is written: y is not even scaled by beta, and the hooks keep
// their old values.
template <typename T>
void gemv_driver(gemv_fn<T> kernel, const gemv_rule &r, const char *trans, const zint *m, const zint *n, const T *alpha,
                 const T *a, const zint *lda, const T *x, const zint *incx, const T *beta, T *y, const zint *incy) {
    if (*m < 1 || *n < 1) return;
    int t = gemv_threads(r, zarn_blas_is_n(trans), *m, *n);
    zarn_l12::set_last_team(1);
    zarn_l12::set_last_plan(0);
    if (t == 0) {
        kernel(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
        return;
    }
    gemv_omp<T>(kernel, r, t, trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}

// Thread count of a rank-1 update, 0 for one kernel call.
int ger_threads(zint n) {
    // Only the column count decides; m is not consulted.
    if (n < 128) return 0;
    const int T = zarn_l12::gate_threads();
    if (T < 2) return 0;
    // Settings 3 to 7 force a single call, and so does the automatic setting when it resolves to
    // branches 4 to 7.
    switch (zarn_serv_cbwr_get(1)) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        return 0;
    case ZARN_CBWR_AUTO: {
        int b = zarn_serv_cbwr_get_auto_branch();
        if (b >= 4 && b <= 7) return 0;
        break;
    }
    default:
        break;
    }
    // At least about 32 columns per thread: with T = 16, n = 600 uses all 16 and n = 200 uses 6.
    if (n > 32 * static_cast<zint>(T)) return T;
    zint t = n / 32;
    return static_cast<int>(t < 1 ? 1 : t);
}

// Runs body(start, len) over t column chunks of width ceil(n / t) under the
// static schedule.
template <typename Body> void column_chunks(int t, zint n, Body body) {
    // n = 130 and t = 4 give w = 33 and chunks of 33, 33, 33 and 31.
    const zint w = (n + t - 1) / t;
    int team = 1;
#pragma omp parallel num_threads(t)
    {
        if (omp_get_thread_num() == 0) team = omp_get_num_threads();
#pragma omp for schedule(static)
        // The loop runs over chunks, not threads, so all columns are covered, with the same
        // boundaries, even if the team is smaller than t.
        for (int j = 0; j < t; ++j) {
            zint s = j * w, e = (j + 1) * w < n ? (j + 1) * w : n;
            // Rounding up can leave late chunks empty: n = 5 and t = 4 give w = 2, and the chunk
            // for j = 3 would start at 6.
            if (e > s) body(s, e - s);
        }
    }
    zarn_l12::set_last_team(team);
}

template <typename T>
void ger_omp(ger_fn<T> kernel, int t, const zint *m, const zint *n, const T *alpha, const T *x, const zint *incx,
             const T *y, const zint *incy, T *a, const zint *lda) {
    if (t <= 1) {
        zarn_l12::set_last_team(1);
        kernel(m, n, alpha, x, incx, y, incy, a, lda);
        return;
    }
    const zint N = *n, IY = *incy, LDA = *lda;
    // Chunks own disjoint columns of a, so the updates need no locking; x and m are the same for
    // each call.
    column_chunks(t, N, [&](zint s, zint len) {
        kernel(m, &len, alpha, x, incx, piece_ptr(y, s, len, N, IY), incy, a + s * LDA, lda);
    });
}

template <typename T>
void ger_driver(ger_fn<T> kernel, const zint *m, const zint *n, const T *alpha, const T *x, const zint *incx,
                const T *y, const zint *incy, T *a, const zint *lda) {
    // Only n is tested here; m goes to the kernel as it is.
    if (*n <= 0) return;
    zarn_l12::set_last_team(1);
    int t = ger_threads(*n);
    if (t == 0) {
        kernel(m, n, alpha, x, incx, y, incy, a, lda);
        return;
    }
    ger_omp<T>(kernel, t, m, n, alpha, x, incx, y, incy, a, lda);
}

template <typename T>
void gemmger_omp(gemmger_fn<T> kernel, int t, const char *transa, const char *transb, const zint *m, const zint *n,
                 const T *alpha, const T *u, const zint *incu, const T *v, const zint *incv, const T *beta, T *c,
                 const zint *ldc) {
    if (t <= 1) {
        zarn_l12::set_last_team(1);
        kernel(transa, transb, m, n, alpha, u, incu, v, incv, beta, c, ldc);
        return;
    }
    const zint N = *n, IV = *incv, LDC = *ldc;
    // Each column of c lies in one chunk, so beta is applied to it by one call only. The matching
    // part of v is found through piece_ptr, which allows a negative increment.
    column_chunks(t, N, [&](zint s, zint len) {
        kernel(transa, transb, m, &len, alpha, u, incu, piece_ptr(v, s, len, N, IV), incv, beta, c + s * LDC, ldc);
    });
}

template <typename T>
void gemmger_driver(gemmger_fn<T> kernel, const char *transa, const char *transb, const zint *m, const zint *n,
                    const T *alpha, const T *u, const zint *incu, const T *v, const zint *incv, const T *beta, T *c,
                    const zint *ldc) {
    if (*n <= 0) return;
    zarn_l12::set_last_team(1);
    int t = ger_threads(*n);
    if (t == 0) {
        kernel(transa, transb, m, n, alpha, u, incu, v, incv, beta, c, ldc);
        return;
    }
    gemmger_omp<T>(kernel, t, transa, transb, m, n, alpha, u, incu, v, incv, beta, c, ldc);
}

} // namespace

extern "C" {

void zarn_blas_dgemv(const char *trans, const zint *m, const zint *n, const double *alpha, const double *a,
                     const zint *lda, const double *x, const zint *incx, const double *beta, double *y,
                     const zint *incy, zint) {
    gemv_driver<double>(zarn_blas_xdgemv, rule_d, trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}
void zarn_blas_sgemv(const char *trans, const zint *m, const zint *n, const float *alpha, const float *a,
                     const zint *lda, const float *x, const zint *incx, const float *beta, float *y, const zint *incy,
                     zint) {
    gemv_driver<float>(zarn_blas_xsgemv, rule_s, trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}
// The _omp entries take the caller's thread count directly, skipping the driver's size check and
// thread rules.
void zarn_blas_dgemv_omp(int t, const char *trans, const zint *m, const zint *n, const double *alpha, const double *a,
                         const zint *lda, const double *x, const zint *incx, const double *beta, double *y,
                         const zint *incy, zint) {
    gemv_omp<double>(zarn_blas_xdgemv, rule_d, t, trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}
void zarn_blas_sgemv_omp(int t, const char *trans, const zint *m, const zint *n, const float *alpha, const float *a,
                         const zint *lda, const float *x, const zint *incx, const float *beta, float *y,
                         const zint *incy, zint) {
    gemv_omp<float>(zarn_blas_xsgemv, rule_s, t, trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}
void zarn_blas_dger(const zint *m, const zint *n, const double *alpha, const double *x, const zint *incx,
                    const double *y, const zint *incy, double *a, const zint *lda) {
    ger_driver<double>(zarn_blas_xdger, m, n, alpha, x, incx, y, incy, a, lda);
}
void zarn_blas_sger(const zint *m, const zint *n, const float *alpha, const float *x, const zint *incx, const float *y,
                    const zint *incy, float *a, const zint *lda) {
    ger_driver<float>(zarn_blas_xsger, m, n, alpha, x, incx, y, incy, a, lda);
}
void zarn_blas_dger_omp(int t, const zint *m, const zint *n, const double *alpha, const double *x, const zint *incx,
                        const double *y, const zint *incy, double *a, const zint *lda) {
    ger_omp<double>(zarn_blas_xdger, t, m, n, alpha, x, incx, y, incy, a, lda);
}
void zarn_blas_sger_omp(int t, const zint *m, const zint *n, const float *alpha, const float *x, const zint *incx,
                        const float *y, const zint *incy, float *a, const zint *lda) {
    ger_omp<float>(zarn_blas_xsger, t, m, n, alpha, x, incx, y, incy, a, lda);
}
void zarn_blas_dgemmger(const char *transa, const char *transb, const zint *m, const zint *n, const double *alpha,
                        const double *u, const zint *incu, const double *v, const zint *incv, const double *beta,
                        double *c, const zint *ldc) {
    gemmger_driver<double>(zarn_blas_xdgemmger, transa, transb, m, n, alpha, u, incu, v, incv, beta, c, ldc);
}
void zarn_blas_sgemmger(const char *transa, const char *transb, const zint *m, const zint *n, const float *alpha,
                        const float *u, const zint *incu, const float *v, const zint *incv, const float *beta, float *c,
                        const zint *ldc) {
    gemmger_driver<float>(zarn_blas_xsgemmger, transa, transb, m, n, alpha, u, incu, v, incv, beta, c, ldc);
}
void zarn_blas_dgemmger_omp(int t, const char *transa, const char *transb, const zint *m, const zint *n,
                            const double *alpha, const double *u, const zint *incu, const double *v, const zint *incv,
                            const double *beta, double *c, const zint *ldc) {
    gemmger_omp<double>(zarn_blas_xdgemmger, t, transa, transb, m, n, alpha, u, incu, v, incv, beta, c, ldc);
}
void zarn_blas_sgemmger_omp(int t, const char *transa, const char *transb, const zint *m, const zint *n,
                            const float *alpha, const float *u, const zint *incu, const float *v, const zint *incv,
                            const float *beta, float *c, const zint *ldc) {
    gemmger_omp<float>(zarn_blas_xsgemmger, t, transa, transb, m, n, alpha, u, incu, v, incv, beta, c, ldc);
}

} // extern "C"
