// Pieces shared by both families of level-1 and level-2 kernels.
// Included inside a kernel set's namespace.
#ifndef ZARN_L12_COMMON_INCLUDED
#define ZARN_L12_COMMON_INCLUDED

// Element 0 of a vector of n elements with increment inc: for inc < 0 the
// vector is stored backwards and starts at its far end.
template <typename T> inline T *vec_start(T *p, zint n, zint inc) { return inc < 0 ? p - (n - 1) * inc : p; }

// Bounded chunk of the gather buffers on the stack.
enum { GATHER = 512 };

inline zint min_z(zint a, zint b) { return a < b ? a : b; }

// x := alpha * x with increment inc, element by element (inc = 0 scales x_0
// n times).
template <typename T> inline void scal_strided(zint n, T alpha, T *x, zint inc) {
    if (inc < 0) inc = -inc;
    for (zint i = 0; i < n; ++i) x[i * inc] = alpha * x[i * inc];
}

// C := beta*C for an m x n block; beta = 0 never reads C, beta = 1 leaves it.
template <typename T> inline void scale_block(zint m, zint n, T beta, T *c, zint ldc) {
    if (beta == 1) return;
    for (zint j = 0; j < n; ++j) {
        T *cj = c + j * ldc;
        if (beta == 0)
            for (zint i = 0; i < m; ++i) cj[i] = 0;
        else
            for (zint i = 0; i < m; ++i) cj[i] = beta * cj[i];
    }
}

template <typename T> inline void copy_strided(zint n, const T *x, zint incx, T *y, zint incy) {
    const T *xs = vec_start(x, n, incx);
    T *ys = vec_start(y, n, incy);
    for (zint i = 0; i < n; ++i) ys[i * incy] = xs[i * incx];
}

// Portable rule for axpy into a single element (incy = 0): even and odd
// products go into two partial sums, y_0 then receives both, and an odd last
// product comes after.
template <typename T> inline void axpy_into_one(zint n, T alpha, const T *x, zint incx, T *y) {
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

// The multiply-add of the two kernel families, c + a*b: the product rounded
// first (separate, the portable family) or once (fused).  V is the
// family's vector traits; the operand order is fixed here for both.
template <typename V> struct madd_separate {
    static typename V::V madd(typename V::V a, typename V::V b, typename V::V c) { return V::add(c, V::mul(a, b)); }
    static typename V::T madd1(typename V::T a, typename V::T b, typename V::T c) { return c + a * b; }
};
template <typename V> struct madd_fused {
    static typename V::V madd(typename V::V a, typename V::V b, typename V::V c) { return V::fma(a, b, c); }
    static typename V::T madd1(typename V::T a, typename V::T b, typename V::T c) { return V::fma1(a, b, c); }
};

// Beta pass over y (leny elements).  With incy = 0, y_0 is scaled by beta
// once (ZeroIncOnce, the fused family) or once per element of y, in
// sequence (the portable family's fixed order).
template <bool ZeroIncOnce, typename T> void beta_pass(zint leny, T beta, T *y, zint incy) {
    if (beta == 1) return;
    if (incy == 0) {
        if (beta == 0) {
            y[0] = T(0);
        } else if (ZeroIncOnce) {
            y[0] = beta * y[0];
        } else {
            T v = y[0];
            for (zint i = 0; i < leny; ++i) v = v * beta;
            y[0] = v;
        }
        return;
    }
    T *ys = vec_start(y, leny, incy);
    if (beta == 0) {
        if (incy == 1 && leny >= 25)
            memset(y, 0, static_cast<size_t>(leny) * sizeof(T));
        else
            for (zint i = 0; i < leny; ++i) ys[i * incy] = 0;
        return;
    }
    for (zint i = 0; i < leny; ++i) ys[i * incy] = beta * ys[i * incy];
}

// C := alpha*x*y' + beta*C (inner dimension 1), column by column, W lanes
// at a time with the family's multiply-add M; beta = 0 never reads C.
template <typename V, typename M>
void gemmger_cols(zint m, zint n, typename V::T alpha, const typename V::T *x, zint incx, const typename V::T *y,
                  zint incy, typename V::T beta, typename V::T *c, zint ldc) {
    typedef typename V::T T;
    if (m <= 0 || n <= 0) return;
    if (alpha == 0) {
        scale_block(m, n, beta, c, ldc);
        return;
    }
    const zint W = V::W;
    const T *xs = vec_start(x, m, incx);
    const T *ys = vec_start(y, n, incy);
    const typename V::V vb = V::set1(beta);
    for (zint j = 0; j < n; ++j) {
        T *cj = c + j * ldc;
        const T f = ys[j * incy] * alpha;
        zint i = 0;
        if (incx == 1) {
            const typename V::V vf = V::set1(f);
            for (; i + W <= m; i += W) {
                typename V::V p;
                if (beta == 0)
                    p = V::mul(vf, V::load(xs + i));
                else if (beta == 1)
                    p = M::madd(vf, V::load(xs + i), V::load(cj + i));
                else
                    p = M::madd(vf, V::load(xs + i), V::mul(vb, V::load(cj + i)));
                V::store(cj + i, p);
            }
        }
        for (; i < m; ++i) {
            if (beta == 0)
                cj[i] = f * xs[i * incx];
            else if (beta == 1)
                cj[i] = M::madd1(f, xs[i * incx], cj[i]);
            else
                cj[i] = M::madd1(f, xs[i * incx], beta * cj[i]);
        }
    }
}

#endif
