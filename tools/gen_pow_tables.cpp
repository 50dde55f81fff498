// gen_pow_tables: writes the constant tables of the power kernels' general
// paths (vor/gen/pow_tables.cpp) to standard output.
//
//   gen_pow_tables > vor/gen/pow_tables.cpp
//
// The accurate path (double precision HA and LA, every rare routine):
// log2|a| runs through three chained reciprocal stages.  With |a| = 2^E m,
// m in [1, 2):
//   stage 1 (33 entries): i1 = the 5 leading fraction bits of m rounded
//     (0..32); r1 = 1/(1 + i1/32) rounded to 11 significant bits;
//     t1 = m r1 - 1, |t1| < 0.0157.  The kernels let the rounding carry
//     into the exponent: m rounding up to 2 becomes m/2 at index 0 with the
//     exponent one higher, the same numbers as index 32 (r1 = 1/2), so only
//     entries 0..31 are read.
//   stage 2 (33 entries): i2 = round(t1 2^10) (-16..16);
//     r2 = 1/(1 + i2 2^-10) rounded to a multiple of 2^-20;
//     t2 = (1 + t1) r2 - 1, |t2| < 1.017 2^-11.
//   stage 3 (129 entries): i3 = round(t2' c3) (-64..64), c3 = 2^23/65
//     rounded to double, t2' = (m r1 rounded) r2 - 1 rounded once (within
//     2^-52 of t2), s3 = 65 2^-23;
//     r3 = 1/(1 + i3 s3) rounded to a multiple of 2^-20;
//     t = m r1 r2 r3 - 1, |t| < 2^-17.8.
// r1 r2 r3 has at most 53 significant bits, so the product R is exact and
// t is found exactly as a double-length number.  Each stage stores r and
// log2(1/r) in two parts, the high part a multiple of 2^-42, so that
// E + the three high parts is exact.  r = 1 (index 0 of every stage) and
// r1 = 1/2 (index 32) have exact logarithms, 0 and 1, so arguments near 1
// (from either side) reduce with no rounding at all.
//
// The exponential: 2^(j/128) in two parts (high rounded to nearest).
//
// The short path (single precision, and double precision in the enhanced
// performance class): ln at the integer c = round(1/L), L = m 2^-10, from
// 512 to 1024: ln(1024/c) for c > 724, ln(512/c) for c <= 724 (the
// exponent's bias then counts one less, so arguments just below 1 give
// small terms); and 2^(j/2048) for the exponential.  Both rounded to
// nearest.
//
// The program checks its own claims (exact products, index ranges, reduced
// ranges) and fails if one does not hold.
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "gen_common.h"

namespace {

using gen::bits_of;
using gen::kPrec;

void begin_array(const char *name, int n, const char *what) {
    printf("\n// %s\n", what);
    printf("extern \"C\" alignas(64) ZARN_HIDDEN const uint64_t %s[%d] = {\n", name, n);
}
void end_array() { printf("};\n"); }
void print_double(double d) { printf("    0x%016llx /* %.17g */,\n", (unsigned long long)bits_of(d), d); }

void fail(const char *what) {
    fprintf(stderr, "gen_pow_tables: %s\n", what);
    exit(1);
}

double round_to(double x, int frac_bits) { return std::ldexp(std::nearbyint(std::ldexp(x, frac_bits)), -frac_bits); }

// log2(1/r) as hi (a multiple of 2^-42) + lo.
void log2_inv(double r, double &hi, double &lo) {
    mpfr_t v;
    mpfr_init2(v, kPrec);
    mpfr_set_d(v, r, MPFR_RNDN);
    mpfr_log2(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    hi = round_to(mpfr_get_d(v, MPFR_RNDN), 42) + 0.0; // log2(1) as +0
    mpfr_sub_d(v, v, hi, MPFR_RNDN);
    lo = mpfr_get_d(v, MPFR_RNDN) + 0.0;
    mpfr_clear(v);
}

// Significant bits of a positive double.
int sig_bits(double x) {
    uint64_t m = (bits_of(x) & 0xFFFFFFFFFFFFFull) | 0x10000000000000ull;
    int n = 53;
    while ((m & 1) == 0) {
        m >>= 1;
        --n;
    }
    return n;
}

const double kS3 = 65.0 * 0x1p-23;
const double kC3 = 0x1p23 / 65; // the kernels' index factor

// The t2 interval that rounds to stage 3 index c under the kernels' rule,
// widened by 2^-50 for the error of t2' and the rounding of the bounds.
void stage3_interval(int c, double &lo, double &hi) {
    lo = (c - 0.5) / kC3 - 0x1p-50;
    hi = (c + 0.5) / kC3 + 0x1p-50;
}

void stage(const char *name, const double *r, int n, int offset, const char *what) {
    char buf[128];
    snprintf(buf, sizeof buf, "zarn_vor_pow_%s", name);
    char text[256];
    snprintf(text, sizeof text, "%s: per entry r, log2(1/r) high, log2(1/r) low, 0 (index %+d)", what, offset);
    begin_array(buf, 4 * n, text);
    for (int i = 0; i < n; ++i) {
        double hi, lo;
        log2_inv(r[i], hi, lo);
        print_double(r[i]);
        print_double(hi);
        print_double(lo);
        print_double(0.0);
    }
    end_array();
}

// The same stage by columns, for kernels that hold a stage in vector
// registers: r for entries 0..n-1 padded with zeros to 40, then the high
// parts, then the low parts.
void stage_columns(const char *name, const double *r, int n, const char *what) {
    char buf[128];
    snprintf(buf, sizeof buf, "zarn_vor_pow_%s_cols", name);
    begin_array(buf, 3 * 40, what);
    double col[3][40] = {};
    for (int i = 0; i < n; ++i) {
        col[0][i] = r[i];
        log2_inv(r[i], col[1][i], col[2][i]);
    }
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 40; ++i) print_double(col[k][i]);
    end_array();
}

} // namespace

int main() {
    double r1[33], r2[33], r3[129];
    for (int i = 0; i < 33; ++i) {
        const double x = 1.0 / (1.0 + i / 32.0);
        const int e = std::ilogb(x);
        r1[i] = std::ldexp(std::nearbyint(std::ldexp(x, 10 - e)), e - 10); // 11 significant bits
    }
    for (int i = -16; i <= 16; ++i) r2[i + 16] = round_to(1.0 / (1.0 + i * 0x1p-10), 20);
    for (int i = -64; i <= 64; ++i) r3[i + 64] = round_to(1.0 / (1.0 + i * kS3), 20);
    if (r1[0] != 1.0 || r1[32] != 0.5 || r2[16] != 1.0 || r3[64] != 1.0) fail("index 0 is not exact");

    // Exact products of every combination.
    for (int a = 0; a < 33; ++a)
        for (int b = 0; b < 33; ++b)
            for (int c = 0; c < 129; ++c)
                if (sig_bits(r1[a]) + sig_bits(r2[b]) + sig_bits(r3[c]) > 53) fail("r1 r2 r3 not exact");

    // Reduced ranges, walked at the ends of every index interval (the
    // products are monotonic in m).
    double t1max = 0, t2max = 0, tmax = 0;
    for (int a = 0; a < 33; ++a) {
        const double mlo = std::max(1.0, 1.0 + (a - 0.5) / 32), mhi = std::min(2.0, 1.0 + (a + 0.5) / 32);
        t1max = std::max(t1max, std::max(std::fabs(mlo * r1[a] - 1), std::fabs(mhi * r1[a] - 1)));
    }
    if (t1max >= 16.5 / 1024 * 0.999) fail("stage 2 index out of range");
    for (int b = -16; b <= 16; ++b) {
        const double lo = std::max(-t1max, (b - 0.5) / 1024), hi = std::min(t1max, (b + 0.5) / 1024);
        if (lo > hi) continue;
        t2max = std::max(t2max, std::max(std::fabs((1 + lo) * r2[b + 16] - 1), std::fabs((1 + hi) * r2[b + 16] - 1)));
    }
    if (t2max >= 64.5 / kC3 * 0.999) fail("stage 3 index out of range");
    for (int c = -64; c <= 64; ++c) {
        double lo, hi;
        stage3_interval(c, lo, hi);
        lo = std::max(-t2max, lo);
        hi = std::min(t2max, hi);
        if (lo > hi) continue;
        tmax = std::max(tmax, std::max(std::fabs((1 + lo) * r3[c + 64] - 1), std::fabs((1 + hi) * r3[c + 64] - 1)));
    }
    if (tmax >= 0x1p-17) fail("reduced argument too large");

    printf("// Generated by tools/gen_pow_tables.cpp; do not edit.\n");
    printf("// Constant tables of the power kernels' general paths\n");
    printf("// (bit patterns; the value follows each entry).  Reduced ranges:\n");
    printf("// |t1| < %.6g, |t2| < %.6g, |t| < %.6g.\n", t1max, t2max, tmax);
    printf("#include \"vor/gen/pow_tables.h\"\n");
    stage("log2_s1", r1, 33, 0, "log2, stage 1 (i1 = rounded 5 leading fraction bits)");
    stage("log2_s2", r2, 33, 16, "log2, stage 2 (i2 = round(t1 2^10))");
    stage("log2_s3", r3, 129, 64, "log2, stage 3 (i3 = round(t2 2^23 / 65))");
    stage_columns("log2_s1", r1, 33, "log2, stage 1 by columns (r, high, low; 40 entries each)");
    stage_columns("log2_s2", r2, 33, "log2, stage 2 by columns (r, high, low; 40 entries each)");

    mpfr_t v, r;
    mpfr_inits2(kPrec, v, r, (mpfr_ptr)0);
    begin_array("zarn_vor_pow_exp2", 512, "2^(j/128): per entry high, low, 0, 0");
    for (int j = 0; j < 128; ++j) {
        mpfr_set_si(v, j, MPFR_RNDN);
        mpfr_div_si(v, v, 128, MPFR_RNDN);
        mpfr_exp2(r, v, MPFR_RNDN);
        const double hi = mpfr_get_d(r, MPFR_RNDN);
        mpfr_sub_d(r, r, hi, MPFR_RNDN);
        print_double(hi);
        print_double(mpfr_get_d(r, MPFR_RNDN));
        print_double(0.0);
        print_double(0.0);
    }
    end_array();
    begin_array("zarn_vor_ln513", 513, "ln(1024/c) for c > 724, ln(512/c) for c <= 724, at index c - 512");
    for (int c = 512; c <= 1024; ++c) {
        mpfr_set_si(v, c > 724 ? 1024 : 512, MPFR_RNDN);
        mpfr_div_si(v, v, c, MPFR_RNDN);
        mpfr_log(r, v, MPFR_RNDN);
        print_double(mpfr_get_d(r, MPFR_RNDN) + 0.0);
    }
    end_array();
    begin_array("zarn_vor_pow_exp2048", 2048, "2^(j/2048)");
    for (int j = 0; j < 2048; ++j) {
        mpfr_set_si(v, j, MPFR_RNDN);
        mpfr_div_si(v, v, 2048, MPFR_RNDN);
        mpfr_exp2(r, v, MPFR_RNDN);
        print_double(mpfr_get_d(r, MPFR_RNDN));
    }
    end_array();
    mpfr_clears(v, r, (mpfr_ptr)0);
    return 0;
}
