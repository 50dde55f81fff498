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
#include <random>
#include <vector>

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

// Measures every function of funcs, single then double precision, at
// n = 1,000 and 1,000,000, in every class, beside the peers, and prints one
// line each (function names padded to name_width).  F has name, s and d (the
// library's mode functions), lo and hi (argument range) and the peer symbol
// names sleef_s10, sleef_s35, sleef_d10, sleef_d35 (u10 against HA, u35
// where there is one against LA and EP), mvec_s and mvec_d.  before(f) runs
// before a function's lines; peer_s(f, fn, n, a, y) and peer_d run the
// peer's vector function fn (found, never null) over n elements.
template <class F, size_t N, class Before, class PeerS, class PeerD>
void measure_table(const F (&funcs)[N], const Peers &peers, int name_width, Before before, PeerS peer_s,
                   PeerD peer_d) {
    std::mt19937 rng(5);
    for (const F &f : funcs) {
        before(f);
        for (int prec = 0; prec < 2; ++prec) {
            for (long n : {1000L, 1000000L}) {
                std::uniform_real_distribution<double> dist(f.lo, f.hi);
                std::vector<float> as(n), ys(n);
                std::vector<double> ad(n), yd(n);
                for (long i = 0; i < n; ++i) ad[i] = dist(rng), as[i] = static_cast<float>(ad[i]);
                for (const Class &c : kClasses) {
                    double r[3];
                    const char *ps = nullptr;
                    if (prec == 0) {
                        ps = c.mode == VOR_HA ? f.sleef_s10 : (f.sleef_s35 ? f.sleef_s35 : f.sleef_s10);
                        void *p = sym(peers.sleef, ps), *m = sym(peers.mvec, f.mvec_s);
                        rates(
                            n, [&] { f.s(static_cast<int>(n), as.data(), ys.data(), c.mode); },
                            [&] { peer_s(f, p, n, as.data(), ys.data()); },
                            [&] { peer_s(f, m, n, as.data(), ys.data()); }, p != nullptr, m != nullptr, r);
                    } else {
                        ps = c.mode == VOR_HA ? f.sleef_d10 : (f.sleef_d35 ? f.sleef_d35 : f.sleef_d10);
                        void *p = sym(peers.sleef, ps), *m = sym(peers.mvec, f.mvec_d);
                        rates(
                            n, [&] { f.d(static_cast<int>(n), ad.data(), yd.data(), c.mode); },
                            [&] { peer_d(f, p, n, ad.data(), yd.data()); },
                            [&] { peer_d(f, m, n, ad.data(), yd.data()); }, p != nullptr, m != nullptr, r);
                    }
                    const double ours = r[0], peer = r[1], mv = r[2];
                    printf("%s%-*s %-3s %8ld %10.3f %10.3f %10.3f %9.2f %9.2f   (%s)\n", prec ? "vd" : "vs", name_width,
                           f.name, c.name, n, ours, peer, mv, peer > 0 ? ours / peer : 0, mv > 0 ? ours / mv : 0,
                           ps ? ps : "-");
                    fflush(stdout);
                }
            }
        }
    }
}

}  // namespace zarn_bench
