// Shared pieces of the one-thread vector-function benchmarks: timing (best
// of five alternating rounds), the 256-bit peers (SLEEF and libmvec, loaded
// with dlopen) and loops that run a peer's vector function over an array.
#pragma once

#include <dlfcn.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "zarn_vor.h"

namespace zarn_bench {

inline double g_ms = 30;  // milliseconds per measurement
using clk = std::chrono::steady_clock;

// Elements/ns of one call over n elements: repeated for at least g_ms.
template <class F>
double rate_once(long n, F &call) {
    long reps = 0;
    const auto t0 = clk::now();
    double ns = 0;
    do {
        call();
        ++reps;
        ns = std::chrono::duration<double, std::nano>(clk::now() - t0).count();
    } while (ns < g_ms * 1e6);
    return static_cast<double>(n) * reps / ns;
}

// Best of five rounds for each of the library, SLEEF and libmvec, the three
// measured alternately so that a change of machine load hits all of them.
template <class A, class B, class C>
void rates(long n, A &&a, B &&b, C &&c, bool has_b, bool has_c, double out[3]) {
    out[0] = out[1] = out[2] = 0;
    for (int round = 0; round < 5; ++round) {
        out[0] = std::max(out[0], rate_once(n, a));
        if (has_b) out[1] = std::max(out[1], rate_once(n, b));
        if (has_c) out[2] = std::max(out[2], rate_once(n, c));
    }
}

using VF = __m256 (*)(__m256);
using VD = __m256d (*)(__m256d);

__attribute__((target("avx2,fma"))) inline void run_vf(VF f, long n, const float *a, float *y) {
    for (long i = 0; i < n; i += 8) _mm256_storeu_ps(y + i, f(_mm256_loadu_ps(a + i)));
}
__attribute__((target("avx2,fma"))) inline void run_vd(VD f, long n, const double *a, double *y) {
    for (long i = 0; i < n; i += 4) _mm256_storeu_pd(y + i, f(_mm256_loadu_pd(a + i)));
}

inline void *sym(void *lib, const char *name) { return lib && name ? dlsym(lib, name) : nullptr; }

// The accuracy classes measured, with their names in the table.
struct Class {
    const char *name;
    int mode;
};
constexpr Class kClasses[] = {{"HA", VOR_HA}, {"LA", VOR_LA}, {"EP", VOR_EP}};

// SLEEF and libmvec where the processor runs their 256-bit functions (null
// where missing); prints which were loaded and the table's heading.
struct Peers {
    void *sleef = nullptr, *mvec = nullptr;
};
inline Peers open_peers() {
    Peers p;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        p.sleef = dlopen("libsleef.so.3", RTLD_NOW | RTLD_LOCAL);
        p.mvec = dlopen("libmvec.so.1", RTLD_NOW | RTLD_LOCAL);
    }
    const char *forced = getenv("ZARN_VOR_PROCESSOR_IDX");
    printf("one thread; column %s; peers: SLEEF %s, libmvec %s (256-bit)\n", forced ? forced : "selected",
           p.sleef ? "loaded" : "missing", p.mvec ? "loaded" : "missing");
    printf("%-8s %-3s %8s %10s %10s %10s %9s %9s\n", "function", "acc", "n", "zarn", "sleef", "libmvec",
           "vs sleef", "vs mvec");
    return p;
}

}  // namespace zarn_bench
