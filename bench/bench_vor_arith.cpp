// Elements per nanosecond of the arithmetic vector functions (Add, Mul, Div,
// Abs; single and double precision) at n = 1,000, 100,000 and 10,000,000,
// on one thread and on all threads, beside a plain compiler-vectorised loop
// (built for the best instruction set this processor has) and a STREAM
// triad measured in the same run with the same thread count.
//
//   bench_vor_arith [ms per batch x 8, default 40] [1 | all | both] [n ...]
//
// Ratios above 1 mean the library is faster than the plain loop.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zarn_serv.h"
#include "zarn_vor.h"

namespace {

double g_ms = 40;

// ------------------------------------------------------------------ plain loops
#define PLAIN_LOOPS(T, suffix, attr)                                                                                   \
    attr void plain_add_##suffix(long n, const T *a, const T *b, T *y) {                                               \
        for (long i = 0; i < n; ++i) y[i] = a[i] + b[i];                                                               \
    }                                                                                                                  \
    attr void plain_mul_##suffix(long n, const T *a, const T *b, T *y) {                                               \
        for (long i = 0; i < n; ++i) y[i] = a[i] * b[i];                                                               \
    }                                                                                                                  \
    attr void plain_div_##suffix(long n, const T *a, const T *b, T *y) {                                               \
        for (long i = 0; i < n; ++i) y[i] = a[i] / b[i];                                                               \
    }                                                                                                                  \
    attr void plain_abs_##suffix(long n, const T *a, const T *, T *y) {                                                \
        for (long i = 0; i < n; ++i) y[i] = std::fabs(a[i]);                                                           \
    }                                                                                                                  \
    attr void triad_##suffix(long n, const T *a, const T *b, T *y) {                                                   \
        const T s = T(3);                                                                                              \
        for (long i = 0; i < n; ++i) y[i] = a[i] + s * b[i];                                                           \
    }

PLAIN_LOOPS(float, s_base, )
PLAIN_LOOPS(double, d_base, )
PLAIN_LOOPS(float, s_avx2, __attribute__((target("avx2,fma"))))
PLAIN_LOOPS(double, d_avx2, __attribute__((target("avx2,fma"))))

template <class T> using Loop = void (*)(long, const T *, const T *, T *);

// One of the library's calls with the shape of a plain loop.
template <class T> using Lib = void (*)(int, const T *, const T *, T *);
void lib_sabs(int n, const float *a, const float *, float *y) { vsAbs(n, a, y); }
void lib_dabs(int n, const double *a, const double *, double *y) { vdAbs(n, a, y); }

// ------------------------------------------------------------------ timing
using clk = std::chrono::steady_clock;

// Calls per timed batch so that a batch lasts about an eighth of g_ms.
template <class F> long calibrate(F &&f) {
    f(); // warm-up
    long reps = 1;
    for (;;) {
        const auto t0 = clk::now();
        for (long r = 0; r < reps; ++r) f();
        const double ns = std::chrono::duration<double, std::nano>(clk::now() - t0).count();
        if (ns > g_ms * 1e6 / 8 || reps > (1L << 30)) return reps;
        reps *= 2;
    }
}

template <class F> double batch_ns(F &&f, long reps) {
    const auto t0 = clk::now();
    for (long r = 0; r < reps; ++r) f();
    return std::chrono::duration<double, std::nano>(clk::now() - t0).count() / reps;
}

// Time per call of three calls measured alternately (A B C A B C ...), so
// that a busy neighbour on a shared machine hurts all three alike: the
// median of kBatches batches in each of kRounds rounds, best round kept.
constexpr int kRounds = 5, kBatches = 5;

template <class A, class B, class C> void best_of_alternating(A &&a, B &&b, C &&c, double out[3]) {
    const long ra = calibrate(a), rb = calibrate(b), rc = calibrate(c);
    out[0] = out[1] = out[2] = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        double t[3][kBatches];
        for (int k = 0; k < kBatches; ++k) {
            t[0][k] = batch_ns(a, ra);
            t[1][k] = batch_ns(b, rb);
            t[2][k] = batch_ns(c, rc);
        }
        for (int f = 0; f < 3; ++f) {
            std::nth_element(t[f], t[f] + kBatches / 2, t[f] + kBatches);
            out[f] = std::min(out[f], t[f][kBatches / 2]);
        }
    }
}

// A plain loop on t threads, each on its contiguous share.
template <class T> void run_plain(Loop<T> loop, int threads, long n, const T *a, const T *b, T *y) {
    if (threads == 1) {
        loop(n, a, b, y);
        return;
    }
#pragma omp parallel num_threads(threads)
    {
        const long t = omp_get_thread_num(), m = omp_get_num_threads();
        const long lo = n * t / m, hi = n * (t + 1) / m;
        loop(hi - lo, a + lo, b + lo, y + lo);
    }
}

struct Fn {
    const char *name;
    Lib<float> slib;
    Lib<double> dlib;
    Loop<float> splain_base, splain_avx2;
    Loop<double> dplain_base, dplain_avx2;
};

template <class T>
void bench_precision(const Fn *fns, int nfns, int threads, bool avx2, const char *prec,
                     const std::vector<long> &sizes) {
    for (long n : sizes) {
        std::vector<T> a(n), b(n), y(n);
        for (long i = 0; i < n; ++i) {
            a[i] = T(1) + T(i % 97) / T(7);
            b[i] = T(2) + T(i % 89) / T(5);
        }
        Loop<T> triad = sizeof(T) == 4 ? reinterpret_cast<Loop<T>>(avx2 ? triad_s_avx2 : triad_s_base)
                                       : reinterpret_cast<Loop<T>>(avx2 ? triad_d_avx2 : triad_d_base);
        for (int f = 0; f < nfns; ++f) {
            Lib<T> lib;
            Loop<T> plain;
            if constexpr (sizeof(T) == 4) {
                lib = fns[f].slib;
                plain = avx2 ? fns[f].splain_avx2 : fns[f].splain_base;
            } else {
                lib = fns[f].dlib;
                plain = avx2 ? fns[f].dplain_avx2 : fns[f].dplain_base;
            }
            double ns[3];
            best_of_alternating([&] { lib(static_cast<int>(n), a.data(), b.data(), y.data()); },
                                [&] { run_plain<T>(plain, threads, n, a.data(), b.data(), y.data()); },
                                [&] { run_plain<T>(triad, threads, n, a.data(), b.data(), y.data()); }, ns);
            const double lib_ns = ns[0], plain_ns = ns[1], triad_ns = ns[2];
            std::printf("%-4s %-3s %9ld %3d   %8.3f  %8.3f  %6.2f   %8.3f  %6.2f\n", prec, fns[f].name, n, threads,
                        n / lib_ns, n / plain_ns, plain_ns / lib_ns, n / triad_ns, triad_ns / lib_ns);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) g_ms = std::atof(argv[1]);
    // Thread counts: "1", "all" or both (default); then the sizes.
    const char *which = argc > 2 ? argv[2] : "both";
    std::vector<long> sizes;
    for (int i = 3; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {1000, 100000, 10000000};
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const int all = omp_get_num_procs();
    const Fn fns[] = {
        {"Add", vsAdd, vdAdd, plain_add_s_base, plain_add_s_avx2, plain_add_d_base, plain_add_d_avx2},
        {"Mul", vsMul, vdMul, plain_mul_s_base, plain_mul_s_avx2, plain_mul_d_base, plain_mul_d_avx2},
        {"Div", vsDiv, vdDiv, plain_div_s_base, plain_div_s_avx2, plain_div_d_base, plain_div_d_avx2},
        {"Abs", lib_sabs, lib_dabs, plain_abs_s_base, plain_abs_s_avx2, plain_abs_d_base, plain_abs_d_avx2},
    };
    std::printf("plain loops and triad built for %s; HA mode; all threads = %d\n", avx2 ? "AVX2+FMA" : "SSE2", all);
    std::printf("elements per ns: lib = library call, plain = plain loop on the same threads,\n"
                "triad = STREAM triad y = a + 3 b on the same threads; ratios plain/lib and triad/lib time\n\n");
    std::printf("prec fn          n thr       lib     plain  lib/pl      triad  lib/tr\n");
    for (int threads : {1, all}) {
        if ((threads == 1 && std::strcmp(which, "all") == 0) || (threads != 1 && std::strcmp(which, "1") == 0))
            continue;
        // The library's vector domain gets exactly this many threads (dynamic
        // adjustment on, as by default: it may still use fewer on short vectors).
        zarn_serv_set_num_threads(threads);
        bench_precision<float>(fns, 4, threads, avx2, "s", sizes);
        bench_precision<double>(fns, 4, threads, avx2, "d", sizes);
    }
    return 0;
}
