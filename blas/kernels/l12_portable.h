// Portable form of the level-1 and level-2 kernels (sets cnr_def, mc, mc3,
// avx).
//
// Contract: every kernel computes in the element type with a separate
// rounding after each multiply and each add, in an order fixed by n and the
// increments alone; the alignment of the arrays changes the instructions
// used but never the sums.  Kernels never fail and never start threads.
// P is a traits type of four lanes with lane-wise arithmetic (Sse<float>;
// Avx<double>, or Pair<Sse<double>> below AVX), so a result does not depend
// on how the four lanes map onto registers: the SSE and the AVX sets give
// the same bits.
//
// Included inside a kernel set's namespace after l12_common.h.
#ifndef ZARN_L12_PORTABLE_INCLUDED
#define ZARN_L12_PORTABLE_INCLUDED

namespace portable {

// Two vectors of traits H side by side as one of 2 * H::W lanes (four
// doubles in two SSE registers): memory, add, multiply, lane by lane.
template <class H> struct Pair {
    typedef typename H::T T;
    struct V {
        typename H::V lo, hi;
    };
    static constexpr int W = 2 * H::W;
    static V load(const T *p) { return V{H::load(p), H::load(p + H::W)}; }
    static void store(T *p, V v) {
        H::store(p, v.lo);
        H::store(p + H::W, v.hi);
    }
    static V add(V a, V b) { return V{H::add(a.lo, b.lo), H::add(a.hi, b.hi)}; }
    static V mul(V a, V b) { return V{H::mul(a.lo, b.lo), H::mul(a.hi, b.hi)}; }
    static V set1(T a) { return V{H::set1(a), H::set1(a)}; }
    static V zero() { return V{H::zero(), H::zero()}; }
};

// y := alpha*x + y
template <typename P>
void axpy(zint n, typename P::T alpha, const typename P::T *x, zint incx, typename P::T *y, zint incy) {
    typedef typename P::T T;
    if (n <= 0 || alpha == 0) return;
    if (incx == 1 && incy == 1) {
        zint i = 0;
        if (n >= 8 && (reinterpret_cast<uintptr_t>(y) % sizeof(T)) == 0) {
            // Peel until y sits on a 16-byte boundary, then two vectors per step.
            while (i < n && (reinterpret_cast<uintptr_t>(y + i) & 15) != 0) {
                y[i] = x[i] * alpha + y[i];
                ++i;
            }
            const typename P::V va = P::set1(alpha);
            for (; i + 8 <= n; i += 8) {
                typename P::V y0 = P::add(P::mul(P::load(x + i), va), P::load(y + i));
                typename P::V y1 = P::add(P::mul(P::load(x + i + 4), va), P::load(y + i + 4));
                P::store(y + i, y0);
                P::store(y + i + 4, y1);
            }
        }
        for (; i < n; ++i) y[i] = x[i] * alpha + y[i];
        return;
    }
    if (incy == 0) {
        axpy_into_one(n, alpha, x, incx, y);
        return;
    }
    const T *xs = vec_start(x, n, incx);
    T *ys = vec_start(y, n, incy);
    zint i = 0;
    for (; i + 2 <= n; i += 2) {
        T a0 = xs[i * incx] * alpha + ys[i * incy];
        T a1 = xs[(i + 1) * incx] * alpha + ys[(i + 1) * incy];
        ys[i * incy] = a0;
        ys[(i + 1) * incy] = a1;
    }
    if (i < n) ys[i * incy] = xs[i * incx] * alpha + ys[i * incy];
}

// Four-accumulator dot product over contiguous x and y.  The schedule (32
// per step into a0 a1 a2 a3 a0 a1 a2 a3, then 16, 8, 4, then single
// elements into lane 0 of a0) fixes the sums whatever the alignment.
template <typename P> typename P::T dot_unit(zint n, const typename P::T *x, const typename P::T *y) {
    typedef typename P::T T;
    typedef typename P::V V;
    V a0 = P::zero(), a1 = P::zero(), a2 = P::zero(), a3 = P::zero();
    zint i = 0;
    for (; n - i >= 32; i += 32) {
        a0 = P::add(a0, P::mul(P::load(x + i), P::load(y + i)));
        a1 = P::add(a1, P::mul(P::load(x + i + 4), P::load(y + i + 4)));
        a2 = P::add(a2, P::mul(P::load(x + i + 8), P::load(y + i + 8)));
        a3 = P::add(a3, P::mul(P::load(x + i + 12), P::load(y + i + 12)));
        a0 = P::add(a0, P::mul(P::load(x + i + 16), P::load(y + i + 16)));
        a1 = P::add(a1, P::mul(P::load(x + i + 20), P::load(y + i + 20)));
        a2 = P::add(a2, P::mul(P::load(x + i + 24), P::load(y + i + 24)));
        a3 = P::add(a3, P::mul(P::load(x + i + 28), P::load(y + i + 28)));
    }
    if (n - i >= 16) {
        a0 = P::add(a0, P::mul(P::load(x + i), P::load(y + i)));
        a1 = P::add(a1, P::mul(P::load(x + i + 4), P::load(y + i + 4)));
        a2 = P::add(a2, P::mul(P::load(x + i + 8), P::load(y + i + 8)));
        a3 = P::add(a3, P::mul(P::load(x + i + 12), P::load(y + i + 12)));
        i += 16;
    }
    if (n - i >= 8) {
        a0 = P::add(a0, P::mul(P::load(x + i), P::load(y + i)));
        a1 = P::add(a1, P::mul(P::load(x + i + 4), P::load(y + i + 4)));
        i += 8;
    }
    if (n - i >= 4) {
        a0 = P::add(a0, P::mul(P::load(x + i), P::load(y + i)));
        i += 4;
    }
    T l0[4], l1[4], l2[4], l3[4];
    P::store(l0, a0);
    P::store(l1, a1);
    P::store(l2, a2);
    P::store(l3, a3);
    for (; i < n; ++i) l0[0] = l0[0] + x[i] * y[i];
    T s[4];
    for (int k = 0; k < 4; ++k) s[k] = ((l0[k] + l1[k]) + l2[k]) + l3[k];
    return (s[0] + s[2]) + (s[1] + s[3]);
}

template <typename P> typename P::T dot(zint n, const typename P::T *x, zint incx, const typename P::T *y, zint incy) {
    typedef typename P::T T;
    if (n < 1) return 0;
    // incx = incy = -1 pairs the same elements as 1, 1: read from the base.
    if ((incx == 1 && incy == 1) || (incx == -1 && incy == -1)) return dot_unit<P>(n, x, y);
    const T *xs = vec_start(x, n, incx);
    const T *ys = vec_start(y, n, incy);
    T s = 0;
    for (zint i = 0; i < n; ++i) s = s + xs[i * incx] * ys[i * incy];
    return s;
}

// x := alpha*x; alpha is never special-cased.
template <typename P> void scal(zint n, typename P::T alpha, typename P::T *x, zint incx) {
    typedef typename P::T T;
    if (n <= 0) return;
    if (incx != 1) {
        scal_strided(n, alpha, x, incx);
        return;
    }
    zint i = 0;
    if (n >= 8 && (reinterpret_cast<uintptr_t>(x) % sizeof(T)) == 0) {
        while (i < n && (reinterpret_cast<uintptr_t>(x + i) & 15) != 0) {
            x[i] = alpha * x[i];
            ++i;
        }
        const typename P::V va = P::set1(alpha);
        for (; i + 8 <= n; i += 8) {
            P::store(x + i, P::mul(va, P::load(x + i)));
            P::store(x + i + 4, P::mul(va, P::load(x + i + 4)));
        }
    }
    for (; i < n; ++i) x[i] = alpha * x[i];
}

template <typename P> void copy(zint n, const typename P::T *x, zint incx, typename P::T *y, zint incy) {
    if (n <= 0) return;
    if (incx == 1 && incy == 1) {
        zint i = 0;
        for (; i + 8 <= n; i += 8) {
            typename P::V v0 = P::load(x + i), v1 = P::load(x + i + 4);
            P::store(y + i, v0);
            P::store(y + i + 4, v1);
        }
        for (; i < n; ++i) y[i] = x[i];
        return;
    }
    copy_strided(n, x, incx, y, incy);
}

// y_i := y_i + A(i, j)*t_j for j = 0..3 in order, rows 0..m-1 of a
// contiguous y.
template <typename P>
void gemv_n_cols4(zint m, const typename P::T *c0, const typename P::T *c1, const typename P::T *c2,
                  const typename P::T *c3, const typename P::T t[4], typename P::T *y) {
    typedef typename P::V V;
    const V t0 = P::set1(t[0]), t1 = P::set1(t[1]), t2 = P::set1(t[2]), t3 = P::set1(t[3]);
    zint i = 0;
    for (; i + 4 <= m; i += 4) {
        V v = P::load(y + i);
        v = P::add(v, P::mul(P::load(c0 + i), t0));
        v = P::add(v, P::mul(P::load(c1 + i), t1));
        v = P::add(v, P::mul(P::load(c2 + i), t2));
        v = P::add(v, P::mul(P::load(c3 + i), t3));
        P::store(y + i, v);
    }
    for (; i < m; ++i) {
        typename P::T v = y[i];
        v = v + c0[i] * t[0];
        v = v + c1[i] * t[1];
        v = v + c2[i] * t[2];
        v = v + c3[i] * t[3];
        y[i] = v;
    }
}

template <typename P> void gemv_n_col1(zint m, const typename P::T *c0, typename P::T t, typename P::T *y) {
    const typename P::V tv = P::set1(t);
    zint i = 0;
    for (; i + 4 <= m; i += 4) P::store(y + i, P::add(P::load(y + i), P::mul(P::load(c0 + i), tv)));
    for (; i < m; ++i) y[i] = y[i] + c0[i] * t;
}

// y(0..m-1, contiguous) += alpha * A * x, the column form.
template <typename P>
void gemv_n_unit(zint m, zint n, typename P::T alpha, const typename P::T *a, zint lda, const typename P::T *xs,
                 zint incx, typename P::T *y) {
    typedef typename P::T T;
    zint j = 0;
    for (; j + 4 <= n; j += 4) {
        T t[4] = {alpha * xs[j * incx], alpha * xs[(j + 1) * incx], alpha * xs[(j + 2) * incx],
                  alpha * xs[(j + 3) * incx]};
        gemv_n_cols4<P>(m, a + j * lda, a + (j + 1) * lda, a + (j + 2) * lda, a + (j + 3) * lda, t, y);
    }
    for (; j < n; ++j) gemv_n_col1<P>(m, a + j * lda, alpha * xs[j * incx], y);
}

// Per-column four-lane accumulators of the dot form; rows are assigned to
// lanes by their index mod 4, whatever chunk of rows a call covers, so
// gathering x in chunks (multiples of four) leaves the sums unchanged.
// Wide: two accumulators per column (rows 8i..8i+3 and 8i+4..8i+7), the
// faster order of the non-reproducible sets.
template <typename P, bool Wide> struct dot_acc4 {
    typename P::V a[4], b[4];
    typename P::T tail[4];
    void init() {
        for (int k = 0; k < 4; ++k) a[k] = b[k] = P::zero(), tail[k] = 0;
    }
    void run(zint rows, const typename P::T *const c[4], const typename P::T *x) {
        zint i = 0;
        if (Wide) {
            for (; i + 8 <= rows; i += 8) {
                typename P::V x0 = P::load(x + i), x1 = P::load(x + i + 4);
                for (int k = 0; k < 4; ++k) {
                    a[k] = P::add(a[k], P::mul(P::load(c[k] + i), x0));
                    b[k] = P::add(b[k], P::mul(P::load(c[k] + i + 4), x1));
                }
            }
        }
        for (; i + 4 <= rows; i += 4) {
            typename P::V x0 = P::load(x + i);
            for (int k = 0; k < 4; ++k) a[k] = P::add(a[k], P::mul(P::load(c[k] + i), x0));
        }
        for (; i < rows; ++i)
            for (int k = 0; k < 4; ++k) tail[k] = tail[k] + c[k][i] * x[i];
    }
    typename P::T result(int k) const {
        typename P::T l[4];
        P::store(l, Wide ? P::add(a[k], b[k]) : a[k]);
        l[0] = l[0] + tail[k];
        return (l[0] + l[2]) + (l[1] + l[3]);
    }
};

// y_j := y_j + alpha * (column j of A) . x for the columns of one block of
// up to four, x read with increment incx (gathered through the stack).
template <typename P, bool Wide>
void gemv_t_block(zint m, int ncols, typename P::T alpha, const typename P::T *const c[4], const typename P::T *xs,
                  zint incx, typename P::T *const yj[4]) {
    typedef typename P::T T;
    static const T zeros[GATHER] = {};
    const T *cc[4];
    for (int k = 0; k < 4; ++k) cc[k] = k < ncols ? c[k] : zeros;
    dot_acc4<P, Wide> acc;
    acc.init();
    if (incx == 1) {
        if (ncols == 4) {
            acc.run(m, cc, xs);
        } else {
            // Missing columns read zeros a chunk at a time.
            for (zint i0 = 0; i0 < m; i0 += GATHER) {
                zint len = min_z(GATHER, m - i0);
                const T *cp[4];
                for (int k = 0; k < 4; ++k) cp[k] = k < ncols ? cc[k] + i0 : zeros;
                acc.run(len, cp, xs + i0);
            }
        }
    } else {
        alignas(64) T buf[GATHER];
        for (zint i0 = 0; i0 < m; i0 += GATHER) {
            zint len = min_z(GATHER, m - i0);
            for (zint i = 0; i < len; ++i) buf[i] = xs[(i0 + i) * incx];
            const T *cp[4];
            for (int k = 0; k < 4; ++k) cp[k] = k < ncols ? cc[k] + i0 : zeros;
            acc.run(len, cp, buf);
        }
    }
    for (int k = 0; k < ncols; ++k) *yj[k] = *yj[k] + alpha * acc.result(k);
}

// y := alpha*op(A)*x + beta*y.  Wide selects the faster dot-form order of
// the non-reproducible sets; Wide = false is the fixed order.
template <typename P, bool Wide>
void gemv(const char *trans, zint m, zint n, typename P::T alpha, const typename P::T *a, zint lda,
          const typename P::T *x, zint incx, typename P::T beta, typename P::T *y, zint incy) {
    typedef typename P::T T;
    const bool nt = zarn_blas_is_n(trans);
    const zint leny = nt ? m : n, lenx = nt ? n : m;
    beta_pass<false>(leny, beta, y, incy);
    if (alpha == 0) return;
    const T *xs = vec_start(x, lenx, incx);
    if (nt) {
        if (incy == 1) {
            gemv_n_unit<P>(m, n, alpha, a, lda, xs, incx, y);
        } else if (incy == 0) {
            for (zint j = 0; j < n; ++j) {
                T t = alpha * xs[j * incx];
                for (zint i = 0; i < m; ++i) y[0] = y[0] + a[i + j * lda] * t;
            }
        } else {
            // Gather a run of y, update it by all columns, scatter it back.
            T *ys = vec_start(y, leny, incy);
            alignas(64) T buf[GATHER];
            for (zint i0 = 0; i0 < m; i0 += GATHER) {
                zint len = min_z(GATHER, m - i0);
                for (zint i = 0; i < len; ++i) buf[i] = ys[(i0 + i) * incy];
                gemv_n_unit<P>(len, n, alpha, a + i0, lda, xs, incx, buf);
                for (zint i = 0; i < len; ++i) ys[(i0 + i) * incy] = buf[i];
            }
        }
        return;
    }
    T *ys = vec_start(y, leny, incy);
    for (zint j = 0; j < n; j += 4) {
        int nc = static_cast<int>(min_z(4, n - j));
        const T *c[4];
        T *yj[4];
        for (int k = 0; k < 4; ++k) {
            c[k] = a + (j + (k < nc ? k : 0)) * lda;
            yj[k] = ys + (j + (k < nc ? k : 0)) * incy;
        }
        gemv_t_block<P, Wide>(m, nc, alpha, c, xs, incx, yj);
    }
}

// A := alpha*x*y' + A through the set's axpy, two columns per step; a column
// whose y_j is zero is not touched.
template <typename P>
void ger(zint m, zint n, typename P::T alpha, const typename P::T *x, zint incx, const typename P::T *y, zint incy,
         typename P::T *a, zint lda) {
    typedef typename P::T T;
    if (m == 0 || n == 0 || alpha == 0) return;
    const T *ys = vec_start(y, n, incy);
    zint j = 0;
    for (; j + 2 <= n; j += 2) {
        T y0 = ys[j * incy], y1 = ys[(j + 1) * incy];
        if (y0 != 0) axpy<P>(m, alpha * y0, x, incx, a + j * lda, 1);
        if (y1 != 0) axpy<P>(m, alpha * y1, x, incx, a + (j + 1) * lda, 1);
    }
    if (j < n) {
        T y0 = ys[j * incy];
        if (y0 != 0) axpy<P>(m, alpha * y0, x, incx, a + j * lda, 1);
    }
}

// The family's multiply-add (the rank-1 product is gemmger_cols over it).
template <typename P> using madd = madd_separate<P>;

} // namespace portable

#endif
