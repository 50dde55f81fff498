// GFLOPS of the older-generation GEMM sets (mc, mc3, avx and the
// reproducible cnr_def) on one thread and on all threads, as a fraction of
// the multiply-then-add peak of their own vector width measured in the same
// run, beside OpenBLAS (its best kernels for this processor) on the same
// shapes.
//
//   bench_gemm_v1 [milliseconds per measurement, default 300]
//
// Ratios: ours / OpenBLAS above 1 means faster.  OpenBLAS uses fused
// multiply-add and the widest vectors of the processor, so it is the upper
// bound these sets are compared against, not a like-for-like peer.
#include <dlfcn.h>
#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blas/gemm_v1.h"

namespace {

double g_ms = 300;
using clk = std::chrono::steady_clock;

template <class F> double best_seconds(F f) {
    double best = 1e30, spent = 0;
    for (int r = 0; r < 50 && (r < 3 || spent < g_ms / 1000); ++r) {
        const auto t0 = clk::now();
        f();
        const double s = std::chrono::duration<double>(clk::now() - t0).count();
        best = std::min(best, s);
        spent += s;
    }
    return best;
}

// Twelve independent multiply-then-add chains: enough to cover the latency
// of both operations at two of each per cycle.  Returns a value so that the
// work is kept.
double sse_body(long iters) {
    __m128d acc[12], x = _mm_set1_pd(0.9999999), y = _mm_set1_pd(1e-9);
    for (int i = 0; i < 12; ++i) acc[i] = _mm_set1_pd(i);
    for (long it = 0; it < iters / 12; ++it)
        for (int i = 0; i < 12; ++i) acc[i] = _mm_add_pd(_mm_mul_pd(acc[i], x), y);
    double out[2];
    for (int i = 1; i < 12; ++i) acc[0] = _mm_add_pd(acc[0], acc[i]);
    _mm_storeu_pd(out, acc[0]);
    return out[0];
}

__attribute__((target("avx"))) double avx_body(long iters) {
    __m256d acc[12], x = _mm256_set1_pd(0.9999999), y = _mm256_set1_pd(1e-9);
    for (int i = 0; i < 12; ++i) acc[i] = _mm256_set1_pd(i);
    for (long it = 0; it < iters / 12; ++it)
        for (int i = 0; i < 12; ++i) acc[i] = _mm256_add_pd(_mm256_mul_pd(acc[i], x), y);
    double out[4];
    for (int i = 1; i < 12; ++i) acc[0] = _mm256_add_pd(acc[0], acc[i]);
    _mm256_storeu_pd(out, acc[0]);
    return out[0];
}

// Multiply-then-add peak of a vector width (lanes of double) on `threads` threads, GFLOPS.
double peak(int lanes, int threads) {
    const long iters = 24000000;
    volatile double sink = 0;
    const double s = best_seconds([&] {
#pragma omp parallel num_threads(threads)
        {
            const double r = lanes == 4 ? avx_body(iters) : sse_body(iters);
#pragma omp atomic
            sink += r;
        }
    });
    return 2.0 * lanes * iters * threads / s / 1e9;
}

typedef void (*fgemm_d)(const char *, const char *, const int *, const int *, const int *, const double *,
                        const double *, const int *, const double *, const int *, const double *, double *,
                        const int *);
typedef void (*fgemm_s)(const char *, const char *, const int *, const int *, const int *, const float *, const float *,
                        const int *, const float *, const int *, const float *, float *, const int *);

template <class T> double ours(int n, int threads) {
    std::vector<T> a((size_t)n * n, T(0.5)), b((size_t)n * n, T(0.25)), c((size_t)n * n, T(0));
    const zint N = n;
    const T al = 1, be = 1;
    zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_BLAS);
    const double s = best_seconds([&] {
        if constexpr (sizeof(T) == 8)
            zarn_blas_dgemm_omp_driver_v1("N", "T", &N, &N, &N, &al, a.data(), &N, b.data(), &N, &be, c.data(), &N, 1,
                                          1);
        else
            zarn_blas_sgemm_omp_driver_v1("N", "T", &N, &N, &N, &al, a.data(), &N, b.data(), &N, &be, c.data(), &N, 1,
                                          1);
    });
    return 2.0 * n * n * (double)n / s / 1e9;
}

template <class T, class F> double peer(F f, int n) {
    std::vector<T> a((size_t)n * n, T(0.5)), b((size_t)n * n, T(0.25)), c((size_t)n * n, T(0));
    const T al = 1, be = 1;
    const double s = best_seconds([&] { f("N", "T", &n, &n, &n, &al, a.data(), &n, b.data(), &n, &be, c.data(), &n); });
    return 2.0 * n * n * (double)n / s / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) g_ms = atof(argv[1]);
    __builtin_cpu_init();
    const int all = omp_get_max_threads();
    void *ob =
        dlopen("/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    fgemm_d od = ob ? (fgemm_d)dlsym(ob, "dgemm_") : nullptr;
    fgemm_s os = ob ? (fgemm_s)dlsym(ob, "sgemm_") : nullptr;
    typedef void (*setter)(int);
    setter ob_threads = ob ? (setter)dlsym(ob, "openblas_set_num_threads") : nullptr;
    zarn_serv_set_dynamic(0);
    const char *names[4] = {"mc", "mc3", "avx", "cnr_def"};
    for (int threads : {1, all}) {
        const double p_sse = peak(2, threads);
        const double p_avx = __builtin_cpu_supports("avx") ? peak(4, threads) : 0;
        printf("threads %d: mul+add peak double %.1f GFLOPS (128-bit), %.1f (256-bit); float twice that\n", threads,
               p_sse, p_avx);
        if (ob_threads) ob_threads(threads);
        for (int n : {200, 1000}) {
            const double obd = od ? peer<double>(od, n) : 0, obs = os ? peer<float>(os, n) : 0;
            for (int set = 0; set < 4; ++set) {
                gemm_v1_force_set(set);
                const double pk = set == 2 ? p_avx : p_sse;
                const double d = ours<double>(n, threads), s = ours<float>(n, threads);
                printf("  n=%4d %-8s double %7.1f GFLOPS (%3.0f%% of own peak, %.2f x OpenBLAS)  float %7.1f (%3.0f%%, "
                       "%.2f x)\n",
                       n, names[set], d, 100 * d / pk, obd > 0 ? d / obd : 0, s, 100 * s / (2 * pk),
                       obs > 0 ? s / obs : 0);
            }
            printf("  n=%4d OpenBLAS double %7.1f float %7.1f\n", n, obd, obs);
        }
    }
    return 0;
}
