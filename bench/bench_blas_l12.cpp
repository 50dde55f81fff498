// Level-1 and level-2 BLAS against OpenBLAS and BLIS in the same run:
// daxpy, saxpy, ddot, sdot, dscal, dgemv and sgemv (N and T) and dger from
// sizes where the fixed cost of a call decides to out-of-cache sizes, on one thread and on all threads, beside a
// STREAM triad of the same thread count.  Peers are loaded with dlopen
// (RTLD_LOCAL); results are printed as times and as ratios to the best
// peer (above 1: we are faster).
//
// Every library runs in processes of its own (this program started again
// with --raw), three rounds, each round starting from the next library; a
// row's figure is the best of the three.  In one process the libraries
// meet each other's caches, page mappings and idle threads: the same build
// measured sdot from memory at 0.77-0.87 of OpenBLAS side by side and at
// 1.05-1.20 in processes of its own.
//
//   bench_blas_l12 [--only=NAME] [--rows=A,B,...] [--together] [threads...]
//     threads: default 1 and all processors; --only runs one library (zarn,
//     openblas or blis); --rows keeps the rows whose name starts with one of
//     the given prefixes ("daxpy 1000,dger"); --together times the
//     libraries side by side in this process, as before.
#include <dlfcn.h>
#include <omp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench_blis_arch.h"
#include "bench_child.h"
#include "zarn_cblas.h"
#include "zarn_serv.h"

namespace {

struct blas {
    const char *name;
    void *h;
    void (*set_threads)(int);
    decltype(&cblas_daxpy) daxpy;
    decltype(&cblas_saxpy) saxpy;
    decltype(&cblas_ddot) ddot;
    decltype(&cblas_sdot) sdot;
    decltype(&cblas_dscal) dscal;
    decltype(&cblas_dgemv) dgemv;
    decltype(&cblas_sgemv) sgemv;
    decltype(&cblas_dger) dger;
};

void ours_threads(int t) {
    zarn_serv_set_dynamic(0);
    zarn_serv_domain_set_num_threads(t, ZARN_DOMAIN_BLAS);
}

blas ours() {
    return {"zarn",     nullptr,     ours_threads, cblas_daxpy, cblas_saxpy, cblas_ddot,
            cblas_sdot, cblas_dscal, cblas_dgemv,  cblas_sgemv, cblas_dger};
}

void (*openblas_set)(int);
void openblas_threads(int t) { openblas_set(t); }
void (*blis_set)(long);
void blis_threads(int t) { blis_set(t); }

bool load(blas &b, const char *name, const char *path) {
    b.name = name;
    // DEEPBIND: a peer's cblas_* call its own sgemv_/daxpy_ ..., never ours
    // (libjzarn exports the same names and is already in the process).
    b.h = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!b.h) return false;
#define S(f) b.f = reinterpret_cast<decltype(b.f)>(dlsym(b.h, "cblas_" #f))
    S(daxpy), S(saxpy), S(ddot), S(sdot), S(dscal), S(dgemv), S(sgemv), S(dger);
#undef S
    return b.daxpy && b.saxpy && b.ddot && b.sdot && b.dscal && b.dgemv && b.sgemv && b.dger;
}

// One-thread runs are timed in the thread's processor time, so that a shared
// machine's descheduling does not count; runs of several threads in wall
// time.
clockid_t bench_clock = CLOCK_MONOTONIC;

double now() {
    timespec t;
    clock_gettime(bench_clock, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

// Best of five means over repetitions: seconds per call.
double time_call(const std::function<void()> &f) {
    f();
    double t0 = now();
    int reps = 0;
    do {
        f();
        ++reps;
    } while (now() - t0 < 0.02);
    double best = 1e30;
    for (int k = 0; k < 5; ++k) {
        double s = now();
        for (int r = 0; r < reps; ++r) f();
        best = std::min(best, (now() - s) / reps);
    }
    return best;
}

__attribute__((noinline)) void triad_part(double *__restrict a, const double *__restrict b, const double *__restrict c,
                                          double s, size_t n) {
    for (size_t k = 0; k < n; ++k) a[k] = b[k] + s * c[k];
}

void triad(double *__restrict a, const double *__restrict b, const double *__restrict c, double s, size_t n,
           int threads) {
#pragma omp parallel num_threads(threads)
    {
        size_t t = omp_get_num_threads(), i = omp_get_thread_num();
        size_t lo = n * i / t, hi = n * (i + 1) / t;
        triad_part(a + lo, b + lo, c + lo, s, hi - lo);
    }
}

double triad_gbs(size_t n, int threads) {
    std::vector<double> a(n), b(n, 1.0), c(n, 2.0);
    double t = time_call([&] { triad(a.data(), b.data(), c.data(), 3.0, n, threads); });
    return 3.0 * n * sizeof(double) / t * 1e-9;
}

struct problem {
    std::string name;
    double bytes; // memory traffic per call
    std::function<void(const blas &)> run;
};

} // namespace

int main(int argc, char **argv) {
    std::vector<int> thread_counts;
    std::string only, rows_arg;
    std::vector<std::string> rows;
    bool raw = false, together = false;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--only=", 7) == 0)
            only = argv[i] + 7;
        else if (strcmp(argv[i], "--raw") == 0)
            raw = true;
        else if (strcmp(argv[i], "--together") == 0)
            together = true;
        else if (strncmp(argv[i], "--rows=", 7) == 0) {
            rows_arg = argv[i];
            std::string list = argv[i] + 7;
            for (size_t at = 0; at <= list.size();) {
                size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at) rows.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else
            thread_counts.push_back(atoi(argv[i]));
    }
    if (thread_counts.empty()) thread_counts = {1, omp_get_num_procs()};

    std::vector<blas> libs = {ours()};
    blas ob{}, bl{};
    if (load(ob, "openblas", "/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0")) {
        openblas_set = reinterpret_cast<void (*)(int)>(dlsym(ob.h, "openblas_set_num_threads"));
        ob.set_threads = openblas_threads;
        libs.push_back(ob);
    }
    blis_arch_default();
    if (load(bl, "blis", "/usr/lib/x86_64-linux-gnu/blis-openmp/libblis.so.4")) {
        blis_set = reinterpret_cast<void (*)(long)>(dlsym(bl.h, "bli_thread_set_num_threads"));
        auto init = reinterpret_cast<void (*)(void)>(dlsym(bl.h, "bli_init"));
        if (init) init();
        bl.set_threads = blis_threads;
        libs.push_back(bl);
    }

    if (!only.empty())
        libs.erase(std::remove_if(libs.begin(), libs.end(), [&](const blas &b) { return only != b.name; }), libs.end());
    if (libs.empty()) {
        fprintf(stderr, "no library named %s\n", only.c_str());
        return 1;
    }
    const bool ours_first = std::string(libs[0].name) == "zarn";

    // Vectors: 1,000 elements (the fixed cost of a call), 4096 (in L1/L2),
    // 100,000 (mid size, where threading starts to pay) and 2^24 (out of
    // cache).  Matrices: 256 x 256, 1000 x 1000, 4096 x 4096 and, for dger,
    // 8000 x 8000.
    const size_t big = size_t(1) << 24;
    const size_t mat = size_t(8000) * 8000;
    std::vector<double> x(big, 0.5), y(big, 0.25), a(std::max(big, mat), 0.125);
    std::vector<float> xs(big, 0.5f), ys(big, 0.25f), as(big, 0.125f);
    std::vector<problem> probs;
    for (size_t n : {size_t(1000), size_t(4096), size_t(100000), big}) {
        const int N = static_cast<int>(n);
        const std::string tag = n == big ? "out" : std::to_string(n);
        probs.push_back(
            {"daxpy " + tag, 24.0 * n, [&, N](const blas &b) { b.daxpy(N, 1e-9, x.data(), 1, y.data(), 1); }});
        probs.push_back(
            {"saxpy " + tag, 12.0 * n, [&, N](const blas &b) { b.saxpy(N, 1e-9f, xs.data(), 1, ys.data(), 1); }});
        probs.push_back({"ddot " + tag, 16.0 * n, [&, N](const blas &b) {
                             volatile double r = b.ddot(N, x.data(), 1, y.data(), 1);
                             (void)r;
                         }});
        probs.push_back({"sdot " + tag, 8.0 * n, [&, N](const blas &b) {
                             volatile float r = b.sdot(N, xs.data(), 1, ys.data(), 1);
                             (void)r;
                         }});
        probs.push_back({"dscal " + tag, 16.0 * n, [&, N](const blas &b) { b.dscal(N, 1.0000001, x.data(), 1); }});
    }
    for (int m : {256, 1000, 4096}) {
        const std::string tag = m == 4096 ? "out" : std::to_string(m);
        const double mm = double(m) * m;
        probs.push_back({"dgemv N " + tag, 8 * mm, [&, m](const blas &b) {
                             b.dgemv(CblasColMajor, CblasNoTrans, m, m, 1.0, a.data(), m, x.data(), 1, 0.5, y.data(),
                                     1);
                         }});
        probs.push_back({"dgemv T " + tag, 8 * mm, [&, m](const blas &b) {
                             b.dgemv(CblasColMajor, CblasTrans, m, m, 1.0, a.data(), m, x.data(), 1, 0.5, y.data(), 1);
                         }});
        probs.push_back({"sgemv N " + tag, 4 * mm, [&, m](const blas &b) {
                             b.sgemv(CblasColMajor, CblasNoTrans, m, m, 1.0f, as.data(), m, xs.data(), 1, 0.5f,
                                     ys.data(), 1);
                         }});
        probs.push_back({"sgemv T " + tag, 4 * mm, [&, m](const blas &b) {
                             b.sgemv(CblasColMajor, CblasTrans, m, m, 1.0f, as.data(), m, xs.data(), 1, 0.5f, ys.data(),
                                     1);
                         }});
    }
    for (int m : {256, 1000, 4096, 8000}) {
        const std::string tag = std::to_string(m);
        probs.push_back({"dger " + tag, 16.0 * m * m, [&, m](const blas &b) {
                             b.dger(CblasColMajor, m, m, 1e-12, x.data(), 1, y.data(), 1, a.data(), m);
                         }});
    }

    if (!rows.empty())
        probs.erase(std::remove_if(probs.begin(), probs.end(),
                                   [&](const problem &p) {
                                       for (auto &r : rows)
                                           if (p.name.compare(0, r.size(), r) == 0) return false;
                                       return true;
                                   }),
                    probs.end());

    // Started again by run_self: one library, one thread count, one round,
    // a line per row.
    if (raw) {
        const int t = thread_counts[0];
        bench_clock = t == 1 ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC;
        libs[0].set_threads(t);
        for (auto &p : probs) printf("T\t%s\t%.9e\n", p.name.c_str(), time_call([&] { p.run(libs[0]); }));
        return 0;
    }
    const bool apart = !together && libs.size() > 1;

    for (int t : thread_counts) {
        bench_clock = t == 1 ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC;
        double triad = triad_gbs(big, t);
        printf("\n== %d thread(s), %s time; STREAM triad %.1f GB/s; %s%s\n", t, t == 1 ? "thread processor" : "wall",
               triad, apart ? "a process per library and round" : "one process", ours_first ? "" : " (zarn not run)");
        printf("%-16s", "operation");
        for (auto &l : libs) printf(" %12s", l.name);
        printf("   GB/s(first)  first/best-other  first/triad\n");
        // times[row][library]: best of three rounds, each round starting
        // from the next library, so that none always runs first or last.
        std::vector<std::vector<double>> times(probs.size(), std::vector<double>(libs.size(), 1e30));
        if (apart) {
            for (size_t r = 0; r < 3; ++r)
                for (size_t q = 0; q < libs.size(); ++q) {
                    const size_t l = (q + r) % libs.size();
                    std::vector<std::string> args = {"bench_blas_l12", "--raw", std::string("--only=") + libs[l].name};
                    if (!rows_arg.empty()) args.push_back(rows_arg);
                    args.push_back(std::to_string(t));
                    fflush(stdout);
                    std::string out;
                    child_output("/proc/self/exe", args, nullptr, out);
                    for (size_t at = 0; at < out.size();) {
                        size_t end = std::min(out.find('\n', at), out.size());
                        const std::string line = out.substr(at, end - at);
                        at = end + 1;
                        const size_t tab1 = line.find('\t'), tab2 = line.rfind('\t');
                        if (line.compare(0, 2, "T\t") != 0 || tab2 == tab1) continue;
                        const std::string name = line.substr(tab1 + 1, tab2 - tab1 - 1);
                        const double sec = atof(line.c_str() + tab2 + 1);
                        for (size_t k = 0; k < probs.size(); ++k)
                            if (probs[k].name == name) times[k][l] = std::min(times[k][l], sec);
                    }
                }
        } else {
            for (auto &l : libs) l.set_threads(t);
            for (size_t k = 0; k < probs.size(); ++k)
                for (size_t r = 0; r < 3; ++r)
                    for (size_t q = 0; q < libs.size(); ++q) {
                        const size_t l = (q + r) % libs.size();
                        times[k][l] = std::min(times[k][l], time_call([&] { probs[k].run(libs[l]); }));
                    }
        }
        for (size_t k = 0; k < probs.size(); ++k) {
            const problem &p = probs[k];
            printf("%-16s", p.name.c_str());
            // A library whose process gave no figure (it failed) shows "-".
            for (double s : times[k])
                if (s < 1e30)
                    printf(" %10.2fus", s * 1e6);
                else
                    printf(" %12s", "-");
            double best_peer = 1e30;
            for (size_t j = 1; j < times[k].size(); ++j) best_peer = std::min(best_peer, times[k][j]);
            double gbs = p.bytes / times[k][0] * 1e-9;
            if (times[k][0] >= 1e30)
                printf("   %10s  %16s  %11s\n", "-", "-", "-");
            else if (times[k].size() > 1 && best_peer < 1e30)
                printf("   %10.1f  %16.2f  %11.2f\n", gbs, best_peer / times[k][0], gbs / triad);
            else
                printf("   %10.1f  %16s  %11.2f\n", gbs, "-", gbs / triad);
        }
    }
    return 0;
}
