// Matrix multiply benchmark: sgemm and dgemm, NN and TN, square sizes 32 to
// 4096 and the deep-learning shapes, on one thread and on all threads, side
// by side with OpenBLAS and BLIS in the same run (both loaded with dlopen,
// RTLD_LOCAL, and run at their best: OpenBLAS without the environment's
// core-type and L2 overrides, BLIS on the kernels of this processor's
// instruction set, skx or zen3, unless BLIS_ARCH_TYPE is given).  Prints
// GFLOPS and the ratio to the best peer.
//
// usage: bench_gemm [quick] [threads=N] [only=s|d] [single|multi] [shape=MxNxK] [rounds=R]
//
// rounds=R: every library runs in a process of its own (the peers export
// the same names, and a thread pool left spinning by one library slows the
// next), the processes alternate round after round (zarn, OpenBLAS, BLIS,
// zarn, ...), and each figure is the best of the R medians.  Without it all
// three run in this process, one after the other.  On AVX-512 a rounds=
// run also runs OpenBLAS forced onto its SkylakeX kernels and counts the
// better of its two figures.  The one-core peak is measured with a loop
// of independent FMAs as wide as the processor has, timed by the thread's
// processor time.
#include <dlfcn.h>
#include <immintrin.h>
#include <omp.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_blis_arch.h"
#include "bench_child.h"
#include "zarn_blas.h"
#include "zarn_serv.h"

namespace {

typedef void (*sgemm_fn)(const char *, const char *, const int *, const int *, const int *, const float *,
                         const float *, const int *, const float *, const int *, const float *, float *, const int *);
typedef void (*dgemm_fn)(const char *, const char *, const int *, const int *, const int *, const double *,
                         const double *, const int *, const double *, const int *, const double *, double *,
                         const int *);

struct lib {
    const char *name;
    sgemm_fn s;
    dgemm_fn d;
    void (*set_threads)(int);
};

void *openblas_handle, *blis_handle;
void (*openblas_set)(int);
void (*blis_set)(int64_t);

void ours_threads(int n) { zarn_serv_domain_set_num_threads(n, ZARN_DOMAIN_BLAS); }
void openblas_threads(int n) {
    if (openblas_set) openblas_set(n);
}
void blis_threads(int n) {
    if (blis_set) blis_set(n);
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Processor time of the calling thread: the peak loop is not charged for the
// time a shared machine takes the core away.
double thread_now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

// Peak of one core: a chain-free FMA loop of 12 independent accumulators,
// 512 bits wide where the processor has AVX-512.
__attribute__((target("avx512f"))) double fma_peak512(bool dbl) {
    __m512 a[12];
    __m512d ad[12];
    for (int i = 0; i < 12; ++i) {
        a[i] = _mm512_set1_ps(0.001f * i);
        ad[i] = _mm512_set1_pd(0.001 * i);
    }
    const __m512 b = _mm512_set1_ps(0.999f), c = _mm512_set1_ps(1e-4f);
    const __m512d bd = _mm512_set1_pd(0.999), cd = _mm512_set1_pd(1e-4);
    const long n = 25000000;
    const double t0 = thread_now();
    if (!dbl) {
        for (long i = 0; i < n; ++i)
            for (int j = 0; j < 12; ++j) a[j] = _mm512_fmadd_ps(a[j], b, c);
    } else {
        for (long i = 0; i < n; ++i)
            for (int j = 0; j < 12; ++j) ad[j] = _mm512_fmadd_pd(ad[j], bd, cd);
    }
    const double t = thread_now() - t0;
    // every accumulator reaches the result: none of the twelve chains is
    // dropped as dead code
    for (int i = 1; i < 12; ++i) {
        a[0] = _mm512_add_ps(a[0], a[i]);
        ad[0] = _mm512_add_pd(ad[0], ad[i]);
    }
    volatile float sink = _mm512_reduce_add_ps(a[0]) + (float)_mm512_reduce_add_pd(ad[0]);
    (void)sink;
    return n * 12.0 * (dbl ? 16 : 32) / t / 1e9;
}

__attribute__((target("avx2,fma"))) double fma_peak(bool dbl) {
    if (__builtin_cpu_supports("avx512f")) return fma_peak512(dbl);
    __m256 a[12];
    __m256d ad[12];
    for (int i = 0; i < 12; ++i) {
        a[i] = _mm256_set1_ps(0.001f * i);
        ad[i] = _mm256_set1_pd(0.001 * i);
    }
    const __m256 b = _mm256_set1_ps(0.999f), c = _mm256_set1_ps(1e-4f);
    const __m256d bd = _mm256_set1_pd(0.999), cd = _mm256_set1_pd(1e-4);
    const long n = 50000000;
    const double t0 = thread_now();
    if (!dbl) {
        for (long i = 0; i < n; ++i)
            for (int j = 0; j < 12; ++j) a[j] = _mm256_fmadd_ps(a[j], b, c);
    } else {
        for (long i = 0; i < n; ++i)
            for (int j = 0; j < 12; ++j) ad[j] = _mm256_fmadd_pd(ad[j], bd, cd);
    }
    const double t = thread_now() - t0;
    for (int i = 1; i < 12; ++i) {
        a[0] = _mm256_add_ps(a[0], a[i]);
        ad[0] = _mm256_add_pd(ad[0], ad[i]);
    }
    volatile float sink = a[0][0] + (float)ad[0][0];
    (void)sink;
    return n * 12.0 * (dbl ? 8 : 16) / t / 1e9;
}

template <class T> struct runner {
    int m, n, k;
    bool ta;
    std::vector<T> a, b, c;
    runner(int m_, int n_, int k_, bool ta_) : m(m_), n(n_), k(k_), ta(ta_) {
        a.resize((size_t)m * k);
        b.resize((size_t)k * n);
        c.resize((size_t)m * n);
        unsigned s = 1;
        for (auto &x : a) x = (T)((s = s * 1103515245 + 12345) >> 16 & 1023) / 1024 - T(0.5);
        for (auto &x : b) x = (T)((s = s * 1103515245 + 12345) >> 16 & 1023) / 1024 - T(0.5);
    }
    template <class F> double gflops(F f) {
        const int lda = ta ? k : m, ldb = k, ldc = m;
        const T al = 1, be = 0;
        const char *tra = ta ? "T" : "N";
        const double flops = 2.0 * m * n * k;
        // Warm up for at least 150 ms: after an idle spell the processors of
        // this virtual machine need some 40 ms to come back to speed (an
        // empty parallel region of a fresh process costs 100 us until then).
        for (const double w0 = now(); now() - w0 < 0.15;)
            f(tra, "N", &m, &n, &k, &al, a.data(), &lda, b.data(), &ldb, &be, c.data(), &ldc);
        std::vector<double> times;
        double total = 0;
        while (times.size() < 3 || (total < 0.3 && times.size() < 200)) {
            const double t0 = now();
            f(tra, "N", &m, &n, &k, &al, a.data(), &lda, b.data(), &ldb, &be, c.data(), &ldc);
            const double t = now() - t0;
            times.push_back(t);
            total += t;
        }
        std::sort(times.begin(), times.end());
        return flops / times[times.size() / 2] / 1e9;
    }
};

struct shape {
    int m, n, k;
};

} // namespace

// The parent of a rounds= run: each library in its own process, R rounds
// alternating, best median kept; then the table.
int alternate(const std::vector<std::string> &args, int rounds, int all) {
    typedef std::tuple<char, std::string, int, int, int, int> key;
    std::map<key, double> best[4];
    std::vector<key> order;
    // OpenBLAS twice on AVX-512: its own choice and its SkylakeX kernels,
    // the better of the two counting
    const char *names[4] = {"zarn", "OpenBLAS", "BLIS", "OpenBLAS-SkylakeX"};
    const int nlibs = __builtin_cpu_supports("avx512f") ? 4 : 3;
    for (int r = 0; r < rounds; ++r)
        for (int l = 0; l < nlibs; ++l) {
            std::vector<std::string> argv = args;
            argv.push_back(std::string("lib=") + names[l]);
            fflush(stdout);
            std::string out;
            child_output("/proc/self/exe", argv, nullptr, out);
            for (size_t at = 0; at < out.size();) {
                const size_t end = std::min(out.find('\n', at), out.size());
                const std::string line = out.substr(at, end - at);
                at = end + 1;
                char p, op[3];
                int m, n, k, t;
                double g;
                if (sscanf(line.c_str(), "R %c %2s %d %d %d %d %lf", &p, op, &m, &n, &k, &t, &g) != 7) continue;
                const key kk(p, op, m, n, k, t);
                if (std::find(order.begin(), order.end(), kk) == order.end()) order.push_back(kk);
                best[l][kk] = std::max(best[l][kk], g);
            }
        }
    const double peak_s = fma_peak(false), peak_d = fma_peak(true);
    printf("FMA peak of one core: %.1f GFLOPS float, %.1f double; %d threads for 'all'; best of %d rounds,\n"
           "each library in its own process%s\n",
           peak_s, peak_d, all, rounds, nlibs == 4 ? "; OpenBLAS: the better of its own choice and SkylakeX" : "");
    printf("\n%-3s %-2s %5s %5s %5s %4s %9s %9s %9s %7s %6s\n", "p", "op", "m", "n", "k", "thr", "zarn", "OpenBLAS",
           "BLIS", "ratio", "%peak");
    for (const key &kk : order) {
        const double g0 = best[0][kk], g1 = std::max(best[1][kk], best[3][kk]), g2 = best[2][kk];
        const double b = std::max(g1, g2);
        const int t = std::get<5>(kk);
        const double peak = (std::get<0>(kk) == 's' ? peak_s : peak_d) * t;
        printf("%-3c %-2s %5d %5d %5d %4d %9.1f %9.1f %9.1f %7.2f %5.0f%%\n", std::get<0>(kk), std::get<1>(kk).c_str(),
               std::get<2>(kk), std::get<3>(kk), std::get<4>(kk), t, g0, g1, g2, b > 0 ? g0 / b : 0.0,
               100.0 * g0 / peak);
    }
    return 0;
}

int main(int argc, char **argv) {
    bool quick = false;
    int all = omp_get_num_procs();
    char only = 0;
    bool run_single = true, run_multi = true;
    shape pick = {0, 0, 0};
    int rounds = 0;
    const char *only_lib = nullptr;                 // child of a rounds= run: this library alone
    std::vector<std::string> args = {"bench_gemm"}; // the arguments a child gets
    for (int i = 1; i < argc; ++i) {
        if (!strncmp(argv[i], "rounds=", 7)) {
            rounds = atoi(argv[i] + 7);
            continue;
        }
        if (!strncmp(argv[i], "lib=", 4)) {
            only_lib = argv[i] + 4;
            continue;
        }
        args.push_back(argv[i]);
        if (!strcmp(argv[i], "quick"))
            quick = true;
        else if (!strcmp(argv[i], "single"))
            run_multi = false;
        else if (!strncmp(argv[i], "shape=", 6) && sscanf(argv[i] + 6, "%dx%dx%d", &pick.m, &pick.n, &pick.k) != 3)
            pick.m = 0;
        else if (!strcmp(argv[i], "multi"))
            run_single = false;
        else if (!strncmp(argv[i], "threads=", 8))
            all = atoi(argv[i] + 8);
        else if (!strncmp(argv[i], "only=", 5))
            only = argv[i][5];
    }
    if (rounds > 0 && !only_lib) return alternate(args, rounds, all);
    // Peers at their best: OpenBLAS picks its own kernels without the
    // environment's overrides (read when it is loaded).
    const char *saved_core = getenv("OPENBLAS_CORETYPE");
    const char *saved_l2 = getenv("OPENBLAS_L2_SIZE");
    std::string core = saved_core ? saved_core : "", l2 = saved_l2 ? saved_l2 : "";
    const bool skx = only_lib && !strcmp(only_lib, "OpenBLAS-SkylakeX");
    if (skx)
        setenv("OPENBLAS_CORETYPE", "SkylakeX", 1);
    else
        unsetenv("OPENBLAS_CORETYPE");
    unsetenv("OPENBLAS_L2_SIZE");
    openblas_handle =
        dlopen("/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (saved_core) setenv("OPENBLAS_CORETYPE", core.c_str(), 1);
    if (saved_l2) setenv("OPENBLAS_L2_SIZE", l2.c_str(), 1);
    blis_arch_default();
    blis_handle = dlopen("/usr/lib/x86_64-linux-gnu/blis-openmp/libblis.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!blis_handle) blis_handle = dlopen("libblis.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);

    std::vector<lib> libs;
    libs.push_back({"zarn", sgemm, dgemm, ours_threads});
    if (openblas_handle) {
        openblas_set = (void (*)(int))dlsym(openblas_handle, "openblas_set_num_threads");
        const char *(*cfg)(void) = (const char *(*)(void))dlsym(openblas_handle, "openblas_get_corename");
        printf("OpenBLAS core: %s\n", cfg ? cfg() : "?");
        libs.push_back({skx ? "OpenBLAS-SkylakeX" : "OpenBLAS", (sgemm_fn)dlsym(openblas_handle, "sgemm_"),
                        (dgemm_fn)dlsym(openblas_handle, "dgemm_"), openblas_threads});
    }
    if (blis_handle) {
        void (*init)(void) = (void (*)(void))dlsym(blis_handle, "bli_init");
        if (init) init();
        int (*arch)(void) = (int (*)(void))dlsym(blis_handle, "bli_arch_query_id");
        const char *(*arch_s)(int) = (const char *(*)(int))dlsym(blis_handle, "bli_arch_string");
        if (arch && arch_s) printf("BLIS architecture: %s\n", arch_s(arch()));
        blis_set = (void (*)(int64_t))dlsym(blis_handle, "bli_thread_set_num_threads");
        libs.push_back(
            {"BLIS", (sgemm_fn)dlsym(blis_handle, "sgemm_"), (dgemm_fn)dlsym(blis_handle, "dgemm_"), blis_threads});
    }
    const double peak_s = only_lib ? 1 : fma_peak(false), peak_d = only_lib ? 1 : fma_peak(true);
    printf("FMA peak of one core: %.1f GFLOPS float, %.1f double; %d threads for 'all'\n", peak_s, peak_d, all);

    std::vector<shape> shapes;
    for (int s : {32, 64, 128, 256, 512, 1024, 2048, 4096})
        if (!quick || s <= 1024) shapes.push_back({s, s, s});
    const shape dl[] = {{4096, 64, 4096}, {64, 4096, 4096}, {1024, 1024, 64}, {256, 256, 50000}, {4096, 4096, 256}};
    for (const shape &s : dl) shapes.push_back(s);
    if (pick.m > 0) shapes.assign(1, pick);

    printf("\n%-3s %-2s %5s %5s %5s %4s %9s %9s %9s %7s %6s\n", "p", "op", "m", "n", "k", "thr", "zarn", "OpenBLAS",
           "BLIS", "ratio", "%peak");
    for (char p : {'s', 'd'}) {
        if (only && only != p) continue;
        for (int pass = 0; pass < 2; ++pass) {
            const int threads = pass == 0 ? 1 : all;
            if ((pass == 0 && !run_single) || (pass == 1 && (!run_multi || all == 1))) continue;
            for (const shape &s : shapes) {
                if (quick && threads == 1 && (double)s.m * s.n * s.k > 3e9) continue;
                for (bool ta : {false, true}) {
                    double g[3] = {0, 0, 0};
                    for (size_t l = 0; l < libs.size(); ++l) {
                        if (only_lib && strcmp(only_lib, libs[l].name)) continue;
                        // The thread pool of the library that ran before
                        // keeps spinning for a while (our OpenMP runtime
                        // 200 ms by default): let it fall asleep, or it takes
                        // the processors from this library's threads.
                        if (threads > 1 && !only_lib) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        libs[l].set_threads(threads);
                        if (p == 's') {
                            runner<float> r(s.m, s.n, s.k, ta);
                            g[l] = libs[l].s ? r.gflops(libs[l].s) : 0;
                        } else {
                            runner<double> r(s.m, s.n, s.k, ta);
                            g[l] = libs[l].d ? r.gflops(libs[l].d) : 0;
                        }
                    }
                    if (only_lib) {
                        for (size_t l = 0; l < libs.size(); ++l)
                            if (!strcmp(only_lib, libs[l].name))
                                printf("R %c %s %d %d %d %d %.3f\n", p, ta ? "TN" : "NN", s.m, s.n, s.k, threads, g[l]);
                        fflush(stdout);
                        continue;
                    }
                    const double best = std::max(g[1], g[2]);
                    const double peak = (p == 's' ? peak_s : peak_d) * threads;
                    printf("%-3c %-2s %5d %5d %5d %4d %9.1f %9.1f %9.1f %7.2f %5.0f%%\n", p, ta ? "TN" : "NN", s.m, s.n,
                           s.k, threads, g[0], g[1], g[2], best > 0 ? g[0] / best : 0.0, 100.0 * g[0] / peak);
                    fflush(stdout);
                }
            }
        }
    }
    return 0;
}
