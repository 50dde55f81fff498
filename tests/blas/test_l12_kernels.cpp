// Level-1 and level-2 kernels of every kernel set against long-double
// references, over tables of shapes, increments, alignments and scalars;
// the edge cases that must leave data untouched; and the reproducible set's
// independence from alignment.
#include <gtest/gtest.h>

#include <cmath>

#include "l12_test_util.h"

using namespace l12t;

namespace {

// NaN serves as a scalar and as data. It compares unequal to itself, which is one reason why the
// checks for untouched data compare bits.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Most sizes lie at or next to a power of two, so kernels run with whole blocks alone, with one
// element missing and with one left over. 0 covers the empty vector, and 257 and 1031 repeat the
// block loops many times.
const zint kSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257, 1031};

template <typename T> class L12Kernels : public ::testing::Test {};
typedef ::testing::Types<float, double> Precisions;
TYPED_TEST_SUITE(L12Kernels, Precisions);

// The statement after the macro becomes the else branch, so it can be a block or a nest of loops,
// and an else written after it cannot attach to the hidden if. A continue placed directly in that
// block moves on to the next set, which the tests for fused or portable sets rely on. Inside a
// nested loop it acts on that loop instead.
#define FOR_EACH_SET(s)                                                                                                \
    for (const kset &s : all_sets())                                                                                   \
        if (!s.supported()) {                                                                                          \
            continue;                                                                                                  \
        } else

TYPED_TEST(L12Kernels, AxpyMatchesReference) {
    typedef TypeParam T;
    // The pairs mix both directions and include increment 0 on either side. With incx 0 one
    // element of x feeds the whole of y; with incy 0 the products pile up in one element of y and
    // need a reference of their own.
    const zint incs[][2] = {{1, 1},  {2, 1},   {1, 2}, {-1, 1}, {1, -1}, {-3, 2},
                            {2, -3}, {-1, -1}, {1, 0}, {-2, 0}, {0, 1}};
    const double alphas[] = {0.7, 0, 1, -1, kNaN};
    std::mt19937 g(1);
    FOR_EACH_SET(s)
    for (zint n : kSizes)
        for (auto &inc : incs)
            for (zint shift : {0, 1})
                for (double al : alphas) {
                    strided<T> x(n, inc[0], shift, g), y(n, inc[1], shift, g);
                    if (n > 2) x.at(n / 2) = static_cast<T>(kNaN) * (al == 0); // NaN in x with alpha 0
                    // The copy takes y's whole storage, not just the n elements, so that writes
                    // between or beside them can be found later.
                    std::vector<T> y0 = y.buf;
                    const T alpha = static_cast<T>(al);
                    zint nn = n, ix = inc[0], iy = inc[1];
                    s.get<T>().axpy(&nn, &alpha, x.base(), &ix, y.base(), &iy);
                    SCOPED_TRACE(std::string(s.name) + " n=" + std::to_string(n) + " incx=" + std::to_string(ix) +
                                 " incy=" + std::to_string(iy) + " shift=" + std::to_string(shift) +
                                 " alpha=" + std::to_string(al));
                    // With alpha 0, y must keep its bits even where x holds a NaN, so multiplying
                    // by zero and adding is not good enough.
                    if (n == 0 || al == 0) {
                        ASSERT_TRUE(same_bits(y.buf.data(), y0.data(), y0.size()));
                        continue;
                    }
                    // yr starts as y was before the call. Each element that passes its check is
                    // then copied into it from the kernel's result, so the bit comparison at the
                    // end can fail only through a write outside the vector.
                    strided<T> yr = y;
                    yr.buf = y0;
                    if (iy == 0) {
                        long double want = yr.at(0), mag = fabsl(want);
                        for (zint i = 0; i < n; ++i) {
                            long double p = (long double)alpha * x.at(i);
                            want += p;
                            mag += fabsl(p);
                        }
                        // The order of summation is free here, so the bound grows with n and with
                        // the sum of magnitudes: for n = 4 it is 12 eps times mag. Scaling by the
                        // result alone would be too strict when terms cancel.
                        ASSERT_TRUE(close(y.at(0), want, 2 * (n + 2) * eps<T>() * mag))
                            << y.at(0) << " vs " << (double)want;
                    } else {
                        for (zint i = 0; i < n; ++i) {
                            long double p = (long double)alpha * x.at(i);
                            long double want = p + yr.at(i);
                            // Each element takes at most a product and a sum, so this bound does
                            // not grow with n. It holds for fused and separate arithmetic alike.
                            ASSERT_TRUE(close(y.at(i), want, 2 * eps<T>() * (fabsl(p) + fabsl((long double)yr.at(i)))))
                                << "element " << i;
                            yr.at(i) = y.at(i);
                        }
                        ASSERT_TRUE(same_bits(y.buf.data(), yr.buf.data(), y0.size())) << "wrote outside the vector";
                    }
                }
}

// A long axpy (past the length from which avx512 takes half-width steps)
// is one rounding per element (a fused multiply-add on the fused sets, a
// multiply and an add on the others) wherever x sits against y, and writes
// nothing outside y.
TYPED_TEST(L12Kernels, LongAxpyElementwise) {
    typedef TypeParam T;
    // The odd length leaves a remainder after blocks of any even size. line is the number of
    // elements in 64 bytes, 16 floats or 8 doubles.
    const zint n = 300007, line = 64 / sizeof(T);
    std::mt19937 g(14);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<T> xs(n + 2 * line), y0(n);
    for (auto *v : {&xs, &y0})
        for (auto &e : *v) e = static_cast<T>(u(g));
    const T alpha = static_cast<T>(0.37), guard = static_cast<T>(-777.25);
    FOR_EACH_SET(s)
    for (zint ox : {zint(0), zint(1), zint(2), line - 1}) {
        // The three extra lines leave guards on both sides wherever the allocation starts. For
        // double, alignment skips at most 7 elements and the offset takes 10 more, so at least 7
        // of the 24 extra elements remain behind y.
        std::vector<T> store(n + 3 * line, guard);
        T *y = store.data();
        while (reinterpret_cast<uintptr_t>(y) % 64 != 0) ++y;
        y += line + 2; // 16 bytes (double) or 8 (float) past a line, like a JVM array
        memcpy(y, y0.data(), n * sizeof(T));
        const T *x = xs.data() + ox;
        zint nn = n, one = 1;
        s.get<T>().axpy(&nn, &alpha, x, &one, y, &one);
        for (zint i = 0; i < n; ++i) {
            // The comparison is on bits, so the reference has to round as often as the kernel
            // does. A fused multiply-add rounds once, a separate product and sum twice, and the
            // two can differ in the last place.
            const T want = s.fused ? std::fma(alpha, x[i], y0[i]) : static_cast<T>(alpha * x[i]) + y0[i];
            ASSERT_TRUE(same_bits(&y[i], &want, 1)) << s.name << " x offset " << ox << " element " << i;
        }
        // The scan covers the whole allocation and skips just the n elements of y, so a store that
        // ran past either end shows up as a changed guard.
        for (const T *q = store.data(); q < store.data() + store.size(); ++q)
            if (q < y || q >= y + n) ASSERT_TRUE(same_bits(q, &guard, 1)) << s.name << ": wrote outside y";
    }
}

TYPED_TEST(L12Kernels, DotMatchesReference) {
    typedef TypeParam T;
    const zint incs[][2] = {{1, 1}, {-1, -1}, {2, 1}, {1, -1}, {-3, 2}, {0, 1}, {1, 0}};
    std::mt19937 g(2);
    FOR_EACH_SET(s)
    for (zint n : kSizes)
        for (auto &inc : incs)
            for (zint shift : {0, 1}) {
                // y gets the opposite shift from x, so the two vectors are placed differently in
                // each case.
                strided<T> x(n, inc[0], shift, g), y(n, inc[1], 1 - shift, g);
                zint nn = n, ix = inc[0], iy = inc[1];
                T got = s.get<T>().dot(&nn, x.base(), &ix, y.base(), &iy);
                long double want = 0, mag = 0;
                for (zint i = 0; i < n; ++i) {
                    long double p = (long double)x.at(i) * y.at(i);
                    want += p;
                    mag += fabsl(p);
                }
                // The bound uses the sum of the absolute products because the result itself may be
                // near 0 through cancellation. For n = 0 both the wanted value and the bound are
                // 0.
                ASSERT_TRUE(close(got, want, 2 * (n + 2) * eps<T>() * mag))
                    << s.name << " n=" << n << " incx=" << ix << " incy=" << iy << ": " << got << " vs "
                    << (double)want;
            }
    // The empty and negative lengths give 0.
    FOR_EACH_SET(s)
    for (zint n : {0, -5}) {
        // The single element is 1, so a kernel that ran even one step would return something other
        // than 0.
        T v[1] = {1};
        zint one = 1;
        EXPECT_EQ(s.get<T>().dot(&n, v, &one, v, &one), T(0)) << s.name;
    }
}

// The portable form reads incx = incy = -1 from the base, like 1 and 1.
TYPED_TEST(L12Kernels, PortableDotIgnoresDirectionOfBothVectors) {
    typedef TypeParam T;
    std::mt19937 g(3);
    FOR_EACH_SET(s) {
        // The equality is asked of the portable sets only. On the fused sets both directions are
        // held just to the error bound of the reference test.
        if (s.fused) continue;
        for (zint n : kSizes) {
            strided<T> x(n, 1, 0, g), y(n, 1, 1, g);
            zint nn = n, p = 1, m = -1;
            T a = s.get<T>().dot(&nn, x.base(), &p, y.base(), &p);
            // With both increments at -1 the same pairs are multiplied, but starting from the far
            // end they would be added in reverse order and could round differently. Equal bits
            // therefore show that the order of the forward call is kept.
            T b = s.get<T>().dot(&nn, x.base(), &m, y.base(), &m);
            ASSERT_TRUE(same_bits(&a, &b, 1)) << s.name << " n=" << n;
        }
    }
}

TYPED_TEST(L12Kernels, ScalMatchesReference) {
    typedef TypeParam T;
    const double alphas[] = {0.7, 0, 1, -1, kNaN};
    std::mt19937 g(4);
    FOR_EACH_SET(s)
    for (zint n : kSizes)
        for (zint inc : {1, 2, -1, -3, 0})
            for (zint shift : {0, 1})
                for (double al : alphas) {
                    strided<T> x(n, inc, shift, g);
                    // The reference below is the plain product for each alpha, so with alpha 0
                    // this element is still expected to be NaN, not a stored zero.
                    if (n > 1) x.at(n - 1) = static_cast<T>(kNaN);
                    std::vector<T> x0 = x.buf;
                    const T alpha = static_cast<T>(al);
                    zint nn = n, ix = inc;
                    s.get<T>().scal(&nn, &alpha, x.base(), &ix);
                    strided<T> xr = x;
                    xr.buf = x0;
                    // With increment 0 the n multiplications fall on one element, so the reference
                    // repeats them and rounds to T after each one. For n = 0 the element stays as
                    // it was.
                    if (inc == 0) {
                        long double want = xr.at(0);
                        for (zint i = 0; i < n; ++i) want = static_cast<T>(want * alpha);
                        ASSERT_TRUE(close(x.at(0), want, 0)) << s.name << " n=" << n;
                        continue;
                    }
                    for (zint i = 0; i < n; ++i) {
                        long double want = (long double)alpha * xr.at(i);
                        // A single multiplication rounds once, so the bound is one eps of the
                        // result.
                        ASSERT_TRUE(close(x.at(i), want, eps<T>() * fabsl(want)))
                            << s.name << " n=" << n << " inc=" << inc << " i=" << i;
                        xr.at(i) = x.at(i);
                    }
                    ASSERT_TRUE(same_bits(x.buf.data(), xr.buf.data(), x0.size()));
                }
    // incx = -1 scales the same elements as incx = 1.
    FOR_EACH_SET(s) {
        // Scaling treats elements independently, so the direction of travel cannot change the
        // result and the two buffers must agree to the bit.
        strided<T> a(37, 1, 0, g);
        std::vector<T> b = a.buf;
        zint n = 37, p = 1, m = -1;
        T alpha = T(0.3);
        s.get<T>().scal(&n, &alpha, a.base(), &p);
        s.get<T>().scal(&n, &alpha, b.data(), &m);
        EXPECT_TRUE(same_bits(a.buf.data(), b.data(), b.size())) << s.name;
    }
}

TYPED_TEST(L12Kernels, CopyMatchesReference) {
    typedef TypeParam T;
    const zint incs[][2] = {{1, 1}, {2, 1}, {-1, 1}, {1, -3}, {0, 1}, {1, 0}};
    std::mt19937 g(5);
    FOR_EACH_SET(s)
    for (zint n : {0, 1, 7, 8, 9, 33, 1031, 5000})
        for (auto &inc : incs)
            for (zint shift : {0, 1}) {
                strided<T> x(n, inc[0], shift, g), y(n, inc[1], 1 - shift, g);
                strided<T> yr = y;
                zint nn = n, ix = inc[0], iy = inc[1];
                s.get<T>().copy(&nn, x.base(), &ix, y.base(), &iy);
                // The loop runs upwards so that with incy 0 the last element of x is the one that
                // stays in y. A copy does no arithmetic, so the comparison that follows allows no
                // tolerance.
                for (zint i = 0; i < n; ++i) yr.at(i) = x.at(i);
                ASSERT_TRUE(same_bits(y.buf.data(), yr.buf.data(), y.buf.size()))
                    << s.name << " n=" << n << " incx=" << ix << " incy=" << iy;
            }
}

// gemv of one set against the reference; y is NaN beforehand when beta = 0.
template <typename T>
void check_gemv(const kset &s, char trans, zint m, zint n, zint lda, zint incx, zint incy, zint shift, double al,
                double be, std::mt19937 &g) {
    // The transpose option decides which dimension each vector follows: x has n elements and y has
    // m for N, the reverse for T. The buffers and the reference loops both use these lengths.
    const bool nt = trans == 'N';
    const zint lenx = nt ? n : m, leny = nt ? m : n;
    // Counting at least one column keeps the matrix storage non-empty when n is 0, and shift moves
    // the start of A by one element without running past the end.
    std::vector<T> a(static_cast<size_t>(lda * (n > 0 ? n : 1) + shift + 4));
    std::uniform_real_distribution<double> u(-1, 1);
    for (auto &v : a) v = static_cast<T>(u(g));
    strided<T> x(lenx, incx, shift, g), y(leny, incy, 1 - shift, g);
    // With beta 0 the old y must be ignored and overwritten. Multiplying it by 0 would keep the
    // NaN and fail the comparison.
    if (be == 0)
        for (zint i = 0; i < leny; ++i) y.at(i) = static_cast<T>(kNaN);
    std::vector<T> y0 = y.buf;
    const T alpha = static_cast<T>(al), beta = static_cast<T>(be);
    const T *A = a.data() + shift;
    s.get<T>().gemv(&trans, &m, &n, &alpha, A, &lda, x.base(), &incx, &beta, y.base(), &incy, 1);
    std::string where = std::string(s.name) + " " + trans + " m=" + std::to_string(m) + " n=" + std::to_string(n) +
                        " lda=" + std::to_string(lda) + " incx=" + std::to_string(incx) +
                        " incy=" + std::to_string(incy) + " alpha=" + std::to_string(al) +
                        " beta=" + std::to_string(be);
    // An empty matrix leaves y alone whatever beta is. With m = 0, n = 5 and T, y has five
    // elements, and beta 0 must not clear them: they keep their NaNs.
    if (m == 0 || n == 0 || (al == 0 && be == 1)) {
        ASSERT_TRUE(same_bits(y.buf.data(), y0.data(), y0.size())) << where;
        return;
    }
    strided<T> yr = y;
    yr.buf = y0;
    for (zint j = 0; j < leny; ++j) {
        long double sum = 0, mag = 0;
        // With alpha 0 neither A nor x enters the reference, which leaves beta * y.
        if (al != 0)
            for (zint i = 0; i < lenx; ++i) {
                // Storage is by columns, so element (j, i) lies at j + i * lda. The transposed
                // case walks down column j instead.
                long double e = nt ? A[j + i * lda] : A[i + j * lda];
                sum += e * x.at(i);
                mag += fabsl(e * x.at(i));
            }
        long double yb = be == 0 ? 0 : (long double)beta * yr.at(j);
        long double want = (long double)alpha * sum + yb;
        // Each element is a sum of lenx products plus the scaled y, so the bound grows with lenx
        // and adds up the magnitudes of both parts.
        long double bound = 3 * (lenx + 4) * eps<T>() * (fabsl((long double)alpha) * mag + fabsl(yb));
        ASSERT_TRUE(close(y.at(j), want, bound))
            << where << " element " << j << ": " << y.at(j) << " vs " << (double)want;
        // As in the axpy test, accepted elements are copied into the model of y, so the final
        // comparison sees stray writes alone.
        yr.at(j) = y.at(j);
    }
    ASSERT_TRUE(same_bits(y.buf.data(), yr.buf.data(), y0.size())) << where << ": wrote outside y";
}

TYPED_TEST(L12Kernels, GemvMatchesReference) {
    typedef TypeParam T;
    // The shapes cover a matrix empty in either dimension, a single element, and long thin ones
    // both ways. Each is run with the smallest valid lda and with three more: 8 rows use 8 and 11,
    // and 0 rows use 1 and 4.
    const zint shapes[][2] = {{0, 5},   {5, 0},  {1, 1},   {3, 5},   {8, 8},    {17, 9},
                              {33, 65}, {64, 3}, {600, 7}, {7, 600}, {130, 131}};
    const zint incs[][2] = {{1, 1}, {2, -1}, {-3, 2}, {-1, -3}};
    // These are pairs of alpha and beta. {0, 1} must leave y alone, {0, 0} must clear it, {0, 0.5}
    // must only scale it, and {1, 0} must overwrite it. The NaN pairs put the NaN in one scalar at
    // a time.
    const double ab[][2] = {{0.7, 0.3}, {0, 1}, {1, 0}, {-1, -1}, {kNaN, 1}, {0.7, kNaN}, {0, 0}, {1, 1}, {0, 0.5}};
    std::mt19937 g(6);
    FOR_EACH_SET(s)
    for (char trans : {'N', 'T'})
        for (auto &sh : shapes)
            for (auto &inc : incs)
                for (zint v : {0, 1})
                    for (auto &p : ab)
                        check_gemv<T>(s, trans, sh[0], sh[1], (sh[0] > 1 ? sh[0] : 1) + 3 * v, inc[0], inc[1], v, p[0],
                                      p[1], g);
    // Lower-case and conjugate-transpose options.
    FOR_EACH_SET(s)
    for (char trans : {'n', 't', 'C', 'c'}) {
        std::vector<T> a(20, T(0.5)), x(5, T(1)), y(5, T(1));
        zint m = 4, n = 5, lda = 4, one = 1;
        T alpha = 1, beta = 0;
        s.get<T>().gemv(&trans, &m, &n, &alpha, a.data(), &lda, x.data(), &one, &beta, y.data(), &one, 1);
        // Clearing bit 0x20 turns a lower-case ASCII letter into its capital, so n and N take the
        // same branch. C and c count as transposed, since conjugation changes nothing for real
        // numbers.
        const bool nt = (trans & 0xDF) == 'N';
        // Each entry of A is 0.5 and each x is 1: a row of five columns sums to 2.5, and a column
        // of four rows to 2.0.
        for (zint j = 0; j < (nt ? m : n); ++j) EXPECT_EQ(y[j], T(nt ? 2.5 : 2.0)) << s.name << " " << trans;
    }
}

TYPED_TEST(L12Kernels, GerMatchesReference) {
    typedef TypeParam T;
    const zint shapes[][2] = {{0, 3}, {3, 0}, {1, 1}, {7, 5}, {33, 9}, {600, 4}, {1100, 3}};
    const zint incs[][2] = {{1, 1}, {2, -1}, {-3, 2}, {-1, 1}};
    std::mt19937 g(7);
    FOR_EACH_SET(s)
    for (auto &sh : shapes)
        for (auto &inc : incs)
            for (double al : {0.7, 0.0, -1.0}) {
                // lda is m + 2, so each column ends in two rows that do not belong to the matrix
                // and must keep their bits.
                zint m = sh[0], n = sh[1], lda = m + 2, ix = inc[0], iy = inc[1];
                strided<T> x(m, ix, 0, g), y(n, iy, 1, g);
                std::vector<T> a(static_cast<size_t>(lda * (n > 0 ? n : 1)));
                std::uniform_real_distribution<double> u(-1, 1);
                for (auto &v : a) v = static_cast<T>(u(g));
                // Column 1 has y_1 = 0 and holds a NaN that must survive.
                if (n > 1 && m > 0) {
                    y.at(1) = 0;
                    a[1 * lda] = static_cast<T>(kNaN);
                }
                std::vector<T> a0 = a;
                const T alpha = static_cast<T>(al);
                s.get<T>().ger(&m, &n, &alpha, x.base(), &ix, y.base(), &iy, a.data(), &lda);
                for (zint j = 0; j < n; ++j)
                    for (zint i = 0; i < lda; ++i) {
                        size_t k = static_cast<size_t>(i + j * lda);
                        // Three kinds of element must stay bit for bit: the padding rows,
                        // everything when alpha is 0, and columns whose y is 0. For the last kind
                        // the NaN in column 1 shows that the check is on bits and not on values.
                        if (i >= m || al == 0 || y.at(j) == 0) {
                            ASSERT_TRUE(same_bits(&a[k], &a0[k], 1)) << s.name << " untouched " << i << "," << j;
                            continue;
                        }
                        long double p = (long double)alpha * y.at(j) * x.at(i);
                        // Alpha times y, that product times x, and the final sum round at most
                        // three times, hence the factor 3.
                        ASSERT_TRUE(close(a[k], p + a0[k], 3 * eps<T>() * (fabsl(p) + fabsl((long double)a0[k]))))
                            << s.name << " m=" << m << " n=" << n << " incx=" << ix << " incy=" << iy << " at " << i
                            << "," << j;
                    }
            }
}

TYPED_TEST(L12Kernels, GemmgerMatchesReference) {
    typedef TypeParam T;
    const zint shapes[][2] = {{0, 3}, {1, 1}, {7, 5}, {17, 9}, {64, 3}};
    std::mt19937 g(8);
    FOR_EACH_SET(s)
    for (auto &sh : shapes)
        for (zint ix : {1, 2, -1})
            for (double al : {0.7, 0.0})
                for (double be : {0.0, 1.0, -1.0, 0.3}) {
                    // One padding row follows each column. For m = 0 the leading dimension is 1
                    // and c holds nothing but padding, so no value of beta may change it.
                    zint m = sh[0], n = sh[1], ldc = m + 1, iy = 1;
                    strided<T> x(m, ix, 0, g), y(n, iy, 0, g);
                    std::vector<T> c(static_cast<size_t>(ldc * n) + 1);
                    std::uniform_real_distribution<double> u(-1, 1);
                    // With beta 0 the old contents must not be read, so they are filled with NaN,
                    // which would survive a multiplication by 0.
                    for (auto &v : c) v = be == 0 ? static_cast<T>(kNaN) : static_cast<T>(u(g));
                    std::vector<T> c0 = c;
                    const T alpha = static_cast<T>(al), beta = static_cast<T>(be);
                    s.get<T>().gemmger("N", "N", &m, &n, &alpha, x.base(), &ix, y.base(), &iy, &beta, c.data(), &ldc);
                    for (zint j = 0; j < n; ++j)
                        for (zint i = 0; i < ldc; ++i) {
                            size_t k = static_cast<size_t>(i + j * ldc);
                            if (i >= m) {
                                ASSERT_TRUE(same_bits(&c[k], &c0[k], 1));
                                continue;
                            }
                            long double p = (long double)alpha * y.at(j) * x.at(i);
                            // Unlike ger, an alpha of 0 is no reason to leave the matrix alone:
                            // beta * c is still due. With alpha 0 and beta 0.3 each element
                            // shrinks to 0.3 of its value.
                            long double b = be == 0 ? 0 : (long double)beta * c0[k];
                            ASSERT_TRUE(close(c[k], p + b, 3 * eps<T>() * (fabsl(p) + fabsl(b))))
                                << s.name << " m=" << m << " n=" << n << " incx=" << ix << " alpha=" << al
                                << " beta=" << be;
                        }
                }
}

// The reproducible set gives the same bits when every array is moved by
// one element.
TYPED_TEST(L12Kernels, ReproducibleSetIgnoresAlignment) {
    typedef TypeParam T;
    const kset &s = all_sets()[0];
    // The set is taken by position, so the name is checked first. A reordered table would
    // otherwise put another set through this test.
    ASSERT_STREQ(s.name, "cnr_def");
    std::mt19937 g(9);
    std::uniform_real_distribution<double> u(-1, 1);
    for (zint n : kSizes) {
        // The extra three rows keep m and n apart, so an exchange of the two would show, and leave
        // the vectors of length m non-empty even when n is 0.
        const zint m = n + 3;
        std::vector<T> src(static_cast<size_t>(3 * m * (n + 1) + 64));
        for (auto &v : src) v = static_cast<T>(u(g));
        T res[2][4];
        std::vector<T> outs[2][4];
        for (int sh = 0; sh < 2; ++sh) {
            std::vector<T> buf(src.size() + 8);
            // Both passes copy from the same source positions and differ only in sh, so the values
            // are identical and the addresses one element apart.
            auto place = [&](size_t off, size_t len) {
                T *p = buf.data() + sh + off;
                memcpy(p, src.data() + off, len * sizeof(T));
                return p;
            };
            // The arrays share one buffer with eight elements between them: x fills [0, m), y
            // starts at m + 8 and A at 2m + 16.
            T *x = place(0, m), *y = place(m + 8, m), *a = place(2 * m + 16, m * (n + 1));
            zint one = 1, lda = m;
            T alpha = T(0.37), beta = T(-0.61);
            res[sh][0] = s.get<T>().dot(&n, x, &one, y, &one);
            // From here each operation works on what earlier ones produced: y goes into gemv, its
            // result into the transposed gemv, and both vectors into ger. A difference in one step
            // therefore carries into the later outputs, so the first output that fails is the one
            // to look at.
            s.get<T>().axpy(&n, &alpha, x, &one, y, &one);
            outs[sh][0].assign(y, y + n);
            s.get<T>().gemv("N", &m, &n, &alpha, a, &lda, x, &one, &beta, y, &one, 1);
            outs[sh][1].assign(y, y + m);
            s.get<T>().gemv("T", &m, &n, &alpha, a, &lda, y, &one, &beta, x, &one, 1);
            outs[sh][2].assign(x, x + n);
            s.get<T>().ger(&m, &n, &alpha, x, &one, y, &one, a, &lda);
            outs[sh][3].assign(a, a + m * n);
        }
        EXPECT_TRUE(same_bits(&res[0][0], &res[1][0], 1)) << "dot n=" << n;
        // For n = 0 the outputs are empty and the vector comparison settles them before any data
        // pointer is used. Where values compare unequal, as NaNs do, the bits decide.
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(outs[0][k] == outs[1][k] || same_bits(outs[0][k].data(), outs[1][k].data(), outs[0][k].size()))
                << "output " << k << " n=" << n;
    }
}

// Every set gives the same bits wherever the arrays start within a 64-byte
// line (the fused sets run a masked first block up to the output's vector
// boundary, so each offset takes another first block), and writes nothing
// outside them.  x, y and A each move through all element offsets, together
// and apart; leading dimensions a whole number of vectors (every column
// aligned alike), a multiple of half a 64-byte vector (every other column)
// and neither.
TYPED_TEST(L12Kernels, EverySetIgnoresAlignment) {
    typedef TypeParam T;
    const zint line = 64 / sizeof(T);
    const zint lens[] = {63, 64, 65, 100, 257};
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(-1, 1);
    FOR_EACH_SET(s)
    for (zint n : lens)
        for (zint extra : {zint(0), zint(3), zint(8)}) {
            // m equals n because x and y change roles during a run: x is read with n elements and
            // later written with m. The nine columns are enough for grouped columns as well as a
            // single one left over.
            const zint m = n, lda = m + extra, cols = 9;
            std::vector<T> xv(n), yv(m), av(lda * cols);
            for (auto *v : {&xv, &yv, &av})
                for (auto &e : *v) e = static_cast<T>(u(g));
            struct result {
                T dot;
                std::vector<T> axpy, scal, gemv_n, gemv_t, ger;
            };
            // Runs every operation on copies placed at element offsets ox, oy,
            // oa of 64-byte aligned buffers whose other elements are guards.
            auto run = [&](zint ox, zint oy, zint oa) {
                const T guard = static_cast<T>(-777.25);
                // The pointer returned points into store, so store must outlive it and must not be
                // resized. For float, alignment takes up to 15 elements, the front guard 16 and
                // the offset up to 15, in all 46 of the 48 extra, so at least two guards remain
                // behind the data.
                auto placed = [&](const std::vector<T> &src, zint off, std::vector<T> &store) {
                    store.assign(src.size() + 2 * line + 16, guard);
                    T *base = store.data();
                    while (reinterpret_cast<uintptr_t>(base) % 64 != 0) ++base;
                    T *p = base + line + off;
                    memcpy(p, src.data(), src.size() * sizeof(T));
                    return p;
                };
                auto untouched = [&](const std::vector<T> &store, const T *p, zint len) {
                    // The scan covers the whole allocation, including elements skipped for
                    // alignment, and compares bits.
                    for (const T *q = store.data(); q < store.data() + store.size(); ++q)
                        if ((q < p || q >= p + len) && !same_bits(q, &guard, 1)) return false;
                    return true;
                };
                std::vector<T> sx, sy, sa;
                result r;
                const zint one = 1;
                const T alpha = static_cast<T>(0.37), beta = static_cast<T>(-0.61);
                T *x = placed(xv, ox, sx), *y = placed(yv, oy, sy);
                r.dot = s.get<T>().dot(&n, x, &one, y, &one);
                // The calls are chained, so y holds the axpy result when scal runs and the scaled
                // vector when gemv reads it. Each stage is copied into r at once because later
                // calls overwrite it.
                s.get<T>().axpy(&n, &alpha, x, &one, y, &one);
                r.axpy.assign(y, y + n);
                s.get<T>().scal(&n, &beta, y, &one);
                r.scal.assign(y, y + n);
                T *a = placed(av, oa, sa);
                s.get<T>().gemv("N", &m, &cols, &alpha, a, &lda, y, &one, &beta, x, &one, 1);
                r.gemv_n.assign(x, x + m);
                // The transposed product writes only the first nine elements of y, which are also
                // the ones that ger reads as its column factors.
                s.get<T>().gemv("T", &m, &cols, &alpha, a, &lda, x, &one, &beta, y, &one, 1);
                r.gemv_t.assign(y, y + cols);
                s.get<T>().ger(&m, &cols, &alpha, x, &one, y, &one, a, &lda);
                r.ger.assign(a, a + lda * cols);
                // This has to be EXPECT: a fatal assertion returns without a value, which a lambda
                // returning a result does not allow.
                EXPECT_TRUE(untouched(sx, x, n) && untouched(sy, y, n) && untouched(sa, a, lda * cols))
                    << "wrote outside the arrays";
                return r;
            };
            // The run with all three arrays on a 64-byte boundary gives the bits that the other
            // placements must match.
            const result want = run(0, 0, 0);
            for (zint o = 0; o < line; ++o) {
                const zint offsets[2][3] = {{o, o, o}, {o, (5 * o + 3) % line, (7 * o + 1) % line}};
                for (const auto &off : offsets) {
                    SCOPED_TRACE(std::string(s.name) + " n=" + std::to_string(n) + " lda=" + std::to_string(lda) +
                                 " offsets x " + std::to_string(off[0]) + " y " + std::to_string(off[1]) + " A " +
                                 std::to_string(off[2]));
                    const result got = run(off[0], off[1], off[2]);
                    ASSERT_TRUE(same_bits(&got.dot, &want.dot, 1)) << "dot";
                    const struct {
                        const char *name;
                        const std::vector<T> &got, &want;
                    } outputs[] = {{"axpy", got.axpy, want.axpy},
                                   {"scal", got.scal, want.scal},
                                   {"gemv N", got.gemv_n, want.gemv_n},
                                   {"gemv T", got.gemv_t, want.gemv_t},
                                   {"ger", got.ger, want.ger}};
                    for (const auto &o : outputs)
                        ASSERT_TRUE(same_bits(o.got.data(), o.want.data(), o.got.size())) << o.name;
                }
            }
        }
}

// The portable incy = 0 rule: even and odd products in two partial sums.
TYPED_TEST(L12Kernels, PortableAxpyIntoOneElementOrder) {
    typedef TypeParam T;
    std::mt19937 g(10);
    std::uniform_real_distribution<double> u(-1, 1);
    FOR_EACH_SET(s) {
        if (s.fused) continue;
        for (zint n : {1, 2, 5, 8, 33}) {
            std::vector<T> x(n);
            for (auto &v : x) v = static_cast<T>(u(g));
            T y = T(0.25), alpha = T(0.3);
            // The old y goes into the even sum only, and the odd sum starts at 0. Starting both
            // from y would count it twice.
            T pe = y, po = 0;
            for (zint i = 0; i + 1 < n; i += 2) {
                pe = pe + x[i] * alpha;
                po = po + x[i + 1] * alpha;
            }
            T want = pe + po;
            // An odd last product is added after the two sums are joined. For n = 5, pe takes
            // elements 0 and 2, po takes 1 and 3, and element 4 goes onto pe + po.
            if (n & 1) want = want + x[n - 1] * alpha;
            zint nn = n, one = 1, zero = 0;
            s.get<T>().axpy(&nn, &alpha, x.data(), &one, &y, &zero);
            EXPECT_TRUE(same_bits(&y, &want, 1)) << s.name << " n=" << n;
        }
    }
}

// The portable dot schedule, written out for one length that uses every step.
TYPED_TEST(L12Kernels, PortableDotSchedule) {
    typedef TypeParam T;
    // The length is 63, a sum of one step of each size: 32, 16, 8 and 4 elements, and then three
    // single ones.
    const zint n = 32 + 16 + 8 + 4 + 3;
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<T> x(n), y(n);
    for (zint i = 0; i < n; ++i) x[i] = static_cast<T>(u(g)), y[i] = static_cast<T>(u(g));
    // Four accumulators of four lanes each. vec adds four products to one of them, lane by lane,
    // and rounds the product and the sum separately.
    T a[4][4] = {};
    auto vec = [&](int acc, zint at) {
        for (int l = 0; l < 4; ++l) a[acc][l] = a[acc][l] + x[at + l] * y[at + l];
    };
    // Eight groups go round the four accumulators twice, so accumulator 0 takes elements 0 to 3
    // and then 16 to 19.
    for (int v = 0; v < 8; ++v) vec(v % 4, 4 * v);
    for (int v = 0; v < 4; ++v) vec(v, 32 + 4 * v);
    // The steps of 8 and 4 begin again at accumulator 0, which therefore takes elements 48 to 51
    // and 56 to 59, while 52 to 55 go to accumulator 1.
    vec(0, 48), vec(1, 52), vec(0, 56);
    // The three single elements are added to the first lane of accumulator 0, before any lanes are
    // joined.
    for (zint i = 60; i < n; ++i) a[0][0] = a[0][0] + x[i] * y[i];
    T l[4];
    // Accumulators are added in order within each lane, and then lanes 0 and 2 are joined with
    // lanes 1 and 3. Floating-point addition is not associative, so another grouping could change
    // the last bits.
    for (int k = 0; k < 4; ++k) l[k] = ((a[0][k] + a[1][k]) + a[2][k]) + a[3][k];
    T want = (l[0] + l[2]) + (l[1] + l[3]);
    FOR_EACH_SET(s) {
        if (s.fused) continue;
        zint nn = n, one = 1;
        T got = s.get<T>().dot(&nn, x.data(), &one, y.data(), &one);
        EXPECT_TRUE(same_bits(&got, &want, 1)) << s.name;
    }
}

// The fused dot schedule written out lane by lane (W lanes, four
// accumulators; a step of 8W adds to accumulator j the fused product of
// slice j + 4 and the rounded product of slice j; then 4W, 2W, W and a
// masked rest; the lanes summed by halves down to 128 bits, then in
// pairs), for lengths that run every step, from a few vectors to vectors
// beyond L2 and past the length from which avx512 reads half vectors.
TYPED_TEST(L12Kernels, FusedDotSchedule) {
    typedef TypeParam T;
    std::mt19937 g(12);
    std::uniform_real_distribution<double> u(-1, 1);
    FOR_EACH_SET(s) {
        if (!s.fused) continue;
        // W is the number of elements in a register of 64 bytes for avx512 and 32 bytes for the
        // other fused sets: 16 or 8 floats, 8 or 4 doubles.
        const zint W = (std::string(s.name) == "avx512" ? 64 : 32) / zint(sizeof(T));
        for (zint blocks : {zint(1), zint(40), zint(1201), zint(2600)}) {
            // The rest after the main loop is 7W + 3, less than 8W, so that loop runs exactly
            // blocks times and each smaller step once. With W = 8 and one block, n is 64 + 56 + 3
            // = 123.
            const zint n = 8 * W * blocks + 4 * W + 2 * W + W + 3;
            std::vector<T> x(n), y(n);
            for (zint i = 0; i < n; ++i) x[i] = static_cast<T>(u(g)), y[i] = static_cast<T>(u(g));
            std::vector<T> a(4 * W, T(0));
            auto fma_step = [&](zint acc, zint at, zint lanes) {
                for (zint l = 0; l < lanes; ++l) a[acc * W + l] = std::fma(x[at + l], y[at + l], a[acc * W + l]);
            };
            zint i = 0;
            for (; n - i >= 8 * W; i += 8 * W)
                for (zint j = 0; j < 4; ++j)
                    for (zint l = 0; l < W; ++l) {
                        const zint p = i + j * W + l, q = i + (j + 4) * W + l;
                        // The product from slice j is rounded first, and the one from slice j + 4
                        // is fused onto it. The two are not interchangeable, since only one of
                        // them gets its own rounding.
                        a[j * W + l] = a[j * W + l] + std::fma(x[q], y[q], static_cast<T>(x[p] * y[p]));
                    }
            for (zint j = 0; j < 4; ++j) fma_step(j, i + j * W, W);
            // The step of 2W uses accumulators 0 and 1, and the step of W returns to accumulator
            // 0.
            fma_step(0, i + 4 * W, W), fma_step(1, i + 5 * W, W), fma_step(0, i + 6 * W, W);
            // The masked rest reaches only the first three lanes of accumulator 0; its other lanes
            // keep their sums.
            fma_step(0, i + 7 * W, 3);
            std::vector<T> v(W);
            for (zint l = 0; l < W; ++l) v[l] = (a[l] + a[W + l]) + (a[2 * W + l] + a[3 * W + l]);
            zint w = W;
            // Each pass adds the upper half of the lanes to the lower half until 16 bytes are
            // left, which is four floats or two doubles. Sixteen floats go to 8 and then to 4.
            for (; w * zint(sizeof(T)) > 16; w /= 2)
                for (zint l = 0; l < w / 2; ++l) v[l] = v[l] + v[l + w / 2];
            // Four remaining lanes are added as neighbouring pairs, which is not the 0 + 2 and 1 +
            // 3 pairing of the portable schedule.
            const T want = w == 4 ? (v[0] + v[1]) + (v[2] + v[3]) : v[0] + v[1];
            zint nn = n, one = 1;
            const T got = s.get<T>().dot(&nn, x.data(), &one, y.data(), &one);
            EXPECT_TRUE(same_bits(&got, &want, 1)) << s.name << " n=" << n << " got " << got << " want " << want;
        }
    }
}

// A column's sum in gemv T does not depend on the columns beside it: a
// matrix past an L3 (which avx512 reads in half vectors, four, two and one
// column at a time) against the same columns one call each (in cache),
// bit for bit, on every set.
TYPED_TEST(L12Kernels, GemvTransposedColumnsApart) {
    typedef TypeParam T;
    const zint m = 1001, lda = m + 3, one = 1;
    // The column count fills about 36 MiB, is cut to a multiple of four and then raised by 3, so
    // groups of four leave a group of two and a single column. For double a column takes 8032
    // bytes, which gives 4699, then 4696, then 4699 again.
    const zint n = ((zint(36) << 20) / (lda * zint(sizeof(T))) & ~zint(3)) + 3;
    std::mt19937 g(13);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<T> a(static_cast<size_t>(lda * n)), x(m), y0(n);
    for (auto *v : {&a, &x, &y0})
        for (auto &e : *v) e = static_cast<T>(u(g));
    const T alpha = static_cast<T>(0.7), beta = static_cast<T>(-0.3);
    FOR_EACH_SET(s) {
        // Beta is not 0, so both results depend on the old y and must start from the same copy.
        std::vector<T> all = y0, apart = y0;
        zint mm = m, nn = n, ld = lda;
        s.get<T>().gemv("T", &mm, &nn, &alpha, a.data(), &ld, x.data(), &one, &beta, all.data(), &one, 1);
        for (zint j = 0; j < n; ++j)
            s.get<T>().gemv("T", &mm, &one, &alpha, a.data() + j * lda, &ld, x.data(), &one, &beta, &apart[j], &one, 1);
        // Columns are compared one by one so that a failure names its column, whose position
        // within a group of four is the first thing to look at.
        for (zint j = 0; j < n; ++j)
            ASSERT_TRUE(same_bits(&all[j], &apart[j], 1))
                << s.name << " column " << j << ": " << all[j] << " vs " << apart[j];
    }
}

} // namespace

namespace {

// Run by l12_env.cmake with ZARN_CBWR set to a branch other than OFF: the
// gemv of mc3 (single) and avx (both precisions) continue in the
// fixed-order form and give the reproducible set's bits.
TYPED_TEST(L12Kernels, GemvReproducibleSwitch) {
    typedef TypeParam T;
    const char *b = getenv("ZARN_CBWR");
    // Without the variable, or with OFF, these sets are not held to the reproducible bits, so the
    // test is skipped and not failed.
    if (b == nullptr || std::string(b) == "OFF") GTEST_SKIP() << "run by the environment tests only";
    const kset *cnr = nullptr;
    for (const kset &s : all_sets())
        if (std::string(s.name) == "cnr_def") cnr = &s;
    std::mt19937 g(12);
    std::uniform_real_distribution<double> u(-1, 1);
    FOR_EACH_SET(s) {
        const std::string name = s.name;
        // Only avx, in both precisions, and mc3 in single precision are compared here; other sets
        // pass through the loop without a check.
        if (!(name == "avx" || (name == "mc3" && sizeof(T) == 4))) continue;
        for (char trans : {'N', 'T'})
            for (zint m : {5, 64, 1001}) {
                zint n = 37, lda = m + 1, one = 1, two = 2;
                // x is read with increment 2, as n elements for N and m for T, so 2 * (m + n)
                // covers both. y is longer than either result needs, and the final comparison
                // takes in its unused tail too.
                std::vector<T> a(static_cast<size_t>(lda * n)), x(2 * (m + n)), y1(2 * (m + n)), y2;
                for (auto &v : a) v = static_cast<T>(u(g));
                for (auto &v : x) v = static_cast<T>(u(g));
                for (auto &v : y1) v = static_cast<T>(u(g));
                // Both calls must start from the same y, because beta 0.4 brings its old values
                // into the result.
                y2 = y1;
                T alpha = T(0.9), beta = T(0.4);
                s.get<T>().gemv(&trans, &m, &n, &alpha, a.data(), &lda, x.data(), &two, &beta, y1.data(), &one, 1);
                cnr->get<T>().gemv(&trans, &m, &n, &alpha, a.data(), &lda, x.data(), &two, &beta, y2.data(), &one, 1);
                EXPECT_TRUE(same_bits(y1.data(), y2.data(), y1.size())) << name << " " << trans << " m=" << m;
            }
    }
}

} // namespace
