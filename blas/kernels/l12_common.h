// Pieces shared by both families of level-1 and level-2 kernels.
// Included inside a kernel set's namespace.
#ifndef ZARN_L12_COMMON_INCLUDED
#define ZARN_L12_COMMON_INCLUDED

// Element 0 of a vector of n elements with increment inc: for inc < 0 the
// vector is stored backwards and starts at its far end.
template <typename T>
inline T *vec_start(T *p, zint n, zint inc)
{
    return inc < 0 ? p - (n - 1) * inc : p;
}


// Bounded chunk of the gather buffers on the stack.
enum { GATHER = 512 };

inline zint min_z(zint a, zint b) { return a < b ? a : b; }

// x := alpha * x with increment inc, element by element (inc = 0 scales x_0
// n times).
template <typename T>
inline void scal_strided(zint n, T alpha, T *x, zint inc)
{
    if (inc < 0) inc = -inc;
    for (zint i = 0; i < n; ++i) x[i * inc] = alpha * x[i * inc];
}

// C := beta*C for an m x n block; beta = 0 never reads C, beta = 1 leaves it.
template <typename T>
inline void scale_block(zint m, zint n, T beta, T *c, zint ldc)
{
    if (beta == 1) return;
    for (zint j = 0; j < n; ++j) {
        T *cj = c + j * ldc;
        if (beta == 0)
            for (zint i = 0; i < m; ++i) cj[i] = 0;
        else
            for (zint i = 0; i < m; ++i) cj[i] = beta * cj[i];
    }
}

template <typename T>
inline void copy_strided(zint n, const T *x, zint incx, T *y, zint incy)
{
    const T *xs = vec_start(x, n, incx);
    T *ys = vec_start(y, n, incy);
    for (zint i = 0; i < n; ++i) ys[i * incy] = xs[i * incx];
}

// Portable rule for axpy into a single element (incy = 0): even and odd
// products go into two partial sums, y_0 then receives both, and an odd last
// product comes after.
template <typename T>
inline void axpy_into_one(zint n, T alpha, const T *x, zint incx, T *y)
{
    const T *xs = vec_start(x, n, incx);
    T pe = y[0], po = 0;
    zint h = n & ~zint(1);
    for (zint i = 0; i < h; i += 2) {
        pe = pe + xs[i * incx] * alpha;
        po = po + xs[(i + 1) * incx] * alpha;
    }
    T r = pe + po;
    if (n & 1) r = r + xs[(n - 1) * incx] * alpha;
    y[0] = r;
}

#endif
