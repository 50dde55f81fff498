// gen_explog_tables: writes the constant tables of the exponential and
// logarithm kernels (vor/gen/explog_tables.cpp) to standard output.
// Every entry is computed with MPFR at 256 bits and rounded once.
//
//   gen_explog_tables > vor/gen/explog_tables.cpp
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "gen_common.h"

namespace {

using gen::bits_of;
using gen::kPrec;

// v = 2^(j/n)
void pow2_frac(mpfr_t v, long j, long n) {
    mpfr_set_si(v, j, MPFR_RNDN);
    mpfr_div_si(v, v, n, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
}

void print_double(double d, const char *sep) { printf("0x%016llx%s", (unsigned long long)bits_of(d), sep); }
void print_float(float f, const char *sep) { printf("0x%08x%s", bits_of(f), sep); }

void begin_array(const char *type, const char *name, int n, const char *what) {
    printf("\n// %s\n", what);
    printf("extern \"C\" alignas(64) ZARN_HIDDEN const %s %s[%d] = {\n", type, name, n);
}
void end_array() { printf("};\n"); }

// T[j] = 2^(j/n) rounded, L[j] = (2^(j/n) - T[j]) / T[j] rounded: doubles.
void exp_pairs_double(const char *tname, const char *lname, int n, bool with_l) {
    mpfr_t v, t, d;
    mpfr_inits2(kPrec, v, t, d, (mpfr_ptr)0);
    char what[160];
    snprintf(what, sizeof what, "%s[j] = 2^(j/%d) rounded to double", tname, n);
    begin_array("uint64_t", tname, n, what);
    for (int j = 0; j < n; ++j) {
        pow2_frac(v, j, n);
        printf("    ");
        print_double(mpfr_get_d(v, MPFR_RNDN), ",\n");
    }
    end_array();
    if (with_l) {
        snprintf(what, sizeof what, "%s[j] = (2^(j/%d) - %s[j]) / %s[j] rounded to double", lname, n, tname, tname);
        begin_array("uint64_t", lname, n, what);
        for (int j = 0; j < n; ++j) {
            pow2_frac(v, j, n);
            mpfr_set_d(t, mpfr_get_d(v, MPFR_RNDN), MPFR_RNDN);
            mpfr_sub(d, v, t, MPFR_RNDN);
            mpfr_div(d, d, t, MPFR_RNDN);
            printf("    ");
            print_double(mpfr_get_d(d, MPFR_RNDN), ",\n");
        }
        end_array();
    }
    mpfr_clears(v, t, d, (mpfr_ptr)0);
}

void exp_pairs_float(const char *tname, const char *lname, int n) {
    mpfr_t v, t, d;
    mpfr_inits2(kPrec, v, t, d, (mpfr_ptr)0);
    char what[160];
    snprintf(what, sizeof what, "%s[j] = 2^(j/%d) rounded to float", tname, n);
    begin_array("uint32_t", tname, n, what);
    for (int j = 0; j < n; ++j) {
        pow2_frac(v, j, n);
        printf("    ");
        print_float(mpfr_get_flt(v, MPFR_RNDN), ",\n");
    }
    end_array();
    snprintf(what, sizeof what, "%s[j] = (2^(j/%d) - %s[j]) / %s[j] rounded to float", lname, n, tname, tname);
    begin_array("uint32_t", lname, n, what);
    for (int j = 0; j < n; ++j) {
        pow2_frac(v, j, n);
        mpfr_set_flt(t, mpfr_get_flt(v, MPFR_RNDN), MPFR_RNDN);
        mpfr_sub(d, v, t, MPFR_RNDN);
        mpfr_div(d, d, t, MPFR_RNDN);
        printf("    ");
        print_float(mpfr_get_flt(d, MPFR_RNDN), ",\n");
    }
    end_array();
    mpfr_clears(v, t, d, (mpfr_ptr)0);
}

// v = -ln(p/q).
void neg_log_ratio(mpfr_t v, long p, long q) {
    mpfr_set_si(v, p, MPFR_RNDN);
    mpfr_div_si(v, v, q, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
}

// v as hi + lo with hi a multiple of 2^-43 (h and d are scratch).
void split43(mpfr_t v, mpfr_t h, mpfr_t d, double *hi, double *lo) {
    mpfr_mul_2si(h, v, 43, MPFR_RNDN);
    mpfr_rint(h, h, MPFR_RNDN);
    mpfr_mul_2si(h, h, -43, MPFR_RNDN);
    *hi = mpfr_get_d(h, MPFR_RNDN); // exact: at most 43 bits
    mpfr_sub(d, v, h, MPFR_RNDN);
    *lo = mpfr_get_d(d, MPFR_RNDN);
}

// Logarithm table, c = 512 .. 1024: -ln(c/1024) = hi + lo, hi a multiple of
// 2^-43 (so that e * ln2_hi + hi is exact for every exponent e of a double),
// lo the rest rounded to double.
void ln_table(const char *hname, const char *lname) {
    mpfr_t v, h, d;
    mpfr_inits2(kPrec, v, h, d, (mpfr_ptr)0);
    const int n = 513;
    double hi[n], lo[n];
    for (int i = 0; i < n; ++i) {
        const int c = 512 + i;
        neg_log_ratio(v, c, 1024);
        split43(v, h, d, &hi[i], &lo[i]);
    }
    begin_array("uint64_t", hname, n, "-ln(c/1024) for c = 512..1024, high part (multiple of 2^-43)");
    for (int i = 0; i < n; ++i) {
        printf("    ");
        print_double(hi[i], ",\n");
    }
    end_array();
    begin_array("uint64_t", lname, n, "-ln(c/1024) for c = 512..1024, low part");
    for (int i = 0; i < n; ++i) {
        printf("    ");
        print_double(lo[i], ",\n");
    }
    end_array();
    mpfr_clears(v, h, d, (mpfr_ptr)0);
}

// Logarithm tables of 32 entries held in registers (AVX-512), at index k
// mod 32 for k = 21..43 (entries 12..20 unused, 0): -ln(k/32) rounded to
// double (name), and the same as hi + lo with hi a multiple of 2^-43 (so
// that e * ln2_hi + hi is exact).  k = 32 gives +0 in each, so that ln(1) =
// +0.
void ln32_tables(const char *name, const char *hname, const char *lname) {
    mpfr_t v, h, d;
    mpfr_inits2(kPrec, v, h, d, (mpfr_ptr)0);
    double one[32], hi[32], lo[32];
    for (int j = 0; j < 32; ++j) {
        const int k = j >= 21 ? j : j + 32;
        one[j] = hi[j] = lo[j] = 0.0;
        if (k > 43 || k == 32) continue;
        neg_log_ratio(v, k, 32);
        one[j] = mpfr_get_d(v, MPFR_RNDN);
        split43(v, h, d, &hi[j], &lo[j]);
    }
    const char *names[3] = {name, hname, lname};
    const double *vals[3] = {one, hi, lo};
    const char *what[3] = {"-ln(k/32) at index k mod 32 for k = 21..43 (12..20 unused)",
                           "-ln(k/32) at index k mod 32, high part (multiple of 2^-43)",
                           "-ln(k/32) at index k mod 32, low part"};
    for (int t = 0; t < 3; ++t) {
        begin_array("uint64_t", names[t], 32, what[t]);
        for (int j = 0; j < 32; ++j) {
            printf("    ");
            print_double(vals[t][j], ",\n");
        }
        end_array();
    }
    mpfr_clears(v, h, d, (mpfr_ptr)0);
}

} // namespace

int main() {
    printf("// Generated by tools/gen_explog_tables.cpp; do not edit.\n");
    printf("// Constant tables of the exponential and logarithm kernels, as bit patterns.\n");
    printf("#include \"vor/gen/explog_tables.h\"\n");
    exp_pairs_float("zarn_vor_exp_s16_t", "zarn_vor_exp_s16_l", 16);
    exp_pairs_double("zarn_vor_exp_d64_t", "zarn_vor_exp_d64_l", 64, true);
    exp_pairs_double("zarn_vor_exp_d1024_t", nullptr, 1024, false);
    exp_pairs_double("zarn_vor_exp_d128_t", nullptr, 128, false);
    ln_table("zarn_vor_ln_d_hi", "zarn_vor_ln_d_lo");
    ln32_tables("zarn_vor_ln_d32", "zarn_vor_ln_d32_hi", "zarn_vor_ln_d32_lo");
    return 0;
}
