// The threader: when it splits, how it cuts the pieces, what the workers
// inherit, how element errors are indexed and statuses merged, and the
// thread count of the cost model.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "vor/front/vor_front.h"
#include "zarn_vor.h"
#include "zarn_serv.h"

namespace {

// What one kernel call saw.
struct Piece {
    int64_t start; // element index in the caller's vector
    int n;
    int thread, team;
    int mode;
    zarn_vor_callback_t callback;
    bool in_parallel;
};

std::mutex g_mu;
std::vector<Piece> g_pieces;
const float *g_base = nullptr; // the caller's first input
int64_t g_fail_at = -1;        // element reported as an overflow

void recording_kernel(int n, const float *a, const float *b, float *y) {
    for (int i = 0; i < n; ++i) y[i] = a[i] + b[i];
    Piece p{a - g_base,
            n,
            omp_get_thread_num(),
            omp_get_num_threads(),
            zarn_vor_kernel_GetMode(),
            zarn_vor_kernel_GetErrorCallBack(),
            omp_in_parallel() != 0};
    if (g_fail_at >= p.start && g_fail_at < p.start + n) {
        int i = static_cast<int>(g_fail_at - p.start);
        y[i] = INFINITY;
        zarn_vor_kernel_sError(VOR_STATUS_OVERFLOW, i, a, b, y, y, "vsAdd");
    }
    std::lock_guard<std::mutex> lock(g_mu);
    g_pieces.push_back(p);
}

struct Vectors {
    std::vector<float> a, b, y;
    explicit Vectors(int n) : a(n), b(n), y(n, -1.0f) {
        for (int i = 0; i < n; ++i) a[i] = static_cast<float>(i), b[i] = 0.5f;
    }
};

// Runs the two-input single-precision threader on n elements with the given
// cost and returns the pieces in element order.
std::vector<Piece> run(int n, float cost = 1.0f) {
    Vectors v(n);
    g_pieces.clear();
    g_base = v.a.data();
    zarn_vor_serv_threader_s_2i_1o(recording_kernel, n, v.a.data(), v.b.data(), v.y.data(), cost);
    for (int i = 0; i < n; ++i)
        if (i != g_fail_at) EXPECT_EQ(v.y[i], v.a[i] + 0.5f) << "element " << i;
    std::vector<Piece> p = g_pieces;
    std::sort(p.begin(), p.end(), [](const Piece &x, const Piece &y) { return x.start < y.start; });
    return p;
}

// Pieces cover [0, n) once, in thread order, longer ones first.
void expect_cut(const std::vector<Piece> &p, int n, int team) {
    int q = n / team, r = n % team;
    ASSERT_EQ(static_cast<int>(p.size()), std::min(n, team));
    int64_t at = 0;
    for (size_t t = 0; t < p.size(); ++t) {
        EXPECT_EQ(p[t].thread, static_cast<int>(t));
        EXPECT_EQ(p[t].team, team);
        EXPECT_EQ(p[t].start, at);
        EXPECT_EQ(p[t].n, static_cast<int>(t) < r ? q + 1 : q);
        at += p[t].n;
    }
    EXPECT_EQ(at, n);
}

class VorThreader : public testing::Test {
  protected:
    void SetUp() override {
        zarn_serv_set_dynamic(0);
        zarn_serv_domain_set_num_threads(8, ZARN_DOMAIN_VOR);
        vorClearErrStatus();
        vorClearErrorCallBack();
        g_fail_at = -1;
    }
    void TearDown() override {
        zarn_serv_domain_set_num_threads(0, ZARN_DOMAIN_VOR);
        vorClearErrorCallBack();
        vorSetMode(VOR_HA | VOR_ERRMODE_DEFAULT | VOR_FTZDAZ_OFF);
    }
};

TEST_F(VorThreader, PiecesOfHundredOnEightThreads) {
    ASSERT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR), 8);
    std::vector<Piece> p = run(100);
    expect_cut(p, 100, 8);
    std::vector<int> sizes;
    for (auto &x : p) sizes.push_back(x.n);
    EXPECT_EQ(sizes, (std::vector<int>{13, 13, 13, 13, 12, 12, 12, 12}));
    for (int n : {101, 1000, 12345}) {
        SCOPED_TRACE(n);
        expect_cut(run(n), n, 8);
    }
}

TEST_F(VorThreader, ShortVectorsStayOnTheCallingThread) {
    for (int n : {1, 5, 99}) {
        std::vector<Piece> p = run(n);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].n, n);
        EXPECT_FALSE(p[0].in_parallel);
    }
    zarn_serv_domain_set_num_threads(1, ZARN_DOMAIN_VOR);
    std::vector<Piece> p = run(100000);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FALSE(p[0].in_parallel);
}

TEST_F(VorThreader, MoreThreadsThanElements) {
    zarn_serv_domain_set_num_threads(128, ZARN_DOMAIN_VOR);
    int T = zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR);
    if (T <= 101) GTEST_SKIP() << "the library allows only " << T << " threads";
    std::vector<Piece> p = run(101);
    // Threads beyond n get no piece.
    expect_cut(p, 101, p.empty() ? 1 : p[0].team);
    for (auto &x : p) EXPECT_EQ(x.n, 1);
}

TEST_F(VorThreader, WorkersGetCallersModeAndCallback) {
    auto cb = [](zarn_vor_error_context *) { return 0; };
    vorSetErrorCallBack(cb);
    vorSetMode(VOR_EP | VOR_ERRMODE_STDERR | VOR_ERRMODE_CALLBACK | VOR_FTZDAZ_ON);
    int mode = vorGetMode();
    std::vector<Piece> p = run(1000);
    ASSERT_EQ(p.size(), 8u);
    for (auto &x : p) {
        EXPECT_TRUE(x.in_parallel);
        EXPECT_EQ(x.mode, mode) << "thread " << x.thread;
        EXPECT_EQ(reinterpret_cast<void *>(x.callback), reinterpret_cast<void *>(+cb));
    }
    EXPECT_EQ(vorGetMode(), mode);
    EXPECT_EQ(zarn_vor_kernel_GetInterfInputVectorPointer(), nullptr);
}

struct Report {
    std::atomic<int> calls{0};
    std::atomic<int> index{-1};
    std::atomic<int> thread{-1};
};
Report g_report;

int index_callback(zarn_vor_error_context *r) {
    g_report.calls++;
    g_report.index = r->index;
    g_report.thread = omp_get_thread_num();
    return 0;
}

TEST_F(VorThreader, ErrorIndexCountsFromWholeVectorAndStatusMerges) {
    zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_VOR);
    vorSetErrorCallBack(index_callback);
    g_report.calls = 0;
    g_fail_at = 9000;
    std::vector<Piece> p = run(10000);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(g_report.calls.load(), 1);
    EXPECT_EQ(g_report.index.load(), 9000);
    EXPECT_EQ(g_report.thread.load(), 3); // the worker owning 7500..9999
    EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_OVERFLOW);

    // The message printed on the worker carries the whole-vector index too.
    vorSetMode(VOR_ERRMODE_STDERR);
    testing::internal::CaptureStderr();
    run(10000);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Error (VOR_STATUS_OVERFLOW) in vsAdd: argument caused overflow.\na(9000)=9000\n"),
              std::string::npos)
        << text;

    // A parallel call without errors clears the status; a single call keeps it.
    g_fail_at = -1;
    run(50);
    EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_OVERFLOW);
    run(10000);
    EXPECT_EQ(vorGetErrStatus(), 0);
}

TEST_F(VorThreader, SerializedInsideOuterParallelRegion) {
    omp_set_max_active_levels(1);
    std::vector<int> teams(2, 0), pieces(2, 0);
#pragma omp parallel num_threads(2)
    {
        int me = omp_get_thread_num();
        Vectors v(1000);
        int count = 0, team = 0;
        // The kernel runs on this thread only: record through a local copy.
        static thread_local int tl_count, tl_team;
        tl_count = 0;
        tl_team = 0;
        auto kernel = [](int n, const float *a, const float *b, float *y) {
            for (int i = 0; i < n; ++i) y[i] = a[i] + b[i];
            tl_count++;
            tl_team = omp_get_num_threads();
        };
        zarn_vor_serv_threader_s_2i_1o(kernel, 1000, v.a.data(), v.b.data(), v.y.data(), 1.0f);
        count = tl_count;
        team = tl_team;
        pieces[me] = count;
        teams[me] = team;
    }
    EXPECT_EQ(pieces, (std::vector<int>{1, 1}));
    EXPECT_EQ(teams, (std::vector<int>{1, 1}));
}

TEST(VorThreaderCost, TopologyWeight) {
    struct {
        int P, C, H;
        double f1, f2, f3; // shares of other logical processors: package, core, same core
    } cases[] = {
        {1, 8, 8, 0, 1, 0},
        {1, 4, 8, 0, 3.0 * 2 / 7, 1.0 / 7},
        {2, 16, 32, 16.0 / 31, 7.0 * 2 / 31, 1.0 / 31},
        {4, 4, 4, 1, 0, 0},
    };
    for (auto &c : cases) {
        double A = 2 / (9000 * c.f1 + 60000 * c.f2 + 500000 * c.f3);
        EXPECT_NEAR(zarn_vor_serv_topology_weight(c.P, c.C, c.H), A, A * 1e-6) << c.P << " " << c.C << " " << c.H;
    }
    // One logical processor, or counts that are not known: never parallel.
    EXPECT_EQ(zarn_vor_serv_topology_weight(1, 1, 1), 0.0f);
    EXPECT_EQ(zarn_vor_serv_topology_weight(0, 0, 8), 0.0f);
}

TEST_F(VorThreader, DynamicThreadCountFollowsCost) {
    zarn_serv_set_dynamic(1);
    int P = zarn_serv_get_ncpus(), C = P * zarn_serv_get_ncorespercpu(), H = zarn_serv_get_nlogicalcores();
    float A = zarn_vor_serv_topology_weight(P, C, H);
    if (A == 0.0f) {
        EXPECT_EQ(run(1000000, 100.0f).size(), 1u);
        return;
    }
    // Vector lengths that ask for 1, 3 and all 8 threads at cost 0.25.
    struct {
        int threads;
    } cases[] = {{1}, {3}, {8}};
    for (auto &c : cases) {
        // cost * n * A just above c.threads.
        int n = static_cast<int>(std::ceil((c.threads + 0.5) / (0.25 * A)));
        int T = 8;
        EXPECT_EQ(zarn_vor_serv_GetMinN(&T, n, 0.25f), c.threads) << n;
        EXPECT_EQ(T, c.threads);
        if (n < 100) continue;
        std::vector<Piece> p = run(n, 0.25f);
        EXPECT_EQ(static_cast<int>(p.size()), c.threads) << n;
    }
    // Cheap short vectors stay single even above 100 elements.
    EXPECT_EQ(run(1000, 0.25f).size(), 1u);
    // Huge products are capped, not overflowed.
    int T = 8;
    EXPECT_EQ(zarn_vor_serv_GetMinN(&T, 2000000000, 1e30f), 8);
}

// ------------------------------------------------------------ isolation
// One caller's state never reaches another caller's pieces through the
// OpenMP workers, and a worker's own state is the same after a piece as
// before it.

// Every team thread's state, by OS thread.
std::map<long, zarn_vor_thread_state> team_states(int T) {
    std::map<long, zarn_vor_thread_state> out;
    std::mutex mu;
#pragma omp parallel num_threads(T)
    {
        zarn_vor_thread_state s;
        zarn_vor_serv_state_save(&s);
        const long tid = syscall(SYS_gettid);
        std::lock_guard<std::mutex> lock(mu);
        out[tid] = s;
    }
    return out;
}

// What each piece ran under.
struct PieceState {
    uint32_t mode;
    zarn_vor_callback_t callback;
    uint32_t mxcsr;
};
std::vector<PieceState> g_piece_states;

void state_kernel(int n, const float *a, const float *b, float *y) {
    for (int i = 0; i < n; ++i) y[i] = a[i] + b[i];
    PieceState p{static_cast<uint32_t>(zarn_vor_kernel_GetMode()), zarn_vor_kernel_GetErrorCallBack(), _mm_getcsr()};
    std::lock_guard<std::mutex> lock(g_mu);
    g_piece_states.push_back(p);
}

int quiet_callback(zarn_vor_error_context *) { return 0; }

// A caller's state: the fields given to vorSetMode (0: none), a callback
// or not, MXCSR control bits set besides the default (0x1F80).
struct CallerState {
    int mode_fields;
    bool callback;
    uint32_t mxcsr_bits;
};

// On the calling thread: installs s, runs a 4-thread call, and checks that
// every piece ran under exactly the caller's mode word, callback and MXCSR,
// and that every other team thread's state is as before the call.
void call_under(const CallerState &s, const char *who) {
    SCOPED_TRACE(who);
    if (s.mode_fields) vorSetMode(s.mode_fields);
    if (s.callback) vorSetErrorCallBack(quiet_callback);
    const uint32_t csr = _mm_getcsr();
    _mm_setcsr(0x1F80u | s.mxcsr_bits);
    const uint32_t mode = static_cast<uint32_t>(vorGetMode());
    const zarn_vor_callback_t cb = vorGetErrorCallBack();

    const std::map<long, zarn_vor_thread_state> before = team_states(4);
    g_piece_states.clear();
    Vectors v(1000);
    zarn_vor_serv_threader_s_2i_1o(state_kernel, 1000, v.a.data(), v.b.data(), v.y.data(), 1.0f);
    const uint32_t after_csr = _mm_getcsr();
    const std::map<long, zarn_vor_thread_state> after = team_states(4);
    _mm_setcsr(csr);

    ASSERT_EQ(g_piece_states.size(), 4u);
    for (const PieceState &p : g_piece_states) {
        EXPECT_EQ(p.mode, mode) << std::hex << "piece mode " << p.mode << ", caller " << mode;
        EXPECT_EQ(reinterpret_cast<void *>(p.callback), reinterpret_cast<void *>(cb));
        EXPECT_EQ(p.mxcsr & 0xFFC0u, (0x1F80u | s.mxcsr_bits) & 0xFFC0u) << std::hex << "piece MXCSR " << p.mxcsr;
    }
    EXPECT_EQ(static_cast<uint32_t>(vorGetMode()), mode);
    EXPECT_EQ(after_csr & 0xFFC0u, (0x1F80u | s.mxcsr_bits) & 0xFFC0u);
    const long me = syscall(SYS_gettid);
    int workers = 0;
    for (const auto &[tid, was] : before) {
        if (tid == me || after.count(tid) == 0) continue;
        ++workers;
        const zarn_vor_thread_state &now = after.at(tid);
        EXPECT_EQ(now.mode, was.mode) << std::hex << "worker's mode word";
        EXPECT_EQ(now.status, was.status);
        EXPECT_EQ(reinterpret_cast<void *>(now.callback), reinterpret_cast<void *>(was.callback));
        EXPECT_EQ(now.input, was.input);
        EXPECT_EQ(now.mxcsr, was.mxcsr) << std::hex << "worker's MXCSR";
    }
    EXPECT_GT(workers, 0) << "no worker served both snapshots";
}

// Thread A calls under state a and ends; then a new thread B, whose
// workers are A's old ones, calls under state b: for every field of the
// mode word that a worker could keep (accuracy, error handling,
// flush-to-zero), the callback and MXCSR.
TEST_F(VorThreader, PiecesRunUnderExactlyTheCallersState) {
    zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_VOR);
    const uint32_t ftz_daz = 0x8040u, round_up = 0x4000u, toward_zero = 0x6000u;
    struct {
        const char *what;
        CallerState a, b;
    } cases[] = {
        {"flush-to-zero on, then default", {VOR_HA | VOR_FTZDAZ_ON, false, 0}, {0, false, 0}},
        {"flush-to-zero off, then on", {VOR_FTZDAZ_OFF, false, 0}, {VOR_FTZDAZ_ON, false, 0}},
        {"LA and IGNORE, then default", {VOR_LA | VOR_ERRMODE_IGNORE, false, 0}, {0, false, 0}},
        {"EP, STDERR and a callback, then none",
         {VOR_EP | VOR_ERRMODE_STDERR | VOR_ERRMODE_CALLBACK, true, 0},
         {0, false, 0}},
        {"no callback, then one", {0, false, 0}, {VOR_LA, true, 0}},
        {"FTZ/DAZ and rounding up in MXCSR, then default", {0, false, ftz_daz | round_up}, {0, false, 0}},
        {"default, then rounding toward zero", {0, false, 0}, {0, false, toward_zero}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::thread a([&] {
            zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_VOR);
            call_under(c.a, "thread A");
        });
        a.join();
        std::thread b([&] {
            zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_VOR);
            call_under(c.b, "thread B");
        });
        b.join();
    }
}

// The fault as a user meets it: after a flush-to-zero call of one thread,
// a new thread's default-mode exponential keeps its denormal results on
// every piece (ZARN_NUM_THREADS=4 style).
TEST_F(VorThreader, FlushToZeroOfOneThreadNeverReachesAnother) {
    const int n = 1000000;
    std::thread a([&] {
        zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_VOR);
        std::vector<float> x(n, -100.0f), y(n);
        vmsExp(n, x.data(), y.data(), VOR_HA | VOR_FTZDAZ_ON);
        EXPECT_EQ(y[n - 1], 0.0f);
        std::vector<double> dx(n, -720.0), dy(n);
        vmdExp(n, dx.data(), dy.data(), VOR_LA | VOR_FTZDAZ_ON);
        EXPECT_EQ(dy[n - 1], 0.0);
    });
    a.join();
    std::thread b([&] {
        zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_VOR);
        std::vector<float> x(n, -100.0f), y(n);
        vsExp(n, x.data(), y.data());
        const float want = std::exp(-100.0f); // 3.78e-44, a denormal
        ASSERT_GT(want, 0.0f);
        int64_t zeros = 0, first = -1;
        for (int i = 0; i < n; ++i)
            if (y[i] != want && zeros++ == 0) first = i;
        EXPECT_EQ(zeros, 0) << "first wrong element " << first << ": " << y[first];
        std::vector<double> dx(n, -720.0), dy(n);
        vdExp(n, dx.data(), dy.data());
        zeros = 0;
        for (int i = 0; i < n; ++i) zeros += dy[i] == 0.0;
        EXPECT_EQ(zeros, 0);
        EXPECT_EQ(vorGetMode(), 0x1A02);
    });
    b.join();
}

} // namespace
