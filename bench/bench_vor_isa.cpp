// Elements per nanosecond of the vector functions on one thread, each kernel
// column beside the peers of its own instruction set, in one process:
//
//   column Z0 (AVX-512) against SLEEF's AVX-512 functions (Sleef_tanhf16_u10avx512f,
//            ..._u35avx512f) and gcc loops calling glibc libmvec's AVX-512
//            variants (_ZGVeN16v_tanhf, ...) or compiled to plain AVX-512 code;
//   column L9 (AVX2 with FMA) against SLEEF's AVX2 functions (..._avx2) and
//            the same loops compiled for AVX2 (_ZGVdN8v_tanhf, ...).
//
// The kernels are called through the kernel tables (column and accuracy row
// named, no threader, no entry-point checks), so both columns run in the
// same process whichever the library would pick.  On a processor without
// AVX-512 the Z0 side is left out.
//
//   bench_vor_isa [-ms milliseconds per measurement, default 20]
//                 [-r rounds, default 5] [-n n ...] [name ...]
//
// n defaults to 1,000 and 100,000; names select rows (Tanh, Sqrt, ...).
// Every contender of one row, precision and n (the library's six kernels and
// all peers) is measured in turn, in rounds, best round kept, so that a
// change of machine load hits all alike.  Time is the thread's processor
// time, so that time slices lost to other processes on a shared machine do
// not count (their cache pollution still does).
//
// Per row the peers' rates are printed first, then one line per class:
//   Z0, L9      the library's kernels;
//   Z0/L9       ratio of the two columns (goal: at least 1);
//   /1ulp       against the fastest peer of the same set that is within
//               1 ulp (SLEEF u05/u10, correctly rounded loops): the HA goal;
//   /fast       against the fastest peer of the same set, any accuracy.
// Ratios above 1 mean the library is faster.
//
// A function is one line of kRows; a compiled-loop peer is one line of the
// lists in bench_vor_loops.h.
#include <dlfcn.h>
#include <immintrin.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_vor_loops.h"
#include "bench_vec_call.h"
#include "vor/vor_internal.h"
#include "zarn_serv.h"

namespace {

double g_ms = 20; // milliseconds per measurement
int g_rounds = 5; // rounds over all contenders; the best of each kept

double thread_ns() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

// ------------------------------------------------------------------ rows
// The library's kernel tables of one function (shape 1: one input, 2: two
// inputs, x: input and scalar).
struct Ours {
    const void *s, *d;
    char shape;
};
#define OURS(F, shape)                                                                                                 \
    { zarn_vor_kernel_s##F##_ttab, zarn_vor_kernel_d##F##_ttab, (#shape)[0] }

// A compiled-loop peer: its four loops and whether it is within 1 ulp.
template <class T> using Loop = void (*)(long, const T *, const T *, T *, T);
struct LoopPeer {
    const char *name;
    Loop<float> zs, ls;
    Loop<double> zd, ld;
    bool ulp1;
};
#define LOOP(name, ulp1)                                                                                               \
    {                                                                                                                  \
#name, ZARN_BENCH_LOOP_NAME(z, s, name), ZARN_BENCH_LOOP_NAME(l, s, name), ZARN_BENCH_LOOP_NAME(z, d, name),   \
            ZARN_BENCH_LOOP_NAME(l, d, name), ulp1                                                                     \
    }
#define NOLOOP                                                                                                         \
    { nullptr, nullptr, nullptr, nullptr, nullptr, false }

struct Row {
    const char *name;
    Ours ours;
    double s;              // scalar argument (power exponent) of the library and the peers
    double lo, hi;         // arguments uniform in [lo, hi] (both inputs of two-input rows)
    const char *sleef;     // SLEEF function ("tanh"), null: none
    const char *sleef_acc; // its accuracy suffixes ("u10 u35"); u05 and u10 are within 1 ulp
    int sleef_args;        // 1: f(a); 2: f(a, s) for a power, f(a, b) for a two-input row
    LoopPeer loops[2];
};

const Row kRows[] = {
    {"Tanh", OURS(Tanh, 1), 0, -5, 5, "tanh", "u10 u35", 1, {LOOP(tanh, false), NOLOOP}},
    {"Sqrt", OURS(Sqrt, 1), 0, 1e-3, 1e3, "sqrt", "u05 u35", 1, {LOOP(sqrt_exact, true), NOLOOP}},
    {"InvSqrt", OURS(InvSqrt, 1), -0.5, 1e-3, 1e3, "pow", "u10", 2, {LOOP(invsqrt_exact, true), LOOP(invsqrt, false)}},
    {"Pow3o2", OURS(Pow3o2, 1), 1.5, 1e-3, 1e3, "pow", "u10", 2, {LOOP(xsqrtx_exact, false), LOOP(xsqrtx, false)}},
    {"Cbrt", OURS(Cbrt, 1), 0, 1e-3, 1e3, "cbrt", "u10 u35", 1, {LOOP(cbrt, false), NOLOOP}},
    {"InvCbrt", OURS(InvCbrt, 1), -1.0 / 3, 1e-3, 1e3, "pow", "u10", 2, {LOOP(invcbrt, false), LOOP(pow, false)}},
    {"Pow2o3", OURS(Pow2o3, 1), 2.0 / 3, 1e-3, 1e3, "pow", "u10", 2, {LOOP(cbrtsq, false), LOOP(pow, false)}},
    {"Exp", OURS(Exp, 1), 0, -20, 20, "exp", "u10", 1, {LOOP(exp, false), NOLOOP}},
    {"Ln", OURS(Ln, 1), 0, 1e-3, 1e3, "log", "u10 u35", 1, {LOOP(log, false), NOLOOP}},
    {"Log1p", OURS(Log1p, 1), 0, -0.5, 100, "log1p", "u10", 1, {LOOP(log1p, false), NOLOOP}},
    {"Powx2.5", OURS(Powx, x), 2.5, 1e-3, 1e3, "pow", "u10", 2, {LOOP(pow, false), NOLOOP}},
    {"Powx0.5", OURS(Powx, x), 0.5, 1e-3, 1e3, "pow", "u10", 2, {LOOP(pow, false), NOLOOP}},
    {"Powx-0.5", OURS(Powx, x), -0.5, 1e-3, 1e3, "pow", "u10", 2, {LOOP(pow, false), NOLOOP}},
    {"Powx1/3", OURS(Powx, x), 1.0 / 3, 1e-3, 1e3, "pow", "u10", 2, {LOOP(pow, false), NOLOOP}},
    {"Powx1.5", OURS(Powx, x), 1.5, 1e-3, 1e3, "pow", "u10", 2, {LOOP(pow, false), NOLOOP}},
    {"Powx-1.7", OURS(Powx, x), -1.7, 1e-3, 1e3, "pow", "u10", 2, {LOOP(pow, false), NOLOOP}},
    {"Add", OURS(Add, 2), 0, -100, 100, nullptr, nullptr, 2, {LOOP(add_exact, true), NOLOOP}},
    {"Div", OURS(Div, 2), 0, 1, 100, nullptr, nullptr, 2, {LOOP(div_exact, true), NOLOOP}},
};

// ------------------------------------------------------------------ peers
void *g_sleef;

template <class T> struct Vec;
template <> struct Vec<float> { static constexpr const char *zname = "f16", *lname = "f8"; };
template <> struct Vec<double> { static constexpr const char *zname = "d8", *lname = "d4"; };

// ------------------------------------------------------------------ contenders
struct Contender {
    std::string name;
    bool z;    // AVX-512 side (else AVX2)
    bool ulp1; // a peer within 1 ulp
    std::function<void()> run;
    double rate = 0;
};

double rate_once(long n, const std::function<void()> &call) {
    // Calls in batches of about 100,000 elements between clock readings,
    // so that reading the clock does not weigh on short vectors.
    const long batch = std::max(1L, 100000 / n);
    long reps = 0;
    const double t0 = thread_ns();
    double ns = 0;
    do {
        for (long b = 0; b < batch; ++b) call();
        reps += batch;
        ns = thread_ns() - t0;
    } while (ns < g_ms * 1e6);
    return static_cast<double>(n) * reps / ns;
}

template <class T> void call_ours(const Ours &o, int col, int row, long n, const T *a, const T *b, T *y, T s) {
    const int k = row * ZARN_VOR_NCOLS + col;
    const int ni = static_cast<int>(n);
    const void *tab = sizeof(T) == 4 ? o.s : o.d;
    using K1 = void (*)(int32_t, const T *, T *);
    using K2 = void (*)(int32_t, const T *, const T *, T *);
    using KX = void (*)(int32_t, const T *, T *, T);
    if (o.shape == '1')
        reinterpret_cast<const K1 *>(tab)[k](ni, a, y);
    else if (o.shape == '2')
        reinterpret_cast<const K2 *>(tab)[k](ni, a, b, y);
    else
        reinterpret_cast<const KX *>(tab)[k](ni, a, y, s);
}

struct ClassRow {
    const char *name;
    int row;
};
constexpr ClassRow kClasses[] = {{"HA", ZARN_VOR_ROW_HA}, {"LA", ZARN_VOR_ROW_LA}, {"EP", ZARN_VOR_ROW_EP}};

template <class T> void bench_row(const Row &r, long n, bool has_z, std::mt19937 &rng) {
    // Arrays padded to a whole vector for the peers' unmasked loops.
    const long pad = (n + 15) / 16 * 16;
    std::uniform_real_distribution<double> dist(r.lo, r.hi);
    std::vector<T> a(pad), b(pad), y(pad);
    for (long i = 0; i < pad; ++i) a[i] = static_cast<T>(dist(rng)), b[i] = static_cast<T>(dist(rng));
    const T s = static_cast<T>(r.s);
    const T *bp = r.ours.shape == '2' ? b.data() : nullptr;
    T *yp = y.data();
    const T *ap = a.data();

    std::vector<Contender> cs;
    for (int side = 0; side < 2; ++side) {
        const bool z = side == 0;
        if (z && !has_z) continue;
        for (const ClassRow &c : kClasses)
            cs.push_back({std::string(z ? "Z0 " : "L9 ") + c.name, z, false, [=, &r] {
                              call_ours<T>(r.ours, z ? ZARN_VOR_COL_Z0 : ZARN_VOR_COL_L9, c.row, n, ap, bp, yp, s);
                          }});
        if (r.sleef && g_sleef) {
            char acc[64];
            snprintf(acc, sizeof acc, "%s", r.sleef_acc);
            for (char *u = strtok(acc, " "); u; u = strtok(nullptr, " ")) {
                char symname[96];
                snprintf(symname, sizeof symname, "Sleef_%s%s_%s%s", r.sleef, z ? Vec<T>::zname : Vec<T>::lname, u,
                         z ? "avx512f" : "avx2");
                void *f = dlsym(g_sleef, symname);
                if (!f) continue;
                const int args = r.sleef_args;
                const bool ulp1 = strcmp(u, "u05") == 0 || strcmp(u, "u10") == 0;
                cs.push_back({std::string("sleef_") + r.sleef + "_" + u, z, ulp1, [=] {
                                  if (z)
                                      zarn_bench::run_peer_z(f, args, n, ap, bp, yp, s);
                                  else
                                      zarn_bench::run_peer_l(f, args, n, ap, bp, yp, s);
                              }});
            }
        }
        for (const LoopPeer &l : r.loops) {
            if (!l.name) continue;
            Loop<T> f;
            if constexpr (sizeof(T) == 4)
                f = z ? l.zs : l.ls;
            else
                f = z ? l.zd : l.ld;
            const T *bl = b.data();
            cs.push_back({std::string("gcc_") + l.name, z, l.ulp1, [=] { f(n, ap, bl, yp, s); }});
        }
    }
    for (int round = 0; round < g_rounds; ++round)
        for (Contender &c : cs) c.rate = std::max(c.rate, rate_once(n, c.run));

    const char *p = sizeof(T) == 4 ? "vs" : "vd";
    printf("\n%s%s  n = %ld  [%g, %g]%s\n", p, r.name, n, r.lo, r.hi, r.s != 0 ? "" : "");
    if (r.s != 0) printf("  scalar argument of the peers: %g\n", r.s);
    double best1[2] = {0, 0}, fast[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const bool z = side == 0;
        if (z && !has_z) continue;
        printf("  %-7s peers:", z ? "AVX-512" : "AVX2");
        for (const Contender &c : cs) {
            if (c.z != z || c.name[0] == 'Z' || c.name[0] == 'L') continue;
            printf("  %s%s %.3f", c.name.c_str(), c.ulp1 ? "(1ulp)" : "", c.rate);
            fast[side] = std::max(fast[side], c.rate);
            if (c.ulp1) best1[side] = std::max(best1[side], c.rate);
        }
        printf("\n");
    }
    printf("  acc       Z0       L9   Z0/L9 | Z0/1ulp Z0/fast | L9/1ulp L9/fast\n");
    auto ratio = [](double x, double y) { return y > 0 && x > 0 ? x / y : 0.0; };
    for (const ClassRow &c : kClasses) {
        double z0 = 0, l9 = 0;
        for (const Contender &k : cs) {
            if (k.name == std::string("Z0 ") + c.name) z0 = k.rate;
            if (k.name == std::string("L9 ") + c.name) l9 = k.rate;
        }
        printf("  %-3s %8.3f %8.3f %7.2f | %7.2f %7.2f | %7.2f %7.2f\n", c.name, z0, l9, ratio(z0, l9),
               ratio(z0, best1[0]), ratio(z0, fast[0]), ratio(l9, best1[1]), ratio(l9, fast[1]));
    }
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    std::vector<long> sizes;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "-ms") && i + 1 < argc)
            g_ms = atof(argv[++i]);
        else if (!strcmp(argv[i], "-r") && i + 1 < argc)
            g_rounds = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "-n") && i + 1 < argc)
            sizes.push_back(atol(argv[++i]));
        else
            names.push_back(argv[i]);
    }
    if (sizes.empty()) sizes = {1000, 100000};
    zarn_serv_set_num_threads(1);
    if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) {
        printf("this processor has no AVX2 with FMA: nothing to compare\n");
        return 0;
    }
    const bool has_z = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                       __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    g_sleef = dlopen("libsleef.so.3", RTLD_NOW | RTLD_LOCAL);
    printf("one thread; columns %s; SLEEF %s; elements per ns, best of %d rounds of %g ms\n",
           has_z ? "Z0 and L9" : "L9 (no AVX-512 here)", g_sleef ? "loaded" : "missing", g_rounds, g_ms);
    std::mt19937 rng(5);
    for (const Row &r : kRows) {
        if (!names.empty() && std::find(names.begin(), names.end(), r.name) == names.end()) continue;
        for (long n : sizes) {
            bench_row<float>(r, n, has_z, rng);
            bench_row<double>(r, n, has_z, rng);
        }
    }
    return 0;
}
