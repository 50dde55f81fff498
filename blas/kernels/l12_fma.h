// Fused form of the level-1 and level-2 kernels (sets avx2 and avx512).
//
// Contract: W-lane vectors with fused multiply-add and masked loads and
// stores for the last partial vector; sums are formed in the element type
// with several independent accumulators, so their rounding depends on n and
// W (not on alignment).  Kernels never fail and never start threads; the
// gemv scratch block, when it cannot be obtained, is replaced by a plain
// loop.  F is the set's SIMD traits type (Avx<T> on avx2, Avx512<T>).
//
// Included inside a kernel set's namespace after l12_common.h.
#ifndef ZARN_L12_FMA_INCLUDED
#define ZARN_L12_FMA_INCLUDED

namespace fused {

// Elements before p reaches a whole vector's boundary (0 .. W-1), so that
// the main loop that writes p stores whole aligned vectors: a store that
// splits two cache lines costs twice (every unaligned vector store on
// AVX-512, half of them on AVX2), and the arrays of a JVM are aligned to 8
// or 16 bytes only.  0 when p is not aligned to its element or n is too short
// for the masked first block to pay.
template <typename F> inline zint head_to_align(const typename F::T *p, zint n) {
    const uintptr_t bytes = F::W * sizeof(typename F::T);
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (n < 4 * F::W || a % sizeof(typename F::T) != 0) return 0;
    return static_cast<zint>(((bytes - a % bytes) % bytes) / sizeof(typename F::T));
}

// Whether aligning the first column of a matrix aligns at least every other
// column: the leading dimension a multiple of 32 bytes (every column on
// AVX2, every second one on AVX-512, where the others then sit half a vector
// off instead of wherever the matrix put them).
template <typename F> inline bool columns_align(zint lda) {
    return static_cast<uint64_t>(lda) * sizeof(typename F::T) % 32 == 0;
}

// Half-width registers of a set whose vectors fill a cache line.  A stream
// from beyond the caches reads faster in 32-byte loads taken in address
// order than in 64-byte loads: on an array aligned to 8 or 16 bytes (a
// JVM's), every 64-byte load splits two lines (on Zen 5, sdot of two
// 64 MiB vectors at 16 bytes past a line: 29-33 GB/s in 64-byte loads,
// 40-43 in 32-byte loads, the same when the vectors start on a line), while
// from L1 and L2 the 64-byte loads are a third faster.  Sets without
// (avx2, whose vectors are already 32 bytes) define none.
template <typename F> struct halves { static constexpr bool kHas = false; };
#if defined(ZARN_VOR_HAVE_AVX512)
template <> struct halves<simd::Avx512<float>> {
    static constexpr bool kHas = true;
    typedef simd::Avx<float> H;
    static ZARN_VOR_INLINE __m512 join(__m256 lo, __m256 hi) {
        return _mm512_castpd_ps(
            _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
    }
};
template <> struct halves<simd::Avx512<double>> {
    static constexpr bool kHas = true;
    typedef simd::Avx<double> H;
    static ZARN_VOR_INLINE __m512d join(__m256d lo, __m256d hi) {
        return _mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1);
    }
};
#endif

// Vectors of more than this many bytes go in half-width steps where the
// set has them (from 1 MiB a vector, past every L2, both forms run at the
// speed of L3 and memory; the half form pays from beyond L3).
const zint kHalvesBytes = zint(1) << 20;

// Matrices of more than this many bytes come from memory: an L3 of a
// server core's complex (32 MiB on Zen 4 and Zen 5) is smaller.
const zint kStreamBytes = zint(32) << 20;

// The whole vectors of y := alpha*x + y from element i on, G being the
// set's vectors or their halves; returns the element where they stop.
template <typename G>
ZARN_VOR_INLINE zint axpy_steps(zint i, zint n, typename G::T alpha, const typename G::T *x, typename G::T *y) {
    typedef typename G::V V;
    const zint W = G::W;
    const V va = G::set1(alpha);
    for (; i + 4 * W <= n; i += 4 * W) {
        V y0 = G::fma(va, G::load(x + i), G::load(y + i));
        V y1 = G::fma(va, G::load(x + i + W), G::load(y + i + W));
        V y2 = G::fma(va, G::load(x + i + 2 * W), G::load(y + i + 2 * W));
        V y3 = G::fma(va, G::load(x + i + 3 * W), G::load(y + i + 3 * W));
        G::store(y + i, y0);
        G::store(y + i + W, y1);
        G::store(y + i + 2 * W, y2);
        G::store(y + i + 3 * W, y3);
    }
    for (; i + W <= n; i += W) G::store(y + i, G::fma(va, G::load(x + i), G::load(y + i)));
    return i;
}

template <typename F> void axpy_unit(zint n, typename F::T alpha, const typename F::T *x, typename F::T *y) {
    // The first block (up to y's vector boundary) and the last, masked.
    // Each element gets the same single multiply-add wherever the blocks
    // start and whatever the width of the steps, so neither aligning y nor
    // the half-width steps of long vectors (whose x, unless it sits as y
    // does, splits a line at every 64-byte load: 5-15 % on Zen 5) change
    // a result.
    auto part = [&](zint at, zint len) {
        const typename F::M r = F::first(len);
        F::store_m(y + at, F::fma(F::set1(alpha), F::load_m(x + at, r), F::load_m(y + at, r)), r);
    };
    zint i = head_to_align<F>(y, n);
    if (i > 0) part(0, i);
    if constexpr (halves<F>::kHas)
        if (n * zint(sizeof(typename F::T)) > kHalvesBytes) i = axpy_steps<typename halves<F>::H>(i, n, alpha, x, y);
    i = axpy_steps<F>(i, n, alpha, x, y);
    if (i < n) part(i, n - i);
}

// y := alpha*x + y with y_i := fma(alpha, x_i, y_i).
template <typename F>
void axpy(zint n, typename F::T alpha, const typename F::T *x, zint incx, typename F::T *y, zint incy) {
    typedef typename F::T T;
    if (n <= 0 || alpha == 0) return;
    if (incx == 1 && incy == 1) {
        axpy_unit<F>(n, alpha, x, y);
        return;
    }
    const T *xs = vec_start(x, n, incx);
    if (incy == 0) {
        // Even and odd products into two partial sums, as the portable rule.
        T pe = y[0], po = 0;
        zint h = n & ~zint(1);
        for (zint i = 0; i < h; i += 2) {
            pe = F::fma1(alpha, xs[i * incx], pe);
            po = F::fma1(alpha, xs[(i + 1) * incx], po);
        }
        T r = pe + po;
        if (n & 1) r = F::fma1(alpha, xs[(n - 1) * incx], r);
        y[0] = r;
        return;
    }
    T *ys = vec_start(y, n, incy);
    zint i = 0;
    for (; i + 2 <= n; i += 2) {
        T a0 = F::fma1(alpha, xs[i * incx], ys[i * incy]);
        T a1 = F::fma1(alpha, xs[(i + 1) * incx], ys[(i + 1) * incy]);
        ys[i * incy] = a0;
        ys[(i + 1) * incy] = a1;
    }
    if (i < n) ys[i * incy] = F::fma1(alpha, xs[i * incx], ys[i * incy]);
}

// The steps of 8W of the unit-stride dot, in registers of G: the set's
// vectors, or their halves, which hold each accumulator in W/G::W pieces
// with the same lanes and so give the same sums bit for bit.  Accumulator
// piece q takes fma(slice q + NA, rounded product of slice q), slices of
// G::W elements; the low slices are read first, so the loads run in address
// order.  Returns the elements done.
template <typename F, typename G>
ZARN_VOR_INLINE zint dot_steps(zint n, const typename F::T *x, const typename F::T *y, typename G::V s[]) {
    constexpr int NA = 4 * F::W / G::W;
    const zint g = G::W, S = 4 * F::W;
    zint i = 0;
    for (; n - i >= 2 * S; i += 2 * S) {
        typename G::V p[NA];
#pragma clang loop unroll(full)
        for (int q = 0; q < NA; ++q) p[q] = G::mul(G::load(x + i + q * g), G::load(y + i + q * g));
#pragma clang loop unroll(full)
        for (int q = 0; q < NA; ++q)
            s[q] = G::add(s[q], G::fma(G::load(x + i + S + q * g), G::load(y + i + S + q * g), p[q]));
    }
    return i;
}

// The rest of the dot from element i on (steps of 4W, 2W, W and a masked
// one) and the sum of the four accumulators.
template <typename F>
ZARN_VOR_INLINE typename F::T dot_rest(zint n, const typename F::T *x, const typename F::T *y, zint i, typename F::V a0,
                                       typename F::V a1, typename F::V a2, typename F::V a3) {
    const zint W = F::W;
    if (n - i >= 4 * W) {
        a0 = F::fma(F::load(x + i), F::load(y + i), a0);
        a1 = F::fma(F::load(x + i + W), F::load(y + i + W), a1);
        a2 = F::fma(F::load(x + i + 2 * W), F::load(y + i + 2 * W), a2);
        a3 = F::fma(F::load(x + i + 3 * W), F::load(y + i + 3 * W), a3);
        i += 4 * W;
    }
    if (n - i >= 2 * W) {
        a0 = F::fma(F::load(x + i), F::load(y + i), a0);
        a1 = F::fma(F::load(x + i + W), F::load(y + i + W), a1);
        i += 2 * W;
    }
    if (n - i >= W) {
        a0 = F::fma(F::load(x + i), F::load(y + i), a0);
        i += W;
    }
    if (i < n) a0 = F::fma(F::load_m(x + i, F::first(n - i)), F::load_m(y + i, F::first(n - i)), a0);
    return F::hsum_pairs(F::add(F::add(a0, a1), F::add(a2, a3)));
}

// A long dot on half-width registers (see halves), out of line so that the
// short dot keeps its frame.
template <typename F>
__attribute__((noinline)) typename F::T dot_halves(zint n, const typename F::T *x, const typename F::T *y) {
    typedef typename halves<F>::H H;
    typename H::V s[8];
#pragma clang loop unroll(full)
    for (int q = 0; q < 8; ++q) s[q] = H::zero();
    const zint i = dot_steps<F, H>(n, x, y, s);
    return dot_rest<F>(n, x, y, i, halves<F>::join(s[0], s[1]), halves<F>::join(s[2], s[3]),
                       halves<F>::join(s[4], s[5]), halves<F>::join(s[6], s[7]));
}

template <typename F> typename F::T dot_unit(zint n, const typename F::T *x, const typename F::T *y) {
    if constexpr (halves<F>::kHas)
        if (n * zint(sizeof(typename F::T)) > kHalvesBytes) return dot_halves<F>(n, x, y);
    typename F::V a[4] = {F::zero(), F::zero(), F::zero(), F::zero()};
    const zint i = dot_steps<F, F>(n, x, y, a);
    return dot_rest<F>(n, x, y, i, a[0], a[1], a[2], a[3]);
}

// Strided vectors: kept out of line, so that the unit-stride call (the
// short vectors whose cost is the call itself) saves no registers for it.
template <typename F>
__attribute__((noinline)) typename F::T dot_strided(zint n, const typename F::T *x, zint incx, const typename F::T *y,
                                                    zint incy) {
    typedef typename F::T T;
    const T *xs = vec_start(x, n, incx);
    const T *ys = vec_start(y, n, incy);
    // Four scalar accumulators: element i goes to accumulator i mod 4 in the
    // steps of 16, 8 and 4; a step of 2 uses the first two, a last single
    // element the first.
    T s[4] = {0, 0, 0, 0};
    zint i = 0;
    for (; n - i >= 4; i += 4)
        for (int k = 0; k < 4; ++k) s[k] = F::fma1(xs[(i + k) * incx], ys[(i + k) * incy], s[k]);
    if (n - i >= 2) {
        s[0] = F::fma1(xs[i * incx], ys[i * incy], s[0]);
        s[1] = F::fma1(xs[(i + 1) * incx], ys[(i + 1) * incy], s[1]);
        i += 2;
    }
    if (i < n) s[0] = F::fma1(xs[i * incx], ys[i * incy], s[0]);
    return (s[0] + s[1]) + (s[2] + s[3]);
}

template <typename F> typename F::T dot(zint n, const typename F::T *x, zint incx, const typename F::T *y, zint incy) {
    if (n < 1) return 0;
    if (incx == 1 && incy == 1) return dot_unit<F>(n, x, y);
    return dot_strided<F>(n, x, incx, y, incy);
}

template <typename F> void scal(zint n, typename F::T alpha, typename F::T *x, zint incx) {
    typedef typename F::V V;
    if (n <= 0) return;
    if (incx != 1) {
        scal_strided(n, alpha, x, incx);
        return;
    }
    const zint W = F::W;
    const V va = F::set1(alpha);
    auto part = [&](zint at, zint len) {
        const typename F::M r = F::first(len);
        F::store_m(x + at, F::mul(va, F::load_m(x + at, r)), r);
    };
    zint i = head_to_align<F>(x, n);
    if (i > 0) part(0, i);
    for (; i + 2 * W <= n; i += 2 * W) {
        V v0 = F::mul(va, F::load(x + i)), v1 = F::mul(va, F::load(x + i + W));
        F::store(x + i, v0);
        F::store(x + i + W, v1);
    }
    for (; i + W <= n; i += W) F::store(x + i, F::mul(va, F::load(x + i)));
    if (i < n) part(i, n - i);
}

template <typename F> void copy(zint n, const typename F::T *x, zint incx, typename F::T *y, zint incy) {
    typedef typename F::T T;
    if (n <= 0) return;
    if (incx != 1 || incy != 1) {
        copy_strided(n, x, incx, y, incy);
        return;
    }
    size_t bytes = static_cast<size_t>(n) * sizeof(T);
    if (bytes > 15000) {
        // Long copies: the string-move instructions, 4-byte units then bytes.
        size_t words = bytes / 4, rest = bytes % 4;
        void *d = y;
        const void *s = x;
        __asm__ volatile("rep movsl" : "+D"(d), "+S"(s), "+c"(words) : : "memory");
        __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(rest) : : "memory");
        return;
    }
    const zint W = F::W;
    zint i = 0;
    for (; i + W <= n; i += W) F::store(y + i, F::load(x + i));
    if (i < n) {
        const typename F::M r = F::first(n - i);
        F::store_m(y + i, F::load_m(x + i, r), r);
    }
}

// y(0..m-1, contiguous) += alpha*A*x: four columns at a time, each chunk of
// y loaded once and updated by the columns in order.
template <typename F>
void gemv_n(zint m, zint n, typename F::T alpha, const typename F::T *a, zint lda, const typename F::T *xs, zint incx,
            typename F::T *y) {
    typedef typename F::T T;
    typedef typename F::V V;
    const zint W = F::W;
    zint j = 0;
    auto block = [&](int nc) {
        const T *c[8];
        V t[8];
        for (int k = 0; k < nc; ++k) {
            c[k] = a + (j + k) * lda;
            t[k] = F::set1(alpha * xs[(j + k) * incx]);
        }
        // A first block of rows aligns the columns of A (the streams that
        // carry the traffic) where that aligns most of them, otherwise y.
        auto part = [&](zint at, zint len) {
            const typename F::M r = F::first(len);
            V y0 = F::load_m(y + at, r);
            for (int k = 0; k < nc; ++k) y0 = F::fma(F::load_m(c[k] + at, r), t[k], y0);
            F::store_m(y + at, y0, r);
        };
        zint i = head_to_align<F>(columns_align<F>(lda) ? c[0] : y, m);
        if (i > 0) part(0, i);
        for (; i + 4 * W <= m; i += 4 * W) {
            V y0 = F::load(y + i), y1 = F::load(y + i + W), y2 = F::load(y + i + 2 * W), y3 = F::load(y + i + 3 * W);
            for (int k = 0; k < nc; ++k) {
                y0 = F::fma(F::load(c[k] + i), t[k], y0);
                y1 = F::fma(F::load(c[k] + i + W), t[k], y1);
                y2 = F::fma(F::load(c[k] + i + 2 * W), t[k], y2);
                y3 = F::fma(F::load(c[k] + i + 3 * W), t[k], y3);
            }
            F::store(y + i, y0);
            F::store(y + i + W, y1);
            F::store(y + i + 2 * W, y2);
            F::store(y + i + 3 * W, y3);
        }
        for (; i + W <= m; i += W) {
            V y0 = F::load(y + i);
            for (int k = 0; k < nc; ++k) y0 = F::fma(F::load(c[k] + i), t[k], y0);
            F::store(y + i, y0);
        }
        if (i < m) part(i, m - i);
    };
    // Eight columns per pass over y keep more streams of A in flight; every
    // element still receives the columns' updates in column order, so the
    // result is that of passes of four.
    for (; j + 8 <= n; j += 8) block(8);
    for (; j + 4 <= n; j += 4) block(4);
    if (j + 2 <= n) {
        block(2);
        j += 2;
    }
    if (j < n) block(1);
}

// The steps of 2W rows of gemv_t's block (below) for nc columns, in
// registers of G: the set's vectors, or their halves, which hold each
// column's accumulator in W/G::W pieces with the same lanes and so give the
// same sums bit for bit.  Per column, a step adds fma(second W rows, rounded
// product of the first W rows), each column's rows read in address order.
// s[k * NA + q] is piece q of column k; returns the rows done.
template <typename F, typename G>
ZARN_VOR_INLINE zint gemv_t_steps(int nc, zint m, const typename F::T *const c[8], const typename F::T *x,
                                  typename G::V s[]) {
    typedef typename G::V GV;
    constexpr int NA = F::W / G::W;
    const zint W = F::W, g = G::W;
    zint i = 0;
    for (; i + 2 * W <= m; i += 2 * W) {
        GV xl[NA], xh[NA];
#pragma clang loop unroll(full)
        for (int q = 0; q < NA; ++q) xl[q] = G::load(x + i + q * g), xh[q] = G::load(x + i + W + q * g);
        for (int k = 0; k < nc; ++k) {
            GV p[NA];
#pragma clang loop unroll(full)
            for (int q = 0; q < NA; ++q) p[q] = G::mul(G::load(c[k] + i + q * g), xl[q]);
#pragma clang loop unroll(full)
            for (int q = 0; q < NA; ++q)
                s[k * NA + q] = G::add(s[k * NA + q], G::fma(G::load(c[k] + i + W + q * g), xh[q], p[q]));
        }
    }
    return i;
}

// ys_j := fma(alpha, (column j of A) . x, ys_j) for all n columns, x contiguous.
// kHalves takes the steps of 2W rows (gemv_t_steps) on half-width registers.
template <typename F, bool kHalves>
void gemv_t_cols(zint m, zint n, typename F::T alpha, const typename F::T *a, zint lda, const typename F::T *x,
                 typename F::T *ys, zint incy) {
    typedef typename F::T T;
    typedef typename F::V V;
    const zint W = F::W;
    zint j = 0;
    // Inlined into each call below, so that every column count gets its
    // own unrolled loops.
    auto block = [&](int nc) __attribute__((always_inline)) {
        const T *c[8];
        V acc[8];
        for (int k = 0; k < nc; ++k) {
            c[k] = a + (j + k) * lda;
            acc[k] = F::zero();
        }
        zint i;
        if constexpr (kHalves) {
            typedef typename halves<F>::H H;
            typename H::V s[16];
            for (int k = 0; k < 2 * nc; ++k) s[k] = H::zero();
            i = gemv_t_steps<F, H>(nc, m, c, x, s);
            for (int k = 0; k < nc; ++k) acc[k] = halves<F>::join(s[2 * k], s[2 * k + 1]);
        } else {
            i = gemv_t_steps<F, F>(nc, m, c, x, acc);
        }
        if (i + W <= m) {
            V x0 = F::load(x + i);
            for (int k = 0; k < nc; ++k) acc[k] = F::fma(F::load(c[k] + i), x0, acc[k]);
            i += W;
        }
        if (i < m) {
            const typename F::M r = F::first(m - i);
            V x0 = F::load_m(x + i, r);
            for (int k = 0; k < nc; ++k) acc[k] = F::fma(F::load_m(c[k] + i, r), x0, acc[k]);
        }
        for (int k = 0; k < nc; ++k) {
            T *yj = ys + (j + k) * incy;
            *yj = F::fma1(F::hsum_pairs(acc[k]), alpha, *yj);
        }
    };
    // Columns are independent: eight at a time keep more streams of A in
    // flight and give the same sums as four at a time.  A matrix read from
    // memory goes four at a time: with every core of the machine streaming
    // its columns, eight streams a core are more than the memory serves well
    // (eight threads on Zen 5, dgemv T of 4096 x 4096: 750-840 us in eights,
    // 570-580 in fours; one thread the same either way).
    if (!kHalves)
        for (; j + 8 <= n; j += 8) block(8);
    for (; j + 4 <= n; j += 4) block(4);
    if (j + 2 <= n) {
        block(2);
        j += 2;
    }
    if (j < n) block(1);
}

// The half-width form for matrices from memory (see halves) whose columns
// do not all sit on lines, in a function of its own so that the in-cache
// form keeps its code.
template <typename F>
void gemv_t(zint m, zint n, typename F::T alpha, const typename F::T *a, zint lda, const typename F::T *x,
            typename F::T *ys, zint incy) {
    // Only a matrix that comes from memory: this one, with those of the team
    // that calls the kernel on its neighbouring columns, past an L3 (from
    // L3, 1000 x 1000 on one core of Zen 5, the whole vectors eight columns
    // at a time are 5-20 % faster).  Columns that all start on a line read
    // faster in whole vectors (4096 x 4096 on Zen 5: 4-19 % slower in halves
    // when A sits on lines, 6-20 % faster when it does not).
    if constexpr (halves<F>::kHas)
        if (m * n * zint(sizeof(typename F::T)) * omp_get_num_threads() > kStreamBytes &&
            (reinterpret_cast<uintptr_t>(a) % 64 != 0 || uint64_t(lda) * sizeof(typename F::T) % 64 != 0)) {
            gemv_t_cols<F, true>(m, n, alpha, a, lda, x, ys, incy);
            return;
        }
    gemv_t_cols<F, false>(m, n, alpha, a, lda, x, ys, incy);
}

template <typename F>
void gemv(const char *trans, zint m, zint n, typename F::T alpha, const typename F::T *a, zint lda,
          const typename F::T *x, zint incx, typename F::T beta, typename F::T *y, zint incy, const char *name) {
    typedef typename F::T T;
    const bool nt = zarn_blas_is_n(trans);
    const zint leny = nt ? m : n, lenx = nt ? n : m;
    beta_pass<true>(leny, beta, y, incy);
    if (alpha == 0) return;
    const T *xs = vec_start(x, lenx, incx);
    T *ys = vec_start(y, leny, incy);
    if (nt && incy == 1) {
        gemv_n<F>(m, n, alpha, a, lda, xs, incx, y);
        return;
    }
    if (!nt && incx == 1) {
        gemv_t<F>(m, n, alpha, a, lda, x, ys, incy);
        return;
    }
    // A strided y (N) or x (T) goes through a scratch block of 512 elements.
    // (A y of increment 0 is updated in place: a gathered copy could not
    // hold the sum of every row.)
    const bool gather = !nt || incy != 0;
    T *buf = gather ? static_cast<T *>(zarn_serv_allocate(GATHER * sizeof(T), 128)) : nullptr;
    if (!gather || zarn_serv_check_ptr_and_warn(buf, name)) {
        if (nt) {
            for (zint j = 0; j < n; ++j) {
                T t = alpha * xs[j * incx];
                for (zint i = 0; i < m; ++i) ys[i * incy] = F::fma1(a[i + j * lda], t, ys[i * incy]);
            }
        } else {
            for (zint j = 0; j < n; ++j) {
                T s = 0;
                for (zint i = 0; i < m; ++i) s = F::fma1(a[i + j * lda], xs[i * incx], s);
                ys[j * incy] = F::fma1(s, alpha, ys[j * incy]);
            }
        }
        return;
    }
    for (zint i0 = 0; i0 < m; i0 += GATHER) {
        zint len = min_z(GATHER, m - i0);
        if (nt) {
            for (zint i = 0; i < len; ++i) buf[i] = ys[(i0 + i) * incy];
            gemv_n<F>(len, n, alpha, a + i0, lda, xs, incx, buf);
            for (zint i = 0; i < len; ++i) ys[(i0 + i) * incy] = buf[i];
        } else {
            for (zint i = 0; i < len; ++i) buf[i] = xs[(i0 + i) * incx];
            gemv_t<F>(len, n, alpha, a + i0, lda, buf, ys, incy);
        }
    }
    zarn_serv_deallocate(buf);
}

// a_j := fma(f_j, x, a_j) for four columns at once: x is read once for the
// four, and four streams of A are in flight (a column at a time leaves a
// single core short of memory parallelism on long columns).  Every element
// gets the same single multiply-add as axpy gives it.  Far keeps asking
// for A's lines 1 KiB ahead, for matrices that come from memory.
template <typename F, bool Far>
void axpy_unit4(zint m, const typename F::T *f, const typename F::T *x, typename F::T *a, zint lda) {
    typedef typename F::V V;
    const zint W = F::W;
    const V f0 = F::set1(f[0]), f1 = F::set1(f[1]), f2 = F::set1(f[2]), f3 = F::set1(f[3]);
    typename F::T *a0 = a, *a1 = a + lda, *a2 = a + 2 * lda, *a3 = a + 3 * lda;
    typename F::T *const cols[4] = {a0, a1, a2, a3};
    auto part = [&](zint at, zint len) {
        const typename F::M r = F::first(len);
        const V xi = F::load_m(x + at, r);
        F::store_m(a0 + at, F::fma(f0, xi, F::load_m(a0 + at, r)), r);
        F::store_m(a1 + at, F::fma(f1, xi, F::load_m(a1 + at, r)), r);
        F::store_m(a2 + at, F::fma(f2, xi, F::load_m(a2 + at, r)), r);
        F::store_m(a3 + at, F::fma(f3, xi, F::load_m(a3 + at, r)), r);
    };
    // One first block aligns the four columns (or two of them on AVX-512).
    zint i = columns_align<F>(lda) ? head_to_align<F>(a0, m) : 0;
    if (i > 0) part(0, i);
    for (; i + W <= m; i += W) {
        const V xi = F::load(x + i);
        if (Far)
            for (const typename F::T *c : cols) _mm_prefetch(reinterpret_cast<const char *>(c + i) + 1024, _MM_HINT_T0);
        F::store(a0 + i, F::fma(f0, xi, F::load(a0 + i)));
        F::store(a1 + i, F::fma(f1, xi, F::load(a1 + i)));
        F::store(a2 + i, F::fma(f2, xi, F::load(a2 + i)));
        F::store(a3 + i, F::fma(f3, xi, F::load(a3 + i)));
    }
    if (i < m) part(i, m - i);
}

template <typename F>
void ger(zint m, zint n, typename F::T alpha, const typename F::T *x, zint incx, const typename F::T *y, zint incy,
         typename F::T *a, zint lda) {
    typedef typename F::T T;
    if (m == 0 || n == 0 || alpha == 0) return;
    const T *ys = vec_start(y, n, incy);
    if (incx == 1) {
        zint j = 0;
        const bool far = static_cast<double>(m) * static_cast<double>(n) * sizeof(T) > 16.0 * (1 << 20);
        // Four columns at once where all four take part (a zero y_j leaves
        // its column untouched, NaN and all) and the columns do not overlap.
        if (lda >= m)
            for (; j + 4 <= n; j += 4) {
                // A column takes part when y_j and alpha y_j are non-zero (an
                // underflowed factor leaves it alone, as axpy does).
                T f[4];
                bool all = true;
                for (int k = 0; k < 4; ++k) {
                    f[k] = alpha * ys[(j + k) * incy];
                    if (ys[(j + k) * incy] == 0 || f[k] == 0) f[k] = 0, all = false;
                }
                if (all) {
                    if (far)
                        axpy_unit4<F, true>(m, f, x, a + j * lda, lda);
                    else
                        axpy_unit4<F, false>(m, f, x, a + j * lda, lda);
                } else {
                    for (int k = 0; k < 4; ++k)
                        if (f[k] != 0) axpy<F>(m, f[k], x, 1, a + (j + k) * lda, 1);
                }
            }
        for (; j < n; ++j)
            if (ys[j * incy] != 0) axpy<F>(m, alpha * ys[j * incy], x, 1, a + j * lda, 1);
        return;
    }
    // Strided x: gather 512 elements at a time and update every column from
    // the buffer.
    const T *xs = vec_start(x, m, incx);
    alignas(64) T buf[GATHER];
    for (zint i0 = 0; i0 < m; i0 += GATHER) {
        zint len = min_z(GATHER, m - i0);
        for (zint i = 0; i < len; ++i) buf[i] = xs[(i0 + i) * incx];
        for (zint j = 0; j < n; ++j) {
            T yj = ys[j * incy];
            if (yj != 0) axpy<F>(len, alpha * yj, buf, 1, a + i0 + j * lda, 1);
        }
    }
}

// The family's multiply-add (the rank-1 product is gemmger_cols over it).
template <typename F> using madd = madd_fused<F>;

} // namespace fused

#endif
