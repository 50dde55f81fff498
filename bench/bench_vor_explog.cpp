// Elements per nanosecond of Exp, Ln and Log1p (single and double, classes
// HA, LA, EP) on one thread at n = 1,000 and 1,000,000, on the column this
// processor selects (AVX2: L9, AVX-512: Z0; ZARN_VOR_PROCESSOR_IDX forces
// another), beside SLEEF (u10 functions against HA, u35 where SLEEF has
// them against LA and EP, else u10) and glibc's libmvec at the same width
// (256 bits), loaded with dlopen and measured in the same run.
//
//   bench_vor_explog [milliseconds per measurement, default 30]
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

struct Func {
    const char *name;
    void (*s)(int, const float *, float *, int64_t);
    void (*d)(int, const double *, double *, int64_t);
    double lo, hi;  // argument range
    const char *sleef_s10, *sleef_s35, *sleef_d10, *sleef_d35, *mvec_s, *mvec_d;
};

const Func kFuncs[] = {
    {"Exp", vmsExp, vmdExp, -20, 20, "Sleef_expf8_u10avx2", nullptr, "Sleef_expd4_u10avx2", nullptr,
     "_ZGVdN8v_expf", "_ZGVdN4v_exp"},
    {"Ln", vmsLn, vmdLn, 1e-3, 1e3, "Sleef_logf8_u10avx2", "Sleef_logf8_u35avx2", "Sleef_logd4_u10avx2",
     "Sleef_logd4_u35avx2", "_ZGVdN8v_logf", "_ZGVdN4v_log"},
    {"Log1p", vmsLog1p, vmdLog1p, -0.5, 100, "Sleef_log1pf8_u10avx2", nullptr, "Sleef_log1pd4_u10avx2", nullptr,
     "_ZGVdN8v_log1pf", "_ZGVdN4v_log1p"},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1) g_ms = atof(argv[1]);
    zarn_serv_set_num_threads(1);
    measure_table(
        kFuncs, open_peers(), 6, [](const Func &) {},
        [](const Func &, void *fn, long n, const float *a, float *y) { run_vf(reinterpret_cast<VF>(fn), n, a, y); },
        [](const Func &, void *fn, long n, const double *a, double *y) { run_vd(reinterpret_cast<VD>(fn), n, a, y); });
    return 0;
}
