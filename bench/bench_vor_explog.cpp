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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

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
    const Peers peers = open_peers();
    void *const sleef = peers.sleef, *const mvec = peers.mvec;
    std::mt19937 rng(5);
    for (const Func &f : kFuncs) {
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
                        VF p = reinterpret_cast<VF>(sym(sleef, ps));
                        VF m = reinterpret_cast<VF>(sym(mvec, f.mvec_s));
                        rates(
                            n, [&] { f.s(static_cast<int>(n), as.data(), ys.data(), c.mode); },
                            [&] { run_vf(p, n, as.data(), ys.data()); }, [&] { run_vf(m, n, as.data(), ys.data()); },
                            p != nullptr, m != nullptr, r);
                    } else {
                        ps = c.mode == VOR_HA ? f.sleef_d10 : (f.sleef_d35 ? f.sleef_d35 : f.sleef_d10);
                        VD p = reinterpret_cast<VD>(sym(sleef, ps));
                        VD m = reinterpret_cast<VD>(sym(mvec, f.mvec_d));
                        rates(
                            n, [&] { f.d(static_cast<int>(n), ad.data(), yd.data(), c.mode); },
                            [&] { run_vd(p, n, ad.data(), yd.data()); }, [&] { run_vd(m, n, ad.data(), yd.data()); },
                            p != nullptr, m != nullptr, r);
                    }
                    const double ours = r[0], peer = r[1], mv = r[2];
                    printf("%s%-6s %-3s %8ld %10.3f %10.3f %10.3f %9.2f %9.2f   (%s)\n", prec ? "vd" : "vs", f.name,
                           c.name, n, ours, peer, mv, peer > 0 ? ours / peer : 0, mv > 0 ? ours / mv : 0,
                           ps ? ps : "-");
                    fflush(stdout);
                }
            }
        }
    }
    return 0;
}
