// Level-1 drivers: axpy, copy, scal and dot in both precisions.
//
// A driver returns early for empty work, and splits a long vector with
// non-zero increments into contiguous pieces, one per thread of an OpenMP
// region, each handed to the dispatched kernel.  The dot product combines
// the pieces' partial sums on the calling thread in a fixed order, so a
// result repeats bit for bit for the same n, increments and team size.
#include <omp.h>

#include "blas/blas_internal.h"
#include "blas/level12_util.h"

namespace {

// Level-1 split rule per operation and precision.
struct split_rule {
    zint min_n; // shortest vector that is split
    zint unit;  // piece length unit
};
const split_rule axpy_d = {4096, 2048}, axpy_s = {8192, 4096};
const split_rule scal_d = {8192, 4096}, scal_s = {16384, 8192};

// Piece count for a vector of n elements, 1 when it stays on one thread.
int piece_count(zint n, const split_rule &r, bool incs_nonzero) {
    if (n < r.min_n || !incs_nonzero) return 1;
    int t = zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS);
    if (t < 2) return 1;
    zint pieces = (n + r.unit - 1) / r.unit;
    return static_cast<int>(pieces < t ? pieces : t);
}

// Runs body(thread, start, length) over the pieces of n in a region of p
// threads and returns the team size that ran.
template <typename Body> int run_pieces(zint n, int p, Body body) {
    int team = 1;
#pragma omp parallel num_threads(p)
    {
        int a = omp_get_num_threads(), i = omp_get_thread_num();
        if (i == 0) team = a;
        zint start, len;
        zarn_l12::piece(n, a, i, &start, &len);
        if (len > 0) body(i, start, len);
    }
    zarn_l12::set_last_team(team);
    return team;
}

template <typename T> using axpy_fn = void (*)(const zint *, const T *, const T *, const zint *, T *, const zint *);
template <typename T> using copy_fn = void (*)(const zint *, const T *, const zint *, T *, const zint *);
template <typename T> using scal_fn = void (*)(const zint *, const T *, T *, const zint *);
template <typename T> using dot_fn = T (*)(const zint *, const T *, const zint *, const T *, const zint *);

template <typename T>
void axpy_driver(axpy_fn<T> kernel, const split_rule &r, const zint *n, const T *alpha, const T *x, const zint *incx,
                 T *y, const zint *incy) {
    const zint nn = *n, ix = *incx, iy = *incy;
    if (nn <= 0 || *alpha == 0) return;
    int p = piece_count(nn, r, ix != 0 && iy != 0);
    zarn_l12::set_last_team(1);
    if (p == 1) {
        kernel(n, alpha, x, incx, y, incy);
        return;
    }
    run_pieces(nn, p, [&](int, zint s, zint len) {
        kernel(&len, alpha, zarn_l12::piece_ptr(x, s, len, nn, ix), incx, zarn_l12::piece_ptr(y, s, len, nn, iy), incy);
    });
}

template <typename T>
void copy_driver(copy_fn<T> kernel, const split_rule &r, const zint *n, const T *x, const zint *incx, T *y,
                 const zint *incy) {
    const zint nn = *n, ix = *incx, iy = *incy;
    if (nn < 1) return;
    int p = piece_count(nn, r, ix != 0 && iy != 0);
    zarn_l12::set_last_team(1);
    if (p == 1) {
        kernel(n, x, incx, y, incy);
        return;
    }
    run_pieces(nn, p, [&](int, zint s, zint len) {
        kernel(&len, zarn_l12::piece_ptr(x, s, len, nn, ix), incx, zarn_l12::piece_ptr(y, s, len, nn, iy), incy);
    });
}

template <typename T>
void scal_driver(scal_fn<T> kernel, const split_rule &r, const zint *n, const T *alpha, T *x, const zint *incx) {
    const zint nn = *n, ix = *incx;
    if (nn < 1) return;
    int p = piece_count(nn, r, ix != 0);
    zarn_l12::set_last_team(1);
    if (p == 1) {
        kernel(n, alpha, x, incx);
        return;
    }
    run_pieces(nn, p,
               [&](int, zint s, zint len) { kernel(&len, alpha, zarn_l12::piece_ptr(x, s, len, nn, ix), incx); });
}

// Combination of the team's partial sums (q = team - 1 further partials).
double combine(const double *p, int team) {
    int q = team - 1;
    if (q < 8) {
        double s = p[0];
        for (int j = 1; j <= q; ++j) s = s + p[j];
        return s;
    }
    double A[2] = {p[0], 0}, B[2] = {0, 0}, C[2] = {0, 0}, D[2] = {0, 0};
    int q8 = q & ~7;
    for (int j = 0; j < q8; j += 8) {
        A[0] = A[0] + p[j + 1], A[1] = A[1] + p[j + 2];
        B[0] = B[0] + p[j + 3], B[1] = B[1] + p[j + 4];
        C[0] = C[0] + p[j + 5], C[1] = C[1] + p[j + 6];
        D[0] = D[0] + p[j + 7], D[1] = D[1] + p[j + 8];
    }
    double s = ((A[0] + B[0]) + (C[0] + D[0])) + ((A[1] + B[1]) + (C[1] + D[1]));
    for (int j = q8 + 1; j <= q; ++j) s = s + p[j];
    return s;
}

float combine(const float *p, int team) {
    int q = team - 1;
    if (q < 8) {
        float s = p[0];
        for (int j = 1; j <= q; ++j) s = s + p[j];
        return s;
    }
    float A[4] = {p[0], 0, 0, 0}, B[4] = {0, 0, 0, 0};
    int q8 = q & ~7;
    for (int j = 0; j < q8; j += 8)
        for (int k = 0; k < 4; ++k) {
            A[k] = A[k] + p[j + 1 + k];
            B[k] = B[k] + p[j + 5 + k];
        }
    float E[4];
    for (int k = 0; k < 4; ++k) E[k] = A[k] + B[k];
    float s = (E[0] + E[2]) + (E[1] + E[3]);
    for (int j = q8 + 1; j <= q; ++j) s = s + p[j];
    return s;
}

/* The dot product over several pieces: the partial sums of the team,
 * combined in a fixed order.  Kept out of line, so that the one-piece
 * call (every short vector) pays for none of its frame. */
template <typename T>
__attribute__((noinline)) T dot_pieces(dot_fn<T> kernel, int p, const char *name, const zint *n, const T *x,
                                       const zint *incx, const T *y, const zint *incy) {
    const zint nn = *n, ix = *incx, iy = *incy;
    T stack_partials[512];
    T *partials = stack_partials;
    if (p > 512) {
        partials = static_cast<T *>(zarn_serv_allocate(static_cast<size_t>(p) * sizeof(T), 128));
        if (zarn_serv_check_ptr_and_warn(partials, name)) return kernel(n, x, incx, y, incy);
    }
    int team = run_pieces(nn, p, [&](int i, zint s, zint len) {
        partials[i] =
            kernel(&len, zarn_l12::piece_ptr(x, s, len, nn, ix), incx, zarn_l12::piece_ptr(y, s, len, nn, iy), incy);
    });
    // A thread whose piece was empty contributes nothing.
    for (int i = 0; i < team; ++i) {
        zint s, len;
        zarn_l12::piece(nn, team, i, &s, &len);
        if (len <= 0) partials[i] = 0;
    }
    T result = combine(partials, team);
    if (partials != stack_partials) zarn_serv_deallocate(partials);
    return result;
}

template <typename T>
__attribute__((noinline)) T dot_long(dot_fn<T> kernel, const split_rule &r, const char *name, const zint *n, const T *x,
                                     const zint *incx, const T *y, const zint *incy) {
    int p = piece_count(*n, r, *incx != 0 && *incy != 0);
    if (p == 1) return kernel(n, x, incx, y, incy);
    return dot_pieces<T>(kernel, p, name, n, x, incx, y, incy);
}

template <typename T>
T dot_driver(dot_fn<T> kernel, const split_rule &r, const char *name, const zint *n, const T *x, const zint *incx,
             const T *y, const zint *incy) {
    const zint nn = *n;
    if (nn < 1) return 0;
    zarn_l12::set_last_team(1);
    // short vectors straight to the kernel (a tail call): no thread query
    if (nn < r.min_n) return kernel(n, x, incx, y, incy);
    return dot_long<T>(kernel, r, name, n, x, incx, y, incy);
}

} // namespace

extern "C" {

void zarn_blas_daxpy(const zint *n, const double *alpha, const double *x, const zint *incx, double *y,
                     const zint *incy) {
    axpy_driver<double>(zarn_blas_xdaxpy, axpy_d, n, alpha, x, incx, y, incy);
}
void zarn_blas_saxpy(const zint *n, const float *alpha, const float *x, const zint *incx, float *y, const zint *incy) {
    axpy_driver<float>(zarn_blas_xsaxpy, axpy_s, n, alpha, x, incx, y, incy);
}
void zarn_blas_dcopy(const zint *n, const double *x, const zint *incx, double *y, const zint *incy) {
    copy_driver<double>(zarn_blas_xdcopy, axpy_d, n, x, incx, y, incy);
}
void zarn_blas_scopy(const zint *n, const float *x, const zint *incx, float *y, const zint *incy) {
    copy_driver<float>(zarn_blas_xscopy, axpy_s, n, x, incx, y, incy);
}
void zarn_blas_dscal(const zint *n, const double *alpha, double *x, const zint *incx) {
    scal_driver<double>(zarn_blas_xdscal, scal_d, n, alpha, x, incx);
}
void zarn_blas_sscal(const zint *n, const float *alpha, float *x, const zint *incx) {
    scal_driver<float>(zarn_blas_xsscal, scal_s, n, alpha, x, incx);
}
double zarn_blas_ddot(const zint *n, const double *x, const zint *incx, const double *y, const zint *incy) {
    return dot_driver<double>(zarn_blas_xddot, axpy_d, "zarn_blas_ddot", n, x, incx, y, incy);
}
float zarn_blas_sdot(const zint *n, const float *x, const zint *incx, const float *y, const zint *incy) {
    return dot_driver<float>(zarn_blas_xsdot, axpy_s, "zarn_blas_sdot", n, x, incx, y, incy);
}

} // extern "C"
