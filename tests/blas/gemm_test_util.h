// Helpers of the matrix-multiply tests: random operands, a long-double
// reference product and an error check whose bound scales with k and the
// precision's epsilon.
#ifndef ZARN_GEMM_TEST_UTIL_H
#define ZARN_GEMM_TEST_UTIL_H

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace gemmtest {

// Builds random matrix-multiply problems and judges the product left in c. The constructor fills
// a, b and c0 from a seed and copies c0 to c; the routine under test is meant to update c before
// check compares it with a long-double reference made from a, b and c0. Small problems are
// compared element by element, large ones through weighted row sums. The mask clears the case bit,
// so n and N mean not transposed and every other letter means transposed.
inline bool is_n(char t) { return (t & 0xDF) == 'N'; }

// All matrices are stored by columns, so element (i, j) of c is c[i + j * ldc]. a, b and c0 must
// stay unchanged until check has run, because the reference is computed from them.
template <class T> struct Problem {
    char ta = 'N', tb = 'N';
    int64_t m = 0, n = 0, k = 0, lda = 1, ldb = 1, ldc = 1;
    T alpha = 1, beta = 0;
    std::vector<T> a, b, c0, c;

    Problem(char ta_, char tb_, int64_t m_, int64_t n_, int64_t k_, T alpha_, T beta_, int64_t pad = 0,
            unsigned seed = 1)
        : ta(ta_), tb(tb_), m(m_), n(n_), k(k_), alpha(alpha_), beta(beta_) {
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> d(-1.0, 1.0);
        // Stored rows and columns of a, which swap when it is transposed. With ta 'T', m 5, k 3
        // and pad 2, a is 3 by 5, lda is 5 and the buffer has 25 elements.
        const int64_t ra = is_n(ta) ? m : k, ca = is_n(ta) ? k : m;
        const int64_t rb = is_n(tb) ? k : n, cb = is_n(tb) ? n : k;
        // BLAS wants a leading dimension of at least 1 even for an empty matrix.
        lda = std::max<int64_t>(1, ra) + pad;
        ldb = std::max<int64_t>(1, rb) + pad;
        ldc = std::max<int64_t>(1, m) + pad;
        a.resize(std::max<int64_t>(1, lda * ca));
        // At least one element keeps data() a usable pointer when a dimension is 0.
        b.resize(std::max<int64_t>(1, ldb * cb));
        c0.resize(std::max<int64_t>(1, ldc * n));
        for (auto &x : a) x = (T)d(g);
        for (auto &x : b) x = (T)d(g);
        for (auto &x : c0) x = (T)d(g);
        /* beta = 0 must not read C: poison it */
        if (beta == T(0))
            for (auto &x : c0) x = std::numeric_limits<T>::quiet_NaN();
        // The copy includes the padding rows, which is how check can tell later whether they were
        // written.
        c = c0;
    }
    // Element (i, l) of op(A): the transposed case swaps the indices, so the loops below need not
    // know how a is stored.
    T A(int64_t i, int64_t l) const { return is_n(ta) ? a[i + l * lda] : a[l + i * lda]; }
    T B(int64_t l, int64_t j) const { return is_n(tb) ? b[l + j * ldb] : b[j + l * ldb]; }

    /* Large products: C*x against alpha*op(A)*(op(B)*x) + beta*C0*x in long
     * double for positive weights x, bounded like the elements. */
    double checksum_ratio(int64_t &worst_row) const {
        const double eps = std::numeric_limits<T>::epsilon();
        std::vector<long double> x(n), bx(k, 0), bxa(k, 0), ref(m, 0), got(m, 0), mag(m, 0);
        // The weights run from 0.5 to just under 1 and differ between neighbouring columns, so
        // exchanged columns alter the sum. For j = 1 the remainder is 62 and the weight about
        // 0.82.
        for (int64_t j = 0; j < n; ++j) x[j] = 0.5L + (long double)((j * 7919) % 97) / 194;
        for (int64_t j = 0; j < n; ++j)
            for (int64_t l = 0; l < k; ++l) {
                // Forming op(B)*x first replaces the m*n*k steps of a full product by about n*k +
                // k*m + m*n.
                bx[l] += (long double)B(l, j) * x[j];
                // The same sum over absolute values; it measures how much rounding error the row
                // can gather even where the terms cancel.
                bxa[l] += std::fabs((long double)B(l, j)) * x[j];
            }
        for (int64_t l = 0; l < k; ++l)
            for (int64_t i = 0; i < m; ++i) {
                ref[i] += (long double)alpha * A(i, l) * bx[l];
                mag[i] += std::fabs((long double)alpha * A(i, l)) * bxa[l];
            }
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) {
                got[i] += (long double)c[i + j * ldc] * x[j];
                // With beta 0, c0 holds NaN, which would spread into the reference.
                if (beta != T(0)) {
                    ref[i] += (long double)beta * c0[i + j * ldc] * x[j];
                    mag[i] += std::fabs((long double)beta * c0[i + j * ldc]) * x[j];
                }
            }
        double worst = 0;
        for (int64_t i = 0; i < m; ++i) {
            // The small constant keeps the bound above zero when mag is 0, so an exact zero result
            // gives ratio 0 rather than 0/0.
            const double bound = 2.0 * (double)((k + 4) * eps * mag[i]) + 4 * std::numeric_limits<T>::min();
            const double err = std::fabs((double)(got[i] - ref[i]));
            // A NaN ratio would compare false with worst and go unnoticed, so it becomes a huge
            // number instead.
            const double r = std::isnan(err) ? 1e30 : err / bound;
            if (r > worst) {
                worst = r;
                worst_row = i;
            }
        }
        return worst;
    }

    /* Compare c with the reference; returns the worst ratio error/bound. */
    double check(const char *what) const {
        const double eps = std::numeric_limits<T>::epsilon();
        double worst = 0;
        int64_t wi = -1, wj = -1;
        // 100 by 100 with k 5 makes 50,000 products and is compared by element; 250 by 250 with k
        // 260 makes 16,250,000 and goes through the checksum.
        if (m * n * k > 400000) {
            worst = checksum_ratio(wi);
            EXPECT_LE(worst, 1.0) << what << " (checksum) ta=" << ta << " tb=" << tb << " m=" << m << " n=" << n
                                  << " k=" << k << " beta=" << beta << " worst row " << wi;
        }
        for (int64_t j = 0; j < n && m * n * k <= 400000; ++j)
            for (int64_t i = 0; i < m; ++i) {
                long double s = 0, mag = 0;
                // With k 0 this loop does not run, and the expected value is beta*C0, or zero when
                // beta is 0.
                for (int64_t l = 0; l < k; ++l) {
                    s += (long double)A(i, l) * B(l, j);
                    mag += std::fabs((long double)A(i, l) * B(l, j));
                }
                long double ref, bmag;
                if (beta == T(0)) {
                    ref = (long double)alpha * s;
                    bmag = 0;
                } else {
                    ref = (long double)alpha * s + (long double)beta * c0[i + j * ldc];
                    bmag = std::fabs((long double)beta * c0[i + j * ldc]);
                }
                const double bound = (double)((k + 4) * eps * (std::fabs((long double)alpha) * mag + bmag)) * 2 +
                                     4 * std::numeric_limits<T>::min();
                const double err = std::fabs((double)(c[i + j * ldc] - ref));
                const double r = std::isnan(err) ? 1e30 : err / bound;
                if (r > worst) {
                    worst = r;
                    wi = i;
                    wj = j;
                }
            }
        /* rows past m inside ldc are not touched */
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = m; i < ldc; ++i) {
                const T x = c[i + j * ldc], y = c0[i + j * ldc];
                // NaN differs from itself, and the padding is NaN when beta is 0, so a pair of
                // NaNs counts as unchanged.
                if (!(x == y || (std::isnan(x) && std::isnan(y)))) {
                    ADD_FAILURE() << what << ": padding row " << i << " col " << j << " changed; ta=" << ta
                                  << " tb=" << tb << " m=" << m << " n=" << n << " k=" << k << " beta=" << beta
                                  << " ldc=" << ldc;
                    return 1e30;
                }
            }
        if (m * n * k <= 400000) {
            EXPECT_LE(worst, 1.0) << what << " ta=" << ta << " tb=" << tb << " m=" << m << " n=" << n << " k=" << k
                                  << " alpha=" << alpha << " beta=" << beta << " worst at (" << wi << "," << wj << ")";
        }
        return worst;
    }
};

/* Shapes reaching every branch of the planners and the edges of the
 * register and cache blocks. */
struct Shape {
    // Initialised in the order m, n, k: {130, 130, 0} is a 130 by 130 result without inner terms,
    // leaving only the scaling by beta.
    int64_t m, n, k;
};
inline std::vector<Shape> planner_shapes() {
    return {
        {1, 1, 1},       {6, 5, 6},      {6, 70, 6},     {9, 9, 9},     {12, 12, 12},    {7, 60, 7},    {23, 5, 17},
        {24, 4, 24},     {25, 3, 25},    {30, 40, 100},  {31, 31, 129}, {40, 40, 6},     {50, 50, 128}, {50, 80, 300},
        {51, 4, 4},      {60, 3, 8},     {72, 72, 72},   {100, 3, 100}, {100, 100, 5},   {101, 20, 50}, {120, 90, 257},
        {130, 130, 0},   {97, 101, 385}, {200, 60, 64},  {47, 201, 33}, {127, 131, 191}, {8, 200, 300}, {300, 9, 129},
        {250, 250, 260}, {90, 3, 2},     {190, 190, 70}, {600, 33, 40}, {33, 600, 40},   {99, 57, 128},
    };
}

} // namespace gemmtest
#endif
