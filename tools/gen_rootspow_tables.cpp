// gen_rootspow_tables: writes the constant tables of the root, hyperbolic
// tangent and power kernels (vor/gen/rootspow_tables.cpp) to standard output.
//
//   gen_rootspow_tables > vor/gen/rootspow_tables.cpp
//
// Table values are computed with MPFR at 256 bits and rounded once.  The
// hyperbolic-tangent polynomials are least-squares fits of tanh over each
// interval (at 8 times as many Chebyshev points as coefficients, solved in
// 256-bit arithmetic), in the variable of the scheme (|x| for the single
// precision tables, |x| - p for the double table).  The fixed rows of the
// tables are stored exactly as listed below; in the double entry of
// [1.625, 1.75) the listed coefficients are kept and the others fitted
// around them.  Every fitted entry's maximum relative error, measured on
// the stored (rounded) coefficients, is printed next to it.
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "gen_common.h"

namespace {

using gen::bits_of;
using gen::kPrec;
double from_hi_word(uint32_t hi) {
    const uint64_t u = static_cast<uint64_t>(hi) << 32;
    double d;
    memcpy(&d, &u, 8);
    return d;
}
float from_bits_f(uint32_t b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}

void begin_array(const char *type, const char *name, int n, const char *what) {
    printf("\n// %s\n", what);
    printf("extern \"C\" alignas(64) ZARN_HIDDEN const %s %s[%d] = {\n", type, name, n);
}
void end_array() { printf("};\n"); }
void print_double(double d) { printf("0x%016llx /* %.17g */", (unsigned long long)bits_of(d), d); }
void print_float(float f) { printf("0x%08x /* %.9g */", bits_of(f), static_cast<double>(f)); }

// ------------------------------------------------------------------ tanh fits
// Polynomial sum c[k] u^k; fixed[k] marks coefficients given in advance.
struct Fit {
    std::vector<double> c;   // rounded coefficients (c[0] high part)
    double c0_lo = 0;        // low part of c[0] (double table only)
    double max_rel = 0;      // measured on the rounded coefficients
};

// tanh(t) at 256 bits.
void tanh_at(mpfr_t r, double t) {
    mpfr_set_d(r, t, MPFR_RNDN);
    mpfr_tanh(r, r, MPFR_RNDN);
}

// Least-squares fit on [lo, hi] in u = t - p of the coefficients not fixed.
// Returns the exact (256-bit) coefficients in cm.
void fit_ls(double lo, double hi, double p, int ncoef, const std::vector<bool> &fixed,
            const std::vector<double> &fixed_val, double fixed_c0_lo, std::vector<double> &hi_out,
            std::vector<double> &lo_out) {
    std::vector<int> freeidx;
    for (int k = 0; k < ncoef; ++k)
        if (!fixed[k]) freeidx.push_back(k);
    const int nf = static_cast<int>(freeidx.size());
    const int npts = 8 * ncoef;
    // Normal equations A^T A c = A^T r.
    std::vector<mpfr_t> ata(nf * nf), atr(nf);
    for (auto &m : ata) mpfr_init2(m, kPrec), mpfr_set_zero(m, 1);
    for (auto &m : atr) mpfr_init2(m, kPrec), mpfr_set_zero(m, 1);
    mpfr_t t, u, f, pw, tmp, pk[32];
    mpfr_inits2(kPrec, t, u, f, pw, tmp, (mpfr_ptr)0);
    for (int k = 0; k < 32; ++k) mpfr_init2(pk[k], kPrec);
    for (int i = 0; i < npts; ++i) {
        const double th = M_PI * (2 * i + 1) / (2.0 * npts);
        const double x = 0.5 * (lo + hi) + 0.5 * (hi - lo) * std::cos(th);
        tanh_at(f, x);
        mpfr_set_d(u, x, MPFR_RNDN);
        mpfr_sub_d(u, u, p, MPFR_RNDN);
        // residual target: tanh - fixed part
        mpfr_set_ui(pw, 1, MPFR_RNDN);
        for (int k = 0; k < ncoef; ++k) {
            mpfr_set(pk[k], pw, MPFR_RNDN);
            if (fixed[k]) {
                mpfr_mul_d(tmp, pw, fixed_val[k], MPFR_RNDN);
                mpfr_sub(f, f, tmp, MPFR_RNDN);
                if (k == 0) mpfr_sub_d(f, f, fixed_c0_lo, MPFR_RNDN);
            }
            mpfr_mul(pw, pw, u, MPFR_RNDN);
        }
        // weight 1/tanh: relative error
        tanh_at(tmp, x);
        mpfr_ui_div(tmp, 1, tmp, MPFR_RNDN);
        for (int a = 0; a < nf; ++a) {
            for (int b = 0; b < nf; ++b) {
                mpfr_mul(pw, pk[freeidx[a]], pk[freeidx[b]], MPFR_RNDN);
                mpfr_mul(pw, pw, tmp, MPFR_RNDN);
                mpfr_mul(pw, pw, tmp, MPFR_RNDN);
                mpfr_add(ata[a * nf + b], ata[a * nf + b], pw, MPFR_RNDN);
            }
            mpfr_mul(pw, pk[freeidx[a]], f, MPFR_RNDN);
            mpfr_mul(pw, pw, tmp, MPFR_RNDN);
            mpfr_mul(pw, pw, tmp, MPFR_RNDN);
            mpfr_add(atr[a], atr[a], pw, MPFR_RNDN);
        }
    }
    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < nf; ++col) {
        int piv = col;
        for (int r = col + 1; r < nf; ++r)
            if (mpfr_cmpabs(ata[r * nf + col], ata[piv * nf + col]) > 0) piv = r;
        if (piv != col) {
            for (int c = 0; c < nf; ++c) mpfr_swap(ata[col * nf + c], ata[piv * nf + c]);
            mpfr_swap(atr[col], atr[piv]);
        }
        for (int r = col + 1; r < nf; ++r) {
            mpfr_div(tmp, ata[r * nf + col], ata[col * nf + col], MPFR_RNDN);
            for (int c = col; c < nf; ++c) {
                mpfr_mul(pw, tmp, ata[col * nf + c], MPFR_RNDN);
                mpfr_sub(ata[r * nf + c], ata[r * nf + c], pw, MPFR_RNDN);
            }
            mpfr_mul(pw, tmp, atr[col], MPFR_RNDN);
            mpfr_sub(atr[r], atr[r], pw, MPFR_RNDN);
        }
    }
    std::vector<mpfr_t> sol(nf);
    for (auto &m : sol) mpfr_init2(m, kPrec);
    for (int r = nf - 1; r >= 0; --r) {
        mpfr_set(sol[r], atr[r], MPFR_RNDN);
        for (int c = r + 1; c < nf; ++c) {
            mpfr_mul(pw, ata[r * nf + c], sol[c], MPFR_RNDN);
            mpfr_sub(sol[r], sol[r], pw, MPFR_RNDN);
        }
        mpfr_div(sol[r], sol[r], ata[r * nf + r], MPFR_RNDN);
    }
    hi_out.assign(ncoef, 0.0);
    lo_out.assign(ncoef, 0.0);
    for (int k = 0; k < ncoef; ++k)
        if (fixed[k]) hi_out[k] = fixed_val[k];
    if (fixed[0]) lo_out[0] = fixed_c0_lo;
    for (int a = 0; a < nf; ++a) {
        const int k = freeidx[a];
        hi_out[k] = mpfr_get_d(sol[a], MPFR_RNDN);
        mpfr_sub_d(tmp, sol[a], hi_out[k], MPFR_RNDN);
        lo_out[k] = mpfr_get_d(tmp, MPFR_RNDN);
    }
    for (auto &m : ata) mpfr_clear(m);
    for (auto &m : atr) mpfr_clear(m);
    for (auto &m : sol) mpfr_clear(m);
    for (int k = 0; k < 32; ++k) mpfr_clear(pk[k]);
    mpfr_clears(t, u, f, pw, tmp, (mpfr_ptr)0);
}

// Maximum relative error of sum c[k] (t - p)^k (+ c0_lo) on [lo, hi]
// against tanh, with the coefficients as stored (evaluated exactly).
double max_rel_error(double lo, double hi, double p, const std::vector<double> &c, double c0_lo) {
    mpfr_t f, s, u, pw, tmp;
    mpfr_inits2(kPrec, f, s, u, pw, tmp, (mpfr_ptr)0);
    double worst = 0;
    const int n = 2000;
    for (int i = 0; i <= n; ++i) {
        double x = lo + (hi - lo) * i / n;
        if (x == 0) x = lo + (hi - lo) * 1e-6;
        if (i == n) x = std::nextafter(hi, 0.0);
        tanh_at(f, x);
        mpfr_set_d(u, x, MPFR_RNDN);
        mpfr_sub_d(u, u, p, MPFR_RNDN);
        mpfr_set_d(s, c0_lo, MPFR_RNDN);
        mpfr_set_ui(pw, 1, MPFR_RNDN);
        for (size_t k = 0; k < c.size(); ++k) {
            mpfr_mul_d(tmp, pw, c[k], MPFR_RNDN);
            mpfr_add(s, s, tmp, MPFR_RNDN);
            mpfr_mul(pw, pw, u, MPFR_RNDN);
        }
        mpfr_sub(s, s, f, MPFR_RNDN);
        mpfr_div(s, s, f, MPFR_RNDN);
        const double e = std::fabs(mpfr_get_d(s, MPFR_RNDN));
        if (e > worst) worst = e;
    }
    mpfr_clears(f, s, u, pw, tmp, (mpfr_ptr)0);
    return worst;
}

// Interval k of a scheme (mask keeps exponent and leading mantissa bits of
// the float, or the high word of the double).
struct Scheme {
    bool dbl;
    uint32_t S, W;
    int N;
    double lo(int k) const {
        if (k == 0) return 0.0;
        const uint32_t b = S + static_cast<uint32_t>(k) * W;
        return dbl ? from_hi_word(b) : static_cast<double>(from_bits_f(b));
    }
    double hi(int k) const { return lo(k + 1); }
};

// Single precision tables: polynomials in t, ncoef coefficients (deg+1),
// stored width per entry; fixed rows given in full.
struct FixedRow {
    int entry;
    std::vector<double> c;
};

void single_table(const char *name, const char *fname, const Scheme &s, int ncoef, int width,
                  const std::vector<FixedRow> &fixed_rows, const char *what) {
    std::vector<std::vector<double>> rows(s.N);
    std::vector<double> errs(s.N, 0.0);
    for (int k = 0; k < s.N; ++k) {
        bool given = false;
        for (const FixedRow &f : fixed_rows)
            if (f.entry == k) {
                rows[k] = f.c;
                rows[k].resize(width, 0.0);
                given = true;
            }
        if (!given && k == s.N - 1) {
            rows[k].assign(width, 0.0);
            rows[k][0] = 1.0;
            given = true;
        }
        std::vector<double> cc(rows[k].begin(), rows[k].begin() + (given ? ncoef : 0));
        if (!given) {
            std::vector<double> h, l;
            fit_ls(s.lo(k), s.hi(k), 0.0, ncoef, std::vector<bool>(ncoef, false), std::vector<double>(ncoef, 0.0),
                   0.0, h, l);
            rows[k] = h;
            rows[k].resize(width, 0.0);
            cc = h;
        }
        if (k < s.N - 1) errs[k] = max_rel_error(s.lo(k), s.hi(k), 0.0, cc, 0.0);
    }
    begin_array("uint64_t", name, s.N * width, what);
    for (int k = 0; k < s.N; ++k) {
        printf("    // entry %d: [%.9g, %.9g), max relative error %.2e\n", k, s.lo(k),
               k == s.N - 1 ? INFINITY : s.hi(k), errs[k]);
        for (int c = 0; c < width; ++c) {
            printf("    ");
            print_double(rows[k][c]);
            printf(",\n");
        }
    }
    end_array();
    if (fname != nullptr) {
        char w[200];
        snprintf(w, sizeof w, "%s rounded to float", name);
        begin_array("uint32_t", fname, s.N * width, w);
        for (int k = 0; k < s.N; ++k)
            for (int c = 0; c < width; ++c) {
                printf("    ");
                print_float(static_cast<float>(rows[k][c]));
                printf(",\n");
            }
        end_array();
    }
}

// Double table: 16 words per entry: c0 low, c0 high, c1..c10, -p, 0, 0, 0.
void double_table() {
    const Scheme s{true, 0x3FBE0000u, 0x20000u, 60};
    const int ncoef = 11;
    const std::vector<double> row0 = {0, 1, -2.264132406596103e-14, -0.33333333332733495, -6.165791385711494e-10,
                                      0.13333336553530611, -9.66802156387986e-07, -0.05395055916051593,
                                      -0.0002008940439550829, 0.023253339490596985, -0.00532000281158629};
    printf("\n// Double hyperbolic tangent: 60 intervals (8 per octave from 0.125,\n"
           "// entry 0 below 0.125, entry 59 from 20); per entry 16 words: c0 low,\n"
           "// c0 high, c1 .. c10 of a polynomial in t - p, -p, three zero words.\n");
    printf("extern \"C\" alignas(64) ZARN_HIDDEN const uint64_t zarn_vor_tanh_d[%d] = {\n", 60 * 16);
    for (int k = 0; k < s.N; ++k) {
        std::vector<double> c(ncoef, 0.0);
        double c0_lo = 0, p = 0, err = 0;
        if (k == 0) {
            c = row0;
            err = max_rel_error(0, 0.125, 0, c, 0);
        } else if (k == s.N - 1) {
            c[0] = 1.0;
        } else {
            const double lo = s.lo(k), hi = s.hi(k);
            p = 0.5 * (lo + hi);
            std::vector<bool> fixed(ncoef, false);
            std::vector<double> fv(ncoef, 0.0);
            double fl = 0;
            if (k == 30) {  // the listed coefficients of [1.625, 1.75)
                fixed[0] = fixed[1] = fixed[2] = fixed[10] = true;
                fv[0] = 0.9338280432225917;
                fl = 1.8272491354538344e-17;
                fv[1] = 0.12796518569106533;
                fv[2] = -0.11949747895450315;
                fv[10] = -7.851527984669912e-05;
            }
            std::vector<double> h, l;
            fit_ls(lo, hi, p, ncoef, fixed, fv, fl, h, l);
            c = h;
            c0_lo = l[0];
            err = max_rel_error(lo, hi, p, c, c0_lo);
        }
        printf("    // entry %d: [%.17g, %.17g), p = %.17g, max relative error %.2e\n", k, s.lo(k),
               k == s.N - 1 ? INFINITY : s.hi(k), p, err);
        printf("    ");
        print_double(c0_lo);
        printf(",\n");
        for (int i = 0; i < ncoef; ++i) {
            printf("    ");
            print_double(c[i]);
            printf(",\n");
        }
        printf("    ");
        print_double(p == 0 ? 0.0 : -p);
        printf(",\n    0x0000000000000000, 0x0000000000000000, 0x0000000000000000,\n");
    }
    end_array();
}

// Double table of the SSE LA kernels: 31 entries of 16 words: c0 .. c13 of
// a polynomial in t - p, p, one zero word; entry 0 (p = 0) holds the
// Taylor coefficients of tanh up to t^11, and c12, c13 fitted.
void double_la_table() {
    const Scheme s{true, 0x3FBC0000u, 0x40000u, 31};
    const int ncoef = 14;
    printf("\n// Double hyperbolic tangent, SSE LA kernels: 31 intervals (4 per octave from\n"
           "// 0.125, entry 0 below 0.125, entry 30 from 20); per entry 16 words: c0 .. c13\n"
           "// of a polynomial in t - p, p, one zero word.\n");
    printf("extern \"C\" alignas(64) ZARN_HIDDEN const uint64_t zarn_vor_tanh_d_la[%d] = {\n", 31 * 16);
    for (int k = 0; k < s.N; ++k) {
        std::vector<double> c(ncoef, 0.0);
        double p = 0, err = 0;
        if (k == 0) {
            // 0, 1, 0, -1/3, 0, 2/15, 0, -17/315, 0, 62/2835, 0, -1382/155925, 0, 21844/6081075
            const long num[] = {0, 1, 0, -1, 0, 2, 0, -17, 0, 62, 0, -1382, 0, 21844};
            const long den[] = {1, 1, 1, 3, 1, 15, 1, 315, 1, 2835, 1, 155925, 1, 6081075};
            // The Taylor series cut after t^13 leaves up to 4 ulp at t = 0.125;
            // c0 .. c11 are kept and c12, c13 fitted to the rest.
            std::vector<bool> fixed(ncoef, true);
            std::vector<double> fv(ncoef, 0.0);
            for (int i = 0; i < ncoef; ++i) fv[i] = static_cast<double>(num[i]) / static_cast<double>(den[i]);
            fixed[12] = fixed[13] = false;
            std::vector<double> h, l;
            fit_ls(0.0078125, 0.125, 0.0, ncoef, fixed, fv, 0.0, h, l);
            c = h;
            err = max_rel_error(0, 0.125, 0, c, 0);
        } else if (k == s.N - 1) {
            c[0] = 1.0;
        } else {
            const double lo = s.lo(k), hi = s.hi(k);
            p = 0.5 * (lo + hi);
            std::vector<double> h, l;
            fit_ls(lo, hi, p, ncoef, std::vector<bool>(ncoef, false), std::vector<double>(ncoef, 0.0), 0.0, h, l);
            c = h;
            err = max_rel_error(lo, hi, p, c, 0);
        }
        printf("    // entry %d: [%.17g, %.17g), p = %.17g, max relative error %.2e\n", k, s.lo(k),
               k == s.N - 1 ? INFINITY : s.hi(k), p, err);
        for (int i = 0; i < ncoef; ++i) {
            printf("    ");
            print_double(c[i]);
            printf(",\n");
        }
        printf("    ");
        print_double(p);
        printf(",\n    0x0000000000000000,\n");
    }
    end_array();
}

// Tables of the AVX-512 kernels: few intervals, so that every coefficient of
// every interval fits in two vector registers and the kernel picks each
// lane's coefficient with one two-register permute.  Single precision: 32
// intervals, 4 per octave, entry 1 from 0.0546875, the last from 10.
// Double precision: 16 intervals, 2 per octave, entry 1 from 0.1875, the
// last from 24; on the wide intervals of 2 per octave a polynomial of
// degree 12 in t - m misses tanh by up to 1.8e-14 on [4, 6) and [8, 12),
// so the double HA and LA polynomials have degree 16 and 15 (errors about
// 5e-18 and 5e-17).  Row-major by coefficient: row r holds coefficient r of
// every entry (32 floats or 16 doubles).
void tanh_z_table(const char *name, bool dbl, int deg, bool c0_two_parts, const char *what) {
    const Scheme s = dbl ? Scheme{true, 0x3FC00000u, 0x80000u, 16} : Scheme{false, 0x3D400000u, 0x200000u, 32};
    const int ncoef = deg + 1, nrows = ncoef + 1 + (c0_two_parts ? 1 : 0), width = s.N;
    std::vector<std::vector<double>> rows(nrows, std::vector<double>(width, 0.0));
    std::vector<double> errs(s.N, 0.0);
    auto round = [dbl](double v) { return dbl ? v : static_cast<double>(static_cast<float>(v)); };
    for (int k = 0; k < s.N; ++k) {
        std::vector<double> c(ncoef, 0.0);
        double c0_lo = 0, m = 0;
        if (k == s.N - 1) {
            c[0] = 1.0;
        } else {
            const double lo = s.lo(k), hi = s.hi(k);
            m = k == 0 ? 0.0 : 0.5 * (lo + hi);
            std::vector<bool> fixed(ncoef, false);
            std::vector<double> fv(ncoef, 0.0);
            if (k == 0) {
                fixed[0] = fixed[1] = true;
                fv[1] = 1.0;
            }
            std::vector<double> h, l;
            fit_ls(lo, hi, m, ncoef, fixed, fv, 0.0, h, l);
            for (int i = 0; i < ncoef; ++i) c[i] = round(h[i]);
            if (c0_two_parts) {
                // The low part of c0 from the exact fit: hi + lo of the double
                // fit, less the rounded high part.
                c0_lo = round((h[0] - c[0]) + l[0]);
            }
            errs[k] = max_rel_error(lo, hi, m, c, c0_lo);
        }
        int r = 0;
        rows[r++][k] = m;
        rows[r++][k] = c[0];
        if (c0_two_parts) rows[r++][k] = c0_lo;
        for (int i = 1; i < ncoef; ++i) rows[r++][k] = c[i];
    }
    printf("\n// %s\n", what);
    for (int k = 0; k < s.N; ++k)
        printf("//   entry %2d: [%.9g, %.9g), max relative error %.2e\n", k, s.lo(k),
               k == s.N - 1 ? INFINITY : s.hi(k), errs[k]);
    printf("extern \"C\" alignas(64) ZARN_HIDDEN const %s %s[%d] = {\n", dbl ? "uint64_t" : "uint32_t", name,
           nrows * width);
    for (int r = 0; r < nrows; ++r) {
        const char *rn = r == 0 ? "m" : r == 1 ? "c0 high" : (c0_two_parts && r == 2) ? "c0 low" : nullptr;
        if (rn) printf("    // %s\n", rn);
        else printf("    // c%d\n", r - (c0_two_parts ? 2 : 1));
        for (int k = 0; k < width; ++k) {
            printf("    ");
            if (dbl) print_double(rows[r][k]);
            else print_float(static_cast<float>(rows[r][k]));
            printf(",\n");
        }
    }
    end_array();
}

void tanh_z_tables() {
    tanh_z_table("zarn_vor_tanh_z_s", false, 6, true,
                 "Single hyperbolic tangent, AVX-512 HA and LA: 32 intervals (4 per octave,\n"
                 "// entry 1 from 0.0546875, entry 31 from 10), degree 6 in t - m, floats;\n"
                 "// rows m, c0 high, c0 low, c1 .. c6 (LA leaves c0 low out)");
    tanh_z_table("zarn_vor_tanh_z_s_ep", false, 3, false,
                 "Single hyperbolic tangent, AVX-512 EP: the same intervals, cubic in t - m;\n"
                 "// rows m, c0 .. c3");
    tanh_z_table("zarn_vor_tanh_z_d_ha", true, 16, true,
                 "Double hyperbolic tangent, AVX-512 HA: 16 intervals (2 per octave, entry 1\n"
                 "// from 0.1875, entry 15 from 24), degree 16 in t - m; rows m, c0 high,\n"
                 "// c0 low, c1 .. c16");
    tanh_z_table("zarn_vor_tanh_z_d_la", true, 15, false,
                 "Double hyperbolic tangent, AVX-512 LA: the same intervals, degree 15;\n"
                 "// rows m, c0 .. c15");
    tanh_z_table("zarn_vor_tanh_z_d_ep", true, 10, false,
                 "Double hyperbolic tangent, AVX-512 EP: the same intervals, degree 10;\n"
                 "// rows m, c0 .. c10");
}

// ------------------------------------------------------------------ roots
// Table points m_i = 1 + (2i + 1)/64; 1/m_i, and f(2^j m_i) in two parts for
// f(v) = v^(num/den).
void root_tables() {
    mpfr_t v, r, t;
    mpfr_inits2(kPrec, v, r, t, (mpfr_ptr)0);
    begin_array("uint64_t", "zarn_vor_root_rcp", 32, "1/m_i, m_i = 1 + (2i + 1)/64, rounded to double");
    for (int i = 0; i < 32; ++i) {
        mpfr_set_d(v, 1.0 + (2 * i + 1) / 64.0, MPFR_RNDN);
        mpfr_ui_div(r, 1, v, MPFR_RNDN);
        printf("    ");
        print_double(mpfr_get_d(r, MPFR_RNDN));
        printf(",\n");
    }
    end_array();
    struct P {
        const char *name;
        long num, den;
        int nj;
    } powers[] = {{"cbrt", 1, 3, 3}, {"invcbrt", -1, 3, 3}, {"pow2o3", 2, 3, 3}, {"pow3o2", 3, 2, 2}};
    for (const P &p : powers) {
        for (int part = 0; part < 2; ++part) {
            char name[64], what[200];
            snprintf(name, sizeof name, "zarn_vor_%s_%s", p.name, part == 0 ? "hi" : "lo");
            snprintf(what, sizeof what, "(2^j m_i)^(%ld/%ld), %s part, index 32 j + i", p.num, p.den,
                     part == 0 ? "high" : "low");
            begin_array("uint64_t", name, 32 * p.nj, what);
            for (int j = 0; j < p.nj; ++j)
                for (int i = 0; i < 32; ++i) {
                    mpfr_set_d(v, std::ldexp(1.0 + (2 * i + 1) / 64.0, j), MPFR_RNDN);
                    mpfr_set_si(t, p.num, MPFR_RNDN);
                    mpfr_div_si(t, t, p.den, MPFR_RNDN);
                    mpfr_pow(r, v, t, MPFR_RNDN);
                    const double hi = mpfr_get_d(r, MPFR_RNDN);
                    mpfr_sub_d(r, r, hi, MPFR_RNDN);
                    printf("    ");
                    print_double(part == 0 ? hi : mpfr_get_d(r, MPFR_RNDN));
                    printf(",\n");
                }
            end_array();
        }
    }
    mpfr_clears(v, r, t, (mpfr_ptr)0);
}

// Cube-root family of the AVX-512 kernels: x = 2^e m (m in [1, 2)), c = a
// reciprocal estimate of m rounded to a multiple of 1/32 (c = 1/2 + i/32,
// i = 0 .. 15, or c = 1, i = 16: the 5 bits of c below its leading bit),
// e = 3k + j.  A = (2^j / c)^p at index 17 j + i in two parts (the high
// part rounded to the format), rows of 64 (entries 51 .. 63 zero).
void root_z_tables() {
    mpfr_t v, r, t;
    mpfr_inits2(kPrec, v, r, t, (mpfr_ptr)0);
    struct P {
        const char *name;
        long num, den;
    } powers[] = {{"cbrt", 1, 3}, {"invcbrt", -1, 3}, {"pow2o3", 2, 3}};
    for (const P &p : powers) {
        for (int dbl = 0; dbl < 2; ++dbl) {
            for (int part = 0; part < 2; ++part) {
                char name[64], what[200];
                snprintf(name, sizeof name, "zarn_vor_%s_z_%c_%s", p.name, dbl ? 'd' : 's', part == 0 ? "hi" : "lo");
                snprintf(what, sizeof what, "(2^j / c_i)^(%ld/%ld), %s part, %s, index 17 j + i", p.num, p.den,
                         part == 0 ? "high" : "low", dbl ? "double" : "float");
                begin_array(dbl ? "uint64_t" : "uint32_t", name, 64, what);
                for (int q = 0; q < 64; ++q) {
                    double hi = 0, lo = 0;
                    if (q < 51) {
                        const int j = q / 17, i = q % 17;
                        const double c = i < 16 ? 0.5 + i / 32.0 : 1.0;
                        mpfr_set_d(v, std::ldexp(1.0, j), MPFR_RNDN);
                        mpfr_div_d(v, v, c, MPFR_RNDN);
                        mpfr_set_si(t, p.num, MPFR_RNDN);
                        mpfr_div_si(t, t, p.den, MPFR_RNDN);
                        mpfr_pow(r, v, t, MPFR_RNDN);
                        hi = dbl ? mpfr_get_d(r, MPFR_RNDN) : static_cast<double>(mpfr_get_flt(r, MPFR_RNDN));
                        mpfr_sub_d(r, r, hi, MPFR_RNDN);
                        lo = dbl ? mpfr_get_d(r, MPFR_RNDN) : static_cast<double>(mpfr_get_flt(r, MPFR_RNDN));
                    }
                    printf("    ");
                    if (dbl) print_double(part == 0 ? hi : lo);
                    else print_float(static_cast<float>(part == 0 ? hi : lo));
                    printf(",\n");
                }
                end_array();
            }
        }
    }
    mpfr_clears(v, r, t, (mpfr_ptr)0);
}

}  // namespace

int main() {
    printf("// Generated by tools/gen_rootspow_tables.cpp; do not edit.\n");
    printf("// Constant tables of the root, hyperbolic tangent and power kernels\n");
    printf("// (bit patterns; the value follows each entry).\n");
    printf("#include \"vor/gen/rootspow_tables.h\"\n");
    single_table("zarn_vor_tanh_s_ha", nullptr, Scheme{false, 0x3DE00000u, 0x200000u, 27}, 7, 8,
                 {{0, {0, 1.0000000000965834, -5.576198911165821e-08, -0.33332811536435064, -0.00017871682066632896,
                       0.13610485446766843, -0.01988131767817308, 0}},
                  {13, {0.010129890425879345, 0.9197992974443941, 0.27090066831866394, -0.8350690432750513,
                        0.5340519735691764, -0.15668473304807845, 0.01846610250339546, 0}}},
                 "Single hyperbolic tangent HA: 27 intervals (4 per octave from 0.125, entry 26 from 10);\n"
                 "// per entry c0..c7 of a polynomial in t (c7 = 0)");
    single_table("zarn_vor_tanh_s_la", "zarn_vor_tanh_s_ep_f", Scheme{false, 0x3CF80000u, 0x80000u, 134}, 4, 4,
                 {{0, {0, 1.0000000080972835, -3.8282289125186144e-06, -0.33309708258468135}},
                  {80, {-0.08000554894805263, 1.364963464031719, -0.625101917705882, 0.10173815834187391}}},
                 "Single hyperbolic tangent LA and EP: 134 intervals (16 per octave from 0.03125,\n"
                 "// entry 133 from 10); per entry c0..c3 of a cubic in t");
    double_table();
    double_la_table();
    tanh_z_tables();
    root_tables();
    root_z_tables();
    return 0;
}
