// Thread-option setters of the matrix multiply: how a product is shared
// among t threads (split M, split N, two-dimensional grid, grid by K, shared
// packed A) and the grid of the no-copy driver.  They are a tuned decision
// tree with a small regression model; every constant is part of the work
// division.  Pure functions of m, n, k, the option of B, the leading
// dimensions and t.
#include <math.h>

#include "blas/gemm_internal.h"

namespace {

inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }
// Rounds a quotient up, for a >= 0 and b > 0; a zero a gives 0, which is why callers wrap many
// results in imax(1, ...).
inline int64_t cdiv(int64_t a, int64_t b) { return (a + b - 1) / b; }
// Smallest multiple of u not below v: round_up(50, 16) is cdiv(50, 16) * 16 = 4 * 16 = 64.
inline int64_t round_up(int64_t v, int64_t u) { return cdiv(v, u) * u; }

struct shape {
    int64_t m, n, k, t;
    bool tbn;
    int64_t lda, ldb, ldc;
};

// m and n come from C and the inner dimension k from the columns of A. t is held at 1 or more
// because the setters divide by it throughout. tbn is true for GEMM_VIEW_NOTRANS alone; any other
// flag value takes the transposed branches.
shape shape_of(const gemm_op_record *op, const gemm_matrix_view *a, const gemm_matrix_view *b,
               const gemm_matrix_view *c, const gemm_thread_opts *o) {
    shape s;
    s.m = c->rows;
    s.n = c->cols;
    s.k = a->cols;
    s.t = imax(1, o->nthreads);
    s.tbn = b->flags == GEMM_VIEW_NOTRANS;
    s.lda = a->ld;
    s.ldb = b->ld;
    s.ldc = c->ld;
    (void)op;
    return s;
}

// Leaves pm, pn and pk as they are, so a caller may set the counts before or after this call.
void set_mode(gemm_thread_opts *o, int partition, int copy) {
    o->partition = partition;
    o->copy_mode = copy;
    o->rounding = 0;
}

// Writes no grid counts: the thread count goes into share_a, and the setters have already put pk
// at 1 by the time they get here.
void split_n_shared_a(gemm_thread_opts *o, int64_t t) {
    set_mode(o, GEMM_PART_N, GEMM_COPY_SHARED_A);
    o->share_a = (int32_t)t;
}

// Two-dimensional grid by halving: start 1 x t, double Pm and halve Pn
// while the stop rules allow.  lim_n/lim_m: 192/384 (double), 384/768
// (single).
void grid_2d(gemm_thread_opts *o, const shape &s, int64_t nlim) {
    set_mode(o, GEMM_PART_2D, GEMM_COPY_NONE);
    // pm * pn stays equal to t, since each doubling is matched by an exact halving. An odd t
    // cannot be halved and keeps the 1 x t grid.
    int64_t pm = 1, pn = s.t;
    if (s.t % 2 == 0) {
        for (;;) {
            // Stops once a column block is wide enough. With nlim = 192, t = 8, m = 3000, n = 400
            // the 1 x 8 grid has 50 columns per block, not above 96, so it becomes 2 x 4; now
            // there are 100 columns and the loop ends.
            if (s.n / s.t <= nlim && s.n / pn > nlim / 2) break;
            // A further split of M needs at least 2 * nlim rows per block, and pm never passes 4.
            if (s.m / pm < 2 * nlim || pm > 3) break;
            pm *= 2;
            pn /= 2;
            // An odd pn ends the loop because halving it again would drop a thread: t = 6 stops at
            // 2 x 3.
            if (pn % 2 == 1) break;
        }
    }
    o->pm = pm;
    o->pn = pn;
    o->pk = 1;
}

// Split M or N by the share of rows per thread.
void split_h(gemm_thread_opts *o, const shape &s, int64_t per_thread, bool n_lt_t) {
    set_mode(o, GEMM_PART_M, GEMM_COPY_NONE);
    // Too few columns to feed the threads: fewer than t under the single-precision rule, fewer
    // than 2 * t otherwise. This can force a split of M even when each thread gets few rows.
    const bool n_small = n_lt_t ? s.n < s.t : s.n < 2 * s.t;
    // M is split only when it is the longer side. With t = 8 and per_thread = 4, m = 100, n = 50
    // gives 12 rows per thread and splits M; m = 30, n = 20 gives 3 rows, and 20 columns are not
    // below 16, so N is split.
    if (s.n < s.m && (s.m / s.t >= per_thread || n_small))
        o->partition = GEMM_PART_M;
    else
        o->partition = GEMM_PART_N;
    o->pm = o->partition == GEMM_PART_M ? s.t : 1;
    o->pn = o->partition == GEMM_PART_N ? s.t : 1;
    o->pk = 1;
}

// Every thread works on the whole m x n result over its own slice of K.
void grid_k_all(gemm_thread_opts *o, int64_t t) {
    set_mode(o, GEMM_PART_K, GEMM_COPY_NONE);
    o->pm = 1;
    o->pn = 1;
    o->pk = t;
}

// Two counts whose product reaches t' exactly: start from the square root.
void sqrt_rebuild(int64_t &pm, int64_t &pn, int64_t tp, int64_t m, int64_t n, int64_t mdiv) {
    // The smaller count is searched downward from the root until it divides tp, and the other
    // becomes the exact cofactor. For tp = 12 the root is 3, giving 3 and 4; for a prime such as 7
    // the search falls to 1 and gives 1 and 7.
    const int64_t r = imax(1, (int64_t)floor(sqrt((double)tp)));
    if (pn < pm) {
        pn = imax(1, imin(r, n));
        while (pn > 1 && tp % pn != 0) --pn;
        pm = tp / pn;
    } else {
        // pm may not exceed the number of mdiv-row strips in m, so no thread row starts out
        // without a strip. The cofactor pn gets no such cap here; gemm_nocopy_grid trims it later.
        pm = imax(1, imin(cdiv(m, mdiv), r));
        while (pm > 1 && tp % pm != 0) --pm;
        pn = tp / pm;
    }
}

} // namespace

extern "C" {

// The bound is inclusive, and a limit of 0 in the rule set switches the test off. is_double
// indexes the rule arrays, so it must be exactly 0 or 1.
int gemm_one_thread_work(int is_double, const gemm_thread_rules *r, int64_t m, int64_t n, int64_t k) {
    return r->one_thread_work[is_double] > 0 && m * n * k <= r->one_thread_work[is_double];
}

// Thread count of the current-generation driver: the BLAS domain's maximum
// T, lowered while the work estimate does not pay for the threads.
int gemm_thread_count(int is_double, const gemm_thread_rules *r, int64_t T, int64_t m, int64_t n, int64_t k) {
    // A tall, thin single-precision product gets at least 24 rows per thread: m = 200, n = 10, T =
    // 24 has 8 rows each, so T drops to 200 / 24 = 8. This comes before the T < 2 test because the
    // cap can itself leave one thread.
    if (!is_double && r->cap_thin_single && n * 10 < m && n < T && m / T < 24) T = imax(1, m / 24);
    if (T < 2) return T < 1 ? 1 : (int)T;
    if (gemm_one_thread_work(is_double, r, m, n, k)) return 1;
    // The work is scaled to units of the kernel set, so the thresholds below serve both precisions
    // and both instruction sets. Floating point also avoids integer overflow in this product.
    const double w = (double)m * (double)n * (double)k / r->work_unit[is_double];
    int64_t t;
    if (T < 5) {
        if (w < 3000) return 1;
        // Accepts t when w / t + 3000 < w, that is, when the shared work plus a fixed team cost
        // beats one thread. As t / (t - 1) grows when t falls, a smaller t cannot pass where T
        // failed: with T = 4, w = 4001 gives 4 threads and w = 4000 gives 1.
        for (t = T; t > 1; --t)
            if ((double)t * 3000 < (double)(t - 1) * w) break;
    } else {
        if (w < 5000) return 1;
        // Same comparison with a team cost of 500 * t + 4000, so here fewer threads can win. For T
        // = 16 and w = 10000, 16 fails (192000 against 150000), 12 fails (120000 against 110000)
        // and 8 passes (64000 against 70000). The step shrinks with t to search small teams more
        // finely.
        for (t = T; t > 1; t -= (t < 10 ? 2 : t < 30 ? 4 : 8))
            if ((double)(t * 500 + 4000) * (double)t < (double)(t - 1) * w) break;
    }
    // A search that finds no paying count can leave t at 1 or, by the step of 2, at 0; both mean
    // one thread.
    return t < 2 ? 1 : (int)t;
}

// Copy path (1) or the no-copy driver (0) for t threads: the shared rules
// (deep or large products copy), then the set's own.
int gemm_use_copy_path(int is_double, const gemm_thread_rules *r, int64_t t, int64_t m, int64_t n, int64_t k,
                       int transb_n, int64_t lda, int64_t ldb, int64_t ldc) {
    // Without a rule set the copy path is the default.
    if (!r) return 1;
    // One leading dimension divisible by 256 is enough to force copying, for sets that ask for it.
    if (r->copy_on_ld256 && (lda % 256 == 0 || ldb % 256 == 0 || ldc % 256 == 0)) return 1;
    // When either side of C exceeds 378, depth alone does not decide: m must also reach 378 rows
    // per thread. When both sides are small, k >= 378 * t suffices.
    if (m > 378 || n > 378) {
        if (m >= 378 * t && k >= 378 * t) return 1;
    } else if (k >= 378 * t) {
        return 1;
    }
    return r->copy_rule(is_double, t, m, n, k, transb_n);
}

} // extern "C"

namespace {

// The label walk in setter_avx2 repeats these same comparisons. Change both together, or
// gemm_use_copy_path and the setter will disagree about which driver a product belongs to.
int copy_rule_avx2(int is_double, int64_t t, int64_t m, int64_t n, int64_t k, int transb_n) {
    if (transb_n) {
        const bool big = m > 128 || (n > 128 && (is_double || m > 64));
        return big && n > 16 * t && k > 2 * t;
    }
    return (m > 128 || n > 128) && n > t && k > t;
}

// The same limits serve both precisions, so the first argument is unnamed. setter_avx512 reaches
// this rule through gemm_use_copy_path and keeps no second copy of it.
int copy_rule_avx512(int, int64_t t, int64_t m, int64_t n, int64_t k, int transb_n) {
    if (transb_n) return m > 28 * t && n > 28 * t && k > t;
    return (m > 28 * t || m < n) && n > 28 * t && k > t;
}

} // namespace

extern "C" {

// On AVX2 the count below gives one thread for any T to products of fewer
// than 3000 work units (48000 multiply-adds float, 24000 double): those
// skip the thread query too.
const gemm_thread_rules gemm_thread_rules_avx2 = {
    .one_thread_work = {47999, 23999},
    .work_unit = {16.0, 8.0},
    .cap_thin_single = 1,
    .copy_on_ld256 = 0,
    .copy_rule = copy_rule_avx2,
};

// On AVX-512 one core runs a product of up to 2^19 (float) or 2^18
// (double) multiply-adds in about 5 us through the direct method, about
// the cost of opening a team and meeting at its barriers.
const gemm_thread_rules gemm_thread_rules_avx512 = {
    .one_thread_work = {(int64_t)1 << 19, (int64_t)1 << 18},
    .work_unit = {32.0, 16.0},
    .cap_thin_single = 0,
    .copy_on_ld256 = 1,
    .copy_rule = copy_rule_avx512,
};

// Regression model of the grid-by-K choice.
int gemm_regression_model(int is_double, double m, double n, double k, int64_t t) {
    // A decision tree per precision and thread range (above 18 or not), with a linear score or a
    // constant at each leaf. Both setters consult it only for m and n up to 378 and k from 336.
    // Double with t = 16, m = 100, n = 30, k = 2000 lands in the first n <= 32 leaf and scores
    // about 0.36, so 0; k = 3000 raises it to about 0.56, so 1.
    double d;
    if (is_double) {
        if (t > 18) {
            if (2.2 * n - 0.2 * m <= 199) {
                if (-11.1 * m - 13.4 * n <= -747.5)
                    d = 1.04196 - 0.00095 * m - 0.01598 * n + 0.00009 * k;
                else
                    d = -0.44729 + 0.00881 * m + 0.01897 * n + 0.00107 * k;
            } else if (0.1 * m + 2.9 * n - 0.8 * k <= -2301) {
                if (1.1 * m - 0.6 * n <= 153.5)
                    d = -0.18162 - 0.00074 * m + 0.00218 * n + 0.0001 * k;
                else
                    d = -0.22174 + 0.00025 * m - 0.00101 * n + 0.00008 * k;
            } else {
                d = 0;
            }
        } else {
            if (n <= 32) {
                if (m - 1.8 * n <= 166)
                    d = 1.27696 - 0.00053 * m - 0.0422 * n + 0.0002 * k;
                else
                    d = 1.41229 - 0.00167 * m - 0.02621 * n + 0.00008 * k;
            } else if (3.7 * m + 3.5 * n - 0.8 * k > -283) {
                d = -0.0289 + 0.00053 * m - 0.0006 * n + 0.0003 * k;
            } else if (n <= 48) {
                d = 2.29689 - 0.00087 * m - 0.03915 * n + 0.00009 * k;
            } else {
                d = 1;
            }
        }
    } else {
        if (t > 18) {
            if (n > 64) {
                if (1.6 * n - 0.1 * m > 397)
                    d = 0.15784 - 0.00036 * m - 0.00088 * n + 0.00015 * k;
                else if (m > 256)
                    d = -1.4051 + 0.00266 * m + 0.00384 * n + 0.0001 * k;
                else
                    d = -0.34264 - 0.00144 * m + 0.00166 * n + 0.00026 * k;
            } else {
                if (-31.6 * m - 0.8 * n > -538)
                    d = -0.00135 - 0.0216 * m + 0.00636 * n + 0.00342 * k;
                else
                    d = 1.16536 + 0.00008 * m - 0.0158 * n + 0.00004 * k;
            }
        } else {
            if (0.8 * (m - k) + 2.4 * n > -193) {
                if (6.2 * n + m > 321)
                    d = 0;
                else if (0.5 * k - 15.1 * m - 0.06667 * n > -173.33333)
                    d = 1;
                else
                    d = -0.11327 + 0.04244 * m - 0.01209 * n - 0.00044 * k;
            } else {
                if (-3.8 * m - 2.1 * n - 1.8 * k > -1354)
                    d = 0.96361 + 0.00132 * m - 0.01133 * n + 0.00029 * k;
                else
                    d = 1;
            }
        }
    }
    return d >= 0.5 ? 1 : 0;
}

// Picks pk first, then pn from what is left, and gives pm the rest. Only pm, pn and pk are
// written; partition and copy mode are the caller's task.
int64_t gemm_grid_by_k(int is_double, int64_t m, int64_t n, int64_t k, int64_t t, gemm_thread_opts *o) {
    // Number of whole column panels in n, at least 1; it later becomes the wish for pn.
    const int64_t q = imax(1, n / (is_double ? 480 : 960));
    int64_t v, u;
    // With m below 2048, a small team or an odd t, all threads may go to K. Otherwise half are
    // held back for the other dimensions, and u = 2 halves the share again when there are several
    // column panels.
    if (m / 1024 < 2 || t < 8 || t % 2 == 1) {
        v = t;
        u = (q > 1 && t > 7 && t % 2 == 0) ? 2 : 1;
    } else {
        v = t / 2;
        u = (q >= 2 && v > 7 && v % 2 == 0) ? 2 : 1;
    }
    const double cap = (double)(209715200 / imax(1, m)) * (is_double ? 8.0 : 4.0) * (double)n;
    double pkd = (double)(v / u);
    if (cap < pkd) pkd = cap;
    // No more K slices than there are 384-deep pieces of k, the last of which may be partial.
    if ((double)((k + 383) / 384) < pkd) pkd = (double)((k + 383) / 384);
    // Lowering pk to a divisor of t, and pn to a divisor of t / pk, makes both later divisions
    // exact, so pm * pn * pk equals t. For double, m = 1500, n = 100, k = 2000, t = 8: v = 8, k
    // allows 6, which drops to the divisor 4; pn = 1 and pm = 2.
    int64_t pk = imax(1, (int64_t)pkd);
    while (pk > 1 && t % pk != 0) --pk;
    int64_t pn = imax(1, q);
    while (pn > 1 && (t / pk) % pn != 0) --pn;
    const int64_t pm = (t / pk) / pn;
    o->pm = pm;
    o->pn = pn;
    o->pk = pk;
    return pm * pn * pk;
}

// Builds a grid of threads and the block size each handles. Both instruction sets first decide pk,
// then fit pm * pn to the tp = t / pk threads of one K slice, and share the final rounding. The
// partition already in o is kept.
void gemm_nocopy_grid(int is_double, int avx512, int64_t m, int64_t n, int64_t k, int64_t t, gemm_thread_opts *o) {
    set_mode(o, o->partition, GEMM_COPY_NOCOPY);
    const int64_t mround = is_double ? 8 : 16;
    const int64_t mdiv = is_double ? 8 : 16;
    t = imax(1, t);
    int64_t pm, pn, pk = 1, tp;
    if (!avx512) {
        const int64_t bm = cdiv(m, is_double ? 32 : 64), bn = cdiv(n, 48);
        // There are fewer blocks of C than threads, so K is split as well. The largest passing j
        // wins: it needs at least 385 of k per slice and must leave under 10 percent of the
        // threads idle. With 4 blocks, t = 16, k = 2000, j = 2 and j = 3 pass (15 threads used)
        // and j = 4 ends the loop, so pk = 3.
        if (bm * bn < t) {
            for (int64_t j = 2; bm * bn * j < t; ++j) {
                if (k / j < 385) break;
                if ((double)((t / j) * j) > 0.9 * (double)t) pk = j;
            }
        }
        tp = t / pk;
        pm = bm;
        pn = bn;
        // If one side has a single block, all threads of the slice go to the other side.
        if (bm == 1) pn = tp;
        if (pn == 1) pm = tp;
        pm = imax(1, pm);
        pn = imax(1, pn);
        // Too many blocks for the threads: take one from the larger count at a time, from pn on a
        // tie, until the grid fits.
        while (pm * pn > tp) {
            if (pm <= pn && pn > 1)
                --pn;
            else if (pm > 1)
                --pm;
            else
                --pn;
        }
        // Too few: grow the smaller count instead. This may jump past tp, and then the grid is
        // rebuilt to match it. For tp = 5 from 2 x 2, pn becomes 3 and 6 exceeds 5; the rebuild
        // then gives 1 x 5, as 2 does not divide 5.
        if (pm * pn < tp) {
            while (pm * pn < tp) {
                if (pn <= pm)
                    ++pn;
                else
                    ++pm;
            }
            if (pm * pn > tp && pm > 1 && pn > 1) sqrt_rebuild(pm, pn, tp, m, n, mdiv);
        }
    } else {
        // K is split only for a narrow C with few rows per thread. pk leaves at least four threads
        // per slice and at least 192 of k in each; for t below 4 the quotient is 0 and pk becomes
        // 1.
        const bool try_k = is_double ? (n <= 128 && 32 * t >= m) : (n <= 128 && m <= 64 * t);
        if (try_k) {
            pk = imax(1, imin(t / 4, k / 192));
            while (pk > 1 && t % pk != 0) --pk;
        }
        tp = t / pk;
        int64_t bn = imax(1, cdiv(n, 64)), bm = imax(1, cdiv(m, is_double ? 16 : 32));
        // Taken before the halving below, which can distort it through integer division. It sets
        // the pace of both walks: ratio steps on the larger count for one on the smaller, which
        // keeps the grid near the shape of the block counts.
        const int64_t ratio = imax(bm, bn) / imin(bm, bn);
        // Halves both counts while there are more than four blocks per thread, so the one-by-one
        // walk starts near its goal.
        while (4 * tp < bm * bn) {
            bm = imax(1, bm / 2);
            bn = imax(1, bn / 2);
        }
        pn = imax(1, bn);
        pm = imax(1, bm);
        int64_t u = 0;
        while (pm * pn > tp) {
            // While u < ratio this selects the larger count, then once the smaller. For bm = 8, bn
            // = 2, tp = 6 the ratio is 4: pm falls from 8 to 4, then pn from 2 to 1, leaving 4 x
            // 1.
            bool f = (pn < pm) != (u < ratio);
            // These two guards redirect the step when the chosen count is already 1, so neither
            // count reaches 0.
            if (f && pn == 1) f = false;
            if (!f && pm == 1) f = true;
            if (f)
                --pn;
            else
                --pm;
            u = u < ratio ? u + 1 : 0;
        }
        // Up to 5 percent idle threads are accepted. Growth follows the same ratio: the 4 x 1 grid
        // above is short of 5.7, so pm rises to 6 and the loop stops at 6 x 1.
        if ((double)(pm * pn) < 0.95 * (double)tp) {
            int64_t F = 0;
            do {
                const bool f = F < ratio;
                if (pn < pm) {
                    if (f)
                        ++pm;
                    else
                        ++pn;
                } else {
                    if (f)
                        ++pn;
                    else
                        ++pm;
                }
                F = f ? F + 1 : 0;
            } while ((double)(pm * pn) < 0.95 * (double)tp);
            if (pm * pn > tp) sqrt_rebuild(pm, pn, tp, m, n, mdiv);
        }
        // The team is cut to the threads the grid can use, so nthreads is an output here as well
        // as an input.
        o->nthreads = (int32_t)(pm * pn * pk);
    }
    // Rows are rounded to mround and depth to 4, so a block can be larger than an even share. The
    // imax(…, 1) keeps block sizes above zero for an empty matrix, which the divisions below rely
    // on.
    int64_t mb = round_up(cdiv(imax(m, 1), pm), mround);
    int64_t nb = imax(1, cdiv(imax(n, 1), pn));
    int64_t kb = round_up(cdiv(imax(k, 1), pk), 4);
    // Rounded blocks may cover the matrix with fewer threads: for double, m = 20 and pm = 4, mb is
    // 5 rounded up to 8, 32 exceeds 20, and pm falls to 3. An empty dimension ends with a count of
    // 1.
    if (pm * mb > m) pm = imax(1, cdiv(m, mb));
    if (pn * nb > n) pn = imax(1, cdiv(n, nb));
    if (pk * kb > k) pk = imax(1, cdiv(k, kb));
    o->pm = pm;
    o->pn = pn;
    o->pk = pk;
    o->mb = mb;
    o->nb = nb;
    o->kb = kb;
}

} // extern "C"

namespace {

enum label { L_S2, L_S2B, L_S3, L_S4, L_E, L_F, L_G, L_H, L_NOCOPY, L_DONE };

// Grid by K for a tall, deep product (m > 1303 checked by the caller):
// taken only when the grid uses every one of the t threads.
bool try_grid_by_k(int is_double, int64_t m, int64_t n, int64_t k, int64_t t, gemm_thread_opts *o) {
    // The two limits are the same size in bytes for C, 104857600, at 8 and 4 bytes per element.
    const int64_t lim = is_double ? 13107200 : 26214400;
    if (!(k > 1303 && t % 2 == 0 && m * n < lim && k >= imax(m, n) && k >= 8 * imin(m, n))) return false;
    // The trial runs on a copy, so a rejected grid leaves the caller's options untouched.
    gemm_thread_opts g = *o;
    if (gemm_grid_by_k(is_double, m, n, k, t, &g) != t) return false;
    o->pm = g.pm;
    o->pn = g.pn;
    o->pk = g.pk;
    set_mode(o, GEMM_PART_K, GEMM_COPY_NONE);
    return true;
}

// AVX2 (and every type other than AVX-512).
void setter_avx2(int is_double, const shape &s, gemm_thread_opts *o) {
    const int64_t m = s.m, n = s.n, k = s.k, t = s.t;
    o->rounding = 0;
    o->pk = 1;
    // A caller that has already chosen the no-copy driver gets its grid at once, without the
    // classification.
    if (o->copy_mode == GEMM_COPY_NOCOPY) {
        gemm_nocopy_grid(is_double, 0, m, n, k, t, o);
        return;
    }
    const int64_t nlim = is_double ? 192 : 384; // two-dimensional halving
    label l;
    // 1. classification
    if (m <= 378) {
        // Skipping L_S3 loses nothing here, as its tests apply only to m > 1303.
        if (n <= 378)
            l = k >= 378 * t ? L_S4 : L_S2;
        else
            l = (m >= 378 * t && k >= 378 * t) ? L_S3 : L_S2;
    } else if (m < 378 * t) {
        if (s.tbn)
            l = L_S2B;
        else
            l = (n > t && k > t) ? L_S3 : L_NOCOPY;
    } else {
        l = k >= 378 * t ? L_S3 : L_S2;
    }
    // Each case either names the next label or fills in o and returns. The labels only lead
    // forward, from the copy decision (L_S2, L_S2B) through the shape tests (L_S3, L_S4) to a
    // final split, so the loop ends. Double with B not transposed, t = 8, m = 2000, n = 5000, k =
    // 500 goes L_S2B, L_S3, L_S4 and ends as a split of N with shared A.
    for (;;) {
        switch (l) {
        case L_S2:
            if (!s.tbn) {
                l = ((m > 128 || n > 128) && n > t && k > t) ? L_S3 : L_NOCOPY;
            } else {
                const bool big = m > 128 || (n > 128 && (is_double || m > 64));
                l = big ? L_S2B : L_NOCOPY;
            }
            break;
        case L_S2B:
            l = (n <= 16 * t || k <= 2 * t) ? L_NOCOPY : L_S3;
            break;
        case L_S3:
            l = L_S4;
            if (m > 1303) {
                // Very few columns: the grid by K is not tried, and rows per thread decide between
                // the two-dimensional grid and L_F, which for this shape leads on to L_H.
                if (n < 16) {
                    if (is_double)
                        l = m / t < 192 ? L_E : L_F;
                    else
                        l = m / t < 384 ? L_E : L_F;
                    break;
                }
                if (try_grid_by_k(is_double, m, n, k, t, o)) return;
            }
            break;
        case L_S4:
            if (is_double) {
                // Wide column shares. Sharing packed A needs both m >= 1000 and n >= 4000; short
                // matrices go to a one-dimensional or K split, the rest to the two-dimensional
                // grid.
                if (n > 192 && n / t > 192) {
                    if (m <= 383)
                        l = (m > 23 && m < 379 && k > 335) ? L_G : L_H;
                    else if (m >= 1000 && n >= 4000) {
                        split_n_shared_a(o, t);
                        return;
                    } else
                        l = L_E;
                } else if (n <= 192 && m / t >= 192) {
                    l = m >= 24 ? L_F : L_H;
                } else {
                    const int64_t r = n / t;
                    if (r > 96 || m <= 383)
                        l = m < 24 ? L_H : L_F;
                    else if (n > 7 && m >= 1000 && n >= 4000) {
                        split_n_shared_a(o, t);
                        return;
                    } else
                        l = L_E;
                }
            } else {
                // Single precision uses doubled column limits, 384 for 192 and 192 for 96, in line
                // with nlim.
                const int64_t r = n / t;
                if (n >= 385 && r >= 385) {
                    if (m <= 767)
                        l = L_H;
                    else if (m < 1000 || n < 4000)
                        l = L_E;
                    else {
                        split_n_shared_a(o, t);
                        return;
                    }
                } else if (r > 192) {
                    l = L_F;
                } else if (m > 767 && (n >= 385 || m / t < 384)) {
                    if (n < 8 || m < 1000 || n < 4000)
                        l = L_E;
                    else {
                        split_n_shared_a(o, t);
                        return;
                    }
                } else {
                    l = L_F;
                }
            }
            break;
        case L_F:
            if (is_double) {
                l = L_H;
                if (n > 7) {
                    if (k > 335 && m <= 378)
                        l = L_G;
                    else if (m > 999 && n > 3999) {
                        split_n_shared_a(o, t);
                        return;
                    }
                }
            } else {
                l = L_H;
                if (m > 23 && n > 7) {
                    if (k > 335 && m < 379)
                        l = L_G;
                    else if (m > 999 && n > 3999) {
                        split_n_shared_a(o, t);
                        return;
                    }
                }
            }
            break;
        case L_G:
            // A wide C never reaches the regression model; it and a rejected K split both fall
            // back to split_h.
            if (n > 378) {
                l = L_H;
                break;
            }
            if (gemm_regression_model(is_double, (double)m, (double)n, (double)k, t)) {
                grid_k_all(o, t);
                return;
            }
            l = L_H;
            break;
        case L_H:
            split_h(o, s, is_double ? 4 : 8, !is_double);
            return;
        case L_E:
            grid_2d(o, s, nlim);
            return;
        case L_NOCOPY:
            gemm_nocopy_grid(is_double, 0, m, n, k, t, o);
            return;
        default:
            return;
        }
    }
}

// Works in numbered steps instead of labels: no-copy test, shape tests, K or shared-A choice, then
// the final split. flag picks the last step, true for the two-dimensional grid and false for a
// split along one dimension; to3 false skips step 3.
void setter_avx512(int is_double, const shape &s, gemm_thread_opts *o) {
    const int64_t m = s.m, n = s.n, k = s.k, t = s.t;
    o->rounding = 0;
    o->pk = 1;
    if (o->copy_mode == GEMM_COPY_NOCOPY) {
        gemm_nocopy_grid(is_double, 1, m, n, k, t, o);
        return;
    }
    const int64_t nlim = is_double ? 192 : 384;
    const int64_t nshare = is_double ? 48 : 96;
    const bool ld256 = s.lda % 256 == 0 || s.ldb % 256 == 0 || s.ldc % 256 == 0;
    // One-dimensional fallback. For double with t = 8, m = 50, n = 20 there are 6 rows per thread
    // and n reaches 16, so N is split; m = 100 gives 12 rows and M is split.
    auto step4b = [&]() {
        if (is_double) {
            set_mode(o, GEMM_PART_M, GEMM_COPY_NONE);
            if (n >= m || (m / t < 8 && n >= 2 * t)) o->partition = GEMM_PART_N;
            o->pm = o->partition == GEMM_PART_M ? t : 1;
            o->pn = o->partition == GEMM_PART_N ? t : 1;
            o->pk = 1;
        } else {
            split_h(o, s, 16, true);
        }
    };
    bool flag = true;
    bool to3 = true;
    // 1.
    if (!ld256 && !gemm_use_copy_path(is_double, &gemm_thread_rules_avx512, t, m, n, k, s.tbn, s.lda, s.ldb, s.ldc)) {
        gemm_nocopy_grid(is_double, 1, m, n, k, t, o);
        return;
    }
    // A band of columns per thread in which one split of N or M is used in place of the grid:
    // double with n = 1000 and t = 8 gives 125, inside 97 to 192.
    auto off_band = [&]() {
        const int64_t r = n / t;
        return is_double ? (96 < r && r <= 192) : (192 < r && r <= 384);
    };
    if (!ld256 && m <= 378 && n <= 378 && k >= 378 * t) {
        if (m > 23) {
            flag = false;
        } else {
            set_mode(o, GEMM_PART_M, GEMM_COPY_NONE);
            step4b();
            return;
        }
    } else if (m > 1303) {
        // 2.
        if (try_grid_by_k(is_double, m, n, k, t, o)) return;
        if (off_band()) {
            flag = false;
            if (n <= 7 && n >= nshare * t) {
                split_n_shared_a(o, t);
                return;
            }
            set_mode(o, GEMM_PART_M, GEMM_COPY_NONE);
            to3 = false;
        }
    } else {
        // Short matrices join the band: they also avoid the two-dimensional grid, and at 23 rows
        // or fewer they skip the K split and shared-A tests too.
        if (off_band() || (is_double ? m < 384 : m <= 767)) {
            flag = false;
            if (m <= 23) {
                set_mode(o, GEMM_PART_M, GEMM_COPY_NONE);
                step4b();
                return;
            }
        }
    }
    // 3.
    if (to3) {
        // Deep product with few rows: the model may give all threads to K. If it declines, or n
        // exceeds 378, control goes on to step 4.
        if (n > 7 && k >= 336 && m <= 378) {
            set_mode(o, GEMM_PART_M, GEMM_COPY_NONE);
            if (n <= 378 && gemm_regression_model(is_double, (double)m, (double)n, (double)k, t)) {
                grid_k_all(o, t);
                return;
            }
        } else if (m > 999) {
            // Sharing packed A requires at least nshare columns per thread, for example 384
            // columns for double with t = 8.
            if (n >= nshare * t) {
                split_n_shared_a(o, t);
                return;
            }
            set_mode(o, GEMM_PART_M, GEMM_COPY_NONE);
        } else {
            set_mode(o, GEMM_PART_M, GEMM_COPY_NONE);
        }
    }
    // 4.
    if (flag)
        grid_2d(o, s, nlim);
    else
        step4b();
}

} // namespace

extern "C" {

// The four entry points differ only in precision and instruction set. o is input as well as
// output: nthreads and copy_mode are read, so the caller must fill them in first.
void gemm_set_thread_opts_avx2_d(const gemm_op_record *op, const gemm_matrix_view *a, const gemm_matrix_view *b,
                                 const gemm_matrix_view *c, gemm_thread_opts *o) {
    setter_avx2(1, shape_of(op, a, b, c, o), o);
}
void gemm_set_thread_opts_avx2_s(const gemm_op_record *op, const gemm_matrix_view *a, const gemm_matrix_view *b,
                                 const gemm_matrix_view *c, gemm_thread_opts *o) {
    setter_avx2(0, shape_of(op, a, b, c, o), o);
}
void gemm_set_thread_opts_avx512_d(const gemm_op_record *op, const gemm_matrix_view *a, const gemm_matrix_view *b,
                                   const gemm_matrix_view *c, gemm_thread_opts *o) {
    setter_avx512(1, shape_of(op, a, b, c, o), o);
}
void gemm_set_thread_opts_avx512_s(const gemm_op_record *op, const gemm_matrix_view *a, const gemm_matrix_view *b,
                                   const gemm_matrix_view *c, gemm_thread_opts *o) {
    setter_avx512(0, shape_of(op, a, b, c, o), o);
}

} // extern "C"
