// compare_outputs: run a fixed set of BLAS and vector-math problems through
// the library and print one line per problem: a label and a 64-bit hash of
// every bit of the result (and of the scalar results and service answers).
// scripts/compare_outputs.sh builds two versions of the library, links this
// program against each and compares the lines, configuration by
// configuration (kernel set, vector column, thread count, branch).
//
// Usage: compare_outputs <blas|vor|serv>...
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "zarn_blas.h"
#include "zarn_serv.h"
#include "zarn_vor.h"

// Builds repeatable inputs for matrix, vector and service calls, runs each call and prints a label
// with a hash of the memory it wrote. Each argument of main picks one part, and each part counts
// its own seeds from a fixed start, so its lines do not depend on which parts ran before it.
// Within a part the seed moves on with every input drawn, so adding, dropping or reordering a case
// changes the inputs, and so the hashes, of the cases after it. Lines can therefore be compared
// only between runs that use the same case tables. Service answers stand in the label itself, with
// a hash of 0.
extern "C" int zarn_vor_serv_cpu_detect(void);
// The copy drivers have no public entry point (GEMM uses them).
extern "C" void zarn_blas_scopy(const int64_t *n, const float *x, const int64_t *incx, float *y, const int64_t *incy);
// Sizes and increments are passed here as pointers to int64_t, while the gemm calls below take
// pointers to int. The level 1 code therefore widens n and both increments into 64-bit locals
// before it calls the copy drivers.
extern "C" void zarn_blas_dcopy(const int64_t *n, const double *x, const int64_t *incx, double *y, const int64_t *incy);

namespace {

// FNV-1a over raw bytes: any changed bit changes the line.
uint64_t hash_bytes(const void *p, size_t n, uint64_t h = 1469598103934665603ull) {
    // Bytes are read through unsigned char, which may alias any type and keeps values above 127
    // from being sign-extended into the upper bits of h.
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        // FNV-1a mixes the byte in before it multiplies; swapping the two steps gives other
        // hashes. The product wraps modulo 2^64, which is well defined for an unsigned type. With
        // n = 0 the start value comes back unchanged.
        h ^= b[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Hashes the whole vector, not just the elements a call should write. Padding rows and the gaps of
// a strided vector count too, so a stray write inside the buffer changes the line. Comparison is
// by bits: 0.0 and -0.0 differ, and so do two NaNs with different payloads.
template <class T> uint64_t hash_vec(const std::vector<T> &v) { return hash_bytes(v.data(), v.size() * sizeof(T)); }

// The hash is padded to 16 hex digits, so every line ends in a field of the same width.
void emit(const std::string &label, uint64_t h) { printf("%s %016llx\n", label.c_str(), (unsigned long long)h); }

// Deterministic pseudo-random fill in [-1, 1) with a few exact values.
struct Rng {
    // State of a xorshift generator. It must not be 0, because shifts and XORs of 0 give 0 for
    // ever; the + 1 in the constructor turns seed 0 into state 1.
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Three XOR-shift steps, each of them reversible, so a nonzero state never becomes 0. From
    // state 1 the steps give 8193, then 8257, then 1082269761, which is both the new state and the
    // result.
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53 into [0,
    // 1) before stretching to [-1, 1). For example, 2^52 in those bits gives 0.5 and then 0.0.
    double uniform() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0) * 2.0 - 1.0; }
};

// Values are drawn as double and then cast to T, so the same seed gives float and double vectors
// of the same numbers apart from rounding.
template <class T> std::vector<T> random_vec(size_t n, uint64_t seed) {
    Rng r(seed);
    std::vector<T> v(n);
    for (auto &x : v) x = (T)r.uniform();
    return v;
}

// The attribute lets the compiler check every label's arguments against its format string. It sits
// on a separate declaration because GCC does not accept it in this place on a definition.
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, f);
    // Writes at most 255 characters and the closing zero; a longer label would be cut, not
    // overflow buf. The return statement copies buf into a std::string before the array goes out
    // of scope.
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// ------------------------------------------------------------------ GEMM
template <class T>
void gemm(const char *ta, const char *tb, const int *m, const int *n, const int *k, const T *alpha, const T *a,
          const int *lda, const T *b, const int *ldb, const T *beta, T *c, const int *ldc);
// The general template has no body; only the float and double specializations do, and they forward
// to the Fortran-style entry points, which take every argument by address. This lets run_gemm be
// written once for both types.
template <>
void gemm<float>(const char *ta, const char *tb, const int *m, const int *n, const int *k, const float *alpha,
                 const float *a, const int *lda, const float *b, const int *ldb, const float *beta, float *c,
                 const int *ldc) {
    sgemm(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
template <>
void gemm<double>(const char *ta, const char *tb, const int *m, const int *n, const int *k, const double *alpha,
                  const double *a, const int *lda, const double *b, const int *ldb, const double *beta, double *c,
                  const int *ldc) {
    dgemm(ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

struct Shape {
    int m, n, k;
};

// T selects the routine and p is only the letter printed in the label, so the caller must pass a
// matching pair. Both types start from seed 1 and skip the same cases, so they work on the same
// numbers apart from rounding.
template <class T> void run_gemm(const char *p) {
    static const Shape shapes[] = {
        {1, 1, 1},      {2, 3, 4},      {3, 5, 7},       {5, 5, 5},        {7, 9, 10},       {10, 10, 10},
        {10, 10, 11},   {8, 8, 8},      {9, 9, 9},       {12, 12, 12},     {6, 6, 6},        {16, 16, 16},
        {17, 33, 9},    {31, 7, 65},    {40, 40, 6},     {50, 30, 128},    {64, 64, 64},     {65, 63, 129},
        {100, 3, 200},  {3, 100, 200},  {120, 120, 130}, {129, 257, 1},    {200, 200, 230},  {256, 256, 256},
        {300, 17, 300}, {17, 300, 300}, {333, 222, 111}, {513, 65, 513},   {64, 1000, 48},   {1000, 64, 48},
        {2000, 8, 300}, {8, 2000, 300}, {700, 700, 700}, {1200, 400, 520}, {400, 1200, 260}, {96, 96, 4096}};
    // The last pair tries lower-case letters and the conjugate transpose, which for real matrices
    // is the same as the plain transpose.
    static const char *trans[][2] = {{"N", "N"}, {"N", "T"}, {"T", "N"}, {"T", "T"}, {"c", "n"}};
    // Pairs of alpha and beta. The loop below picks entries 1 and 2 by index for large shapes, so
    // reordering this table changes which pairs those shapes run.
    static const double ab[][2] = {{1.0, 1.0}, {1.0, 0.0}, {-0.75, 0.5}, {0.0, 2.0}, {0.0, 0.0}, {2.5, 1.0}};
    uint64_t seed = 1;
    for (const Shape &s : shapes) {
        // The cast comes first so that both multiplications are done in long and not in int.
        const long work = (long)s.m * s.n * s.k;
        for (int t = 0; t < 5; ++t) {
            // Odd t is dropped, which leaves N N, T N and c n. The limit lets 256 x 256 x 256
            // (16777216) run all five pairs, while 96 x 96 x 4096 (37748736) is cut down.
            if (work > 20000000 && t % 2) continue; // the largest shapes in two transpositions only
            for (int j = 0; j < 6; ++j) {
                // Above two million multiplications only (1, 0) and (-0.75, 0.5) run. 120 x 120 x
                // 130 (1872000) still gets all six pairs; 200 x 200 x 230 (9200000) gets two.
                // Skipped cases use up no seeds, so moving a limit shifts the inputs of every
                // later case.
                if (work > 2000000 && j != 2 && j != 1) continue;
                const bool tA = trans[t][0][0] != 'N' && trans[t][0][0] != 'n';
                const bool tB = trans[t][1][0] != 'N' && trans[t][1][0] != 'n';
                // Rows and columns of a and b as stored, before any transposition. For m 2, n 3, k
                // 4 with both transposed, a is stored as 4 x 2 and b as 3 x 4.
                const int ar = tA ? s.k : s.m, ac = tA ? s.m : s.k;
                const int br = tB ? s.n : s.k, bc = tB ? s.k : s.n;
                // Each leading dimension is larger than the number of stored rows, so the columns
                // do not lie back to back. In c this leaves two padding rows under every column;
                // they hold random values that the call must leave alone, and they are hashed with
                // the rest.
                const int lda = ar + 3, ldb = br + 1, ldc = s.m + 2;
                auto a = random_vec<T>((size_t)lda * ac, seed++);
                auto b = random_vec<T>((size_t)ldb * bc, seed++);
                auto c = random_vec<T>((size_t)ldc * s.n, seed++);
                const T alpha = (T)ab[j][0], beta = (T)ab[j][1];
                // With beta 0, BLAS must overwrite c without reading it. The NaNs show whether it
                // does: multiplying them by 0 would leave NaN in the result. Some of them fall on
                // padding and stay there; for m 2 and n 3, ldc is 4, index 0 is a matrix element
                // and index 7 is row 3 of column 1, which is padding.
                if (beta == 0)
                    for (size_t i = 0; i < c.size(); i += 7) c[i] = NAN;
                gemm<T>(trans[t][0], trans[t][1], &s.m, &s.n, &s.k, &alpha, a.data(), &lda, b.data(), &ldb, &beta,
                        c.data(), &ldc);
                emit(fmt("%sgemm %s%s m%d n%d k%d a%g b%g", p, trans[t][0], trans[t][1], s.m, s.n, s.k, ab[j][0],
                         ab[j][1]),
                     hash_vec(c));
            }
        }
    }
}

// ------------------------------------------------------------------ level 1 and 2
#define ZARN_CMP_L12(T, P)                                                                                             \
    void l12_##P(const char *p) {                                                                                      \
        static const int ns[] = {0, 1, 7, 33, 100, 4095, 4096, 8191, 8192, 10000, 16384, 20001, 70000};                \
        static const int incs[][2] = {{1, 1}, {-1, 2}, {2, -1}, {-3, -1}, {0, 1}, {1, 0}};                             \
        static const double alphas[] = {0.0, 1.0, -1.25, NAN};                                                         \
        uint64_t seed = 100;                                                                                           \
        for (int n : ns)                                                                                               \
            for (const auto &inc : incs) {                                                                             \
                const int ix = inc[0], iy = inc[1];                                                                    \
                const size_t lx = 1 + (size_t)(n > 0 ? n - 1 : 0) * (ix < 0 ? -ix : ix);                               \
                const size_t ly = 1 + (size_t)(n > 0 ? n - 1 : 0) * (iy < 0 ? -iy : iy);                               \
                const auto x = random_vec<T>(lx, seed++);                                                              \
                const auto y0 = random_vec<T>(ly, seed++);                                                             \
                T d = P##dot(&n, x.data(), &ix, y0.data(), &iy);                                                       \
                emit(fmt("%sdot n%d incx%d incy%d", p, n, ix, iy), hash_bytes(&d, sizeof d));                          \
                for (double al : alphas) {                                                                             \
                    const T alpha = (T)al;                                                                             \
                    auto y = y0;                                                                                       \
                    P##axpy(&n, &alpha, x.data(), &ix, y.data(), &iy);                                                 \
                    emit(fmt("%saxpy n%d incx%d incy%d a%g", p, n, ix, iy, al), hash_vec(y));                          \
                    if (iy > 0) {                                                                                      \
                        auto z = y0;                                                                                   \
                        P##scal(&n, &alpha, z.data(), &iy);                                                            \
                        emit(fmt("%sscal n%d inc%d a%g", p, n, iy, al), hash_vec(z));                                  \
                    }                                                                                                  \
                }                                                                                                      \
                auto y = y0;                                                                                           \
                const int64_t n64 = n, ix64 = ix, iy64 = iy;                                                           \
                zarn_blas_##P##copy(&n64, x.data(), &ix64, y.data(), &iy64);                                           \
                emit(fmt("%scopy n%d incx%d incy%d", p, n, ix, iy), hash_vec(y));                                      \
            }                                                                                                          \
        static const int mn[][2] = {{5, 5},      {63, 63},    {64, 200},   {200, 64},    {1000, 1000},                 \
                                    {200, 3000}, {3000, 200}, {10000, 50}, {12000, 100}, {3000, 64},                   \
                                    {1, 5000},   {5000, 1},   {17, 129},   {700, 130},   {130, 4096}};                 \
        static const double betas[] = {0.0, 1.0, 0.5};                                                                 \
        for (const auto &s : mn) {                                                                                     \
            const int m = s[0], n = s[1], lda = m + 1;                                                                 \
            const auto a = random_vec<T>((size_t)lda * n, seed++);                                                     \
            for (const char *tr : {"N", "T", "c"}) {                                                                   \
                const bool t = tr[0] != 'N';                                                                           \
                const int lx = t ? m : n, ly = t ? n : m;                                                              \
                for (const auto &inc : {std::pair<int, int>{1, 1}, {-2, 1}, {1, -1}, {2, 3}}) {                        \
                    const int ix = inc.first, iy = inc.second;                                                         \
                    const auto x = random_vec<T>((size_t)lx * (ix < 0 ? -ix : ix), seed++);                            \
                    for (double be : betas) {                                                                          \
                        auto y = random_vec<T>((size_t)ly * (iy < 0 ? -iy : iy), seed++);                              \
                        if (be == 0) y[0] = NAN;                                                                       \
                        const T alpha = (T)0.75, beta = (T)be;                                                         \
                        P##gemv(tr, &m, &n, &alpha, a.data(), &lda, x.data(), &ix, &beta, y.data(), &iy);              \
                        emit(fmt("%sgemv %s m%d n%d incx%d incy%d b%g", p, tr, m, n, ix, iy, be), hash_vec(y));        \
                    }                                                                                                  \
                }                                                                                                      \
            }                                                                                                          \
            for (const auto &inc : {std::pair<int, int>{1, 1}, {-1, 2}}) {                                             \
                const int ix = inc.first, iy = inc.second;                                                             \
                const auto x = random_vec<T>((size_t)m * (ix < 0 ? -ix : ix), seed++);                                 \
                const auto y = random_vec<T>((size_t)n * (iy < 0 ? -iy : iy), seed++);                                 \
                auto c = a;                                                                                            \
                const T alpha = (T)-0.5;                                                                               \
                P##ger(&m, &n, &alpha, x.data(), &ix, y.data(), &iy, c.data(), &lda);                                  \
                emit(fmt("%sger m%d n%d incx%d incy%d", p, m, n, ix, iy), hash_vec(c));                                \
            }                                                                                                          \
        }                                                                                                              \
    }
// These lines define l12_s and l12_d. A vector gets 1 + (n - 1) * |inc| elements, so n 33 with
// increment -3 needs 97, and n 0 or increment 0 still gets one. scal runs only for positive
// increments. axpy, scal and copy each start from a fresh copy of y0, and ger from a copy of a, so
// no case sees another's output. gemv with beta 0 puts NaN in y[0], for the same reason as in
// run_gemm.
ZARN_CMP_L12(float, s)
ZARN_CMP_L12(double, d)
#undef ZARN_CMP_L12

// ------------------------------------------------------------------ vector functions
template <class T> std::vector<T> vor_input(size_t n, double lo, double hi, uint64_t seed) {
    Rng r(seed);
    std::vector<T> v(n);
    // Maps [-1, 1) linearly onto lo to hi: -1 gives lo and 0 gives the midpoint, so with -80 and
    // 80 a draw of 0 becomes 0.
    for (auto &x : v) x = (T)(lo + (hi - lo) * (r.uniform() + 1.0) * 0.5);
    // special values at the front and scattered
    const T sp[] = {(T)0.0,
                    (T)-0.0,
                    (T)INFINITY,
                    (T)-INFINITY,
                    (T)NAN,
                    (T)1.0,
                    (T)-1.0,
                    std::numeric_limits<T>::denorm_min(),
                    std::numeric_limits<T>::max(),
                    (T)-2.5};
    // The special values ignore lo and hi, so functions also get arguments outside their domain,
    // such as -2.5 for Sqrt. A vector of 15 gets all ten and keeps five random elements; a vector
    // of 1 holds only 0.0, whatever the seed.
    for (size_t i = 0; i < sizeof sp / sizeof sp[0] && i < n; ++i) v[i] = sp[i];
    // Since 997 is less than 4099, i / 4099 counts the steps: index 997 gets entry 0, index 5096
    // entry 1, and so on round the table. A vector of 1000 gets one such value, one of 300001 gets
    // 73. The 10 must stay equal to the number of entries in sp.
    for (size_t i = 997; i < n; i += 4099) v[i] = sp[(i / 4099) % 10];
    return v;
}

// Each entry gives a function's name, pasted into the names of the calls, and the range of its
// random arguments. The range for Exp keeps random results finite and normal even in float, as
// e^80 is about 5.5e34.
#define ZARN_CMP_UNARY(X)                                                                                              \
    X(Abs, -100, 100) X(Sqrt, 0, 1e6) X(Exp, -80, 80) X(Ln, 0, 1e5) X(Log1p, -1, 50) X(Tanh, -12, 12)
// Operands are drawn in ONE_BINARY. Both come from vor_input, which puts the same special value at
// the same index of each, so Div meets 0/0 and infinity/infinity, and Sub meets infinity minus
// infinity.
#define ZARN_CMP_BINARY(X) X(Add) X(Sub) X(Mul) X(Div)

void run_vor() {
    // The status a threaded call reports when its pieces report different
    // statuses depends on which piece finishes last: compare it only for
    // calls that run in one piece (one thread, or a short vector).
    const char *th = getenv("ZARN_NUM_THREADS");
    // An unset variable counts as not being one thread, as does any text that atoi does not read
    // as 1.
    const bool one_thread = th && atoi(th) == 1;
    // Of the sizes below only 300001 reaches the limit; its status is printed as -1 unless one
    // thread is set. The hash of the results is still compared in that case.
    auto st_of = [&](int n, int st) { return (one_thread || n < 100000) ? st : -1; };
    // The mode is printed in hex in each label, which keeps the lines of one function and size
    // apart.
    const int64_t modes[] = {VOR_HA, VOR_LA, VOR_EP, VOR_HA | VOR_FTZDAZ_ON, VOR_LA | VOR_ERRMODE_IGNORE};
    const int sizes[] = {1, 15, 1000, 300001};
    // Each mode uses 38 seeds: 12 for the unary functions, 16 for the binary ones and 10 for the
    // powers. Modes therefore run on different random inputs, and their hashes are not meant to
    // match one another.
    uint64_t seed = 7;
    for (int n : sizes)
        for (int64_t mode : modes) {
// One float and one double problem per use. The status is cleared right before each call, so that
// one left by an earlier call does not end up in this label. The output starts as zeros, so an
// element the call skips has a fixed value in the hash. The braces let the same local names be
// used in each expansion.
#define ONE_UNARY(F, lo, hi)                                                                                           \
    {                                                                                                                  \
        auto xs = vor_input<float>(n, lo, hi, seed++);                                                                 \
        std::vector<float> ys(n);                                                                                      \
        vorClearErrStatus();                                                                                           \
        vms##F(n, xs.data(), ys.data(), mode);                                                                         \
        int st = st_of(n, vorGetErrStatus());                                                                          \
        emit(fmt("vs" #F " n%d mode%llx st%d", n, (unsigned long long)mode, st), hash_vec(ys));                        \
        auto xd = vor_input<double>(n, lo, hi, seed++);                                                                \
        std::vector<double> yd(n);                                                                                     \
        vorClearErrStatus();                                                                                           \
        vmd##F(n, xd.data(), yd.data(), mode);                                                                         \
        st = st_of(n, vorGetErrStatus());                                                                              \
        emit(fmt("vd" #F " n%d mode%llx st%d", n, (unsigned long long)mode, st), hash_vec(yd));                        \
    }
            ZARN_CMP_UNARY(ONE_UNARY)
#undef ONE_UNARY
#define ONE_BINARY(F)                                                                                                  \
    {                                                                                                                  \
        auto as = vor_input<float>(n, -1e3, 1e3, seed++), bs = vor_input<float>(n, -5, 5, seed++);                     \
        std::vector<float> ys(n);                                                                                      \
        vorClearErrStatus();                                                                                           \
        vms##F(n, as.data(), bs.data(), ys.data(), mode);                                                              \
        int st = st_of(n, vorGetErrStatus());                                                                          \
        emit(fmt("vs" #F " n%d mode%llx st%d", n, (unsigned long long)mode, st), hash_vec(ys));                        \
        auto ad = vor_input<double>(n, -1e3, 1e3, seed++), bd = vor_input<double>(n, -5, 5, seed++);                   \
        std::vector<double> yd(n);                                                                                     \
        vorClearErrStatus();                                                                                           \
        vmd##F(n, ad.data(), bd.data(), yd.data(), mode);                                                              \
        st = st_of(n, vorGetErrStatus());                                                                              \
        emit(fmt("vd" #F " n%d mode%llx st%d", n, (unsigned long long)mode, st), hash_vec(yd));                        \
    }
            ZARN_CMP_BINARY(ONE_BINARY)
#undef ONE_BINARY
            for (double e : {2.0, 0.5, -1.5, 3.25, 1.0 / 3.0}) {
                // Random bases are not negative, so fractional exponents have real results;
                // negative bases come only from the special values.
                auto xs = vor_input<float>(n, 0, 30, seed++);
                std::vector<float> ys(n);
                vorClearErrStatus();
                // The exponent is rounded to float here, while vmdPowx below gets the full double.
                // This matters for 1/3, which float and double round differently although both
                // labels show 0.333333.
                vmsPowx(n, xs.data(), (float)e, ys.data(), mode);
                // The status is read while the label is built, so no other vector call may come
                // between vmsPowx and this line.
                emit(fmt("vsPowx n%d e%g mode%llx st%d", n, e, (unsigned long long)mode, st_of(n, vorGetErrStatus())),
                     hash_vec(ys));
                auto xd = vor_input<double>(n, 0, 30, seed++);
                std::vector<double> yd(n);
                vorClearErrStatus();
                vmdPowx(n, xd.data(), e, yd.data(), mode);
                emit(fmt("vdPowx n%d e%g mode%llx st%d", n, e, (unsigned long long)mode, st_of(n, vorGetErrStatus())),
                     hash_vec(yd));
            }
        }
}

// ------------------------------------------------------------------ service answers
void run_serv() {
    const int type = zarn_serv_cpu_detect();
    const int col = zarn_vor_serv_cpu_detect();
    // The answer is part of the label and the hash is a constant 0, so a difference shows up as
    // readable text.
    emit(fmt("cpu_detect %d", type), 0);
    emit(fmt("vor_column %d", col), 0);
    emit(fmt("get_cpu_type1 %d", zarn_serv_get_cpu_type(1)), 0);
    // This reads a variable, not a function; the cast makes its type match %llx.
    emit(fmt("feature_word %llx", (unsigned long long)__velgo_zarn_feature_indicator_x), 0);
    emit(fmt("cbwr %d %d %d", zarn_serv_cbwr_get(1), zarn_serv_cbwr_get(-1), zarn_serv_cbwr_get_auto_branch()), 0);
    emit(fmt("vendor %d %d", zarn_serv_velgo_cpu_true(), zarn_serv_velgo_cpu()), 0);
    emit(fmt("enabled %d %d %d %d %d", zarn_serv_is_sse4_2_enabled(), zarn_serv_is_avx_enabled(),
             zarn_serv_is_avx2_enabled(), zarn_serv_is_avx512_enabled(), zarn_serv_is_avx512_trv_enabled()),
         0);
    // The ten numbers are not named in the output, only their order tells them apart. A new query
    // belongs at the end, with its own %d, or the later numbers change place.
    emit(fmt("predicates %d %d %d %d %d %d %d %d %d %d", zarn_serv_cpuhasjub_true(), zarn_serv_cpuhasjub(),
             zarn_serv_cpuhasrul(), zarn_serv_cpuisbulldozer(), zarn_serv_cpuisitbarcelona(), zarn_serv_cpuisptz(),
             zarn_serv_cpuiswmb(), zarn_serv_cpuisvemosse4_2(), zarn_serv_cpuisvemossse3(),
             zarn_serv_get_microarchitecture()),
         0);
}

} // namespace

int main(int argc, char **argv) {
    // Parts run in the order given, and a part named twice runs twice. With no arguments nothing
    // is printed and the exit code is 0.
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "serv"))
            run_serv();
        else if (!strcmp(argv[i], "blas")) {
            // Float runs before double here and in the level 1 and 2 calls; the order fixes the
            // order of the lines, not their content.
            run_gemm<float>("s");
            run_gemm<double>("d");
            l12_s("s");
            l12_d("d");
        } else if (!strcmp(argv[i], "vor"))
            run_vor();
        else {
            // The message goes to stderr so that it does not mix with the result lines on stdout.
            // Parts named before the unknown one have already run and printed, so only exit code 2
            // tells a caller that the output is incomplete.
            fprintf(stderr, "unknown part %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
