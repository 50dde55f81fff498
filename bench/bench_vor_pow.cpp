// Elements per nanosecond of Sqrt, Tanh and Powx (b = 2.5 and b = 0.5;
// single and double, classes
// HA, LA, EP) on one thread at n = 1,000 and 1,000,000, on the column this
// processor selects (AVX2: L9, AVX-512: Z0; ZARN_VOR_PROCESSOR_IDX forces
// another), beside SLEEF (u10 functions against HA, u35 where SLEEF has
// them against LA and EP, else u10) and glibc's libmvec at the same width
// (256 bits), loaded with dlopen and measured in the same run.
//
// SLEEF has no u35 power; its pow is compared through its u10 function in
// every class, and libmvec has no square root.
//
//   bench_vor_pow [milliseconds per measurement, default 30]
//
// Each figure is the best of five rounds; the rounds of the three
// contenders alternate.
//
// Ratios above 1 mean the library is faster than the peer.
#include <cstdint>
#include <cstdlib>

#include "bench_util.h"
#include "zarn_serv.h"
#include "zarn_vor.h"

namespace {

using namespace zarn_bench;

using VF2 = __m256 (*)(__m256, __m256);
using VD2 = __m256d (*)(__m256d, __m256d);

// The exponent of the power being measured (the peers take it as a vector).
float g_bs;
double g_bd;

__attribute__((target("avx2,fma"))) void run_vf2(VF2 f, long n, const float *a, float *y) {
    const __m256 b = _mm256_set1_ps(g_bs);
    for (long i = 0; i < n; i += 8) _mm256_storeu_ps(y + i, f(_mm256_loadu_ps(a + i), b));
}
__attribute__((target("avx2,fma"))) void run_vd2(VD2 f, long n, const double *a, double *y) {
    const __m256d b = _mm256_set1_pd(g_bd);
    for (long i = 0; i < n; i += 4) _mm256_storeu_pd(y + i, f(_mm256_loadu_pd(a + i), b));
}

// The library's power with the current exponent, in the one-input shape.
void powx_s(int n, const float *a, float *y, int64_t mode) { vmsPowx(n, a, g_bs, y, mode); }
void powx_d(int n, const double *a, double *y, int64_t mode) { vmdPowx(n, a, g_bd, y, mode); }

struct Func {
    const char *name;
    void (*s)(int, const float *, float *, int64_t);
    void (*d)(int, const double *, double *, int64_t);
    double lo, hi;  // argument range
    const char *sleef_s10, *sleef_s35, *sleef_d10, *sleef_d35, *mvec_s, *mvec_d;
    double b;  // exponent of the power (two-argument peers), 0 otherwise
};

const Func kFuncs[] = {
    {"Sqrt", vmsSqrt, vmdSqrt, 1e-3, 1e3, "Sleef_sqrtf8_u05avx2", "Sleef_sqrtf8_u35avx2", "Sleef_sqrtd4_u05avx2",
     "Sleef_sqrtd4_u35avx2", nullptr, nullptr, 0},
    {"Tanh", vmsTanh, vmdTanh, -5, 5, "Sleef_tanhf8_u10avx2", "Sleef_tanhf8_u35avx2", "Sleef_tanhd4_u10avx2",
     "Sleef_tanhd4_u35avx2", "_ZGVdN8v_tanhf", "_ZGVdN4v_tanh", 0},
    {"Pow2.5", powx_s, powx_d, 1e-3, 1e3, "Sleef_powf8_u10avx2", nullptr, "Sleef_powd4_u10avx2", nullptr,
     "_ZGVdN8vv_powf", "_ZGVdN4vv_pow", 2.5},
    {"Pow0.5", powx_s, powx_d, 1e-3, 1e3, "Sleef_powf8_u10avx2", nullptr, "Sleef_powd4_u10avx2", nullptr,
     "_ZGVdN8vv_powf", "_ZGVdN4vv_pow", 0.5},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1) g_ms = atof(argv[1]);
    zarn_serv_set_num_threads(1);
    measure_table(
        kFuncs, open_peers(), 7,
        [](const Func &f) {
            g_bs = static_cast<float>(f.b);
            g_bd = f.b;
        },
        [](const Func &f, void *fn, long n, const float *a, float *y) {
            if (f.b != 0) run_vf2(reinterpret_cast<VF2>(fn), n, a, y);
            else run_vf(reinterpret_cast<VF>(fn), n, a, y);
        },
        [](const Func &f, void *fn, long n, const double *a, double *y) {
            if (f.b != 0) run_vd2(reinterpret_cast<VD2>(fn), n, a, y);
            else run_vd(reinterpret_cast<VD>(fn), n, a, y);
        });
    return 0;
}
