/*
 * accuracy.h - accuracy harness of the vector functions: the error of
 * every kernel of a function's table, per precision, accuracy class and
 * column, against MPFR's correctly rounded result.
 *
 * A function is one line of a FuncSpec table: its name, MPFR reference,
 * kernel tables and the argument sets to sample (binades of the domain and
 * dense critical regions).  run_function() computes the references once per
 * precision, runs every distinct kernel of the table on the columns this
 * processor can run, and returns one Row per (precision, class, column).
 *
 * Error measure: ulps of the target precision, measured against the exact
 * value (MPFR, 256 bits, kept as a double plus a long double), with the denormal floor
 * (below the normal range one ulp is the smallest denormal).  NaN must give
 * NaN, an infinite or zero correctly rounded result must be matched exactly,
 * sign of zero included; a miss counts as an infinite error.  The EP bound is
 * a relative error (|y - f| / max(|f|, smallest normal)).
 *
 * Sample sizes: ZARN_ACCURACY_FULL=1 in the environment multiplies them
 * (the full run whose table goes into the release notes).
 */
#ifndef ZARN_TEST_ACCURACY_H
#define ZARN_TEST_ACCURACY_H

#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vor/front/vor_front.h"
#include "vor/vor_internal.h"
#include "testutil.h"

namespace zarn_accuracy {

using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// A uniform range of arguments [lo, hi] (count points), or, with ulps > 0,
// the 2*ulps+1 consecutive numbers of the precision around center.
struct Region {
    double lo, hi;
    int count;
    double center = 0;
    int ulps = 0;
};
inline Region uniform(double lo, double hi, int count) { return Region{lo, hi, count}; }
inline Region around(double center, int ulps) { return Region{0, 0, 0, center, ulps}; }

struct FuncSpec {
    const char *name; // "Exp": kernel tables zarn_vor_kernel_{s,d}<name>_ttab
    MpfrFn reference;
    const void *const *stab; // 32 kernels of the single-precision table
    const void *const *dtab;
    // Binade sampling: |x| in [2^emin, 2^emax), positive and/or negative.
    int s_emin, s_emax, d_emin, d_emax;
    bool positive, negative;
    std::vector<Region> s_regions, d_regions;
};

struct Row {
    std::string func; // "vsExp"
    int row;          // ZARN_VOR_ROW_*
    int col;          // ZARN_VOR_COL_*
    double max_ulp;
    double max_rel;
    double worst_arg;
    double worst_result;
    double worst_ref;
    long points;
    bool skipped; // column not runnable here
    double bound() const;
    bool pass() const;
};

inline const char *row_name(int row) { return row == ZARN_VOR_ROW_LA ? "LA" : row == ZARN_VOR_ROW_HA ? "HA" : "EP"; }
inline const char *col_name(int col) {
    static const char *names[] = {"EX", "E2", "E7", "U8", "Y8", "H8", "E9", "L9", "--", "Z0"};
    return names[col];
}

inline double Row::bound() const {
    if (row == ZARN_VOR_ROW_HA) return 1.0;
    if (row == ZARN_VOR_ROW_LA) return 4.0;
    return func[1] == 's' ? std::ldexp(1.0, -11) : std::ldexp(1.0, -26);
}
inline bool Row::pass() const {
    if (skipped) return true;
    if (row == ZARN_VOR_ROW_EP) return max_rel <= bound() && !std::isinf(max_ulp);
    return max_ulp <= bound();
}

inline bool full_run() {
    const char *e = getenv("ZARN_ACCURACY_FULL");
    return e != nullptr && e[0] == '1';
}

// Columns this processor can run (and the library would select).
// ZARN_ACCURACY_COLUMN=<index> keeps one of them (the emulated AVX-512 run
// measures only the column the native run cannot reach).
inline bool column_runnable(int col) {
    if (col == ZARN_VOR_COL_UNUSED) return false;
    if (const char *only = getenv("ZARN_ACCURACY_COLUMN"))
        if (atoi(only) != col) return false;
    if (col == ZARN_VOR_COL_Z0 && !(zarn_test_has_avx512())) return false;
    return zarn_vor_serv_column_supported(col) != 0;
}

template <class T> struct Fmt;
template <> struct Fmt<float> {
    using U = uint32_t;
    static constexpr int kPrec = 24, kEmin = -126;
    static float from(U u) {
        float f;
        memcpy(&f, &u, 4);
        return f;
    }
    static U bits(float f) {
        U u;
        memcpy(&u, &f, 4);
        return u;
    }
    static float get(mpfr_srcptr m) { return mpfr_get_flt(m, MPFR_RNDN); }
};
template <> struct Fmt<double> {
    using U = uint64_t;
    static constexpr int kPrec = 53, kEmin = -1022;
    static double from(U u) {
        double f;
        memcpy(&f, &u, 8);
        return f;
    }
    static U bits(double f) {
        U u;
        memcpy(&u, &f, 8);
        return u;
    }
    static double get(mpfr_srcptr m) { return mpfr_get_d(m, MPFR_RNDN); }
};

// The exact result of one argument: hi + lo (doubles) and the correctly
// rounded value in the target precision (with its exponent range).
template <class T> struct Ref {
    double hi;
    long double lo; // wider exponent range: lo may lie below the denormals of double
    T cr;
};

template <class T> Ref<T> reference(MpfrFn f, T x) {
    mpfr_t a, r, t;
    mpfr_inits2(256, a, r, t, (mpfr_ptr)0);
    mpfr_set_d(a, static_cast<double>(x), MPFR_RNDN);
    f(r, a, MPFR_RNDN);
    Ref<T> ref;
    ref.hi = mpfr_get_d(r, MPFR_RNDN);
    if (std::isfinite(ref.hi) && ref.hi != 0) {
        mpfr_sub_d(t, r, ref.hi, MPFR_RNDN);
        ref.lo = mpfr_get_ld(t, MPFR_RNDN);
    } else {
        ref.lo = 0;
    }
    // Correct rounding into T with its exponent range (denormals, overflow).
    mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(Fmt<T>::kEmin - Fmt<T>::kPrec + 2);
    mpfr_set_emax(Fmt<T>::kEmin == -126 ? 128 : 1024);
    mpfr_set_prec(t, Fmt<T>::kPrec);
    int inex = mpfr_set(t, r, MPFR_RNDN);
    inex = mpfr_check_range(t, inex, MPFR_RNDN);
    mpfr_subnormalize(t, inex, MPFR_RNDN);
    ref.cr = Fmt<T>::get(t);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    mpfr_clears(a, r, t, (mpfr_ptr)0);
    return ref;
}

// Error of y against ref: ulps (first) and relative error (second).
template <class T> std::pair<double, double> error_of(T y, const Ref<T> &ref) {
    const double inf = std::numeric_limits<double>::infinity();
    if (std::isnan(ref.cr)) return std::isnan(y) ? std::make_pair(0.0, 0.0) : std::make_pair(inf, inf);
    if (std::isnan(y)) return {inf, inf};
    if (std::isinf(ref.cr) || std::isinf(y)) return y == ref.cr ? std::make_pair(0.0, 0.0) : std::make_pair(inf, inf);
    if (ref.cr == 0 && y == 0 && std::signbit(y) != std::signbit(ref.cr)) return {inf, inf};
    if (ref.hi == 0) return y == 0 ? std::make_pair(0.0, 0.0) : std::make_pair(inf, inf);
    // ulp of the exact value, floored at the smallest denormal.
    int e = std::ilogb(ref.hi);
    if (std::fabs(ref.hi) == std::ldexp(1.0, e) && (ref.lo < 0) != (ref.hi < 0) && ref.lo != 0) --e;
    if (e < Fmt<T>::kEmin) e = Fmt<T>::kEmin;
    const long double ulp = std::ldexp(1.0L, e - Fmt<T>::kPrec + 1);
    const long double diff = (static_cast<long double>(y) - ref.hi) - ref.lo;
    const long double floor_normal = std::ldexp(1.0L, Fmt<T>::kEmin);
    const long double mag = std::fabs(static_cast<long double>(ref.hi)) > floor_normal
                                ? std::fabs(static_cast<long double>(ref.hi))
                                : floor_normal;
    return {static_cast<double>(std::fabs(diff) / ulp), static_cast<double>(std::fabs(diff) / mag)};
}

// Folds the errors of the results y of args against refs into r: the worst
// error in ulps with its argument (the first argument of that error when
// r.worst_arg is NaN), the worst relative error and the number of points.
template <class T>
void add_errors(Row &r, const std::vector<T> &args, const std::vector<Ref<T>> &refs, const std::vector<T> &y) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::pair<double, double> e = error_of<T>(y[i], refs[i]);
        if (e.first > r.max_ulp || (std::isnan(r.worst_arg) && e.first >= r.max_ulp)) {
            r.max_ulp = e.first;
            r.worst_arg = args[i];
            r.worst_result = y[i];
            r.worst_ref = refs[i].hi;
        }
        if (e.second > r.max_rel) r.max_rel = e.second;
    }
    r.points = static_cast<long>(args.size());
}

// Arguments of one precision: every binade of the domain by random bit
// patterns, then the regions.
template <class T> std::vector<T> arguments(const FuncSpec &f, int per_binade, int region_scale, unsigned seed) {
    using U = typename Fmt<T>::U;
    std::mt19937_64 rng(seed);
    std::vector<T> v;
    const int emin = sizeof(T) == 4 ? f.s_emin : f.d_emin;
    const int emax = sizeof(T) == 4 ? f.s_emax : f.d_emax;
    const int mbits = Fmt<T>::kPrec - 1;
    const int bias = sizeof(T) == 4 ? 127 : 1023;
    for (int e = emin; e < emax; ++e) {
        for (int k = 0; k < per_binade; ++k) {
            U mant = static_cast<U>(rng()) & ((U(1) << mbits) - 1);
            T x;
            if (e < Fmt<T>::kEmin) {
                // Denormal binade 2^e: leading bit at position e - (emin - mbits).
                const int lead = e - (Fmt<T>::kEmin - mbits);
                const U m = (U(1) << lead) | (mant & ((U(1) << lead) - 1));
                x = Fmt<T>::from(m);
            } else {
                x = Fmt<T>::from((static_cast<U>(e + bias) << mbits) | mant);
            }
            if (f.positive) v.push_back(x);
            if (f.negative) v.push_back(-x);
        }
    }
    const std::vector<Region> &regions = sizeof(T) == 4 ? f.s_regions : f.d_regions;
    for (const Region &r : regions) {
        if (r.ulps > 0) {
            const T c = static_cast<T>(r.center);
            T lo = c, hi = c;
            v.push_back(c);
            for (int k = 0; k < r.ulps * region_scale; ++k) {
                lo = std::nextafter(lo, -std::numeric_limits<T>::infinity());
                hi = std::nextafter(hi, std::numeric_limits<T>::infinity());
                v.push_back(lo);
                v.push_back(hi);
            }
        } else {
            std::uniform_real_distribution<double> d(r.lo, r.hi);
            for (int k = 0; k < r.count * region_scale; ++k) v.push_back(static_cast<T>(d(rng)));
        }
    }
    return v;
}

template <class T> void run_precision(const FuncSpec &f, std::vector<Row> &rows) {
    const bool full = full_run();
    const std::vector<T> args = arguments<T>(f, full ? 4096 : 48, full ? 16 : 1, sizeof(T) == 4 ? 1u : 2u);
    std::vector<Ref<T>> refs(args.size());
    for (size_t i = 0; i < args.size(); ++i) refs[i] = reference<T>(f.reference, args[i]);
    using Kernel = void (*)(int32_t, const T *, T *);
    const void *const *tab = sizeof(T) == 4 ? f.stab : f.dtab;
    const std::string func = std::string(sizeof(T) == 4 ? "vs" : "vd") + f.name;
    std::map<const void *, Row> done; // a kernel sits in several slots
    std::vector<T> y(args.size());
    for (int row = 0; row < ZARN_VOR_NROWS; ++row) {
        for (int col = 0; col < ZARN_VOR_NCOLS; ++col) {
            if (col == ZARN_VOR_COL_UNUSED) continue;
            Row r{func, row, col, 0, 0, 0, 0, 0, 0, false};
            const void *k = tab[row * ZARN_VOR_NCOLS + col];
            // The kernel's own column decides whether it runs here: a slot
            // may reuse the kernel of a lower column.
            if (!column_runnable(col) || k == nullptr) {
                r.skipped = true;
                rows.push_back(r);
                continue;
            }
            auto it = done.find(k);
            if (it == done.end()) {
                reinterpret_cast<Kernel>(const_cast<void *>(k))(static_cast<int32_t>(args.size()), args.data(),
                                                                y.data());
                r.worst_arg = NAN;
                add_errors<T>(r, args, refs, y);
                done[k] = r;
            } else {
                const int keep_row = row, keep_col = col;
                r = it->second;
                r.row = keep_row;
                r.col = keep_col;
            }
            rows.push_back(r);
        }
    }
}

inline std::vector<Row> run_function(const FuncSpec &f) {
    std::vector<Row> rows;
    run_precision<float>(f, rows);
    run_precision<double>(f, rows);
    return rows;
}

// One line per (function, precision, class): max ulp per column.
inline void print_table(const std::vector<Row> &rows, FILE *out) {
    fprintf(out, "%-9s %-3s", "function", "acc");
    for (int col = 0; col < ZARN_VOR_NCOLS; ++col)
        if (col != ZARN_VOR_COL_UNUSED) fprintf(out, " %8s", col_name(col));
    fprintf(out, "   (max ulp; EP rows also log2 of the max relative error)\n");
    for (size_t i = 0; i < rows.size();) {
        const Row &first = rows[i];
        fprintf(out, "%-9s %-3s", first.func.c_str(), row_name(first.row));
        double rel = 0;
        size_t j = i;
        for (; j < rows.size() && rows[j].func == first.func && rows[j].row == first.row; ++j) {
            if (rows[j].skipped)
                fprintf(out, " %8s", "skip");
            else
                fprintf(out, " %8.3f", rows[j].max_ulp);
            if (!rows[j].skipped && rows[j].max_rel > rel) rel = rows[j].max_rel;
        }
        if (first.row == ZARN_VOR_ROW_EP) fprintf(out, "   rel 2^%.1f", rel > 0 ? std::log2(rel) : -INFINITY);
        fprintf(out, "\n");
        if (getenv("ZARN_ACCURACY_WORST") != nullptr) {
            for (size_t w = i; w < j; ++w)
                if (!rows[w].skipped)
                    fprintf(out, "    %s: %.3f ulp at %a (%.17g): got %a, exact %a\n", col_name(rows[w].col),
                            rows[w].max_ulp, rows[w].worst_arg, rows[w].worst_arg, rows[w].worst_result,
                            rows[w].worst_ref);
        }
        i = j;
    }
}

} // namespace zarn_accuracy

#endif
