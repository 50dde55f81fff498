// zarn-bench: a short benchmark of the library beside its open-source peers.
//
//   zarn-bench [rounds] [--plots DIR]      default 2 rounds
//
// GEMM (sgemm, dgemm; square NN, column-major) in GFLOPS on one thread and on
// all processors, beside OpenBLAS (pthread build) and BLIS (OpenMP build);
// vector math in elements per nanosecond at n = 1,000,000 on one thread,
// the column this processor runs beside SLEEF and glibc libmvec of the same
// instruction set (AVX-512 on column Z0, AVX2 on L9).  Ratios are ours / peer: above
// 1 the library is faster.
//
// Each library runs in its own child process (`zarn-bench --worker NAME`),
// since the peers export the same BLAS names and read their tuning from the
// environment when they are loaded: OpenBLAS runs with OPENBLAS_CORETYPE
// and OPENBLAS_L2_SIZE removed (it then picks its kernels for the processor
// itself), BLIS with BLIS_ARCH_TYPE naming the kernels of this processor's
// widest instruction set.  The processes run in turn, round after round, and
// every figure is the best over the rounds.
//
// The peak is measured too: a loop of independent fused multiply-adds of
// the widest vectors the processor has, on one thread and on all.  With
// --plots DIR (and gnuplot installed) the figures are also drawn:
// DIR/zarn-bench-gemm.png (GFLOPS against n, ours and the peers, the peak
// as a line) and DIR/zarn-bench-vector.png (ratios ours / peer as bars);
// DIR/zarn-bench.gp is the gnuplot script with the data.
#include <dlfcn.h>
#include <immintrin.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_blis_arch.h"
#include "bench_child.h"
#include "bench_vec_call.h"
#include "zarn_cblas.h"
#include "zarn_serv.h"
#include "zarn_vor.h"

namespace {

using clk = std::chrono::steady_clock;
// The steady clock does not jump when the system time is set, so a difference of two readings
// can't turn negative.
double seconds_since(clk::time_point t0) { return std::chrono::duration<double>(clk::now() - t0).count(); }

// Counts the processors this process may run on, so a run confined to 4 of 64 processors uses 4
// threads. If the mask can't be read, the number of online processors serves, and a failing
// sysconf (-1) still gives 1.
int all_threads() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// The worker, the result table and the plots all walk this array and build the same text keys from
// it, so a size added here shows up in all three.
const int kSizes[] = {64, 256, 512, 1024, 2048};

// ------------------------------------------------------------------ GEMM
enum Layout { kColMajor = 102 };
// These are the standard CBLAS numbers for column-major order and no transposition, passed as
// plain ints so that one function type fits every contender.
enum Trans { kNoTrans = 111 };
using SgemmFn = void (*)(int, int, int, int, int, int, float, const float *, int, const float *, int, float, float *,
                         int);
using DgemmFn = void (*)(int, int, int, int, int, int, double, const double *, int, const double *, int, double,
                         double *, int);

// What a contender must offer to be measured. Every pointer starts as null, and load_gemm reports
// failure when one that it needs is still null.
struct GemmLib {
    SgemmFn sgemm = nullptr;
    DgemmFn dgemm = nullptr;
    void (*threads)(int) = nullptr;
};

// The setters take different argument types, int and long, and GemmLib holds a plain function
// pointer that can't carry state. The looked-up addresses therefore sit in globals, and the small
// wrappers give both the same form. A wrapper is put into GemmLib only after its global was found
// to be non-null.
void (*g_openblas_set)(int);
void (*g_blis_set)(long);
void openblas_threads(int t) { g_openblas_set(t); }
void blis_threads(int t) { g_blis_set(t); }
void ours_threads(int t) {
    // With the dynamic setting on, the library may shrink its two-dimensional grid and use fewer
    // threads than asked, so it is turned off before the count is set.
    zarn_serv_set_dynamic(0);
    zarn_serv_domain_set_num_threads(t, ZARN_DOMAIN_BLAS);
}

// A peer's CBLAS layer calls its own Fortran-style routines (BLIS's
// cblas_sgemm calls sgemm_) through the global scope, where this program's
// libjzarn exports the same names: without RTLD_DEEPBIND those calls would
// land in our library and the peer's figures would be ours.
void *open_first(const char *const *paths) {
    // The list ends with a null pointer and is tried in order: first the path of the intended
    // threading build, then the bare name, which the loader searches for itself. RTLD_NOW makes an
    // unresolved symbol fail here, so that the next entry gets its turn instead of a crash in the
    // middle of a measurement.
    for (; *paths; ++paths)
        if (void *h = dlopen(*paths, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND)) return h;
    return nullptr;
}

// Fills lib for the named contender; prints an "I" line describing it.
bool load_gemm(const std::string &name, GemmLib &lib) {
    // Our own library is linked in, so its addresses are taken directly. Without ZARN_HAVE_GEMM
    // the pointers stay null and the result is false; the worker then prints an "unavailable"
    // line, which replaces the processor line under the same key in the driver.
    if (name == "zarn") {
#ifdef ZARN_HAVE_GEMM
        lib.sgemm = reinterpret_cast<SgemmFn>(&cblas_sgemm);
        lib.dgemm = reinterpret_cast<DgemmFn>(&cblas_dgemm);
#endif
        lib.threads = ours_threads;
        int type = zarn_serv_cpu_detect();
        std::printf("I zarn processor type %d\n", type);
        return lib.sgemm != nullptr;
    }
    void *h = nullptr;
    if (name == "openblas") {
        static const char *const paths[] = {"/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0",
                                            "libopenblas.so.0", nullptr};
        h = open_first(paths);
        if (!h) return false;
        // Looked up by name, since a build may lack it. Without the setter the thread count could
        // not be controlled, so threads stays null and the final test rejects the library. The
        // name query below is only for display and falls back to "?".
        g_openblas_set = reinterpret_cast<void (*)(int)>(dlsym(h, "openblas_set_num_threads"));
        auto core = reinterpret_cast<char *(*)()>(dlsym(h, "openblas_get_corename"));
        std::printf("I openblas %s\n", core ? core() : "?");
        lib.threads = g_openblas_set ? openblas_threads : nullptr;
    } else if (name == "blis") {
        static const char *const paths[] = {"/usr/lib/x86_64-linux-gnu/blis-openmp/libblis.so.4", "libblis.so.4",
                                            nullptr};
        h = open_first(paths);
        if (!h) return false;
        // Initialisation comes before the queries and is skipped if the symbol is not exported.
        if (auto init = reinterpret_cast<void (*)()>(dlsym(h, "bli_init"))) init();
        g_blis_set = reinterpret_cast<void (*)(long)>(dlsym(h, "bli_thread_set_num_threads"));
        auto query = reinterpret_cast<int (*)()>(dlsym(h, "bli_arch_query_id"));
        auto str = reinterpret_cast<const char *(*)(int)>(dlsym(h, "bli_arch_string"));
        std::printf("I blis %s\n", query && str ? str(query()) : "?");
        lib.threads = g_blis_set ? blis_threads : nullptr;
    } else {
        return false;
    }
    // Both peers share this ending. The handle is never closed: the functions are needed until the
    // worker process exits.
    lib.sgemm = reinterpret_cast<SgemmFn>(dlsym(h, "cblas_sgemm"));
    lib.dgemm = reinterpret_cast<DgemmFn>(dlsym(h, "cblas_dgemm"));
    return lib.sgemm && lib.dgemm && lib.threads;
}

// Memory on a 64-byte boundary, the width of an AVX-512 vector and of an x86 cache line. The
// contents are not initialised, and the block is released with std::free. Failure aborts the
// worker, so callers need no null check.
template <class T> T *alloc(size_t n) {
    void *p = nullptr;
    if (posix_memalign(&p, 64, n * sizeof(T)) != 0) std::abort();
    return static_cast<T *>(p);
}

// Best time of one call, after a warm-up call, repeated for at least
// `budget` seconds.
template <class F> double best_time(F &&call, double budget) {
    // The first call is not timed: it takes page faults, thread creation and buffer set-up out of
    // the figure. The loop tests its budget at the end, so there is at least one timed call. With
    // calls of 0.2 s and a budget of 0.3 s there are two timed calls, three in all.
    call();
    double best = 1e30;
    auto t0 = clk::now();
    do {
        auto t = clk::now();
        call();
        best = std::min(best, seconds_since(t));
    } while (seconds_since(t0) < budget);
    return best;
}

template <class T, class Fn> double gemm_gflops(Fn fn, int n, double budget) {
    // Widened before multiplying, so the element count is computed in size_t and not in int.
    size_t nn = (size_t)n * n;
    T *a = alloc<T>(nn), *b = alloc<T>(nn), *c = alloc<T>(nn);
    // The fixed seed gives every library the same operands in every round. Filling c as well
    // touches its pages before any timing.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (size_t i = 0; i < nn; ++i) a[i] = (T)u(rng), b[i] = (T)u(rng), c[i] = 0;
    // With beta zero the old c does not enter the result, so repeated calls do the same work and
    // values can't grow from call to call.
    double t = best_time([&] { fn(kColMajor, kNoTrans, kNoTrans, n, n, n, (T)1, a, n, b, n, (T)0, c, n); }, budget);
    std::free(a), std::free(b), std::free(c);
    // A product of order n takes n^3 multiplications and as many additions. For n = 1024 that is
    // 2,147,483,648 operations; a best time of 0.05 s gives about 42.9 GFLOPS. The leading 2.0
    // keeps the whole product in double, where an int would overflow.
    return 2.0 * n * n * (double)n / t * 1e-9;
}

int worker_gemm(const std::string &name) {
    GemmLib lib;
    // An absent library is not an error: the worker still returns 0 and sends no R lines, and the
    // driver prints dashes in that column.
    if (!load_gemm(name, lib)) {
        std::printf("I %s unavailable\n", name.c_str());
        return 0;
    }
    // On a machine with one processor both entries are 1. The sizes are then measured twice under
    // the same keys and the driver keeps the better figure.
    const int threads[2] = {1, all_threads()};
    for (int t : threads) {
        lib.threads(t);
        for (int n : kSizes) {
            double budget = t == 1 ? 0.3 : 0.15;
            // The line carries operation, n, threads and figure, in this order; run_worker takes
            // the last word as the value and the rest as the key. Flushing after each line means
            // that figures already obtained are not lost in the buffer if a later call crashes.
            std::printf("R sgemm %d %d %.3f\n", n, t, gemm_gflops<float>(lib.sgemm, n, budget));
            std::fflush(stdout);
            std::printf("R dgemm %d %d %.3f\n", n, t, gemm_gflops<double>(lib.dgemm, n, budget));
            std::fflush(stdout);
        }
    }
    return 0;
}

// ------------------------------------------------------------ vector math
// The library's column beside the peers of its own instruction set: on
// column Z0 (AVX-512) SLEEF's 512-bit functions and glibc libmvec's AVX-512
// variants, on column L9 (AVX2) their 256-bit ones.  SLEEF u10 (1 ulp)
// stands beside HA, its u35 (3.5 ulp) beside LA where it has one; libmvec
// (4 ulp) beside LA.
const long kVecN = 1000000; // a multiple of every vector length

// One row of the vector comparison. dbl decides which of the two function pointers is called, so
// the matching one must be set; the other is null.
struct VecCase {
    const char *name; // our function
    bool dbl;
    // The ranges keep results finite and normal: e^80 is about 5.5e34, below the float limit of
    // 3.4e38, and e^700 is about 1e304, below the double limit of 1.8e308. The logarithms get
    // positive arguments only.
    double lo, hi; // argument range
    void (*ours_s)(int, const float *, float *, int64_t);
    void (*ours_d)(int, const double *, double *, int64_t);
    const char *sleef;    // SLEEF's name of the function
    // "u10" in the exp rows means that the same SLEEF function stands beside both classes, while
    // log and tanh switch to their u35 form for LA.
    const char *sleef_la; // SLEEF's accuracy beside LA
    const char *mvec;     // libmvec's (the scalar function's) name
};
const VecCase kVecCases[] = {
    {"vsExp", false, -80, 80, vmsExp, nullptr, "exp", "u10", "expf"},
    {"vdExp", true, -700, 700, nullptr, vmdExp, "exp", "u10", "exp"},
    {"vsLn", false, 1e-3, 1e3, vmsLn, nullptr, "log", "u35", "logf"},
    {"vdLn", true, 1e-3, 1e3, nullptr, vmdLn, "log", "u35", "log"},
    {"vsTanh", false, -10, 10, vmsTanh, nullptr, "tanh", "u35", "tanhf"},
    {"vdTanh", true, -10, 10, nullptr, vmdTanh, "tanh", "u35", "tanh"},
};

int worker_vec() {
    zarn_serv_set_dynamic(0);
    const int column = zarn_vor_serv_cpu_detect();
    const bool z = column == 9; // Z0; L9 is 7
    // Either library may be missing. A null handle makes every lookup in it null, so its columns
    // stay empty and our own figures are still taken.
    void *sleef = dlopen("libsleef.so.3", RTLD_NOW | RTLD_LOCAL);
    void *mvec = dlopen("libmvec.so.1", RTLD_NOW | RTLD_LOCAL);
    if (z || column == 7)
        std::printf("I vecpeers column %s: SLEEF %s, libmvec %s (%s: %d floats, %d doubles)\n", z ? "Z0" : "L9",
                    sleef ? "loaded" : "missing", mvec ? "loaded" : "missing", z ? "AVX-512" : "AVX2", z ? 16 : 8,
                    z ? 8 : 4);
    else
        std::printf("I vecpeers column %d: no peer of its instruction set\n", column);
    // A separate short line for the plot title; it is absent on other columns, where write_plots
    // then uses "no peers".
    if (z || column == 7) std::printf("I vecisa column %s beside %s peers\n", z ? "Z0" : "L9", z ? "AVX-512" : "AVX2");
    std::vector<float> xs(kVecN), ys(kVecN);
    std::vector<double> xd(kVecN), yd(kVecN);
    const int threads = all_threads();
    // Builds a peer's symbol name and looks it up; null if the library is missing, the column has
    // no peers or the symbol does not exist. For expf on Z0 the SLEEF format gives
    // Sleef_expf16_u10avx512f, and the libmvec format gives _ZGVeN16v_expf. The libmvec formats
    // number their arguments because the width comes before the function name there.
    auto peer = [&](void *lib, const char *fmt, const char *f, const char *width, const char *acc) -> void * {
        if (!lib || !(z || column == 7)) return nullptr;
        char sym[96];
        std::snprintf(sym, sizeof sym, fmt, f, width, acc);
        return dlsym(lib, sym);
    };
    for (const VecCase &c : kVecCases) {
        // Seeded anew for each function, so that a case sees the same arguments whatever ran
        // before it. Both arrays are filled, though a case reads just the one of its precision.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(c.lo, c.hi);
        for (long i = 0; i < kVecN; ++i) xs[i] = (float)u(rng), xd[i] = u(rng);
        // SLEEF wants the type letter and the lane count, as in d8 or f16. libmvec wants the count
        // alone, hence width + 1 in its lookup, which skips the letter.
        const char *width = z ? (c.dbl ? "d8" : "f16") : (c.dbl ? "d4" : "f8");
        for (int cls = 0; cls < 2; ++cls) {
            int64_t mode = (cls == 0 ? VOR_HA : VOR_LA) | VOR_ERRMODE_IGNORE;
            const char *cname = cls == 0 ? "HA" : "LA";
            auto ours = [&] {
                if (c.dbl)
                    c.ours_d((int)kVecN, xd.data(), yd.data(), mode);
                else
                    c.ours_s((int)kVecN, xs.data(), ys.data(), mode);
            };
            // SLEEF beside both classes, libmvec beside LA.
            void *peers[2] = {
                peer(sleef, z ? "Sleef_%s%s_%savx512f" : "Sleef_%s%s_%savx2", c.sleef, width,
                     cls == 0 ? "u10" : c.sleef_la),
                cls == 1 ? peer(mvec, z ? "_ZGVeN%2$sv_%1$s%3$s" : "_ZGVdN%2$sv_%1$s%3$s", c.mvec, width + 1, "")
                         : nullptr};
            // Calls the wrapper of the running column's vector width; the pointer type of the
            // buffers tells float from double. f must not be null, which the timing loop checks.
            // On columns other than Z0 and L9 all peers are null, so the AVX2 branch is not
            // reached there.
            auto run_peer = [&](void *f) {
                if (c.dbl)
                    z ? zarn_bench::run_peer_z(f, 1, kVecN, xd.data(), nullptr, yd.data(), 0.0)
                      : zarn_bench::run_peer_l(f, 1, kVecN, xd.data(), nullptr, yd.data(), 0.0);
                else
                    z ? zarn_bench::run_peer_z(f, 1, kVecN, xs.data(), nullptr, ys.data(), 0.0f)
                      : zarn_bench::run_peer_l(f, 1, kVecN, xs.data(), nullptr, ys.data(), 0.0f);
            };
            // Ours and the peers alternate, so that a change of load hits all.
            double b1 = 1e30, bt = 1e30, bp[2] = {1e30, 1e30};
            // Three short turns of each contender instead of one long one. Every best_time call
            // has its own warm-up, so the code that ran just before does not count against the
            // next contender.
            for (int r = 0; r < 3; ++r) {
                // Set again in every turn, because the end of the previous turn left the library
                // on all processors.
                zarn_serv_domain_set_num_threads(1, ZARN_DOMAIN_VOR);
                b1 = std::min(b1, best_time(ours, 0.05));
                for (int p = 0; p < 2; ++p)
                    if (peers[p]) bp[p] = std::min(bp[p], best_time([&] { run_peer(peers[p]); }, 0.05));
                zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_VOR);
                bt = std::min(bt, best_time(ours, 0.05));
            }
            // Elements divided by seconds, scaled to nanoseconds: 1,000,000 elements in 0.5 ms are
            // 2.0 per ns.
            std::printf("R %s %s 1 %.4f\n", c.name, cname, kVecN / b1 * 1e-9);
            std::printf("R %s %s %d %.4f\n", c.name, cname, threads, kVecN / bt * 1e-9);
            // The peer's word takes the place of the thread count, so that its key can't meet one
            // of ours. Nothing is printed for a missing peer, and the driver shows a dash.
            if (peers[0]) std::printf("R %s %s sleef %.4f\n", c.name, cname, kVecN / bp[0] * 1e-9);
            if (peers[1]) std::printf("R %s %s mvec %.4f\n", c.name, cname, kVecN / bp[1] * 1e-9);
            std::fflush(stdout);
        }
    }
    return 0;
}

// ------------------------------------------------------------ peak
// Twelve independent multiply-add chains, enough to cover the latency of
// the unit on every processor of today; flops of one call: iters * 12
// chains * 2 * lanes.
const long kPeakIters = 1L << 20;
// Must equal the number of variables a0 to a11 in the loop below, since worker_peak counts the
// operations from it.
const int kChains = 12;

// Expects x, m and c in the caller's scope and leaves the sum of all chains in t. Each chain
// depends only on its own last value, so the processor can overlap them. The values creep from 1
// towards c / (1 - m) = 0.1, so they neither overflow nor become denormal, which could slow the
// loop. Adding up all chains makes each of them part of the result.
#define ZARN_PEAK_LOOP(V, FMA, ADD)                                                                                    \
    V a0 = x, a1 = x, a2 = x, a3 = x, a4 = x, a5 = x, a6 = x, a7 = x, a8 = x, a9 = x, a10 = x, a11 = x;                \
    for (long i = 0; i < kPeakIters; ++i) {                                                                            \
        a0 = FMA(a0, m, c);                                                                                            \
        a1 = FMA(a1, m, c);                                                                                            \
        a2 = FMA(a2, m, c);                                                                                            \
        a3 = FMA(a3, m, c);                                                                                            \
        a4 = FMA(a4, m, c);                                                                                            \
        a5 = FMA(a5, m, c);                                                                                            \
        a6 = FMA(a6, m, c);                                                                                            \
        a7 = FMA(a7, m, c);                                                                                            \
        a8 = FMA(a8, m, c);                                                                                            \
        a9 = FMA(a9, m, c);                                                                                            \
        a10 = FMA(a10, m, c);                                                                                          \
        a11 = FMA(a11, m, c);                                                                                          \
    }                                                                                                                  \
    V t = ADD(ADD(ADD(a0, a1), ADD(a2, a3)), ADD(ADD(a4, a5), ADD(a6, a7)));                                           \
    t = ADD(t, ADD(ADD(a8, a9), ADD(a10, a11)));

// The target attribute lets this one function use AVX-512 while the rest is built for a lower
// instruction set. Calling it on a processor without AVX-512 would raise an illegal instruction,
// so worker_peak tests for it first.
__attribute__((target("avx512f"))) float peak_avx512_s() {
    __m512 x = _mm512_set1_ps(1.0f), m = _mm512_set1_ps(0.999999f), c = _mm512_set1_ps(1e-7f);
    ZARN_PEAK_LOOP(__m512, _mm512_fmadd_ps, _mm512_add_ps)
    return _mm512_reduce_add_ps(t);
}
__attribute__((target("avx512f"))) double peak_avx512_d() {
    __m512d x = _mm512_set1_pd(1.0), m = _mm512_set1_pd(0.999999), c = _mm512_set1_pd(1e-7);
    ZARN_PEAK_LOOP(__m512d, _mm512_fmadd_pd, _mm512_add_pd)
    return _mm512_reduce_add_pd(t);
}
// The AVX2 form for processors without AVX-512. It needs the FMA feature as well, which is a
// separate processor flag and is tested separately.
__attribute__((target("avx2,fma"))) float peak_avx2_s() {
    __m256 x = _mm256_set1_ps(1.0f), m = _mm256_set1_ps(0.999999f), c = _mm256_set1_ps(1e-7f);
    ZARN_PEAK_LOOP(__m256, _mm256_fmadd_ps, _mm256_add_ps)
    float v[8];
    _mm256_storeu_ps(v, t);
    // All lanes start equal and go through the same steps, so one lane is enough as the return
    // value.
    return v[0];
}
__attribute__((target("avx2,fma"))) double peak_avx2_d() {
    __m256d x = _mm256_set1_pd(1.0), m = _mm256_set1_pd(0.999999), c = _mm256_set1_pd(1e-7);
    ZARN_PEAK_LOOP(__m256d, _mm256_fmadd_pd, _mm256_add_pd)
    double v[4];
    _mm256_storeu_pd(v, t);
    return v[0];
}
#undef ZARN_PEAK_LOOP

int worker_peak() {
    const bool avx512 = __builtin_cpu_supports("avx512f");
    // Without fused multiply-add vectors no R line is printed. The driver then leaves out the peak
    // line, and the plots get NaN for it.
    if (!avx512 && !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) return 0;
    // Counted in floats; a double takes two of these lanes, so the double case halves the number.
    const int lanes = avx512 ? 16 : 8;
    const int threads = all_threads();
    // Writing the result to a volatile makes it an observable effect, so the compiler can't drop
    // the call as unused.
    volatile double sink = 0;
    for (bool dbl : {false, true}) {
        // For AVX-512 floats this is 1,048,576 * 12 * 2 * 16 = 402,653,184 operations per call; a
        // call of 2 ms then means about 201 GFLOPS. Doubles count half of that.
        const double flops = (double)kPeakIters * kChains * 2 * (dbl ? lanes / 2 : lanes);
        auto one = [&] {
            sink = sink + (avx512 ? (dbl ? peak_avx512_d() : peak_avx512_s()) : (dbl ? peak_avx2_d() : peak_avx2_s()));
        };
        double t1 = best_time(one, 0.2);
        // Every thread runs the complete loop, so the work grows with the thread count. The region
        // ends when the slowest thread is done, and the time therefore covers all of them; that is
        // why the rate below multiplies flops by threads.
        double tt = best_time(
            [&] {
#pragma omp parallel num_threads(threads)
                one();
            },
            0.2);
        // The operation names of the GEMM workers are reused so that the plots can find the peak
        // by op. With the worker's name in front the keys read "peak peak sgemm 1".
        const char *op = dbl ? "dgemm" : "sgemm";
        std::printf("R peak %s 1 %.3f\n", op, flops / t1 * 1e-9);
        std::printf("R peak %s %d %.3f\n", op, threads, flops * threads / tt * 1e-9);
        std::fflush(stdout);
    }
    return 0;
}

// ----------------------------------------------------------------- driver
struct Results {
    std::map<std::string, double> best; // key -> best figure over the rounds
    std::map<std::string, std::string> info;
};

// Runs `self --worker name` with the environment changed as given and
// merges its R and I lines into res.
bool run_worker(const char *self, const std::string &name, const std::vector<std::string> &unset_vars,
                const std::vector<std::string> &set_vars, Results &res) {
    // The child gets a copy of the environment, so the driver's own variables stay as they are for
    // the next worker.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string v = *e;
        bool drop = false;
        // The comparison includes the equals sign, so only the exact variable goes and not one
        // whose name merely starts the same way.
        for (const std::string &u : unset_vars) drop = drop || v.compare(0, u.size() + 1, u + "=") == 0;
        // An inherited value of a variable about to be set is removed too; otherwise the list
        // would hold the name twice and the child might read the old one.
        for (const std::string &s : set_vars)
            drop = drop || v.compare(0, s.find('=') + 1, s.substr(0, s.find('=') + 1)) == 0;
        if (!drop) env.push_back(v);
    }
    for (const std::string &s : set_vars) env.push_back(s);
    std::string out;
    const bool ok = child_output(self, {self, "--worker", name}, &env, out);
    // The output is parsed even when the child failed, so the figures printed before a failure
    // still count. A last line without a newline ends at the end of the text.
    for (size_t at = 0; at < out.size();) {
        const size_t end = std::min(out.find('\n', at), out.size());
        std::string line = out.substr(at, end - at);
        at = end + 1;
        const char kind = line.empty() ? 0 : line[0];
        std::string rest = line.size() >= 2 ? line.substr(2) : std::string();
        while (!rest.empty() && rest.back() == ' ') rest.pop_back();
        if (kind == 'I') {
            size_t sp = rest.find(' ');
            res.info[rest.substr(0, sp)] = sp == std::string::npos ? "" : rest.substr(sp + 1);
        } else if (kind == 'R') {
            // Splits at the last space: from the zarn worker, "R sgemm 64 1 12.345" gives the key
            // "zarn sgemm 64 1" and the value 12.345. The worker's name keeps equal lines of
            // different libraries apart.
            size_t sp = rest.rfind(' ');
            std::string key = name + " " + rest.substr(0, sp);
            double v = std::atof(rest.c_str() + sp + 1);
            // A new key starts at 0, so the first figure is taken and later rounds can only raise
            // it.
            double &b = res.best[key];
            b = std::max(b, v);
        }
    }
    return ok;
}

// Returns 0 for a figure that was not measured. The printing and plotting helpers rely on this and
// treat only values above 0 as present. The lookup adds no entry to the map.
double get(const Results &r, const std::string &key) {
    auto it = r.best.find(key);
    return it == r.best.end() ? 0 : it->second;
}

// Both figures must be present, which also keeps a missing peer from causing a division by zero.
void print_ratio(double ours, double peer) {
    if (ours > 0 && peer > 0)
        std::printf(" %6.2f", ours / peer);
    else
        std::printf(" %6s", "-");
}

// fmt has to hold exactly one conversion for a double, because v is the only argument passed with
// it.
void print_value(double v, const char *fmt) {
    if (v > 0)
        std::printf(fmt, v);
    else
        std::printf(" %7s", "-");
}

// Writes the figures as gnuplot data and script into dir and runs gnuplot
// there; prints where the pictures are.
void write_plots(const std::string &dir, const Results &res, int nt) {
    const std::string gp = dir + "/zarn-bench.gp";
    std::string mk = "mkdir -p '" + dir + "'";
    if (std::system(mk.c_str()) != 0) {
        std::printf("\nplots: cannot make %s\n", dir.c_str());
        return;
    }
    FILE *f = std::fopen(gp.c_str(), "w");
    if (!f) {
        std::printf("\nplots: cannot write %s\n", gp.c_str());
        return;
    }
    // gnuplot treats NaN as an undefined point and leaves it out, so a missing library costs its
    // curve but not the plot.
    auto val = [&](const std::string &k) {
        double v = get(res, k);
        return v > 0 ? std::to_string(v) : std::string("NaN");
    };
    // One data block per operation and thread count: n, zarn, OpenBLAS, BLIS, peak.
    const int counts[2] = {1, nt};
    // The block names, such as $sgemm_1, are built again in the plot commands below and have to
    // match. The peak does not depend on n; repeating it in each row is what draws it as a level
    // line.
    for (const char *op : {"sgemm", "dgemm"})
        for (int t : counts) {
            std::fprintf(f, "$%s_%d << EOD\n", op, t);
            for (int n : kSizes) {
                std::string k = std::string(op) + " " + std::to_string(n) + " " + std::to_string(t);
                std::fprintf(f, "%d %s %s %s %s\n", n, val("zarn " + k).c_str(), val("openblas " + k).c_str(),
                             val("blis " + k).c_str(),
                             val("peak peak " + std::string(op) + " " + std::to_string(t)).c_str());
            }
            std::fprintf(f, "EOD\n");
        }
    std::fprintf(f, "$vec << EOD\n");
    for (const VecCase &c : kVecCases)
        for (const char *cls : {"HA", "LA"}) {
            std::string k = std::string("vec ") + c.name + " " + cls;
            // Only the ratios are stored, from our one-thread figure, because the peers' vector
            // functions are timed on one thread too. In HA rows the libmvec ratio is NaN, as it is
            // measured for LA only.
            double z = get(res, k + " 1"), s = get(res, k + " sleef"), m = get(res, k + " mvec");
            std::fprintf(f, "\"%s %s\" %s %s\n", c.name, cls, z > 0 && s > 0 ? std::to_string(z / s).c_str() : "NaN",
                         z > 0 && m > 0 ? std::to_string(z / m).c_str() : "NaN");
        }
    std::fprintf(f, "EOD\n");
    // The layout has four places for two operations times two thread counts. The doubling sizes
    // call for a base-2 x axis, which spaces 256, 512, 1024 and 2048 evenly.
    std::fprintf(
        f,
        "set terminal pngcairo size 1200,900 font ',10'\n"
        "set output '%s/zarn-bench-gemm.png'\n"
        "set multiplot layout 2,2 title 'GEMM, square NN column-major (dashed: measured peak)'\n"
        "set xlabel 'n'; set ylabel 'GFLOPS'; set key bottom right; set grid; set yrange [0:*]; set logscale x 2\n",
        dir.c_str());
    for (const char *op : {"sgemm", "dgemm"})
        for (int t : counts)
            std::fprintf(f,
                         "set title '%s, %d thread%s'\n"
                         "plot $%s_%d u 1:2 w lp lw 2 t 'zarn', '' u 1:3 w lp t 'OpenBLAS', '' u 1:4 w lp t 'BLIS', "
                         "'' u 1:5 w l dt 2 lc 'black' t 'peak'\n",
                         op, t, t > 1 ? "s" : "", op, t);
    // Leaves multiplot and resets the x axis first, since both settings would carry over to the
    // bar chart. On a base-2 y axis a ratio of 2 and one of 0.5 lie equally far from the dashed
    // line at 1.
    std::fprintf(f,
                 "unset multiplot; unset logscale x\n"
                 "set terminal pngcairo size 900,500 font ',10'\n"
                 "set output '%s/zarn-bench-vector.png'\n"
                 "set title 'Vector math, n = 10^6, one thread: elements/ns of zarn / peer, %s'\n"
                 "set style data histograms; set style histogram clustered gap 1; set style fill solid 0.6\n"
                 "set xlabel ''; set ylabel 'ratio (above 1: zarn faster)'; set key top left; set grid y\n"
                 "set xtics rotate by -30; set logscale y 2; set yrange [0.25:*]\n"
                 "plot $vec u 2:xtic(1) t 'zarn / SLEEF' lc 'steelblue', '' u 3 t 'zarn / libmvec (LA)' lc 'orange', "
                 "1 w l dt 2 lc 'black' notitle\n",
                 dir.c_str(), res.info.count("vecisa") ? res.info.at("vecisa").c_str() : "no peers");
    // Closed before gnuplot starts; until then part of the script may still be in the buffer.
    std::fclose(f);
    std::string cmd = "cd '" + dir + "' && gnuplot zarn-bench.gp 2>&1";
    // Tested apart from the run, so that a missing gnuplot and a failing one give different
    // messages. The script stays on disk in both cases.
    if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) {
        std::printf("\nplots: gnuplot not found; the script with the data is %s\n", gp.c_str());
    } else if (std::system(cmd.c_str()) != 0) {
        std::printf("\nplots: gnuplot failed on %s\n", gp.c_str());
    } else {
        std::printf("\nplots: %s/zarn-bench-gemm.png, %s/zarn-bench-vector.png (data and script: %s)\n", dir.c_str(),
                    dir.c_str(), gp.c_str());
    }
}

int driver(const char *self, int rounds, const std::string &plots) {
    Results res;
    const int nt = all_threads();
    const std::string blis_arch = std::string("BLIS_ARCH_TYPE=") + blis_arch_type();
    // -1 means unknown and suppresses the load line. The load is read before the first worker
    // starts, so it shows what else the machine was doing and not the benchmark itself.
    double load = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    auto t0 = clk::now();
    // The return values are not used: a worker that fails just leaves its keys out of res, and the
    // tables show dashes for them.
    for (int r = 0; r < rounds; ++r) {
        run_worker(self, "zarn", {}, {}, res);
        run_worker(self, "openblas", {"OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"}, {}, res);
        run_worker(self, "blis", {}, {blis_arch}, res);
        run_worker(self, "vec", {}, {}, res);
        run_worker(self, "peak", {}, {}, res);
    }

    std::printf("\n== Benchmark (%d round%s, best figure of each, %.0f s)\n", rounds, rounds > 1 ? "s" : "",
                seconds_since(t0));
    std::printf("peers: OpenBLAS %s; BLIS %s (%s); vector math %s\n",
                res.info.count("openblas") ? res.info["openblas"].c_str() : "unavailable",
                res.info.count("blis") ? res.info["blis"].c_str() : "unavailable", blis_arch.c_str(),
                res.info.count("vecpeers") ? res.info["vecpeers"].c_str() : "unavailable");
    // The warning starts above half the processors: with 16 processors a load of 8.0 passes and
    // 8.1 is marked as busy.
    if (load >= 0)
        std::printf("load average before the run: %.1f on %d processors%s\n", load, nt,
                    load > 0.5 * nt ? " (busy: all-thread figures unreliable)" : "");
    std::printf("\nGEMM, square NN column-major, GFLOPS (ratio = ours / peer)\n");
    std::printf("%-6s %5s %3s %8s %8s %8s %6s  %6s\n", "op", "n", "thr", "zarn", "OpenBLAS", "BLIS", "/OB", "/BLIS");
#ifndef ZARN_HAVE_GEMM
    std::printf("(sgemm/dgemm are not in this build of the library: peers only)\n");
#endif
    bool starved = false;
    for (int t : {1, nt}) {
        for (const char *op : {"sgemm", "dgemm"})
            for (int n : kSizes) {
                std::string k = std::string(op) + " " + std::to_string(n) + " " + std::to_string(t);
                double z = get(res, "zarn " + k), o = get(res, "openblas " + k), b = get(res, "blis " + k);
                std::printf("%-6s %5d %3d", op, n, t);
                print_value(z, " %8.1f");
                print_value(o, " %8.1f");
                print_value(b, " %8.1f");
                // A peer slower on all threads than on one was starved of
                // processors (its threads spin at barriers): marked with *.
                std::string k1 = std::string(op) + " " + std::to_string(n) + " 1";
                // Compared with the same operation and size on one thread: 12 GFLOPS on all
                // threads against 20 on one sets the mark. The one-thread row is exempt, and so is
                // a missing figure.
                bool so = t > 1 && o > 0 && o < get(res, "openblas " + k1);
                bool sb = t > 1 && b > 0 && b < get(res, "blis " + k1);
                starved = starved || so || sb;
                print_ratio(z, o);
                std::printf("%s", so ? "*" : " ");
                print_ratio(z, b);
                std::printf("%s\n", sb ? "*" : "");
            }
        // With one processor the second pass would print the same rows again.
        if (nt == 1) break;
    }
    if (starved) std::printf("* the peer ran slower on all threads than on one: its threads were starved\n");

    std::printf("\nVector math, n = %ld, elements/ns on one thread beside the peers of the same instruction set\n",
                kVecN);
    std::printf("(ratio = ours / peer; SLEEF u10 beside HA, u35 beside LA where it has one; libmvec beside LA)\n");
    // The last heading is put together at run time because it names the thread count.
    std::printf("%-7s %3s %8s %8s %7s %8s %7s %9s\n", "func", "acc", "zarn 1T", "SLEEF", "/SLEEF", "libmvec", "/mvec",
                ("zarn " + std::to_string(nt) + "T").c_str());
    for (const VecCase &c : kVecCases)
        for (const char *cls : {"HA", "LA"}) {
            std::string k = std::string("vec ") + c.name + " " + cls;
            double z = get(res, k + " 1"), s = get(res, k + " sleef"), m = get(res, k + " mvec");
            // The all-thread figure has the thread count as its last word; with one processor this
            // is the same key as the one-thread figure.
            double zt = get(res, k + " " + std::to_string(nt));
            std::printf("%-7s %3s", c.name, cls);
            print_value(z, " %8.3f");
            print_value(s, " %8.3f");
            print_ratio(z, s);
            std::printf(" ");
            print_value(m, " %8.3f");
            print_ratio(z, m);
            std::printf("  ");
            print_value(zt, " %8.3f");
            std::printf("\n");
        }
    // One key stands for all four figures, as worker_peak measures both precisions whenever it
    // measures at all.
    if (get(res, "peak peak sgemm 1") > 0)
        std::printf("\nmeasured peak, GFLOPS: single %.1f (1 thread), %.1f (%d); double %.1f, %.1f\n",
                    get(res, "peak peak sgemm 1"), get(res, "peak peak sgemm " + std::to_string(nt)), nt,
                    get(res, "peak peak dgemm 1"), get(res, "peak peak dgemm " + std::to_string(nt)));
    if (!plots.empty()) write_plots(plots, res, nt);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Worker mode is tested before the normal arguments, because the driver starts this same
    // program again with it. Names other than vec and peak go to worker_gemm, which reports an
    // unknown one as unavailable.
    if (argc >= 3 && std::strcmp(argv[1], "--worker") == 0) {
        std::string w = argv[2];
        return w == "vec" ? worker_vec() : w == "peak" ? worker_peak() : worker_gemm(w);
    }
    int rounds = 2;
    std::string plots;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        // When --plots comes last without a directory this test fails, the word goes on to atoi as
        // a round count, gives 0 and leads to the usage message. Other words that are not numbers
        // end the same way.
        if (std::strcmp(argv[i], "--plots") == 0 && i + 1 < argc)
            plots = argv[++i];
        else if ((rounds = std::atoi(argv[i])) < 1 || rounds > 20)
            ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "usage: %s [rounds 1-20] [--plots DIR]\n", argv[0]);
        return 2;
    }
    char self[4096];
    // The link leads to the running executable, so the children are the same program whatever the
    // current directory or argv[0] is. readlink adds no terminator; one byte is held back for it.
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = '\0';
    return driver(self, rounds, plots);
}
