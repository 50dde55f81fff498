// Thread control: parsers of the thread environment variables, precedence
// of the per-thread setting, the API, the environment and the OpenMP
// default, dynamic limits (topology, MPI), topology from the affinity mask
// and sysfs, the per-thread key and its cleanup.
#include <gtest/gtest.h>

#include <omp.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "serv/threads_internal.h"
#include "zarn_serv.h"

namespace {

// Checks how a thread count is chosen from environment text, API calls, the OpenMP default and the
// machine's topology, first parser by parser and then as a combined result. Tests on the Threads
// fixture share process-wide settings, so they start from cleared variables and a made-up machine.
// The environment is read at the first query and then kept, so variables must be set before that
// query, or the settings forgotten again. The topology tests use a temporary directory tree or the
// process's own affinity mask. The last test works on an environment set before the process
// started and skips itself without one.
const char *const kEnvVars[] = {"ZARN_NUM_THREADS",
                                "ZARN_NUM_STRIPES",
                                "ZARN_DOMAIN_NUM_THREADS",
                                "ZARN_DYNAMIC",
                                "OMP_NUM_THREADS",
                                "ZARN_MPI_PPN",
                                "VX_MPI_NUMBER_OF_MPI_PROCESSES_PER_NODE",
                                "VX_MPI_PIN_MAPPING",
                                "OMPI_COMM_WORLD_LOCAL_SIZE",
                                "MPI_LOCALNRANKS",
                                "VX_MPI_THREAD_LEVEL"};

// Gives a test cleared variables, no per-thread setting, one package with 8 cores, 16 logical CPUs
// and an OpenMP default of 16. With nothing else set the count is therefore 8 while dynamic is on
// and 16 while it is off, which tells the two apart.
class Threads : public ::testing::Test {
  protected:
    void SetUp() override {
        // Taken before machine() overwrites the OpenMP default, so that TearDown can restore it.
        saved_omp_ = omp_get_max_threads();
        for (const char *v : kEnvVars) unsetenv(v);
        // The per-thread setting wins over the other sources, so a leftover one would hide what a
        // test sets.
        zarn_serv_set_num_threads_local(0);
        machine(1, 8, 16, 16);
    }
    void TearDown() override {
        for (const char *v : kEnvVars) unsetenv(v);
        zarn_serv_set_num_threads_local(0);
        // Zeros end the replaced topology; the reset that follows drops what was cached from it.
        zarn_serv_threads_set_topology_for_tests(0, 0, 0);
        zarn_serv_threads_reset_for_tests();
        omp_set_num_threads(saved_omp_);
    }
    // Settings forgotten; the given topology and OpenMP default in force.
    static void machine(int packages, int physical, int logical, int omp_default) {
        // After this the next query reads the environment anew. API calls meant to count must come
        // after machine(), because the reset forgets them; variables may be set before or after
        // it, as long as no query has run.
        zarn_serv_threads_set_topology_for_tests(packages, physical, logical);
        zarn_serv_threads_reset_for_tests();
        omp_set_num_threads(omp_default);
    }
    // The last argument makes setenv replace an existing value, which tests that change a variable
    // halfway depend on.
    static void env(const char *name, const char *value) { setenv(name, value, 1); }
    int saved_omp_ = 1;
};

// ---------------------------------------------------------------- parsers

TEST(ThreadParsers, Counts) {
    // Null, empty and all-zero text mean unset (-1). Text with a character that is not a digit
    // counts as 1, even a leading blank or sign, so "4x" gives 1 and not 4. Values above INT_MAX
    // are held at INT_MAX.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"4", 4},
        {"007", 7},
        {"0", -1},
        {"000", -1},
        {"4x", 1},
        {" 4", 1},
        {"+4", 1},
        {"-1", 1},
        {"4,2", 1},
        {"", -1},
        {"99999999999", INT_MAX},
        {"2147483648", INT_MAX},
        {"2147483647", INT_MAX},
        {"12", 12},
    };
    for (const auto &c : cases) EXPECT_EQ(zarn_thr_parse_count(c.text), c.value) << c.text;
    EXPECT_EQ(zarn_thr_parse_count(nullptr), -1);
}

TEST(ThreadParsers, Stripes) {
    // Unlike a thread count, 0 is a value of its own here, and malformed text gives -1 instead of
    // 1.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"12", 12}, {"0", 0}, {"1a", -1}, {"", -1}, {" 3", -1}, {"-2", -1}, {"99999999999", INT_MAX},
    };
    for (const auto &c : cases) EXPECT_EQ(zarn_thr_parse_stripes(c.text), c.value) << c.text;
}

TEST(ThreadParsers, Dynamic) {
    // The word must be FALSE or false in one case throughout; "False" and "0" leave dynamic on.
    // Leading blanks and quotes are skipped and a blank or quote ends the word, so "FALSE junk" is
    // 0 but "FALSEx" is 1.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"FALSE", 0}, {"false", 0}, {"  FALSE", 0}, {"\"false\"", 0}, {"'FALSE' ", 0}, {"FALSE junk", 0}, {"False", 1},
        {"0", 1},     {"TRUE", 1},  {"", 1},        {"FALSEx", 1},    {"fals", 1},     {"\"\"", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(zarn_thr_parse_dynamic(c.text), c.value) << c.text;
}

TEST(ThreadParsers, DomainList) {
    struct Case {
        const char *text;
        int all, blas, fft, vor, rovizur;
    };
    // Columns give the stored count per domain, with -1 for none. Names must match whole and in
    // case, so blas and VORX are passed over. Repeated equals signs before a value are skipped,
    // but one inside it makes it malformed: "3=4" counts as 1. An empty name stops the parse and
    // keeps what was stored before, here the 2 for ALL.
    const Case cases[] = {
        {"ZARN_DOMAIN_ALL=2, ZARN_DOMAIN_BLAS=4", 2, 4, -1, -1, -1},
        {"ZARN_DOMAIN_VOR 3", -1, -1, -1, 3, -1},
        {"ZARN_DOMAIN_FFT=5;ZARN_DOMAIN_ROVIZUR=6", -1, -1, 5, -1, 6},
        {"\"ZARN_DOMAIN_BLAS\"=7", -1, 1, -1, -1, -1}, // the quote ends name and value
        {"'ZARN_DOMAIN_BLAS = 7'", -1, 7, -1, -1, -1},
        {"ZARN_DOMAIN_BLAS=x", -1, 1, -1, -1, -1}, // non-digit counts as 1
        {"ZARN_DOMAIN_BLAS=", -1, 1, -1, -1, -1},  // empty value counts as 1
        {"ZARN_DOMAIN_BLAS", -1, 1, -1, -1, -1},
        {"ZARN_DOMAIN_BLAS=0", -1, -1, -1, -1, -1},                   // below 1: not stored
        {"ZARN_DOMAIN_BLAS=3,ZARN_DOMAIN_BLAS=5", -1, 3, -1, -1, -1}, // first wins
        {"ZARN_DOMAIN_BLAS=0,ZARN_DOMAIN_BLAS=5", -1, 5, -1, -1, -1},
        {"=3, ZARN_DOMAIN_BLAS=4", -1, -1, -1, -1, -1}, // empty name ends the parse
        {"ZARN_DOMAIN_ALL=2 =3 ZARN_DOMAIN_BLAS=4", 2, -1, -1, -1, -1},
        {"ZARN_DOMAIN_blas=4, ZARN_DOMAIN_VORX=2, ZARN_DOMAIN_VOR=2", -1, -1, -1, 2, -1},
        {"ZARN_DOMAIN_ALL==3", 3, -1, -1, -1, -1},
        {"ZARN_DOMAIN_ALL=3=4", 1, -1, -1, -1, -1},
        {"ZARN_DOMAIN_ALL:3", -1, -1, -1, -1, -1}, // a colon does not end a name
        {"ZARN_DOMAIN_VOR=99999999999", -1, -1, -1, INT_MAX, -1},
        {"", -1, -1, -1, -1, -1},
        {" ,;:'\"", -1, -1, -1, -1, -1},
    };
    for (const auto &c : cases) {
        // Filled with 9 so that the parser has to write -1 itself for domains the text does not
        // mention.
        int counts[5] = {9, 9, 9, 9, 9};
        zarn_thr_parse_domains(c.text, counts);
        // The order here fixes the array index of a domain: 0 is ALL, then BLAS, FFT, VOR and
        // ROVIZUR.
        const int expected[5] = {c.all, c.blas, c.fft, c.vor, c.rovizur};
        for (int d = 0; d < 5; ++d) EXPECT_EQ(counts[d], expected[d]) << c.text << " domain " << d;
    }
}

TEST(ThreadParsers, MpiCounts) {
    // With pin 0 the whole text must be a number; a leading blank or plus is accepted, a trailing
    // blank is not, and overflow gives -1 instead of INT_MAX. With pin 1 the number must be
    // followed directly by a colon and the rest is ignored, so "2:0 1" gives 2 and "2" gives -1.
    const struct {
        const char *text;
        int pin;
        int value;
    } cases[] = {
        {"4", 0, 4},   {"0", 0, 0},   {"-2", 0, -1},          {"4x", 0, -1},   {"", 0, -1},     {" 4", 0, 4},
        {"+4", 0, 4},  {"4 ", 0, -1}, {"99999999999", 0, -1}, {"2:0 1", 1, 2}, {"2", 1, -1},    {"2:", 1, 2},
        {"0:1", 1, 0}, {":3", 1, -1}, {"x:3", 1, -1},         {"2 :3", 1, -1}, {"-1:3", 1, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zarn_thr_parse_mpi_count(c.text, c.pin), c.value) << c.text << " pin " << c.pin;
}

TEST(ThreadParsers, MpiThreadLevel) {
    // Empty text means unset (-1), while malformed or out-of-range text falls to level 0. Valid
    // levels run from 0 to 3.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"0", 0}, {"1", 1}, {"3", 3}, {"4", 0}, {"x", 0}, {"1x", 0}, {"", -1}, {"99999999999", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(zarn_thr_parse_mpi_thread_level(c.text), c.value) << c.text;
}

TEST_F(Threads, ProcessesPerNodeSearch) {
    struct Case {
        std::vector<std::pair<const char *, const char *>> vars;
        int ppn;
    };
    const std::string overlong(300, '1');
    // The variables are tried in a fixed order and the first positive count wins. A zero or
    // unusable value does not end the search: a pin mapping of "2" lacks its colon, so the 3 from
    // the next variable is used.
    const Case cases[] = {
        {{}, -1},
        {{{"MPI_LOCALNRANKS", "4"}}, 4},
        {{{"VX_MPI_PIN_MAPPING", "2:0 1"}}, 2},
        {{{"VX_MPI_PIN_MAPPING", "2"}}, -1},
        {{{"VX_MPI_PIN_MAPPING", "2"}, {"OMPI_COMM_WORLD_LOCAL_SIZE", "3"}}, 3},
        {{{"ZARN_MPI_PPN", "0"}, {"MPI_LOCALNRANKS", "5"}}, 5}, // a valid 0 passes on
        {{{"ZARN_MPI_PPN", "abc"}, {"MPI_LOCALNRANKS", "5"}}, 5},
        {{{"ZARN_MPI_PPN", "6"}, {"MPI_LOCALNRANKS", "5"}}, 6}, // order of the search
        {{{"VX_MPI_NUMBER_OF_MPI_PROCESSES_PER_NODE", "7"}, {"VX_MPI_PIN_MAPPING", "2:0"}}, 7},
        {{{"ZARN_MPI_PPN", overlong.c_str()}}, -1}, // overlong: unset
    };
    for (const auto &c : cases) {
        // Rows set different variables, so one left from the previous row could win the search.
        for (const char *v : kEnvVars) unsetenv(v);
        std::string trace;
        for (const auto &kv : c.vars) {
            env(kv.first, kv.second);
            // Cut to 20 characters to keep the 300-digit value out of the failure text.
            trace += std::string(kv.first) + "=" + std::string(kv.second).substr(0, 20) + " ";
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(zarn_thr_find_ppn(), c.ppn);
    }
    // zarn_serv_mpi_get_ppn searches once and keeps the answer.
    for (const char *v : kEnvVars) unsetenv(v);
    // Drops an answer that may already be cached; the next call then stores 4, and the later
    // change to 8 goes unseen.
    zarn_serv_threads_reset_for_tests();
    env("MPI_LOCALNRANKS", "4");
    EXPECT_EQ(zarn_serv_mpi_get_ppn(), 4);
    env("MPI_LOCALNRANKS", "8");
    EXPECT_EQ(zarn_serv_mpi_get_ppn(), 4);
}

// ---------------------------------------------------------------- precedence

TEST_F(Threads, EnvironmentCounts) {
    struct Case {
        const char *num_threads; // ZARN_NUM_THREADS or null
        const char *dynamic;     // ZARN_DYNAMIC or null
        int expected;            // 8 physical cores, OpenMP default 16
    };
    // The count comes from ZARN_NUM_THREADS or else the OpenMP default of 16, and is cut to the 8
    // cores while dynamic is on. So "12" gives 8, but 12 with FALSE. "0" and empty text count as
    // unset, while "4x" gives one thread.
    const Case cases[] = {
        {nullptr, nullptr, 8},       {nullptr, "FALSE", 16}, {nullptr, "false", 16}, {nullptr, "False", 8},
        {nullptr, "0", 8},           {"4x", nullptr, 1},     {"0", nullptr, 8},      {"0", "FALSE", 16},
        {"3", nullptr, 3},           {"12", nullptr, 8},     {"12", "FALSE", 12},    {"", "FALSE", 16},
        {"99999999999", nullptr, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.num_threads ? c.num_threads : "-") + " / " + (c.dynamic ? c.dynamic : "-"));
        for (const char *v : kEnvVars) unsetenv(v);
        if (c.num_threads) env("ZARN_NUM_THREADS", c.num_threads);
        if (c.dynamic) env("ZARN_DYNAMIC", c.dynamic);
        // Forgets the previous row's cached settings, so that the variables just set are read.
        machine(1, 8, 16, 16);
        EXPECT_EQ(zarn_serv_get_max_threads(), c.expected);
        // No domain count is set, so BLAS falls back to the global one.
        EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS), c.expected);
        // Of the values in the table, FALSE and false turn the flag off; "False", "0" and an unset
        // variable leave it on.
        EXPECT_EQ(zarn_serv_get_dynamic(),
                  c.dynamic && std::string(c.dynamic) != "False" && std::string(c.dynamic) != "0" ? 0 : 1);
    }
    // overlong value: unset
    for (const char *v : kEnvVars) unsetenv(v);
    // Were this text parsed, it would saturate at INT_MAX. With dynamic off no core limit hides
    // the difference, so 16 shows that the OpenMP default was used.
    env("ZARN_NUM_THREADS", std::string(256, '2').c_str());
    env("ZARN_DYNAMIC", "FALSE");
    machine(1, 8, 16, 16);
    EXPECT_EQ(zarn_serv_get_max_threads(), 16);
}

TEST_F(Threads, EnvironmentIsReadOnce) {
    env("ZARN_NUM_THREADS", "3");
    machine(1, 8, 16, 16);
    EXPECT_EQ(zarn_serv_get_max_threads(), 3);
    // No reset comes between this change and the next query, so the cached 3 must stay.
    env("ZARN_NUM_THREADS", "5");
    EXPECT_EQ(zarn_serv_get_max_threads(), 3);
}

TEST_F(Threads, ApiAndEnvironment) {
    // set before the first query: the API wins
    env("ZARN_NUM_THREADS", "6");
    machine(1, 8, 16, 16);
    zarn_serv_set_num_threads(2);
    EXPECT_EQ(zarn_serv_get_max_threads(), 2);
    // set after it: replaces the environment's value
    zarn_serv_set_num_threads(5);
    EXPECT_EQ(zarn_serv_get_max_threads(), 5);
    // Zero and negative counts are ignored by this setter and do not clear the stored 5.
    zarn_serv_set_num_threads(0);
    zarn_serv_set_num_threads(-3);
    EXPECT_EQ(zarn_serv_get_max_threads(), 5);

    // domain count 0 from the API: unset again, yet the environment cannot override it
    machine(1, 8, 16, 16);
    env("ZARN_NUM_THREADS", "6");
    EXPECT_EQ(zarn_serv_domain_set_num_threads(0, ZARN_DOMAIN_ALL), 1);
    // Turns the core limit off, so the fallback shows as the OpenMP default of 16 rather than 8.
    zarn_serv_set_dynamic(0);
    EXPECT_EQ(zarn_serv_get_max_threads(), 16);

    // The setter returns 1 when it accepts and 0 when it refuses. Domains 0 to 4 are valid and the
    // count may be 0 but not negative.
    const struct {
        int n, domain, result;
    } setters[] = {
        {3, 7, 0}, {-1, 1, 0}, {3, -1, 0}, {3, 5, 0}, {0, 4, 1}, {3, 1, 1},
    };
    for (const auto &s : setters)
        EXPECT_EQ(zarn_serv_domain_set_num_threads(s.n, s.domain), s.result) << s.n << " " << s.domain;
}

TEST_F(Threads, DomainCounts) {
    env("ZARN_DOMAIN_NUM_THREADS", "ZARN_DOMAIN_BLAS=3");
    machine(1, 8, 16, 16);
    zarn_serv_set_num_threads(6);
    // BLAS has its own count from the environment; VOR has none and takes the global 6 set through
    // the API.
    EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS), 3);
    EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR), 6);
    EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_ALL), 6);
    EXPECT_EQ(zarn_serv_domain_get_max_threads(42), 6); // unknown domain: the global count
    // dynamic limits apply to domain counts too
    EXPECT_EQ(zarn_serv_domain_set_num_threads(12, ZARN_DOMAIN_VOR), 1);
    // The limit is applied when the count is asked for, not when it is stored: 12 reads as 8 with
    // dynamic on and as 12 again once it is off.
    EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR), 8);
    zarn_serv_set_dynamic(0);
    EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR), 12);

    // ZARN_NUM_THREADS is read first and wins over ZARN_DOMAIN_ALL
    for (const char *v : kEnvVars) unsetenv(v);
    env("ZARN_NUM_THREADS", "2");
    env("ZARN_DOMAIN_NUM_THREADS", "ZARN_DOMAIN_ALL=5, ZARN_DOMAIN_VOR=4");
    machine(1, 8, 16, 16);
    EXPECT_EQ(zarn_serv_get_max_threads(), 2);
    EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR), 4);
    // FFT has no count of its own and falls back to the global 2, not to the 5 given for
    // ZARN_DOMAIN_ALL.
    EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_FFT), 2);
}

TEST_F(Threads, PerThreadSetting) {
    // The setter returns the previous setting, and 0 stands for none.
    EXPECT_EQ(zarn_serv_set_num_threads_local(5), 0);
    for (int d = 0; d <= 4; ++d) EXPECT_EQ(zarn_serv_domain_get_max_threads(d), 5);
    // even inside a parallel region, on the thread that set it
    std::atomic<int> master_count{-1}, worker_count{-1};
#pragma omp parallel num_threads(2)
    {
        const int n = zarn_serv_get_max_threads();
        if (omp_get_thread_num() == 0)
            master_count = n;
        else
            worker_count = n;
    }
    EXPECT_EQ(master_count.load(), 5);
    // The second thread has no setting of its own, so the rule for parallel regions applies to it.
    // The check is left out if that thread did not exist.
    if (worker_count.load() != -1) EXPECT_EQ(worker_count.load(), 1); // dynamic on, in parallel
    // another thread is unaffected
    int other = -1, other_default = -1;
    // The OpenMP default set by machine() belongs to the calling thread, so a new thread may start
    // with another one. The expected value is therefore taken from that thread and then limited to
    // the 8 cores.
    std::thread([&] {
        other_default = omp_get_max_threads();
        other = zarn_serv_get_max_threads();
    }).join();
    EXPECT_EQ(other, std::min(other_default, 8));
    // the previous value comes back; 0 and negative values mean no setting
    EXPECT_EQ(zarn_serv_set_num_threads_local(-2), 5);
    EXPECT_EQ(zarn_serv_get_max_threads(), 8);
    // The -2 was stored as given, although it counts as no setting, so this call returns it.
    EXPECT_EQ(zarn_serv_set_num_threads_local(0), -2);
    // wins over the API and the environment
    zarn_serv_set_num_threads(3);
    zarn_serv_set_num_threads_local(12);
    // 12 exceeds the 8 cores and still comes back whole with dynamic on: the per-thread setting is
    // exempt from that limit.
    EXPECT_EQ(zarn_serv_get_max_threads(), 12);
}

TEST_F(Threads, DynamicInsideParallelRegion) {
    // Four is below the 8 cores, so the core limit plays no part; a 1 seen inside the region comes
    // from being in parallel.
    zarn_serv_set_num_threads(4);
    std::atomic<int> seen_dynamic{0}, seen_fixed{0};
    omp_set_max_active_levels(1);
#pragma omp parallel num_threads(2)
    {
        if (zarn_serv_get_max_threads() == 1) ++seen_dynamic;
    }
    zarn_serv_set_dynamic(0);
#pragma omp parallel num_threads(2)
    {
        if (zarn_serv_get_max_threads() == 4) ++seen_fixed;
    }
    // Measures the team that the same request really gets, since OpenMP may supply fewer threads
    // than requested. The counters must equal this size, which means that no member saw a
    // different value.
    const int team = [] {
        int t = 1;
#pragma omp parallel num_threads(2)
        {
#pragma omp single
            t = omp_get_num_threads();
        }
        return t;
    }();
    EXPECT_EQ(seen_dynamic.load(), team);
    EXPECT_EQ(seen_fixed.load(), team);
    // outside any region
    EXPECT_EQ(zarn_serv_get_max_threads(), 4);
    EXPECT_EQ(zarn_serv_omp_in_parallel(), 0);
}

TEST_F(Threads, MpiLimits) {
    struct Case {
        std::vector<std::pair<const char *, const char *>> vars;
        int physical, omp_default;
        // Zero leaves the API uncalled, so the count comes from the environment or the OpenMP
        // default.
        int api_count; // > 0: zarn_serv_set_num_threads
        int mpi_safe;  // -1: not called
        int expected;
    };
    // With a usable thread level the cores are shared among the node's processes: 16 / 4 = 4, and
    // 16 / 32 is raised to 1. A smaller OpenMP default of 3 stays. With a process count but level
    // 0, 7 or none, the count is 1. An API count of 6 or a valid OMP_NUM_THREADS avoids the MPI
    // limit, and so does turning dynamic off.
    const Case cases[] = {
        {{{"MPI_LOCALNRANKS", "4"}, {"VX_MPI_THREAD_LEVEL", "1"}}, 16, 16, 0, -1, 4},
        {{{"MPI_LOCALNRANKS", "4"}, {"VX_MPI_THREAD_LEVEL", "1"}}, 16, 3, 0, -1, 3},
        {{{"MPI_LOCALNRANKS", "4"}}, 16, 16, 0, -1, 1},
        {{{"MPI_LOCALNRANKS", "4"}, {"VX_MPI_THREAD_LEVEL", "0"}}, 16, 16, 0, -1, 1},
        {{{"MPI_LOCALNRANKS", "4"}, {"VX_MPI_THREAD_LEVEL", "7"}}, 16, 16, 0, -1, 1},
        {{{"MPI_LOCALNRANKS", "4"}, {"OMP_NUM_THREADS", "16"}}, 16, 16, 0, -1, 16},
        {{{"MPI_LOCALNRANKS", "4"}, {"OMP_NUM_THREADS", "0"}}, 16, 16, 0, -1, 1},
        {{{"MPI_LOCALNRANKS", "4"}}, 16, 16, 6, -1, 6},
        {{{"MPI_LOCALNRANKS", "32"}, {"VX_MPI_THREAD_LEVEL", "3"}}, 16, 16, 0, -1, 1},
        {{{"VX_MPI_PIN_MAPPING", "2:0 1"}, {"VX_MPI_THREAD_LEVEL", "2"}}, 16, 16, 0, -1, 8},
        {{{"VX_MPI_PIN_MAPPING", "2"}}, 16, 16, 0, -1, 16},
        {{}, 16, 32, 0, 1, 16},
        {{{"MPI_LOCALNRANKS", "4"}}, 16, 32, 0, 1, 16},
        {{{"MPI_LOCALNRANKS", "4"}, {"VX_MPI_THREAD_LEVEL", "1"}}, 16, 32, 0, 0, 1},
        {{{"MPI_LOCALNRANKS", "4"}, {"ZARN_DYNAMIC", "FALSE"}}, 16, 16, 0, -1, 16},
    };
    for (const auto &c : cases) {
        for (const char *v : kEnvVars) unsetenv(v);
        std::string trace;
        for (const auto &kv : c.vars) {
            env(kv.first, kv.second);
            trace += std::string(kv.first) + "=" + kv.second + " ";
        }
        trace += "physical " + std::to_string(c.physical) + " omp " + std::to_string(c.omp_default);
        SCOPED_TRACE(trace);
        machine(1, c.physical, c.physical * 2, c.omp_default);
        // These calls have to follow machine(), whose reset would forget them.
        if (c.api_count > 0) zarn_serv_set_num_threads(c.api_count);
        // A 1 lifts the MPI limit and leaves the core limit, so 32 becomes 16 even with four
        // processes; a 0 forces one thread although the level variable would permit more.
        if (c.mpi_safe >= 0) zarn_serv_mpi_safe(c.mpi_safe);
        EXPECT_EQ(zarn_serv_get_max_threads(), c.expected);
    }
}

TEST_F(Threads, Stripes) {
    const struct {
        const char *env;
        int api_before;
        int expected;
    } cases[] = {
        {nullptr, -1, -1}, {"12", -1, 12}, {"0", -1, 0}, {"1a", -1, -1}, {"12", 4, 4}, {nullptr, -5, -1},
    };
    for (const auto &c : cases) {
        for (const char *v : kEnvVars) unsetenv(v);
        if (c.env) env("ZARN_NUM_STRIPES", c.env);
        machine(1, 8, 16, 16);
        zarn_serv_set_num_stripes(c.api_before);
        EXPECT_EQ(zarn_serv_get_num_stripes(), c.expected) << (c.env ? c.env : "-") << " " << c.api_before;
    }
    zarn_serv_set_num_stripes(7);
    EXPECT_EQ(zarn_serv_get_num_stripes(), 7);
}

TEST_F(Threads, PublicSpellings) {
    zarn_serv_set_dynamic(0);
    const int n2 = 2, n3 = 3, n4 = 4;
    // The lower-case, upper-case and trailing-underscore names take a pointer, the Fortran way of
    // passing arguments; the mixed-case name takes the value itself.
    zarn_set_num_threads(&n2);
    EXPECT_EQ(zarn_serv_get_max_threads(), 2);
    ZARN_SET_NUM_THREADS(&n3);
    EXPECT_EQ(zarn_serv_get_max_threads(), 3);
    zarn_set_num_threads_(&n4);
    EXPECT_EQ(zarn_serv_get_max_threads(), 4);
    ZARN_Set_Num_Threads(5);
    EXPECT_EQ(zarn_serv_get_max_threads(), 5);
    // A null pointer is ignored and the stored count of 5 stays.
    zarn_set_num_threads(nullptr);
    EXPECT_EQ(zarn_serv_get_max_threads(), 5);

    const int on = 1, off = 0, seven = 7;
    zarn_set_dynamic(&on);
    EXPECT_EQ(zarn_serv_get_dynamic(), 1);
    ZARN_SET_DYNAMIC(&off);
    EXPECT_EQ(zarn_serv_get_dynamic(), 0);
    zarn_set_dynamic_(&seven);
    // A nonzero value is reduced to 1, so the 7 does not come back.
    EXPECT_EQ(zarn_serv_get_dynamic(), 1);
    ZARN_Set_Dynamic(0);
    EXPECT_EQ(zarn_serv_get_dynamic(), 0);
    zarn_set_dynamic(nullptr);
    EXPECT_EQ(zarn_serv_get_dynamic(), 0);
    EXPECT_EQ(zarn_serv_get_thread_layer(), 0);
}

TEST_F(Threads, DynamicSetBeforeFirstQueryOverridesEnvironment) {
    env("ZARN_DYNAMIC", "FALSE");
    machine(1, 8, 16, 16);
    // Set before the first query, so the FALSE read later must not replace it. The count then
    // shows the core limit: 8 instead of 16.
    zarn_serv_set_dynamic(1);
    EXPECT_EQ(zarn_serv_get_dynamic(), 1);
    EXPECT_EQ(zarn_serv_get_max_threads(), 8);
}

TEST_F(Threads, ConcurrentFirstQueries) {
    env("ZARN_NUM_THREADS", "3");
    machine(1, 8, 16, 16);
    std::vector<std::thread> pool;
    // Workers count mismatches here, and the main thread checks the total after joining them all.
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i)
        pool.emplace_back([&] {
            // Eight threads may reach the first read together; none may see a half-read state such
            // as the OpenMP default instead of 3.
            if (zarn_serv_get_max_threads() != 3) ++wrong;
            if (zarn_serv_get_nlogicalcores() != 16) ++wrong;
        });
    for (auto &t : pool) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------- topology

class TempTree {
  public:
    TempTree() {
        // mkdtemp replaces the X characters in place, so this must be a writable array; root_
        // keeps a copy of the resulting path.
        char tmpl[] = "/tmp/zarn_topo_XXXXXX";
        root_ = mkdtemp(tmpl);
    }
    ~TempTree() { std::system(("rm -rf '" + root_ + "'").c_str()); }
    // A null package or core leaves that file out, which is how a test imitates a missing entry.
    void cpu(int n, const char *package, const char *core) {
        const std::string dir = root_ + "/cpu" + std::to_string(n);
        // mkdir creates one level at a time, so the CPU's directory has to come before its
        // topology directory.
        mkdir(dir.c_str(), 0700);
        mkdir((dir + "/topology").c_str(), 0700);
        if (package) write(dir + "/topology/physical_package_id", package);
        if (core) write(dir + "/topology/core_id", core);
    }
    const char *root() const { return root_.c_str(); }

  private:
    static void write(const std::string &path, const char *text) {
        FILE *f = std::fopen(path.c_str(), "w");
        // A failed ASSERT returns from this helper alone, which must therefore return void; the
        // test is marked as failed but the caller goes on.
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    std::string root_;
};

TEST(Topology, CountsDistinctPackagesAndCores) {
    TempTree t;
    // two packages; package 0 has cores 0 and 1 with two threads each,
    // package 1 has core 0 (same core id as in package 0) with one thread
    t.cpu(0, "0\n", "0\n");
    t.cpu(1, "0\n", "1\n");
    t.cpu(2, "0\n", "0\n");
    t.cpu(3, "0\n", "1\n");
    t.cpu(4, "1\n", "0\n");
    t.cpu(5, "1\n", "x\n");   // unreadable id
    t.cpu(6, "1\n", nullptr); // missing file
    struct Case {
        std::vector<int> cpus;
        int packages, cores, logical;
    };
    // A core is counted by package and core id together: CPUs 0 to 4 give the pairs (0,0), (0,1)
    // and (1,0), so 3 cores in 2 packages. If an id cannot be read, packages and cores both fall
    // to 1 while the number of CPUs is kept. An empty list gives 1 for all three.
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, 2, 3, 5},
        {{0, 2}, 1, 1, 2}, // an affinity mask of two siblings
        {{0, 1}, 1, 2, 2},
        {{4}, 1, 1, 1},
        {{0, 1, 5}, 1, 1, 3}, // anything unknown: 1
        {{0, 6}, 1, 1, 2},
        {{0, 9}, 1, 1, 2}, // CPU without a directory
        {{}, 1, 1, 1},
    };
    for (const auto &c : cases) {
        // Starts at zero, a result none of the rows expects, so the function has to write all
        // three entries.
        int out[3] = {0, 0, 0};
        zarn_thr_topology_of(t.root(), c.cpus.data(), (int)c.cpus.size(), out);
        std::string trace;
        for (int n : c.cpus) trace += std::to_string(n) + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(out[0], c.packages);
        // This is the total over all packages, not the cores per package.
        EXPECT_EQ(out[1], c.cores);
        EXPECT_EQ(out[2], c.logical);
    }
}

TEST(Topology, ThisProcess) {
    // Zeros turn the replaced topology off, and the reset makes the next query look at the real
    // machine.
    zarn_serv_threads_set_topology_for_tests(0, 0, 0);
    zarn_serv_threads_reset_for_tests();
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const int logical = CPU_COUNT(&set);
    // The logical count follows the affinity mask, so it can be lower than the number of CPUs in
    // the machine.
    EXPECT_EQ(zarn_serv_get_nlogicalcores(), logical);
    const int packages = zarn_serv_get_ncpus();
    const int per_package = zarn_serv_get_ncorespercpu();
    EXPECT_GE(packages, 1);
    EXPECT_GE(per_package, 1);
    // Several logical CPUs may share one core, so the product may be smaller; without
    // hyper-threading it must match exactly.
    EXPECT_LE(packages * per_package, logical);
    const int ht = zarn_serv_get_ht();
    EXPECT_TRUE(ht == 0 || ht == 1);
    if (ht == 0) EXPECT_EQ(packages * per_package, logical);
    std::printf("topology: %d package(s), %d core(s) per package, %d logical, HT %d\n", packages, per_package, logical,
                ht);
    zarn_serv_threads_reset_for_tests();
}

TEST_F(Threads, TopologyGetters) {
    machine(2, 16, 32, 4);
    EXPECT_EQ(zarn_serv_get_ncpus(), 2);
    // Cores per package are derived by division: 16 / 2 = 8.
    EXPECT_EQ(zarn_serv_get_ncorespercpu(), 8);
    EXPECT_EQ(zarn_serv_get_nlogicalcores(), 32);
    // 32 logical CPUs on 16 cores mean hyper-threading; 6 on 6 further down mean none.
    EXPECT_EQ(zarn_serv_get_ht(), 1);
    machine(1, 6, 6, 4);
    EXPECT_EQ(zarn_serv_get_ht(), 0);
    EXPECT_EQ(zarn_serv_get_ncorespercpu(), 6);
}

// ---------------------------------------------------------------- per-thread key cleanup

TEST_F(Threads, ThreadCleanupDeletesTheKey) {
    // With dynamic off, losing the setting shows as the OpenMP default of 16.
    zarn_serv_set_dynamic(0);
    EXPECT_EQ(zarn_serv_set_num_threads_local(5), 0);
    EXPECT_EQ(zarn_serv_get_max_threads(), 5);
    zarn_serv_thr_cleanup();
    // a new key is made on the next use; the old setting is gone
    EXPECT_EQ(zarn_serv_get_max_threads(), 16);
    // Returns 0 and not 5, because the setting went away with the deleted key.
    EXPECT_EQ(zarn_serv_set_num_threads_local(3), 0);
    EXPECT_EQ(zarn_serv_get_max_threads(), 3);
    zarn_serv_thr_cleanup();
    zarn_serv_thr_cleanup(); // nothing left to run
    // The 3 was dropped by the cleanup, so the previous value is 0 again.
    EXPECT_EQ(zarn_serv_set_num_threads_local(0), 0);
}

} // namespace

namespace {

// Run by the ctest entries of threads_env.cmake in a process whose
// environment was set before start: nothing is reset, the first read is the
// real one.  ZARN_TEST_PHYSICAL replaces the topology (one package) and
// ZARN_TEST_OMP_DEFAULT the OpenMP default before that first read.
TEST(ThreadsProcessEnv, MatchesExpectation) {
    const char *all = std::getenv("ZARN_TEST_EXPECT_MAX_THREADS");
    const char *blas = std::getenv("ZARN_TEST_EXPECT_BLAS_THREADS");
    const char *dynamic = std::getenv("ZARN_TEST_EXPECT_DYNAMIC");
    // GTEST_SKIP leaves the test here, so an ordinary run changes none of the settings below.
    if (!all && !blas && !dynamic) GTEST_SKIP() << "run by the environment tests only";
    // The expectations are those of a machine whose control group sets no
    // CPU quota, whatever the one running the test sets.
    zarn_serv_threads_set_cgroup_root_for_tests("/nonexistent/zarn-cgroup-root");
    // Must come before the first query, which would otherwise see the real machine. The logical
    // count is taken as twice the cores.
    if (const char *p = std::getenv("ZARN_TEST_PHYSICAL"))
        zarn_serv_threads_set_topology_for_tests(1, std::atoi(p), 2 * std::atoi(p));
    if (const char *d = std::getenv("ZARN_TEST_OMP_DEFAULT")) omp_set_num_threads(std::atoi(d));
    // Expectations are checked where their variable is given; the first query among them triggers
    // the read of the environment.
    if (all) EXPECT_EQ(zarn_serv_get_max_threads(), std::atoi(all));
    if (blas) EXPECT_EQ(zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS), std::atoi(blas));
    if (dynamic) EXPECT_EQ(zarn_serv_get_dynamic(), std::atoi(dynamic));
}

} // namespace
