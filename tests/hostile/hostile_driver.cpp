// A hostile caller, for a bounded time: random calls of every BLAS routine
// in its three spellings and its CBLAS form, and of every vector function in
// its six spellings, with random sizes, leading dimensions, increments,
// options (invalid ones too), scalars (NaN and infinities among them), mode
// words, in-place and misaligned arrays.  Every array sits between guard
// zones.  After each call:
//   - nothing outside the elements the call may write has changed (guards,
//     gaps between strided elements, rows beyond m in a leading dimension,
//     and every input);
//   - a call the arguments make invalid printed exactly its one report and
//     changed no output; a valid call printed nothing;
//   - results are within the bounds of a plain long-double reference (BLAS:
//     a multiple of k eps of the sum of magnitudes; vector functions: 1 ulp
//     HA, 4 ulp LA, the relative EP bound), NaN and infinities where the
//     reference has them;
//   - every element report of a vector function names an element of the
//     call and shows the caller's arguments of that element;
//   - now and then several application threads at once, each under its
//     own flush-to-zero setting, get results of their own setting.
//
// hostile_driver <run name> [seconds]: the seed is fixed by the run name
// unless ZARN_HOSTILE_SEED is set; both are printed, with the call number
// and its arguments on a failure, so that a failure can be replayed.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vor/front/vor_funcs.h"
#include "zarn_blas.h"
#include "zarn_cblas.h"
#include "zarn_serv.h"
#include "zarn_vor.h"

namespace {

// ------------------------------------------------------------ output

int g_log = 2;     // the driver's own messages (the original stderr)
// main puts these two unlinked temporary files in place of descriptors 1 and 2 with dup2. Each
// pair shares one file offset, so a seek here also moves the place where the library writes next.
int g_out_fd = -1; // the library's standard output, captured
int g_err_fd = -1; // and its standard error
// Bytes of the captured output that take_output has already consumed; it returns to 0 when the
// file is emptied.
off_t g_out_pos = 0;
uint64_t g_call = 0; // number of the current call
std::string g_what;  // description of the current call
// Goes on counting after fail stops printing; main ends its loop at 20 and takes the exit status
// from it.
int g_failures = 0;

// Writes straight to g_log, because after main's dup2 calls the stream stderr ends in a capture
// file. A message of 4096 bytes or more is cut to 4095.
void logf(const char *fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    int len = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (len > 0) {
        // vsnprintf returns the length the whole text needs, which can exceed the buffer, so the
        // count is clamped to what was stored.
        ssize_t w = write(g_log, buf, static_cast<size_t>(len) < sizeof buf ? len : sizeof buf - 1);
        (void)w;
    }
}

// Records a failure and returns, so one call under test can give several. The message leans on
// g_call and g_what, which therefore have to be set before the call is made. It updates plain
// globals without a lock, so it belongs on the main thread only.
void fail(const char *fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ++g_failures;
    if (g_failures <= 20) logf("FAIL call %llu: %s\n    %s\n", (unsigned long long)g_call, g_what.c_str(), buf);
}

// What the library printed on its standard output since the last look.
std::string take_output() {
    // Text printed through stdio may still sit in the buffer; without the flush it would be
    // charged to a later call.
    fflush(stdout);
    // Besides giving the size, this leaves the shared offset at the end of the file, where the
    // next output has to land.
    off_t end = lseek(g_out_fd, 0, SEEK_END);
    std::string s;
    if (end > g_out_pos) {
        s.resize(static_cast<size_t>(end - g_out_pos));
        // pread takes the new bytes from g_out_pos without moving the shared offset. A short read
        // trims the string and a failed one leaves it empty.
        ssize_t r = pread(g_out_fd, &s[0], s.size(), g_out_pos);
        s.resize(r > 0 ? static_cast<size_t>(r) : 0);
    }
    // Start again from an empty file now and then.
    if (end > (1 << 20)) {
        // Truncating does not move the offset. Without the seek the next output would land at the
        // old position, behind a hole of zero bytes.
        if (ftruncate(g_out_fd, 0) == 0) lseek(g_out_fd, 0, SEEK_SET);
        g_out_pos = 0;
    } else {
        g_out_pos = end;
    }
    return s;
}

// The text on standard error is not compared with anything; this only empties the file once it
// passes 1048576 bytes.
void drain_stderr() {
    fflush(stderr);
    if (lseek(g_err_fd, 0, SEEK_END) > (1 << 20) && ftruncate(g_err_fd, 0) == 0) lseek(g_err_fd, 0, SEEK_SET);
}

// The comparison is on exact bytes, the leading newline included. Fortran names arrive padded with
// blanks, so a report about DGEMM ends in "DGEMM ." with a blank before the period.
std::string report_text(int param, const char *routine) {
    return "\nVelgo ZARN ERROR: Parameter " + std::to_string(param) + " was incorrect on entry to " + routine + ".\n";
}

// Checks what the call printed: its one report, or nothing.
void expect_printed(int param, const char *routine) {
    // Has to run once after each call under test, also when nothing is expected: output left
    // unread would be taken for that of the next call. A param of 0 stands for a valid call.
    const std::string got = take_output();
    const std::string want = param ? report_text(param, routine) : std::string();
    if (got != want) fail("printed \"%s\", want \"%s\"", got.c_str(), want.c_str());
}

// ------------------------------------------------------------ random values

std::mt19937_64 g_rng;

// Both ends are included, and lo must not exceed hi. The standard leaves the mapping from engine
// to distribution open, so a seed replays the same calls only with the same standard library.
int64_t uni(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(g_rng); }
// The draw lies in [0, 1) and the comparison is strict, so a p of 0 is never true. One draw is
// made from the engine whatever p is.
bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(g_rng) < p; }
double unif(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g_rng); }

// A size: mostly small, sometimes around a block or thread threshold.
int pick_size(int small, int large) {
    // The tests run in turn: 3 percent of sizes are negative, to reach the argument checks; 8
    // percent of the rest are 0 or 1; 10 percent of what remains lie between small and large; the
    // others are 0 to small.
    if (chance(0.03)) return -static_cast<int>(uni(1, 3));
    if (chance(0.08)) return static_cast<int>(uni(0, 1));
    if (chance(0.1)) return static_cast<int>(uni(small, large));
    return static_cast<int>(uni(0, small));
}

// Pairs each precision with the unsigned integer of its size, so values can be compared as bits: a
// NaN then equals itself and -0 differs from 0.
template <class T> struct Bits;
template <> struct Bits<float> { using U = uint32_t; };
template <> struct Bits<double> { using U = uint64_t; };
// Copies the bytes instead of casting the pointer, which the aliasing rules would not allow.
template <class T> typename Bits<T>::U bits_of(T v) {
    typename Bits<T>::U u;
    memcpy(&u, &v, sizeof u);
    return u;
}
// The parameter type does not let the compiler deduce T, so callers have to name it.
template <class T> T from_bits(typename Bits<T>::U u) {
    T v;
    memcpy(&v, &u, sizeof v);
    return v;
}

// A scalar for alpha or beta.
template <class T> T pick_scalar() {
    // Twelve equally likely outcomes, five of them special. The frequent 0 and 1 matter: the
    // no-work case of the matrix routines needs alpha == 0 together with beta == 1, which
    // independent draws from a continuous range would hardly give.
    switch (uni(0, 11)) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return -1;
    case 3:
        return chance(0.5) ? std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::infinity();
    case 4:
        return -std::numeric_limits<T>::infinity();
    default:
        return static_cast<T>(unif(-2, 2));
    }
}

// A matrix or vector element: ordinary values, some exact zeros, rarely a
// NaN or an infinity.
template <class T> T pick_element(double special) {
    // special is the chance of entering this branch, and one of its four outcomes is a plain 0. A
    // special of 0.02 therefore makes about 1.5 percent of the elements NaN or infinite.
    if (chance(special)) {
        switch (uni(0, 3)) {
        case 0:
            return std::numeric_limits<T>::quiet_NaN();
        case 1:
            return std::numeric_limits<T>::infinity();
        case 2:
            return -std::numeric_limits<T>::infinity();
        default:
            return 0;
        }
    }
    if (chance(0.05)) return 0;
    return static_cast<T>(unif(-2, 2));
}

// ------------------------------------------------------------ guarded arrays

// count elements between two guard zones of kGuard elements each, with an
// optional offset of one element (misaligned start).
constexpr size_t kGuard = 24;
// make fills the block and keeps a copy in before, the call under test works on data(), and check
// then compares the two copies bit by bit. Code that writes elements after make has to copy mem
// into before again, as hostile_vector does, or its own writes are reported as changes.
template <class T> struct Guarded {
    std::vector<T> mem;
    std::vector<T> before; // the whole block before the call
    size_t count = 0, shift = 0;
    void make(size_t n, double special) {
        count = n;
        shift = chance(0.3) ? 1 : 0;
        // The spare element keeps the rear zone whole when shift is 1. With n = 10 the block has
        // 59 elements: the data take 25 to 34, and 35 to 58 are still 24 guard elements.
        mem.resize(n + 2 * kGuard + 1);
        // Both patterns are NaNs, so a guard element read into a sum makes the result NaN, which
        // check_value reports wherever the reference is finite.
        const typename Bits<T>::U pattern = sizeof(T) == 4 ? 0x7FA5A5A5u : 0x7FF5A5A5A5A5A5A5ull;
        for (auto &v : mem) v = from_bits<T>(pattern);
        for (size_t i = 0; i < n; ++i) data()[i] = pick_element<T>(special);
        // The snapshot comes after the elements are drawn, so it covers data and guards alike.
        before = mem;
    }
    T *data() { return mem.data() + kGuard + shift; }
    const T &orig(size_t i) const { return before[kGuard + shift + i]; }
    // Elements that may change: the predicate gets the index in the array.
    template <class May> void check(const char *what, May may_change) const {
        for (size_t j = 0; j < mem.size(); ++j) {
            // The predicate sees indices relative to data() and is asked only about the count
            // elements; guard zones are compared whatever it says.
            const bool inside = j >= kGuard + shift && j < kGuard + shift + count;
            if (inside && may_change(j - kGuard - shift)) continue;
            // Compared as bits because the guard pattern is a NaN, which == would report as
            // different from itself. A guard position is reported relative to data(), so a
            // negative number lies in front of the array.
            if (bits_of(mem[j]) != bits_of(before[j])) {
                if (inside)
                    fail("%s: element %zu changed (not one the call may write)", what, j - kGuard - shift);
                else
                    fail("%s: guard zone written at %ld", what,
                         static_cast<long>(j) - static_cast<long>(kGuard + shift));
                // One report per array is enough; a run of overwritten elements would otherwise
                // use up the failure limit.
                return;
            }
        }
    }
    // For inputs and for outputs of calls that must do nothing: no element is exempt from the
    // comparison.
    void unchanged(const char *what) const {
        check(what, [](size_t) { return false; });
    }
};

// ------------------------------------------------------------ BLAS reference

// A reference element: value, sum of magnitudes of its terms (the error
// scale), and whether it is ambiguous (a zero times a NaN or infinity,
// which an implementation may skip).
struct Ref {
    long double v = 0, mag = 0;
    // Number of products summed; check_value widens its bound with it.
    int terms = 0;
    bool ambiguous = false;
};

inline bool finite(long double v) { return std::isfinite(v); }
// mag adds absolute values so that cancellation does not shrink the error scale: 1 * 1 followed by
// 1 * -1 leaves v at 0 but mag at 2.
inline void add_term(Ref &r, long double a, long double b) {
    if ((a == 0 && !finite(b)) || (b == 0 && !finite(a))) r.ambiguous = true;
    r.v += a * b;
    r.mag += std::fabs(a * b);
    ++r.terms;
}

// alpha * sum + beta * c as the routine defines it (beta = 0: c not read).
template <class T> void finish(Ref &r, T alpha, T beta, T c, bool with_c) {
    long double s = r.v, mag = r.mag;
    // An infinite or NaN alpha gives no settled result when the sum is 0 or not finite, since
    // alpha may be applied to single terms or to the whole sum. Such elements are left out of the
    // comparison.
    if (!finite(alpha) && (s == 0 || !finite(s) || r.mag == 0)) r.ambiguous = true;
    r.v = static_cast<long double>(alpha) * s;
    r.mag = std::fabs(static_cast<long double>(alpha)) * mag;
    // With beta 0 the old value takes no part, so a NaN in it must not show in the result.
    // Otherwise a sum of 3 with mag 5, alpha 2, beta -1 and c 4 gives v = 6 - 4 = 2 and mag = 10 +
    // 4 = 14.
    if (with_c && beta != 0) {
        if (!finite(beta) && c == 0) r.ambiguous = true;
        r.v += static_cast<long double>(beta) * c;
        r.mag += std::fabs(static_cast<long double>(beta) * c);
    }
}

template <class T> void check_value(T got, const Ref &r, const char *what, long index) {
    if (r.ambiguous) return;
    const long double eps = std::numeric_limits<T>::epsilon();
    // Where the reference is a NaN or an infinity, either one is accepted; which of them appears
    // can depend on the order of the additions.
    if (!finite(r.v)) {
        if (std::isfinite(got)) fail("%s[%ld] = %.9g, the reference is %Lg", what, index, (double)got, r.v);
        return;
    }
    if (!std::isfinite(got)) {
        fail("%s[%ld] = %g, the reference is %.17Lg", what, index, (double)got, r.v);
        return;
    }
    // For three double products of 1 * 1, terms is 3 and both mag and v are 3, so the bound is 4 *
    // 5 * eps * 6 = 120 eps, about 2.7e-14. The added smallest denormal keeps the bound above 0
    // when both magnitudes are 0.
    const long double bound = 4 * (r.terms + 2) * eps * (r.mag + std::fabs(r.v)) + std::numeric_limits<T>::denorm_min();
    if (std::fabs(got - r.v) > bound)
        fail("%s[%ld] = %.17g, the reference is %.17Lg (bound %Lg)", what, index, (double)got, r.v, bound);
}

// Logical element i of a strided vector of n elements (negative increments
// store it backwards).
inline long at(long i, long n, long inc) { return inc >= 0 ? i * inc : (i - (n - 1)) * inc; }
// Array length that n elements need at this increment. For n = 4 and inc = -3 it is 10: at() puts
// logical element 0 at index 9 and element 3 at index 0. An empty vector still gets one element.
// Callers pass 1 in place of a zero increment.
inline size_t span(long n, long inc) { return n <= 0 ? 1 : static_cast<size_t>((n - 1) * std::labs(inc) + 1); }

// ------------------------------------------------------------ BLAS calls

char pick_trans() {
    // Twelve letters, the last three of them invalid. sizeof also counts the terminating NUL, so
    // the last usable index is sizeof - 2.
    static const char opts[] = "NTCntcNTCXq ";
    return opts[uni(0, sizeof opts - 2)];
}
// strchr also finds the terminating NUL of the list, hence the separate test for it.
bool trans_ok(char t) { return strchr("NTCntc", t) != nullptr && t != '\0'; }
// An invalid letter counts as transposed. That only affects the array shapes, because the call is
// then expected to be rejected.
bool notrans(char t) { return t == 'N' || t == 'n'; }

// 101 is row-major and 102 column-major in CBLAS. The remaining tenth is drawn half near these
// values and half from the whole int range; it may hit a valid code by chance, so later code tests
// the value and not how it was drawn.
int pick_cblas_layout() {
    return chance(0.9) ? (chance(0.5) ? 101 : 102)
                       : static_cast<int>(chance(0.5) ? uni(-5, 200) : uni(INT32_MIN, INT32_MAX));
}
// 111 means no transposition, 112 and 113 the transposed and conjugate transposed forms, which are
// the same for real matrices.
int pick_cblas_trans() {
    return chance(0.9) ? static_cast<int>(uni(111, 113))
                       : static_cast<int>(chance(0.5) ? uni(100, 120) : uni(INT32_MIN, INT32_MAX));
}
// The smallest leading dimension the argument checks accept is 1, even for an empty matrix.
inline int max1(long v) { return v > 1 ? static_cast<int>(v) : 1; }

// The three spellings and the CBLAS form of each routine, per precision.
template <class T> struct Blas;
// The element type of each array comes from the plain lower-case name, so a spelling declared with
// another signature does not compile. The random spelling number 0 to 2 indexes these arrays
// directly.
#define HOSTILE_BLAS(T, p, P)                                                                                          \
    template <> struct Blas<T> {                                                                                       \
        static constexpr decltype(&p##gemm) gemm[3] = {p##gemm, p##gemm_, P##GEMM};                                    \
        static constexpr decltype(&p##gemv) gemv[3] = {p##gemv, p##gemv_, P##GEMV};                                    \
        static constexpr decltype(&p##ger) ger[3] = {p##ger, p##ger_, P##GER};                                         \
        static constexpr decltype(&p##axpy) axpy[3] = {p##axpy, p##axpy_, P##AXPY};                                    \
        static constexpr decltype(&p##dot) dot[3] = {p##dot, p##dot_, P##DOT};                                         \
        static constexpr decltype(&p##scal) scal[3] = {p##scal, p##scal_, P##SCAL};                                    \
        static constexpr auto cgemm = cblas_##p##gemm;                                                                 \
        static constexpr auto cgemv = cblas_##p##gemv;                                                                 \
        static constexpr auto cger = cblas_##p##ger;                                                                   \
        static constexpr auto caxpy = cblas_##p##axpy;                                                                 \
        static constexpr auto cdot = cblas_##p##dot;                                                                   \
        static constexpr auto cscal = cblas_##p##scal;                                                                 \
    };
HOSTILE_BLAS(float, s, S)
HOSTILE_BLAS(double, d, D)
#undef HOSTILE_BLAS

template <class T> const char *prec() { return sizeof(T) == 4 ? "s" : "d"; }
// The expected Fortran reports show names padded to six characters, so the callers append one
// blank to "DGEMM" and "DGEMV" and two to "DGER".
std::string upper_name(const char *prec, const char *op) {
    std::string s = std::string(prec) + op;
    for (auto &c : s) c = static_cast<char>(toupper(c));
    return s;
}

// Column-major element (i, j) of op(X) for an X stored with leading
// dimension ld.
template <class T> inline T op_at(const T *x, long ld, bool trans, long i, long j) {
    // With ld = 5, element (1, 2) is x[11] untransposed and x[7] transposed.
    return trans ? x[j + i * ld] : x[i + j * ld];
}

// Draws a problem, works out which argument report is due, and computes the reference while C
// still holds its old values, since the call overwrites them. After the call it checks the printed
// text, then the inputs and gaps, then the values. The other BLAS tests follow the same order.
template <class T> void hostile_gemm() {
    const bool cblas = chance(0.4);
    const int spelling = static_cast<int>(uni(0, 2));
    int m = pick_size(24, 260), n = pick_size(24, 260), k = pick_size(24, 260);
    // Bounds the cost of the three reference loops: 260 * 260 * 260 would be over 17 million
    // steps, while k of at most 8 keeps it to 540800. Absolute values are needed because sizes may
    // be negative.
    if (static_cast<long>(std::abs(m)) * std::abs(n) * std::abs(k) > 3000000) k = static_cast<int>(uni(0, 8));
    const T alpha = pick_scalar<T>(), beta = pick_scalar<T>();
    // Column-major problem first; a row-major CBLAS call is its transpose.
    int layout = cblas ? pick_cblas_layout() : 102;
    // Each interface uses its own pair: the numeric codes stay 0 in a Fortran call and the letters
    // stay 'N' in a CBLAS call.
    int ta = cblas ? pick_cblas_trans() : 0, tb = cblas ? pick_cblas_trans() : 0;
    char fa = cblas ? 'N' : pick_trans(), fb = cblas ? 'N' : pick_trans();
    // Every code other than 111 counts as transposed, invalid ones included, so the arrays always
    // get some definite shape.
    const bool tra = cblas ? ta != 111 : !notrans(fa), trb = cblas ? tb != 111 : !notrans(fb);
    // Stored shapes (column-major view of the stored arrays).
    const bool row = layout == 101;
    // A row-major array read by columns is the transposed matrix, so its two sizes change places.
    // With m = 2, k = 3 and no transposition, A is stored as 2 x 3 for column-major and as 3 x 2
    // for row-major, where lda has to be at least 3.
    const long arows = row ? (tra ? m : k) : (tra ? k : m), acols = row ? (tra ? k : m) : (tra ? m : k);
    const long brows = row ? (trb ? k : n) : (trb ? n : k), bcols = row ? (trb ? n : k) : (trb ? k : n);
    const long crows = row ? n : m, ccols = row ? m : n;
    // Six percent of the leading dimensions come from 0 to rows, most of them too small but with
    // the exact limit among them. The rest are large enough, sometimes with up to 5 elements of
    // gap, which the guard check watches.
    auto pick_ld = [](long rows) {
        return chance(0.06) ? static_cast<int>(uni(0, std::max(0L, rows)))
                            : static_cast<int>(std::max(1L, rows) + (chance(0.3) ? uni(0, 5) : 0));
    };
    int lda = pick_ld(arows), ldb = pick_ld(brows), ldc = pick_ld(crows);
    const double special = chance(0.1) ? 0.02 : 0.0;
    Guarded<T> A, B, C;
    // The last column needs only its rows, not a full leading dimension, so a read past the end of
    // the matrix soon meets the guard zone. The added 1 keeps an empty matrix from having no
    // element at all.
    A.make(static_cast<size_t>(std::max(0L, (acols > 0 ? (acols - 1) * lda : 0) + arows)) + 1, special);
    B.make(static_cast<size_t>(std::max(0L, (bcols > 0 ? (bcols - 1) * ldb : 0) + brows)) + 1, special);
    // In one call of five about a third of C is drawn from zeros, NaNs and infinities; with beta =
    // 0 none of these may reach the result.
    C.make(static_cast<size_t>(std::max(0L, (ccols > 0 ? (ccols - 1) * ldc : 0) + crows)) + 1, chance(0.2) ? 0.3 : 0.0);
    char buf[400];
    snprintf(buf, sizeof buf,
             "%s %sgemm%s layout %d trans %c%c/%d,%d m %d n %d k %d lda %d ldb %d ldc %d alpha %g beta %g",
             cblas ? "cblas" : "fortran", prec<T>(),
             cblas ? ""
                   : (spelling == 0   ? ""
                      : spelling == 1 ? "_"
                                      : " upper"),
             layout, fa, fb, ta, tb, m, n, k, lda, ldb, ldc, (double)alpha, (double)beta);
    g_what = buf;

    // The first invalid argument, as the checks test them.
    int param = 0;
    std::string routine;
    if (cblas) {
        // Only one report is expected, so the order of these tests matters as much as the tests.
        // An invalid layout comes last here, after the transposition codes and sizes, whereas gemv
        // and ger test it first.
        routine = std::string("cblas_") + prec<T>() + "gemm";
        auto tv = [](int t) { return t >= 111 && t <= 113; };
        if (!tv(ta))
            param = 2;
        else if (!tv(tb))
            param = 3;
        else if (m < 0)
            param = 4;
        else if (n < 0)
            param = 5;
        else if (k < 0)
            param = 6;
        else if (layout == 101 || layout == 102) {
            // Numbers count the layout as argument 1, so lda, ldb and ldc are 9, 11 and 14 here
            // and 8, 10 and 13 in the Fortran form. The row-major limits are the number of columns
            // of each matrix as the caller sees it.
            if (lda < max1(row ? (ta == 111 ? k : m) : (ta == 111 ? m : k)))
                param = 9;
            else if (ldb < max1(row ? (tb == 111 ? n : k) : (tb == 111 ? k : n)))
                param = 11;
            else if (ldc < max1(row ? n : m))
                param = 14;
        } else {
            param = 1;
        }
    } else {
        routine = upper_name(prec<T>(), "gemm") + " ";
        if (!trans_ok(fa))
            param = 1;
        else if (!trans_ok(fb))
            param = 2;
        else if (m < 0)
            param = 3;
        else if (n < 0)
            param = 4;
        else if (k < 0)
            param = 5;
        else if (lda < max1(tra ? k : m))
            param = 8;
        else if (ldb < max1(trb ? n : k))
            param = 10;
        else if (ldc < max1(m))
            param = 13;
    }

    std::vector<Ref> ref;
    if (param == 0) {
        // C (m x n, column-major; for row-major the stored C is its transpose).
        ref.resize(static_cast<size_t>(m) * n);
        // In these cases C must stay bit for bit as it was. The reference elements then keep their
        // zeros and are not read, because the function returns before the comparison.
        const bool quick = m == 0 || n == 0 || ((alpha == 0 || k == 0) && beta == 1);
        for (long j = 0; j < n && !quick; ++j)
            for (long i = 0; i < m; ++i) {
                Ref &r = ref[i + j * m];
                // With alpha 0 the matrices A and B are left out of the reference, so their NaNs
                // do not count.
                if (alpha != 0)
                    for (long l = 0; l < k; ++l) {
                        // The row-major array read by columns is already transposed once, so the
                        // flag is inverted to get the same op(A) element.
                        const T a = row ? op_at(A.data(), lda, !tra, i, l) : op_at(A.data(), lda, tra, i, l);
                        const T b = row ? op_at(B.data(), ldb, !trb, l, j) : op_at(B.data(), ldb, trb, l, j);
                        add_term(r, a, b);
                    }
                const T c = row ? C.data()[j + i * ldc] : C.data()[i + j * ldc];
                finish<T>(r, alpha, beta, c, true);
            }
    }

    if (cblas) {
        Blas<T>::cgemm(static_cast<CBLAS_LAYOUT>(layout), static_cast<CBLAS_TRANSPOSE>(ta),
                       static_cast<CBLAS_TRANSPOSE>(tb), m, n, k, alpha, A.data(), lda, B.data(), ldb, beta, C.data(),
                       ldc);
    } else {
        // The Fortran spellings take every argument by address, the transposition letters as
        // one-character strings.
        const char sa[2] = {fa, 0}, sb[2] = {fb, 0};
        Blas<T>::gemm[spelling](sa, sb, &m, &n, &k, &alpha, A.data(), &lda, B.data(), &ldb, &beta, C.data(), &ldc);
    }
    expect_printed(param, routine.c_str());
    A.unchanged("A");
    B.unchanged("B");
    // Worked out again with param included, since a rejected call also has to leave C alone.
    const bool quick = param != 0 || m == 0 || n == 0 || ((alpha == 0 || k == 0) && beta == 1);
    C.check("C", [&](size_t e) {
        if (quick) return false;
        // Splits the index into row and column of the stored C; rows from crows up to ldc are the
        // gap and may not change. The division is reached only for accepted calls, where ldc is at
        // least 1.
        const long r = static_cast<long>(e) % ldc, c = static_cast<long>(e) / ldc;
        return r < crows && c < ccols;
    });
    if (quick) return;
    for (long j = 0; j < n; ++j)
        for (long i = 0; i < m; ++i) {
            const T got = row ? C.data()[j + i * ldc] : C.data()[i + j * ldc];
            check_value<T>(got, ref[i + j * m], "C", i + j * m);
        }
}

// Reduces both layouts to one column-major problem: a row-major matrix is handled as its
// transpose, with the transposition flag inverted. Vectors go through at(), so negative increments
// are read backwards in the reference too.
template <class T> void hostile_gemv() {
    const bool cblas = chance(0.4);
    const int spelling = static_cast<int>(uni(0, 2));
    int m = pick_size(40, 3000), n = pick_size(40, 600);
    // 3000 * 600 would be 1.8 million elements; beyond 400000, n is drawn again as at most 60,
    // which leaves 180000 or fewer.
    if (static_cast<long>(std::abs(m)) * std::abs(n) > 400000) n = static_cast<int>(uni(0, 60));
    const T alpha = pick_scalar<T>(), beta = pick_scalar<T>();
    // Zero is among the increments drawn and is an error for this routine, unlike for the level 1
    // routines.
    int incx = static_cast<int>(chance(0.7) ? 1 : uni(-3, 3)), incy = static_cast<int>(chance(0.7) ? 1 : uni(-3, 3));
    int layout = cblas ? pick_cblas_layout() : 102;
    int tc = cblas ? pick_cblas_trans() : 0;
    char f = cblas ? 'N' : pick_trans();
    const bool row = layout == 101;
    // The column-major problem the routine computes: rows x cols matrix.
    bool tr = cblas ? (row ? tc == 111 : tc != 111) : !notrans(f);
    const long rows = row ? n : m, cols = row ? m : n; // stored A is rows x cols
    int lda = chance(0.06) ? static_cast<int>(uni(0, std::max(0L, rows)))
                           : static_cast<int>(std::max(1L, rows) + (chance(0.3) ? uni(0, 4) : 0));
    // Logical lengths of x and y. A row-major untransposed 2 x 3 matrix is stored as rows = 3,
    // cols = 2 with tr set, so x has 3 elements and y has 2.
    const long lx = tr ? rows : cols, ly = tr ? cols : rows;
    const double special = chance(0.1) ? 0.02 : 0.0;
    Guarded<T> A, X, Y;
    A.make(static_cast<size_t>(std::max(0L, (cols > 0 ? (cols - 1) * lda : 0) + rows)) + 1, special);
    // A zero increment will be rejected, but the array is sized as for 1 so that the call still
    // gets a real array to leave alone.
    X.make(span(std::max(0L, lx), incx == 0 ? 1 : incx), special);
    Y.make(span(std::max(0L, ly), incy == 0 ? 1 : incy), chance(0.2) ? 0.3 : 0.0);
    char buf[400];
    snprintf(buf, sizeof buf, "%s %sgemv layout %d trans %c/%d m %d n %d lda %d incx %d incy %d alpha %g beta %g",
             cblas ? "cblas" : "fortran", prec<T>(), layout, f, tc, m, n, lda, incx, incy, (double)alpha, (double)beta);
    g_what = buf;
    int param = 0;
    std::string routine;
    bool quick_cblas = false;
    if (cblas) {
        routine = std::string("cblas_") + prec<T>() + "gemv";
        // Here the layout is tested first. Each number is one higher than in the Fortran branch
        // below, because the layout takes position 1.
        if (layout != 101 && layout != 102)
            param = 1;
        else if (tc < 111 || tc > 113)
            param = 2;
        else if (m < 0)
            param = 3;
        else if (n < 0)
            param = 4;
        else if (lda < max1(row ? n : m))
            param = 7;
        else if (incx == 0)
            param = 9;
        else if (incy == 0)
            param = 12;
        else
            quick_cblas = m == 0 || n == 0 || (alpha == 0 && beta == 1);
    } else {
        routine = upper_name(prec<T>(), "gemv") + " ";
        if (!trans_ok(f))
            param = 1;
        else if (m < 0)
            param = 2;
        else if (n < 0)
            param = 3;
        else if (lda < max1(m))
            param = 6;
        else if (incx == 0)
            param = 8;
        else if (incy == 0)
            param = 11;
    }
    // Covers rejected calls, empty matrices and the case alpha = 0 with beta = 1; y has to keep
    // its bits in all of them.
    const bool quick = param != 0 || quick_cblas || rows == 0 || cols == 0 || (alpha == 0 && beta == 1);
    std::vector<Ref> ref;
    if (!quick) {
        ref.resize(static_cast<size_t>(ly));
        for (long i = 0; i < ly; ++i) {
            Ref &r = ref[i];
            if (alpha != 0)
                for (long l = 0; l < lx; ++l) {
                    // When transposed, the result element i runs down column i of the stored
                    // matrix, otherwise along its row i.
                    const T a = tr ? A.data()[l + i * lda] : A.data()[i + l * lda];
                    add_term(r, a, X.data()[at(l, lx, incx)]);
                }
            finish<T>(r, alpha, beta, Y.data()[at(i, ly, incy)], true);
        }
    }
    if (cblas) {
        Blas<T>::cgemv(static_cast<CBLAS_LAYOUT>(layout), static_cast<CBLAS_TRANSPOSE>(tc), m, n, alpha, A.data(), lda,
                       X.data(), incx, beta, Y.data(), incy);
    } else {
        const char s[2] = {f, 0};
        Blas<T>::gemv[spelling](s, &m, &n, &alpha, A.data(), &lda, X.data(), &incx, &beta, Y.data(), &incy);
    }
    expect_printed(param, routine.c_str());
    A.unchanged("A");
    X.unchanged("x");
    // Only multiples of the increment's size are elements of y; those between are gaps. The
    // predicate also runs for rejected calls, so the tests in front of the remainder keep it from
    // dividing by a zero increment.
    Y.check("y", [&](size_t e) { return !quick && incy != 0 && static_cast<long>(e) % std::labs(incy) == 0; });
    if (quick) return;
    for (long i = 0; i < ly; ++i) check_value<T>(Y.data()[at(i, ly, incy)], ref[i], "y", i);
}

// The rank-one update, with its row-major form checked through the transposed storage. The matrix
// A is both input and output here, so the reference has to read it before the call.
template <class T> void hostile_ger() {
    const bool cblas = chance(0.4);
    const int spelling = static_cast<int>(uni(0, 2));
    int m = pick_size(40, 1500), n = pick_size(40, 700);
    // 1500 * 700 would be over a million elements; drawing m again as at most 60 leaves 42000 or
    // fewer.
    if (static_cast<long>(std::abs(m)) * std::abs(n) > 300000) m = static_cast<int>(uni(0, 60));
    const T alpha = pick_scalar<T>();
    int incx = static_cast<int>(chance(0.7) ? 1 : uni(-3, 3)), incy = static_cast<int>(chance(0.7) ? 1 : uni(-3, 3));
    int layout = cblas ? pick_cblas_layout() : 102;
    const bool row = layout == 101;
    const long rows = row ? n : m, cols = row ? m : n;
    int lda = chance(0.06) ? static_cast<int>(uni(0, std::max(0L, rows)))
                           : static_cast<int>(std::max(1L, rows) + (chance(0.3) ? uni(0, 4) : 0));
    const double special = chance(0.1) && alpha != 0 ? 0.02 : 0.0;
    Guarded<T> A, X, Y;
    A.make(static_cast<size_t>(std::max(0L, (cols > 0 ? (cols - 1) * lda : 0) + rows)) + 1, chance(0.1) ? 0.05 : 0.0);
    X.make(span(std::max(0, m), incx == 0 ? 1 : incx), special);
    Y.make(span(std::max(0, n), incy == 0 ? 1 : incy), special);
    char buf[300];
    snprintf(buf, sizeof buf, "%s %sger layout %d m %d n %d lda %d incx %d incy %d alpha %g",
             cblas ? "cblas" : "fortran", prec<T>(), layout, m, n, lda, incx, incy, (double)alpha);
    g_what = buf;
    int param = 0;
    std::string routine;
    if (cblas) {
        routine = std::string("cblas_") + prec<T>() + "ger";
        // The leading dimension is tested before the increments although its number, 10, is
        // higher. The Fortran branch tests it last: with lda and incx both invalid the expected
        // reports are 10 here and 5 there.
        if (layout != 101 && layout != 102)
            param = 1;
        else if (m < 0)
            param = 2;
        else if (n < 0)
            param = 3;
        else if (lda < max1(row ? n : m))
            param = 10;
        else if (incx == 0)
            param = 6;
        else if (incy == 0)
            param = 8;
    } else {
        routine = upper_name(prec<T>(), "ger") + "  ";
        if (m < 0)
            param = 1;
        else if (n < 0)
            param = 2;
        else if (incx == 0)
            param = 5;
        else if (incy == 0)
            param = 7;
        else if (lda < max1(m))
            param = 9;
    }
    // alpha = 0 may leave A as it is or add 0 * x y' (the same, for finite
    // x and y, which is all this draws with alpha 0).
    const bool quick = param != 0 || m == 0 || n == 0;
    std::vector<Ref> ref;
    if (!quick) {
        ref.resize(static_cast<size_t>(m) * n);
        for (long j = 0; j < n; ++j)
            for (long i = 0; i < m; ++i) {
                Ref &r = ref[i + j * m];
                // One product per element. The steps of finish are written out here because A
                // enters with factor 1: a product of 1, alpha -3 and a = 4 give v = 1 and mag = 7.
                add_term(r, X.data()[at(i, m, incx)], Y.data()[at(j, n, incy)]);
                const T a = row ? A.data()[j + i * lda] : A.data()[i + j * lda];
                if (!finite(alpha) && r.v == 0) r.ambiguous = true;
                r.v = static_cast<long double>(alpha) * r.v + a;
                r.mag = std::fabs(static_cast<long double>(alpha)) * r.mag + std::fabs(static_cast<long double>(a));
                // With alpha 0 a NaN or infinity in A is not compared, whether the routine touches
                // it or not.
                if (!finite(a)) r.ambiguous = r.ambiguous || alpha == 0;
            }
    }
    if (cblas)
        Blas<T>::cger(static_cast<CBLAS_LAYOUT>(layout), m, n, alpha, X.data(), incx, Y.data(), incy, A.data(), lda);
    else
        Blas<T>::ger[spelling](&m, &n, &alpha, X.data(), &incx, Y.data(), &incy, A.data(), &lda);
    expect_printed(param, routine.c_str());
    X.unchanged("x");
    Y.unchanged("y");
    // Gap rows from rows up to lda may not change. The remainder is taken only for accepted calls,
    // where lda is at least 1.
    A.check("A", [&](size_t e) {
        if (quick) return false;
        return static_cast<long>(e) % lda < rows && static_cast<long>(e) / lda < cols;
    });
    if (quick) return;
    for (long j = 0; j < n; ++j)
        for (long i = 0; i < m; ++i)
            check_value<T>(row ? A.data()[j + i * lda] : A.data()[i + j * lda], ref[i + j * m], "A", i + j * m);
}

// axpy, dot, scal: no argument is ever rejected.
template <class T> void hostile_level1() {
    const bool cblas = chance(0.4);
    const int spelling = static_cast<int>(uni(0, 2));
    // Selects the branch below and the name in the description: 0 is axpy, 1 dot, 2 scal.
    const int op = static_cast<int>(uni(0, 2));
    // About one call in seven uses a long vector of 4000 to 40000 elements, the others short ones.
    int n = chance(0.15) ? static_cast<int>(uni(4000, 40000)) : pick_size(50, 300);
    int incx = static_cast<int>(chance(0.6) ? 1 : uni(-3, 3)), incy = static_cast<int>(chance(0.6) ? 1 : uni(-3, 3));
    T alpha = pick_scalar<T>();
    const double special = chance(0.1) ? 0.02 : 0.0;
    Guarded<T> X, Y;
    X.make(span(std::max(0, n), incx == 0 ? 1 : incx), op == 0 && alpha == 0 ? 0.0 : special);
    Y.make(span(std::max(0, n), incy == 0 ? 1 : incy), special);
    static const char *names[] = {"axpy", "dot", "scal"};
    char buf[300];
    snprintf(buf, sizeof buf, "%s %s%s n %d incx %d incy %d alpha %g", cblas ? "cblas" : "fortran", prec<T>(),
             names[op], n, incx, incy, (double)alpha);
    g_what = buf;
    const T *x = X.data();
    const T *y0 = Y.data();
    if (op == 0) {
        // y <- alpha x + y; a zero increment revisits its element.
        std::vector<Ref> ref(n > 0 ? static_cast<size_t>(span(n, incy == 0 ? 1 : incy)) : 0);
        // Running values in long double, one for each stored element and not for each logical one,
        // because with a zero increment many logical elements share index 0.
        std::vector<long double> yv(ref.size());
        for (size_t e = 0; e < ref.size(); ++e) {
            yv[e] = y0[e];
            ref[e].mag = std::fabs(yv[e]);
        }
        for (long i = 0; i < n; ++i) {
            const long ey = incy == 0 ? 0 : at(i, n, incy);
            // With incx 0 every step reads x[0], and at() gives index 0 for that increment.
            const long double t = static_cast<long double>(alpha) * x[at(i, n, incx == 0 ? 0 : incx)];
            if (!finite(alpha) && x[at(i, n, incx == 0 ? 0 : incx)] == 0) ref[ey].ambiguous = true;
            yv[ey] += t;
            // Adds the size of the term and of the partial sum, since each addition rounds the
            // partial sum. With incy = 0, y[0] = 0, alpha = 1 and x = 1, 2 the partial sums are 1
            // and 3, and mag becomes 2 + 5 = 7 over two terms.
            ref[ey].mag += std::fabs(t) + std::fabs(yv[ey]);
            ++ref[ey].terms;
        }
        for (size_t e = 0; e < ref.size(); ++e) ref[e].v = yv[e];
        if (cblas)
            Blas<T>::caxpy(n, alpha, x, incx, Y.data(), incy);
        else
            Blas<T>::axpy[spelling](&n, &alpha, x, &incx, Y.data(), &incy);
        X.unchanged("x");
        // With no elements or alpha 0, y has to keep its bits and there is nothing to compare.
        const bool touched = n > 0 && alpha != 0;
        Y.check("y", [&](size_t e) {
            return touched && (incy == 0 ? e == 0 : static_cast<long>(e) % std::labs(incy) == 0);
        });
        if (touched)
            for (long i = 0; i < n; ++i) {
                const long ey = incy == 0 ? 0 : at(i, n, incy);
                check_value<T>(Y.data()[ey], ref[ey], "y", ey);
            }
    } else if (op == 1) {
        // A zero increment uses element 0 for every term. For n of 0 or less r stays 0, and the
        // result has to match it to within the smallest denormal.
        Ref r;
        for (long i = 0; i < n; ++i) add_term(r, x[at(i, n, incx)], y0[at(i, n, incy)]);
        T got =
            cblas ? Blas<T>::cdot(n, x, incx, Y.data(), incy) : Blas<T>::dot[spelling](&n, x, &incx, Y.data(), &incy);
        X.unchanged("x");
        Y.unchanged("y");
        check_value<T>(got, r, "dot", 0);
    } else {
        // x <- alpha x; incx = 0 scales element 0 n times.
        Guarded<T> &Z = Y; // scal works on the second array
        const long inc = incy;
        std::vector<Ref> ref(n > 0 ? span(n, inc == 0 ? 1 : inc) : 0);
        // Computed in T, not long double, to round after each multiplication as repeated scaling
        // does. With inc = 0, n = 3 and alpha = 0.5, an 8 in element 0 ends as 1.
        std::vector<T> seq(ref.size());
        for (size_t e = 0; e < ref.size(); ++e) seq[e] = Z.data()[e];
        for (long i = 0; i < n; ++i) {
            const long e = inc == 0 ? 0 : at(i, n, inc);
            // Uses the value before this multiplication. Zero times a NaN or infinity is left open
            // in both directions, whether alpha or the element is the zero, and the mark stays set
            // through later steps.
            ref[e].ambiguous =
                ref[e].ambiguous || (!finite(alpha) && seq[e] == 0) || (alpha == 0 && !std::isfinite(seq[e]));
            seq[e] = static_cast<T>(alpha * seq[e]);
            ++ref[e].terms;
        }
        for (size_t e = 0; e < ref.size(); ++e) {
            ref[e].v = seq[e];
            ref[e].mag = std::fabs(static_cast<long double>(seq[e]));
        }
        if (cblas)
            Blas<T>::cscal(n, alpha, Z.data(), incy);
        else
            Blas<T>::scal[spelling](&n, &alpha, Z.data(), &incy);
        Z.check("x",
                [&](size_t e) { return n > 0 && (inc == 0 ? e == 0 : static_cast<long>(e) % std::labs(inc) == 0); });
        // With inc = 0 the loop visits every stored element: element 0 is held against its
        // repeated scaling, the others against their old values.
        if (n > 0)
            for (size_t e = 0; e < ref.size(); e += (inc == 0 ? 1 : std::labs(inc)))
                check_value<T>(Z.data()[e], ref[e], "x", e);
    }
    // All three routines accept any sizes and increments, so any printed text is a failure.
    expect_printed(0, "");
}

// ------------------------------------------------------------ vector functions

enum class Shape { One, Two, Pow };

// One row of the function tables. The pointers lose their type here, and shape together with the
// index into fn tells hostile_vector which type to cast back to.
template <class T> struct VFn {
    const char *name; // "Exp"
    Shape shape;
    // The casts depend on this order: odd entries take a mode argument, entries 0 and 1 take n by
    // value and entries 2 to 5 take it by address.
    void *fn[6]; // plain, mode, UPPER_, VMUPPER_, lower_, vmlower_
};

// For p = s, P = S and the names Exp, EXP, exp the row holds vsExp, vmsExp, VSEXP_, VMSEXP_,
// vsexp_ and vmsexp_. The trailing comma lets the function lists expand to consecutive rows.
#define HOSTILE_1I(p, P, T, Name, UP, lo)                                                                              \
    VFn<T>{#Name,                                                                                                      \
           Shape::One,                                                                                                 \
           {(void *)v##p##Name, (void *)vm##p##Name, (void *)V##P##UP##_, (void *)VM##P##UP##_, (void *)v##p##lo##_,   \
            (void *)vm##p##lo##_}},
#define HOSTILE_2I(p, P, T, Name, UP, lo)                                                                              \
    VFn<T>{#Name,                                                                                                      \
           Shape::Two,                                                                                                 \
           {(void *)v##p##Name, (void *)vm##p##Name, (void *)V##P##UP##_, (void *)VM##P##UP##_, (void *)v##p##lo##_,   \
            (void *)vm##p##lo##_}},
#define HOSTILE_PW(p, P, T, Name, UP, lo)                                                                              \
    VFn<T>{#Name,                                                                                                      \
           Shape::Pow,                                                                                                 \
           {(void *)v##p##Name, (void *)vm##p##Name, (void *)V##P##UP##_, (void *)VM##P##UP##_, (void *)v##p##lo##_,   \
            (void *)vm##p##lo##_}},
// The function lists call a macro with three names only, so these wrappers fix the precision and
// the shape.
#define HOSTILE_S1(Name, UP, lo) HOSTILE_1I(s, S, float, Name, UP, lo)
#define HOSTILE_D1(Name, UP, lo) HOSTILE_1I(d, D, double, Name, UP, lo)
#define HOSTILE_S2(Name, UP, lo) HOSTILE_2I(s, S, float, Name, UP, lo)
#define HOSTILE_D2(Name, UP, lo) HOSTILE_2I(d, D, double, Name, UP, lo)
#define HOSTILE_SP(Name, UP, lo) HOSTILE_PW(s, S, float, Name, UP, lo)
#define HOSTILE_DP(Name, UP, lo) HOSTILE_PW(d, D, double, Name, UP, lo)

const VFn<float> kSFns[] = {ZARN_VOR_FUNCS_1I(HOSTILE_S1) ZARN_VOR_FUNCS_2I(HOSTILE_S2)
                                ZARN_VOR_FUNCS_POWX(HOSTILE_SP)};
const VFn<double> kDFns[] = {ZARN_VOR_FUNCS_1I(HOSTILE_D1) ZARN_VOR_FUNCS_2I(HOSTILE_D2)
                                 ZARN_VOR_FUNCS_POWX(HOSTILE_DP)};
template <class T> const VFn<T> *vfns(size_t *count);
template <> const VFn<float> *vfns(size_t *count) {
    *count = sizeof kSFns / sizeof kSFns[0];
    return kSFns;
}
template <> const VFn<double> *vfns(size_t *count) {
    *count = sizeof kDFns / sizeof kDFns[0];
    return kDFns;
}

// Any name without a line of its own is computed as a power. A function added to the lists
// therefore needs a line here too, or it is compared with the wrong values.
long double reference(const char *name, long double a, long double b) {
    const std::string f = name;
    if (f == "Abs") return std::fabs(a);
    if (f == "Sqrt") return std::sqrt(a);
    if (f == "Exp") return std::exp(a);
    if (f == "Ln") return std::log(a);
    if (f == "Tanh") return std::tanh(a);
    if (f == "Log1p") return std::log1p(a);
    if (f == "Add") return a + b;
    if (f == "Sub") return a - b;
    if (f == "Mul") return a * b;
    if (f == "Div") return a / b;
    return std::pow(a, b);
}

// An argument: every binade by random bits, ordinary values of the
// function's range, and the special values.
template <class T> T pick_arg() {
    using U = typename Bits<T>::U;
    // Half of the arguments come from the default branch, with magnitudes from 2^-61 up to 2^60
    // and one in five negative. Random bits reach the rest of the range, with denormals and NaNs
    // of any payload.
    switch (uni(0, 9)) {
    case 0:
        return from_bits<T>(static_cast<U>(g_rng()));
    case 1: {
        // The last two values are denormal in float but ordinary numbers in double.
        static const T specials[] = {0,
                                     -0.0,
                                     1,
                                     -1,
                                     2,
                                     0.5,
                                     std::numeric_limits<T>::infinity(),
                                     -std::numeric_limits<T>::infinity(),
                                     std::numeric_limits<T>::quiet_NaN(),
                                     std::numeric_limits<T>::denorm_min(),
                                     -std::numeric_limits<T>::denorm_min(),
                                     std::numeric_limits<T>::min(),
                                     std::numeric_limits<T>::max(),
                                     -std::numeric_limits<T>::max(),
                                     static_cast<T>(1e-40),
                                     static_cast<T>(-3e-39)};
        return specials[uni(0, sizeof specials / sizeof specials[0] - 1)];
    }
    case 2:
        return static_cast<T>(unif(-800, 800));
    case 3:
        return static_cast<T>(unif(-100, 100));
    case 4:
        return static_cast<T>(unif(-1, 1));
    default:
        return static_cast<T>(std::ldexp(unif(0.5, 1), static_cast<int>(uni(-60, 60))) * (chance(0.2) ? -1 : 1));
    }
}
// The list holds the exponents for which delegated gives a second reference (-2, -3, -4, the
// halves and the thirds), along with zeros, infinities, a NaN and very large values. Four in ten
// exponents are drawn evenly from -12 to 12.
template <class T> T pick_exponent() {
    static const double list[] = {0,    -0.0, 1,    2,       3,        4,        -1,        -2,  -3,
                                  -4,   0.5,  -0.5, 1.0 / 3, -1.0 / 3, 2.0 / 3,  1.5,       2.5, -2.5,
                                  0.75, 7,    -7,   1e30,    -1e30,    INFINITY, -INFINITY, NAN, 1e-5};
    if (chance(0.6)) return static_cast<T>(list[uni(0, sizeof list / sizeof list[0] - 1)]);
    return static_cast<T>(unif(-12, 12));
}

// Element reports seen by the callback.
struct Seen {
    // Held by the callback, so that reports arriving from several threads do not mix their counts
    // or texts.
    std::mutex mu;
    int calls = 0;
    int bad = 0;
    std::string first_bad;
    // These point to copies because an in-place call overwrites its own arguments, while a report
    // has to show the original ones.
    const void *a = nullptr, *b = nullptr; // copies of the caller's arguments
    bool dbl = false;
    long n = 0;
    std::string prefix; // "vs" or "vd"
    bool pow = false, two = false;
    double powb = 0;
};
Seen g_seen;

// Any two NaNs are equal here, but 0 and -0 are not. Float arguments are widened to double first,
// which is exact.
bool same_value(double x, double y) { return (std::isnan(x) && std::isnan(y)) || bits_of(x) == bits_of(y); }

// Compares a report with the copies in g_seen and only records a mismatch; hostile_vector turns it
// into a failure after the call. Calling fail from here could race with other threads, as its
// counters have no lock.
int hostile_callback(zarn_vor_error_context *r) {
    std::lock_guard<std::mutex> lock(g_seen.mu);
    ++g_seen.calls;
    std::string why;
    const std::string name(r->funcName, static_cast<size_t>(r->funcNameLen));
    // The index is tested first because it is then used to read the copies.
    if (r->index < 0 || r->index >= g_seen.n) {
        why = "index " + std::to_string(r->index) + " outside the call";
    } else if (name.compare(0, 2, g_seen.prefix) != 0) {
        why = "name " + name;
    } else {
        const double a = g_seen.dbl ? static_cast<const double *>(g_seen.a)[r->index]
                                    : static_cast<const float *>(g_seen.a)[r->index];
        // For functions that are not two-input ones, powers included, the second argument shown
        // has to repeat the first.
        const double b = g_seen.two ? (g_seen.dbl ? static_cast<const double *>(g_seen.b)[r->index]
                                                  : static_cast<const float *>(g_seen.b)[r->index])
                                    : a;
        if (!same_value(r->firstArg, a) || !same_value(r->secondArg, b)) {
            char buf[200];
            snprintf(buf, sizeof buf, "%s at %d shows arguments %g, %g; the caller's are %g, %g", name.c_str(),
                     r->index, r->firstArg, r->secondArg, a, b);
            why = buf;
        }
    }
    // bad counts mismatches only, and the first one supplies the text.
    if (!why.empty() && g_seen.bad++ == 0) g_seen.first_bad = why;
    return 0;
}

// Spacing of T's numbers at v. frexp gives 1.0 as 0.5 * 2^1, so for float, with 24 digits, the
// result is 2^(1 - 24) = 2^-23. Below the normal range the spacing is the constant smallest
// denormal.
template <class T> long double ulp_of(long double v) {
    const long double av = std::fabs(v);
    if (av < std::numeric_limits<T>::min()) return std::numeric_limits<T>::denorm_min();
    int e;
    std::frexp(av, &e);
    return std::ldexp(1.0L, e - std::numeric_limits<T>::digits);
}

// Is y an acceptable result for the exact value f in accuracy class acc?
template <class T> bool acceptable(T y, long double f, int acc) {
    // The exact value rounded to the precision, used to see whether it becomes infinite or zero
    // there.
    const T fr = static_cast<T>(f);
    if (std::isnan(f)) return std::isnan(y);
    if (std::isnan(y)) return false;
    if (std::isinf(fr) || fr == 0) {
        // Rounded to infinity or zero: within one ulp of the largest finite
        // or of the denormal floor.
        if (bits_of(y) == bits_of(fr)) return true;
        // When the exact value is itself infinite, only that infinity with its sign will do; no
        // finite neighbour passes.
        if (std::isinf(f)) return false;
    }
    if (std::isinf(y)) {
        // Beyond the largest finite number by less than the class's error.
        const long double max = std::numeric_limits<T>::max();
        // How far below the largest number the exact value may lie for an infinite result to pass:
        // the relative bound for EP, 4 ulp for LA, 1 ulp otherwise. The sign has to agree as well.
        const long double slack =
            acc == VOR_EP ? max * (sizeof(T) == 4 ? 0x1p-11L : 0x1p-23L) : (acc == VOR_LA ? 4 : 1) * ulp_of<T>(max);
        return (y > 0) == (f > 0) && std::fabs(f) + slack >= max;
    }
    const long double err = std::fabs(static_cast<long double>(y) - f);
    if (acc == VOR_EP) {
        // The floor of the smallest normal number keeps the relative error from growing without
        // limit for tiny values. For float and f = 1 the allowed error is 2^-11, about 0.00049; an
        // error of one ulp passes in any case.
        const long double scale = std::max(std::fabs(f), static_cast<long double>(std::numeric_limits<T>::min()));
        return err / scale <= (sizeof(T) == 4 ? 0x1p-11L : 0x1p-23L) || err <= ulp_of<T>(f);
    }
    // The extra millionth of an ulp leaves room for the rounding of the long-double reference.
    return err / ulp_of<T>(f) <= (acc == VOR_LA ? 4.0L : 1.0L) + 1e-6L;
}

// Replaces a denormal by a zero of the same sign. A NaN fails the comparison and comes back
// unchanged.
template <class T> T daz(T v) { return std::fabs(v) < std::numeric_limits<T>::min() ? std::copysign(T(0), v) : v; }

// The function's value for the class: a small-ish list of acceptable
// results (flush-to-zero: also those of the zeroed arguments, and zero for
// a tiny result).
// Powx hands some exponents to another function's kernel, whose special
// values it then has: sqrt (-0 -> -0), 1/sqrt, and in EP the cube roots
// (negative arguments give real roots).
template <class T> long double delegated(T a, double b, bool ftz) {
    // In LA and EP b = -2, -3, -4: the power in the precision (flushed to
    // zero below the normal range under flush-to-zero), then its reciprocal
    // (so an overflowing a^k gives 0, a vanishing one infinity).
    if (b == -2 || b == -3 || b == -4) {
        // The products are taken in T on purpose of the comparison: for float a = 1e20 and b = -2,
        // a * a overflows to infinity and the value is 0, although the exact power is about 1e-40.
        const T a2 = a * a;
        T ak = b == -2 ? a2 : b == -3 ? a * a2 : a2 * a2;
        if (ftz && std::fabs(ak) < std::numeric_limits<T>::min()) ak = std::copysign(T(0), ak);
        return 1 / static_cast<long double>(ak);
    }
    if (b == 0.5) return std::sqrt(static_cast<long double>(a));
    const long double x = a;
    if (b == -0.5) return 1 / std::sqrt(x);
    // The exponent may be a float widened to double, and a float third differs from 1/3 by about
    // 1e-8, hence the tolerance.
    if (std::fabs(std::fabs(b) - 1.0 / 3) < 1e-7) return b > 0 ? std::cbrt(x) : 1 / std::cbrt(x);
    if (std::fabs(b - 2.0 / 3) < 1e-7) return std::cbrt(x) * std::cbrt(x);
    return NAN;
}

template <class T> bool result_ok(const char *name, T a, T b, T y, int acc, bool ftz) {
    const std::string fn = name;
    // One IEEE operation in every class.
    const bool exact = fn == "Abs" || fn == "Add" || fn == "Sub" || fn == "Mul";
    // Operations with a single rounding are held to the strictest class even when the mode asks
    // for less.
    const int cls = exact ? VOR_HA : acc;
    const bool pow = fn == "Powx";
    // Under flush-to-zero a denormal argument may be used as it is or as zero, so both readings
    // are tried and one match is enough.
    for (int zeroed = 0; zeroed <= (ftz ? 1 : 0); ++zeroed) {
        const T x = zeroed ? daz(a) : a, z = zeroed ? daz(b) : b;
        const long double f = reference(name, x, z);
        if (acceptable<T>(y, f, cls)) return true;
        if (pow && acceptable<T>(y, delegated<T>(x, static_cast<double>(b), ftz), cls)) return true;
    }
    if (!ftz) return false;
    // Either sign of zero passes here, and the 0.1 percent margin admits results that lie right at
    // the edge of the normal range.
    const long double f = reference(name, a, b), fz = reference(name, daz(a), daz(b));
    // A result below the normal range may be flushed to zero.
    if (y == 0 && (std::fabs(f) < std::numeric_limits<T>::min() * 1.001L ||
                   std::fabs(fz) < std::numeric_limits<T>::min() * 1.001L))
        return true;
    return false;
}

// Makes one call of a random function through a random spelling. It predicts the effective mode,
// the thread's word afterwards, the report and the status on its own, and then checks them in that
// order before the guards, the element reports and the values. The copies a0 and b0 serve as the
// arguments in all later checks.
template <class T> void hostile_vector() {
    size_t count;
    const VFn<T> *fns = vfns<T>(&count);
    const VFn<T> &f = fns[uni(0, static_cast<int64_t>(count) - 1)];
    const int spelling = static_cast<int>(uni(0, 5));
    const bool with_mode = spelling % 2 == 1;
    const bool pointer_spelling = spelling >= 2;
    // Five percent of the lengths are -3 to 0, about a tenth run from 1000 to 100003, and the
    // others from 1 to 300.
    int n = chance(0.05)  ? static_cast<int>(uni(-3, 0))
            : chance(0.1) ? static_cast<int>(uni(1000, 100003))
                          : static_cast<int>(uni(1, 300));
    const bool two = f.shape == Shape::Two;
    // The mode: accuracy, error handling and flush-to-zero fields.
    static const int accs[] = {0, VOR_LA, VOR_HA, VOR_EP};
    static const int errs[] = {0,
                               VOR_ERRMODE_IGNORE,
                               VOR_ERRMODE_ERRNO,
                               VOR_ERRMODE_CALLBACK,
                               VOR_ERRMODE_DEFAULT,
                               VOR_ERRMODE_STDERR | VOR_ERRMODE_CALLBACK};
    static const int ftzs[] = {0, VOR_FTZDAZ_ON, VOR_FTZDAZ_OFF};
    // A zero in a field leaves that field to the thread's own word.
    int mode = accs[uni(0, 3)] | errs[uni(0, 5)] | ftzs[uni(0, 2)];
    if (chance(0.05)) mode = static_cast<int>(g_rng()); // stray bits are ignored
    // The thread's own word before the call.
    vorSetMode(accs[uni(1, 3)] | VOR_ERRMODE_CALLBACK | VOR_ERRMODE_ERRNO |
               (chance(0.3) ? VOR_FTZDAZ_ON : VOR_FTZDAZ_OFF));
    vorSetErrorCallBack(hostile_callback);
    // Read back from the library, so the predictions start from the word as stored.
    const int thread_word = vorGetMode();
    // Each field of the mode argument replaces the thread's field only when it is not zero. A mode
    // of just VOR_EP over a word with VOR_HA and flush-to-zero on is thus expected to run as EP
    // with flush-to-zero still on.
    int effective = thread_word;
    if (with_mode)
        for (int field : {VOR_ACCURACY_MASK, VOR_ERRMODE_MASK, VOR_FTZDAZ_MASK})
            if (mode & field) effective = (effective & ~field) | (mode & field);
    int acc = effective & VOR_ACCURACY_MASK;
    if (acc < 1 || acc > 3) acc = VOR_HA;
    const bool ftz = (effective & VOR_FTZDAZ_MASK) == VOR_FTZDAZ_ON;
    const int errmode = effective & VOR_ERRMODE_MASK;

    // Calls with n of 0 or less still get eight elements, so that a stray write is noticed.
    const size_t len = n > 0 ? static_cast<size_t>(n) : 8;
    Guarded<T> A, B, Y;
    A.make(len, 0);
    B.make(two ? len : 1, 0);
    Y.make(len, 0);
    for (size_t i = 0; i < len; ++i) {
        A.data()[i] = pick_arg<T>();
        if (two) B.data()[i] = pick_arg<T>();
    }
    // The arguments were replaced after make took its snapshots, so the snapshots are taken again.
    A.before = A.mem;
    B.before = B.mem;
    T powb = pick_exponent<T>();
    // In place: y is a (or b).
    const int place = n > 0 && chance(0.2) ? (two && chance(0.5) ? 2 : 1) : 0;
    // A null array now and then (rejected).
    const int null_at = chance(0.03) ? static_cast<int>(uni(0, two ? 2 : 1)) : -1;
    // null_at counts the arrays of the shape: 0 is a, 1 is b for a two-input function and y for
    // the others, and 2 is y of a two-input function.
    const T *pa = null_at == 0 ? nullptr : A.data();
    const T *pb = two ? (null_at == 1 ? nullptr : B.data()) : &powb;
    T *py = place == 1 ? A.data() : place == 2 ? B.data() : Y.data();
    if (null_at == (two ? 2 : 1)) py = nullptr;
    // Taken before the call, since y may be the same array as a or b.
    const std::vector<T> a0(A.data(), A.data() + len), b0(B.data(), B.data() + (two ? len : 1));

    const std::string cname = std::string(sizeof(T) == 4 ? "vs" : "vd") + f.name;
    char buf[300];
    snprintf(buf, sizeof buf, "%s spelling %d n %d mode %#x thread word %#x in place %d null %d b %g", cname.c_str(),
             spelling, n, mode, thread_word, place, null_at, (double)powb);
    g_what = buf;
    {
        // Everything the callback reads has to be in place before the call starts. The pointers
        // refer to the local copies, which live until this function returns.
        std::lock_guard<std::mutex> lock(g_seen.mu);
        g_seen.calls = 0;
        g_seen.bad = 0;
        g_seen.first_bad.clear();
        g_seen.a = a0.data();
        g_seen.b = b0.data();
        g_seen.dbl = sizeof(T) == 8;
        g_seen.n = n;
        g_seen.prefix = sizeof(T) == 4 ? "vs" : "vd";
        g_seen.two = two;
    }
    // A marker value: if it is still there afterwards, the call set no status, which is what an
    // empty call has to show.
    vorSetErrStatus(77);

    using F1 = void (*)(int, const T *, T *);
    using F1m = void (*)(int, const T *, T *, int64_t);
    using F1p = void (*)(const int *, const T *, T *);
    using F1pm = void (*)(const int *, const T *, T *, const int *);
    using F2 = void (*)(int, const T *, const T *, T *);
    using F2m = void (*)(int, const T *, const T *, T *, int64_t);
    using F2p = void (*)(const int *, const T *, const T *, T *);
    using F2pm = void (*)(const int *, const T *, const T *, T *, const int *);
    using FP = void (*)(int, const T *, T, T *);
    using FPm = void (*)(int, const T *, T, T *, int64_t);
    // The casts below have to match the real signatures exactly, as a call through a different
    // function type is undefined.
    void *fn = f.fn[spelling];
    // Going through uint32_t avoids sign extension. Three times in ten the upper half is filled
    // with other bits, which must have no effect, as the expected mode is formed from the lower 32
    // bits alone.
    const int64_t mode64 =
        static_cast<int64_t>(static_cast<uint32_t>(mode)) | (chance(0.3) ? (int64_t(0x5A5A) << 32) : 0);
    if (f.shape == Shape::One) {
        switch (spelling) {
        case 0:
            reinterpret_cast<F1>(fn)(n, pa, py);
            break;
        case 1:
            reinterpret_cast<F1m>(fn)(n, pa, py, mode64);
            break;
        case 2:
        case 4:
            reinterpret_cast<F1p>(fn)(&n, pa, py);
            break;
        // Spellings 3 and 5, which take n and a 32-bit mode by address.
        default:
            reinterpret_cast<F1pm>(fn)(&n, pa, py, &mode);
            break;
        }
    } else if (f.shape == Shape::Two) {
        switch (spelling) {
        case 0:
            reinterpret_cast<F2>(fn)(n, pa, pb, py);
            break;
        case 1:
            reinterpret_cast<F2m>(fn)(n, pa, pb, py, mode64);
            break;
        case 2:
        case 4:
            reinterpret_cast<F2p>(fn)(&n, pa, pb, py);
            break;
        default:
            reinterpret_cast<F2pm>(fn)(&n, pa, pb, py, &mode);
            break;
        }
    } else {
        switch (spelling) {
        case 0:
            reinterpret_cast<FP>(fn)(n, pa, powb, py);
            break;
        case 1:
            reinterpret_cast<FPm>(fn)(n, pa, powb, py, mode64);
            break;
        case 2:
        case 4:
            // By address, the exponent is a pointer to T like a second array, so the two-input
            // types fit here.
            reinterpret_cast<F2p>(fn)(&n, pa, &powb, py);
            break;
        default:
            reinterpret_cast<F2pm>(fn)(&n, pa, &powb, py, &mode);
            break;
        }
    }
    (void)pointer_spelling;
    drain_stderr();
    // Status and word are read before the callback is removed, so that they show the state the
    // call itself left.
    const int status = vorGetErrStatus();
    const int word_after = vorGetMode();
    vorClearErrorCallBack();

    // The thread's word afterwards: the old word set back over the call's.
    int want_word = thread_word;
    // A field given in the mode argument is expected to stay only where the thread's word had that
    // field empty. Rejected and empty calls must leave the word alone.
    if (with_mode && n > 0 && null_at < 0)
        for (int field : {VOR_ACCURACY_MASK, VOR_ERRMODE_MASK, VOR_FTZDAZ_MASK})
            if ((mode & field) && !(thread_word & field)) want_word = (want_word & ~field) | (mode & field);
    if (word_after != want_word) fail("thread's mode word %#x after the call, want %#x", word_after, want_word);

    // n is argument 1, and a negative n is expected to be reported before a null array. A null a
    // is argument 2; a null y is 3 for one input and 4 for two inputs or a power, whose exponent
    // takes position 3. With n = 0 a null array is no error.
    int param = 0, want_status = 77;
    if (n < 0)
        param = 1, want_status = VOR_STATUS_BADSIZE;
    else if (n > 0 && null_at >= 0)
        param = null_at + (f.shape == Shape::Pow && null_at == 1 ? 3 : 2), want_status = VOR_STATUS_BADMEM;
    expect_printed(param, cname.c_str());
    // Nothing may have been written, in the arrays or in the status of an empty call, so there are
    // no values to compare.
    if (param != 0 || n == 0) {
        if (status != want_status) fail("status %d, want %d", status, want_status);
        A.unchanged("a");
        B.unchanged("b");
        Y.unchanged("y");
        return;
    }
    // Outputs: y only (a or b when in place).
    auto only_y = [&](size_t) { return true; };
    // Here len equals n, so every element of the output array may change and the check guards only
    // the zones around it.
    if (place == 1)
        A.check("a (in place)", only_y);
    else
        A.unchanged("a");
    if (place == 2)
        B.check("b (in place)", only_y);
    else
        B.unchanged("b");
    if (place == 0)
        Y.check("y", only_y);
    else
        Y.unchanged("y");
    {
        // The callback has been removed by now; the lock makes the reports' last writes visible
        // here.
        std::lock_guard<std::mutex> lock(g_seen.mu);
        if (g_seen.bad) fail("%d bad element reports; first: %s", g_seen.bad, g_seen.first_bad.c_str());
        if (errmode == VOR_ERRMODE_IGNORE && g_seen.calls) fail("callback called in IGNORE mode");
        if (g_seen.calls == 0 && (errmode & 0xF000) && status != 77 && status != 0)
            fail("status %d without a report", status);
    }
    // Only the first wrong element is described and the rest are counted, so one broken kernel
    // does not fill the log.
    int wrong = 0;
    for (long i = 0; i < n; ++i) {
        const T a = a0[i], b = two ? b0[i] : powb;
        const T y = py[i];
        // Powx with b = 1 copies the argument's bits (denormals under
        // flush-to-zero too).
        if (f.shape == Shape::Pow && b == 1 && bits_of(y) == bits_of(a)) continue;
        if (!result_ok<T>(f.name, a, b, y, acc, ftz)) {
            if (wrong++ == 0)
                fail("%s(%.9g, %.9g) class %d%s = %.9g, exact %.12Lg (element %ld)", cname.c_str(), (double)a,
                     (double)b, acc, ftz ? " flush-to-zero" : "", (double)y, reference(f.name, a, b), i);
        }
    }
    if (wrong > 1) fail("%d wrong elements in all", wrong);
}

// ------------------------------------------------------------ concurrency

// Several application threads at once on the same worker pool, each under
// its own flush-to-zero setting: every exponential follows its own caller's
// word (a denormal result, or 0 under flush-to-zero), and a matrix product
// computed beside them is right.
void hostile_concurrent() {
    const int threads = static_cast<int>(uni(2, 6));
    const int n = static_cast<int>(uni(1000, 30000));
    const bool dbl = chance(0.5);
    // Each thread gets an engine of its own from this one draw. g_rng has no lock, and sharing it
    // would also make the later calls depend on thread timing and spoil the replay.
    const uint64_t seed = g_rng();
    g_what =
        "concurrent: " + std::to_string(threads) + " threads, n " + std::to_string(n) + (dbl ? " double" : " float");
    // One product all threads compute: 40 x 40 x 40, against long double.
    const int m = 40;
    std::vector<double> A(m * m), B(m * m);
    for (int i = 0; i < m * m; ++i) A[i] = unif(-1, 1), B[i] = unif(-1, 1);
    std::vector<long double> C(m * m, 0);
    for (int j = 0; j < m; ++j)
        for (int l = 0; l < m; ++l)
            for (int i = 0; i < m; ++i) C[i + j * m] += static_cast<long double>(A[i + l * m]) * B[l + j * m];
    // The threads only count; the failures are reported after the join, because fail is not safe
    // to call from several threads.
    std::atomic<int> wrong_exp{0}, wrong_gemm{0};
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t)
        team.emplace_back([&, t] {
            std::mt19937_64 r(seed + static_cast<uint64_t>(t));
            for (int k = 0; k < 3; ++k) {
                const bool ftz = (r() & 1) != 0;
                vorSetMode(VOR_HA | (ftz ? VOR_FTZDAZ_ON : VOR_FTZDAZ_OFF));
                if (dbl) {
                    // exp(-720) is about 2e-313, below the normal range of double but not zero.
                    // The float case uses exp(-100), about 3.7e-44, for the same reason, so a zero
                    // appears exactly when flush-to-zero was applied.
                    std::vector<double> x(n, -720.0), y(n, 1.0);
                    vdExp(n, x.data(), y.data());
                    for (double v : y)
                        if ((v == 0) != ftz) {
                            ++wrong_exp;
                            break;
                        }
                } else {
                    std::vector<float> x(n, -100.0f), y(n, 1.0f);
                    vsExp(n, x.data(), y.data());
                    for (float v : y)
                        if ((v == 0) != ftz) {
                            ++wrong_exp;
                            break;
                        }
                }
                // With beta = 0 the old contents of c must not be read; starting from NaN makes
                // such a read visible.
                std::vector<double> c(m * m, NAN);
                const double one = 1, zero = 0;
                dgemm("N", "N", &m, &m, &m, &one, A.data(), &m, B.data(), &m, &zero, c.data(), &m);
                // The test is written as a negated <= so that a NaN counts as wrong too.
                for (int i = 0; i < m * m; ++i)
                    if (!(std::fabs(c[i] - C[i]) <= 1e-13)) {
                        ++wrong_gemm;
                        break;
                    }
            }
        });
    // The threads use this function's locals by reference, so they have to end before the counters
    // are read or the function returns.
    for (auto &th : team) th.join();
    if (wrong_exp) fail("%d exponentials did not follow their own thread's flush-to-zero field", wrong_exp.load());
    if (wrong_gemm) fail("%d products wrong beside them", wrong_gemm.load());
    expect_printed(0, "");
}

// ------------------------------------------------------------ main

} // namespace

// Sets the seed, redirects the two standard streams into files, and then makes random calls until
// the time or the failure limit is reached. Returns 0 without failures, 1 with some and 2 when the
// capture files cannot be set up.
int main(int argc, char **argv) {
    const std::string run = argc > 1 ? argv[1] : "default";
    const double seconds = argc > 2 ? atof(argv[2]) : 8.0;
    uint64_t seed = 0x5EED15u;
    // Mixes the name in character by character, wrapping at 64 bits, so the order of letters
    // counts. For the name "a" the seed is 6221077 * 131 + 97 = 814961184.
    for (char c : run) seed = seed * 131 + static_cast<unsigned char>(c);
    // A set variable replaces the seed made from the name. Base 0 lets strtoull accept the 0x form
    // in which the seed is printed.
    if (const char *s = getenv("ZARN_HOSTILE_SEED")) seed = strtoull(s, nullptr, 0);
    g_rng.seed(seed);

    // The driver talks on the original standard error; the library's two
    // streams go to files the driver reads back.
    g_log = dup(2);
    char out_name[] = "/tmp/zarn_hostile_outXXXXXX", err_name[] = "/tmp/zarn_hostile_errXXXXXX";
    g_out_fd = mkstemp(out_name);
    g_err_fd = mkstemp(err_name);
    if (g_log < 0 || g_out_fd < 0 || g_err_fd < 0) {
        perror("hostile_driver");
        return 2;
    }
    // The files stay usable through their descriptors and vanish when the process ends, even if a
    // call crashes it.
    unlink(out_name);
    unlink(err_name);
    // Flushed before the switch, so that text already buffered goes to the original streams and
    // not into the capture.
    fflush(stdout);
    fflush(stderr);
    dup2(g_out_fd, 1);
    dup2(g_err_fd, 2);

    logf("hostile_driver: run %s, seed %#llx (replay: ZARN_HOSTILE_SEED=%#llx %s %s %g), %g s\n", run.c_str(),
         (unsigned long long)seed, (unsigned long long)seed, argv[0], run.c_str(), seconds, seconds);
    logf("hostile_driver: BLAS threads %d, vector threads %d, processor type %d, vector column from "
         "ZARN_VOR_PROCESSOR_IDX=%s\n",
         zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS), zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR),
         zarn_serv_cpu_detect(), getenv("ZARN_VOR_PROCESSOR_IDX") ? getenv("ZARN_VOR_PROCESSOR_IDX") : "(detected)");
    take_output(); // whatever detection printed

    const auto start = std::chrono::steady_clock::now();
    uint64_t counts[2] = {0, 0};
    for (;;) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Tested only between rounds, so a run can last a little longer than asked. The clock
        // decides how many calls are made but not which ones, so a call number means the same call
        // in a replay.
        if (elapsed >= seconds || g_failures >= 20) break;
        ++g_call;
        const bool dbl = chance(0.5);
        // Four outcomes in ten are vector calls, one each gemm, gemv and ger, and the remaining
        // three level 1 routines.
        const int what = static_cast<int>(uni(0, 9));
        if (what < 4)
            ++counts[1];
        else
            ++counts[0];
        switch (what) {
        case 0:
            dbl ? hostile_vector<double>() : hostile_vector<float>();
            break;
        case 1:
            dbl ? hostile_vector<double>() : hostile_vector<float>();
            break;
        case 2:
            dbl ? hostile_vector<double>() : hostile_vector<float>();
            break;
        case 3:
            dbl ? hostile_vector<double>() : hostile_vector<float>();
            break;
        case 4:
            dbl ? hostile_gemm<double>() : hostile_gemm<float>();
            break;
        case 5:
            dbl ? hostile_gemv<double>() : hostile_gemv<float>();
            break;
        case 6:
            dbl ? hostile_ger<double>() : hostile_ger<float>();
            break;
        default:
            dbl ? hostile_level1<double>() : hostile_level1<float>();
            break;
        }
        // Runs under the number of the call just made but sets its own description, which tells
        // the two apart in a failure.
        if (chance(0.03)) hostile_concurrent();
    }
    logf("hostile_driver: %llu calls (%llu BLAS, %llu vector), %d failures\n", (unsigned long long)g_call,
         (unsigned long long)counts[0], (unsigned long long)counts[1], g_failures);
    return g_failures == 0 ? 0 : 1;
}
