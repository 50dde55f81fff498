// Processor index of the vector functions: the override parser, detection
// on simulated processors (recorded CPUID/XGETBV values), and the column a
// process gets from its environment (ZARN_TEST_EXPECT_IDX, set together with
// ZARN_VOR_PROCESSOR_IDX or a branch by the ctest registrations in
// front_cpu.cmake; each runs in a fresh process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "serv/serv_internal.h"
#include "vor/front/vor_front.h"
#include "testutil.h"

namespace {

TEST(VorProcessorIndex, OverrideParser) {
    struct {
        const char *value;
        int idx;
    } cases[] = {
        {"0", 0},   {"1", 1},   {"2", 2},  {"7", 7},   {"9", 9},   {"05", 5},
        {"07", 7},  {"7x", 7}, // a second character that is no digit: the first digit
        {"123", 1},            // longer than two: the first digit alone
        {"8", -1},             // the unused column
        {"10", -1}, {"99", -1}, {"x", -1}, {" 7", -1}, {"-1", -1}, {"", -1},
    };
    for (auto &c : cases)
        EXPECT_EQ(zarn_vor_serv_parse_processor_override(c.value, static_cast<int>(strlen(c.value))), c.idx)
            << '"' << c.value << '"';
    EXPECT_EQ(zarn_vor_serv_parse_processor_override(nullptr, 3), -1);
}

// A simulated processor: CPUID leaves and XCR0.
struct SimCpu {
    const char *name;
    uint32_t l1_ecx, l1_edx, l7_ebx, lx_ecx;
    uint64_t xcr0;
    int expect;      // column detected
    int last_column; // highest column it can run
};
const SimCpu *g_sim = nullptr;

void sim_cpuid(uint32_t leaf, uint32_t, uint32_t r[4]) {
    r[0] = r[1] = r[2] = r[3] = 0;
    switch (leaf) {
    case 0:
        r[0] = 0xD;
        break;
    // every x86-64 processor has FXSAVE, on which the SSE bits of the
    // feature word depend
    case 1:
        r[2] = g_sim->l1_ecx;
        r[3] = g_sim->l1_edx | (1u << 24);
        break;
    case 7:
        r[1] = g_sim->l7_ebx;
        break;
    case 0x80000000u:
        r[0] = 0x80000008u;
        break;
    case 0x80000001u:
        r[2] = g_sim->lx_ecx;
        break;
    default:
        break;
    }
}
uint64_t sim_xgetbv(uint32_t) { return g_sim->xcr0; }

constexpr uint32_t kSse2 = 1u << 26;
constexpr uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kSse41 = 1u << 19, kSse42 = 1u << 20;
constexpr uint32_t kMovbe = 1u << 22, kOsxsave = 1u << 27, kAvx = 1u << 28;
constexpr uint32_t kBmi1 = 1u << 3, kAvx2 = 1u << 5, kBmi2 = 1u << 8;
constexpr uint32_t kLzcnt = 1u << 5;

TEST(VorProcessorIndex, SimulatedProcessors) {
    // The instruction-set switches of the service layer must not be computed
    // first under a simulated processor: read them on the real one now.
    zarn_serv_is_sse4_2_enabled();
    zarn_serv_is_avx_enabled();
    zarn_serv_is_avx2_enabled();
    zarn_serv_is_avx512_enabled();
    zarn_serv_cbwr_get_nolock(1);

    const uint32_t sse42 = kSse3 | kSsse3 | kSse41 | kSse42;
    const uint32_t avx = sse42 | kOsxsave | kAvx;
    const SimCpu cpus[] = {
        {"SSE2 only", 0, kSse2, 0, 0, 0, ZARN_VOR_COL_EX, ZARN_VOR_COL_E7},
        {"SSE3", kSse3, kSse2, 0, 0, 0, ZARN_VOR_COL_EX, ZARN_VOR_COL_E7},
        {"SSSE3", kSse3 | kSsse3, kSse2, 0, 0, 0, ZARN_VOR_COL_U8, ZARN_VOR_COL_U8},
        {"SSE4.1", kSse3 | kSsse3 | kSse41, kSse2, 0, 0, 0, ZARN_VOR_COL_Y8, ZARN_VOR_COL_Y8},
        {"SSE4.2", sse42, kSse2, 0, 0, 0, ZARN_VOR_COL_H8, ZARN_VOR_COL_H8},
        {"AVX", avx, kSse2, 0, 0, 0x7, ZARN_VOR_COL_E9, ZARN_VOR_COL_E9},
        {"AVX, OS without YMM state", avx, kSse2, 0, 0, 0x3, ZARN_VOR_COL_H8, ZARN_VOR_COL_H8},
        {"AVX2 without FMA", avx | kMovbe, kSse2, kBmi1 | kAvx2 | kBmi2, kLzcnt, 0x7, ZARN_VOR_COL_E9, ZARN_VOR_COL_E9},
    };
    for (const SimCpu &c : cpus) {
        SCOPED_TRACE(c.name);
        g_sim = &c;
        // the feature word is computed again for each processor
        zarn_serv_cpuid_set_hook(sim_cpuid, sim_xgetbv);
        __velgo_zarn_feature_indicator_x = 0;
        int detected = zarn_vor_serv_detect_from_features();
        int supported[10];
        for (int col = 0; col < 10; ++col) supported[col] = zarn_vor_serv_column_supported(col);
        zarn_serv_cpuid_set_hook(nullptr, nullptr);
        __velgo_zarn_feature_indicator_x = 0;
        EXPECT_EQ(detected, c.expect);
        for (int col = 0; col < 10; ++col) {
            if (col == ZARN_VOR_COL_UNUSED)
                EXPECT_FALSE(supported[col]);
            else
                EXPECT_EQ(supported[col] != 0, col <= c.last_column) << "column " << col;
        }
    }
}

TEST(VorProcessorIndex, ThisProcessor) {
    const bool avx512 = zarn_test_has_avx512();
    const bool avx2 = zarn_test_has_avx2_fma();
    if (getenv("ZARN_VOR_PROCESSOR_IDX") || getenv("ZARN_CBWR") || getenv("ZARN_ENABLE_INSTRUCTIONS"))
        GTEST_SKIP() << "column forced by the environment";
    int idx = zarn_vor_serv_cpu_detect();
    if (avx512)
        EXPECT_EQ(idx, ZARN_VOR_COL_Z0);
    else if (avx2)
        EXPECT_EQ(idx, ZARN_VOR_COL_L9);
    EXPECT_EQ(zarn_vor_serv_column_supported(ZARN_VOR_COL_Z0) != 0, avx512);
    EXPECT_EQ(zarn_vor_serv_column_supported(ZARN_VOR_COL_L9) != 0, avx2);
    // Detected once.
    EXPECT_EQ(zarn_vor_serv_cpu_detect(), idx);
}

// Registered by front_cpu.cmake with the environment to test (and
// ZARN_TEST_CBWR_SET, a branch code set through the API before the first
// detection); ZARN_TEST_EXPECT_IDX
// is a column, "auto" (what the features give), or "if-supported:<c>" (c when
// this processor can run it, else auto).
TEST(VorProcessorIndex, FromEnvironment) {
    const char *expect = getenv("ZARN_TEST_EXPECT_IDX");
    if (expect == nullptr) GTEST_SKIP() << "run by the registrations with an environment";
    std::string e = expect;
    if (const char *set = getenv("ZARN_TEST_CBWR_SET")) ASSERT_EQ(zarn_serv_cbwr_set(atoi(set)), 0);
    int want;
    if (e == "auto") {
        want = zarn_vor_serv_detect_from_features();
    } else if (e.rfind("if-supported:", 0) == 0) {
        int c = atoi(e.c_str() + 13);
        want = zarn_vor_serv_column_supported(c) ? c : zarn_vor_serv_detect_from_features();
    } else {
        want = atoi(e.c_str());
    }
    EXPECT_EQ(zarn_vor_serv_cpu_detect(), want);
}

} // namespace
