// Verbose switch, line and header formats, and the counter clock.
#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>
#include <string>

#include "serv/serv_core_internal.h"
#include "zarn_serv.h"

namespace {

// The text must be a number equal to 1 from end to end, in decimal or hexadecimal, with a sign or
// leading zeros allowed. A trailing blank or letter makes it 0, as does a null pointer.
TEST(VerboseParse, OnlyAWholeOneSwitchesOn) {
    struct Case {
        const char *text;
        int want;
    };
    // 18446744073709551617 is 2^64 + 1 and would become 1 if it wrapped in 64 bits;
    // 9223372036854775808 is 2^63, one past the signed range. Both must count as out of range.
    const Case cases[] = {
        {"1", 1},
        {"01", 1},
        {"0x1", 1},
        {"+1", 1},
        {"2", 0},
        {"1 ", 0},
        {"0", 0},
        {"", 0},
        {"-1", 0},
        {"1x", 0},
        {"on", 0},
        {"0x", 0},
        {"18446744073709551617", 0},
        {"9223372036854775808", 0},
        {"1.0", 0},
        {nullptr, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(zarn_serv_verbose_parse(c.text), c.want) << (c.text ? c.text : "null");
}

// The switch is read once per process, so each value needs a process of its own. The child reports
// through its exit code: the switch value when all is well, 20 when the two entry points return
// different pointers, 30 when the value changed. For "1" the variable is then set to "0", and the
// child must still exit with 1.
TEST(VerboseEnv, SwitchReadOnceFromTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *value;
        int want;
    };
    const Case cases[] = {{"1", 1}, {"2", 0}, {"0x1", 1}, {"1 ", 0}, {nullptr, 0}};
    for (const Case &c : cases)
        EXPECT_EXIT(
            {
                if (c.value)
                    setenv("ZARN_VERBOSE", c.value, 1);
                else
                    unsetenv("ZARN_VERBOSE");
                int *sw = zarn_serv_verbose_mode();
                if (sw != zarn_serv_iface_verbose_mode()) _exit(20);
                int first = *sw;
                setenv("ZARN_VERBOSE", c.want ? "0" : "1", 1); // not read again
                _exit(*zarn_serv_verbose_mode() == first ? first : 30);
            },
            ::testing::ExitedWithCode(c.want), "")
            << (c.value ? c.value : "unset");
}

// The pointer taken at the start sees later changes, so callers may keep it. Ending with 0 leaves
// the switch off for the tests that follow.
TEST(VerboseSwitch, SetAndRejectOtherValues) {
    int *sw = zarn_serv_verbose_mode();
    EXPECT_EQ(zarn_serv_verbose(1), 1);
    EXPECT_EQ(*sw, 1);
    EXPECT_EQ(zarn_serv_verbose(5), -1);
    EXPECT_EQ(*sw, 1) << "an invalid value leaves the switch";
    EXPECT_EQ(zarn_serv_verbose(-1), -1);
    EXPECT_EQ(zarn_serv_verbose(0), 0);
    EXPECT_EQ(*sw, 0);
}

// A value exactly on a boundary keeps the smaller unit: 1.0 is "1000.00ms" and 1e-6 is "1000ns",
// while 1.5 is "1.50s". Nanoseconds have no decimals, so 2e-10 shows as "0ns". Zero, negative
// values and NaN all print "0.00s".
TEST(VerboseFormat, TimeField) {
    struct Case {
        double s;
        const char *want;
    };
    const Case cases[] = {
        {0.00025, "250.00us"},    {1.5, "1.50s"}, {0.0005, "500.00us"}, {2e-10, "0ns"}, {0, "0.00s"},
        {1.0, "1000.00ms"},       {-3, "0.00s"},  {0.002, "2.00ms"},    {3e-9, "3ns"},  {1e-6, "1000ns"},
        {12345.678, "12345.68s"}, {NAN, "0.00s"},
    };
    char buf[64];
    for (const Case &c : cases) {
        zarn_serv_verbose_format_time(c.s, buf, sizeof buf);
        EXPECT_STREQ(buf, c.want) << c.s;
    }
}

TEST(VerboseFormat, StateFields) {
    char buf[400];
    // The four counts belong to BLAS, FFT, VOR and ROVIZUR in that order, and one is printed only
    // where it differs from the global count before it. With 8 and {2, 8, 8, 8} just ",BLAS:2" is
    // added. The thread number is padded to two places, hence the two blanks after TID:0.
    const int same[4] = {8, 8, 8, 8};
    zarn_serv_verbose_format_state(buf, sizeof buf, 2, 1, 1, 0, 8, same);
    EXPECT_STREQ(buf, " CNR:AUTO Dyn:1 FastMM:1 TID:0  NThr:8");
    const int blas2[4] = {2, 8, 8, 8};
    zarn_serv_verbose_format_state(buf, sizeof buf, 1, 0, 0, 12, 8, blas2);
    EXPECT_STREQ(buf, " CNR:OFF Dyn:0 FastMM:0 TID:12 NThr:8,BLAS:2");
    const int all[4] = {1, 2, 3, 4};
    zarn_serv_verbose_format_state(buf, sizeof buf, 5, 1, 1, 3, 8, all);
    EXPECT_STREQ(buf, " CNR:?5 Dyn:1 FastMM:1 TID:3  NThr:8,BLAS:1,FFT:2,VOR:3,ROVIZUR:4");
    // Cut, never overrun.
    char small[12];
    std::memset(small, 'x', sizeof small);
    // Twelve bytes hold 11 characters and the terminator. Code 13 is AVX512_TRV_E1, cut here after
    // "AVX512", which happens to read like the name of code 12. The fill of 'x' would show a
    // missing terminator.
    zarn_serv_verbose_format_state(small, sizeof small, 13, 1, 1, 0, 8, all);
    EXPECT_STREQ(small, " CNR:AVX512");

    // The index is the code. Codes without a name print a question mark and the value in
    // hexadecimal: 14 gives "?e", and -1 gives the 32 bits "?ffffffff".
    const char *names[] = {"?0",   "OFF",        "AUTO",   "COMPATIBLE",    "SSE2",
                           "?5",   "SSSE3",      "SSE4_1", "SSE4_2",        "AVX",
                           "AVX2", "AVX512_TRV", "AVX512", "AVX512_TRV_E1", "?e"};
    char scratch[31];
    for (int code = 0; code < 15; ++code) EXPECT_STREQ(zarn_serv_cbwr_name(code, scratch, sizeof scratch), names[code]);
    EXPECT_STREQ(zarn_serv_cbwr_name(-1, scratch, sizeof scratch), "?ffffffff");
}

TEST(VerboseFormat, Header) {
    char buf[400];
    // Version, build date, processor and clock differ between builds and machines, so they are
    // matched by pattern and not by value.
    const std::string prefix = R"(^ZARN_VERBOSE Velgo\(R\) ZARN \d+\.\d+( Update \d+)? Product build \d{8} )"
                               R"(for Velgo\(R\) 64 architecture Velgo\(R\) [^,]+ processors, Linux \d+\.\d\dGHz)";
    struct Case {
        int iface;
        const char *tail;
    };
    // Interface 0 adds no word, and an unknown value is shown in hexadecimal.
    const Case cases[] = {{1, " lp64 velgo_thread"},   {2, " ilp64 velgo_thread"},
                          {-1, " cdecl velgo_thread"}, {-2, " stdcall velgo_thread"},
                          {0, " velgo_thread"},        {0x1234, " iface1234 velgo_thread"}};
    const std::string threads = ", threads " + std::to_string(zarn_serv_get_max_threads()) + " from [^\n]+$";
    for (const Case &c : cases) {
        int n = zarn_serv_verbose_header(c.iface, buf, sizeof buf);
        EXPECT_EQ(n, (int)strlen(buf));
        EXPECT_TRUE(std::regex_search(buf, std::regex(prefix + c.tail + threads))) << buf;
    }
}

// The header appears once per process, so this test must be the first in its process to print a
// line. The second line goes through the other entry point and must not bring a second header,
// which shows that both share the same record of it.
TEST(VerboseLine, HeaderOnceThenLines) {
    testing::internal::CaptureStdout();
    zarn_serv_print_verbose_info(1, "SGEMM(N,N,2,2,2,0x1,0x2,2,0x3,2,0x4,0x5,2)", 0.00025);
    zarn_serv_iface_print_verbose_info(1, "DDOT(4,0x1,1,0x2,1)", 1.5);
    std::string out = testing::internal::GetCapturedStdout();
    std::string state =
        R"( CNR:\w+ Dyn:[01] FastMM:[01] TID:0  NThr:\d+(,BLAS:\d+)?(,FFT:\d+)?(,VOR:\d+)?(,ROVIZUR:\d+)?)";
    std::regex want("^ZARN_VERBOSE Velgo\\(R\\) ZARN [^\n]* lp64 velgo_thread, threads \\d+ from [^\n]+\n"
                    "ZARN_VERBOSE SGEMM\\(N,N,2,2,2,0x1,0x2,2,0x3,2,0x4,0x5,2\\) 250\\.00us" +
                    state +
                    "\n"
                    "ZARN_VERBOSE DDOT\\(4,0x1,1,0x2,1\\) 1\\.50s" +
                    state + "\n$");
    EXPECT_TRUE(std::regex_search(out, want)) << out;
}

TEST(VerboseLine, StateFollowsTheSettings) {
    // A BLAS domain count that differs from the global one is shown.
    int nthr = zarn_serv_get_max_threads();
    // With two threads a BLAS count of 2 would equal the global count and be left out of the line.
    if (nthr < 3) GTEST_SKIP() << "needs three or more threads";
    ASSERT_EQ(zarn_serv_domain_set_num_threads(2, ZARN_DOMAIN_BLAS), 1);
    testing::internal::CaptureStdout();
    zarn_serv_print_verbose_info(1, "X", 0.5);
    std::string out = testing::internal::GetCapturedStdout();
    // Setting 0 takes the domain's own count away, so later tests see the global one again.
    zarn_serv_domain_set_num_threads(0, ZARN_DOMAIN_BLAS);
    EXPECT_NE(out.find("ZARN_VERBOSE X 500.00ms CNR:"), std::string::npos) << out;
    EXPECT_NE(out.find(" NThr:" + std::to_string(nthr) + ",BLAS:2\n"), std::string::npos) << out;
}

// In a fresh process, threads printing their first lines at the same time
// print the header exactly once, before every line.
void concurrent_first_lines() {
    char path[] = "/tmp/zarn_verbose_XXXXXX";
    int fd = mkstemp(path);
    // Without this flush, text still buffered would be written to the file once descriptor 1
    // points there.
    fflush(stdout); // nothing written before belongs in the file
    if (fd < 0 || dup2(fd, 1) < 0) _exit(20);
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([] {
            for (int i = 0; i < 5; ++i) zarn_serv_print_verbose_info(1, "CALL", 1e-6);
        });
    for (auto &t : ts) t.join();
    fflush(stdout);
    // The stream is opened before unlink, so the data stays readable though the name is gone, and
    // no file is left behind on the exits below.
    std::ifstream in(path);
    unlink(path);
    std::string line;
    int headers = 0, lines = 0, first_is_header = -1;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only there, which makes this a test for a
        // prefix.
        bool header = line.rfind("ZARN_VERBOSE Velgo(R) ZARN ", 0) == 0;
        if (first_is_header < 0) first_is_header = header;
        if (header)
            ++headers;
        else if (line.rfind("ZARN_VERBOSE CALL 1000ns CNR:", 0) == 0)
            ++lines;
    }
    // Eight threads with five calls make 40 lines. Two lines run together would not both be
    // counted, so a total of 40 also shows that lines were written whole.
    if (headers != 1 || first_is_header != 1 || lines != 40) {
        // Goes to stderr because stdout now leads to the file.
        fprintf(stderr, "headers %d first %d lines %d\n", headers, first_is_header, lines);
        _exit(1);
    }
    _exit(0);
}

TEST(VerboseLine, HeaderOnceUnderConcurrentFirstCalls) {
    // This style runs the test program anew for the child, so the header has not been printed
    // there, whatever earlier tests did in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(concurrent_first_lines(), ::testing::ExitedWithCode(0), "");
}

double wall() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec * 1e-6;
}

TEST(Timers, CounterClockFollowsTheWallClock) {
    double ghz = zarn_serv_get_clocks_frequency();
    EXPECT_GT(ghz, 0.1);
    EXPECT_LT(ghz, 10.0);
    // The two clocks are read side by side at both ends of the pause, so the ratio compares nearly
    // the same interval. Over 100 ms the counter clock may be off by 5 percent.
    double d0 = zarn_serv_dsecnd(), w0 = wall();
    usleep(100000);
    double d1 = zarn_serv_dsecnd(), w1 = wall();
    EXPECT_NEAR((d1 - d0) / (w1 - w0), 1.0, 0.05);
    EXPECT_NEAR(zarn_serv_second(), zarn_serv_dsecnd(), 1.0);
    // The comparison is turned into 1 or 0: a later reading through the other entry point must not
    // lie before d1.
    EXPECT_DOUBLE_EQ(zarn_serv_iface_dsecnd() >= d1 ? 1 : 0, 1);

    uint64_t stored = 0;
    // The count is both returned and stored, and a null pointer is accepted when only the result
    // is wanted.
    uint64_t c = zarn_serv_get_cpu_clocks(&stored);
    EXPECT_EQ(c, stored);
    EXPECT_GT(zarn_serv_get_cpu_clocks(nullptr), c);
}

TEST(Timers, ProcessorSpeed) {
    double f = zarn_serv_get_cpu_frequency();
    EXPECT_GT(f, 0.2);
    EXPECT_LT(f, 10.0);
    double m = zarn_serv_get_max_cpu_frequency();
    EXPECT_GT(m, 0.2);
    EXPECT_LT(m, 10.0);
}

// The result is in MHz whatever the unit in the text: 3.20GHz gives 3200 and 1.50THz gives
// 1500000. Text with no frequency, or with a letter where a digit belongs, gives 0.
TEST(Timers, BrandStringFrequency) {
    struct Case {
        const char *brand16;
        double mhz;
    };
    const Case cases[] = {
        {"0 CPU @ 3.20GHz", 3200}, {"    @ 2400MHz   ", 2400}, {"xxx @ 1.50THz   ", 1500000}, {"    @ 0.80GHz   ", 800},
        {"ore Processor   ", 0},   {"2.0GHz          ", 0},    {"   x.20GHz      ", 0},       {"         @ 3.2GHz", 0},
    };
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(zarn_serv_brand_mhz(c.brand16), c.mhz) << c.brand16;
}

} // namespace
