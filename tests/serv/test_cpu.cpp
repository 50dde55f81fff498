// Processor detection on simulated processors (recorded CPUID/XGETBV values)
// and on this machine; ZARN_DEBUG_CPU_TYPE, ZARN_ENABLE_INSTRUCTIONS,
// ZARN_CBWR; the branch setter and the predicates.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "serv/cpu_internal.h"
#include "zarn_serv.h"
#include "testutil.h"

namespace {

// ---------------------------------------------------------------- simulated processors

struct SimCpu {
    const char *name;
    const char *vendor; // 12 characters
    // Reported as EAX of leaf 0. It also gates leaf 7 in sim_cpuid, so a processor with 5 here
    // reads zeros from leaf 7 whatever l7_ebx holds.
    uint32_t max_leaf;
    uint32_t l1_eax, l1_ecx, l1_edx;
    uint32_t l7_ebx, l7_ecx;
    uint32_t lx_ecx;
    // The register XGETBV returns, telling which register state the operating system saves: bits 0
    // to 2 are x87, SSE and YMM, bits 3 and 4 MPX, bits 5 to 7 the AVX-512 state. So 0x7 allows
    // AVX, and 0xe7 also AVX-512.
    uint64_t xcr0;
};

constexpr uint32_t B(int n) { return 1u << n; }

// leaf 1 EDX
constexpr uint32_t EDX_BASE = B(0) | B(15) | B(23) | B(24) | B(25) | B(26);
// leaf 1 ECX
constexpr uint32_t SSE3 = B(0), PCLMUL = B(1), SSSE3 = B(9), FMA = B(12), SSE41 = B(19), SSE42 = B(20), MOVBE = B(22),
                   POPCNT = B(23), AES = B(25), OSXSAVE = B(27), AVX = B(28), F16C = B(29);
// leaf 7 EBX
constexpr uint32_t BMI1 = B(3), AVX2 = B(5), BMI2 = B(8), MPX = B(14), A512F = B(16), A512DQ = B(17), A512PF = B(26),
                   A512ER = B(27), A512CD = B(28), A512BW = B(30), A512VL = B(31);
// leaf 0x80000001 ECX
constexpr uint32_t LZCNT = B(5), FMA4 = B(16);

// The masks build on each other, so a simulated processor with a newer instruction set also
// reports the older ones. OSXSAVE enters together with AVX because XGETBV may be used only when
// that bit is set.
constexpr uint32_t ECX_SSSE3 = SSE3 | SSSE3;
constexpr uint32_t ECX_SSE42 = ECX_SSSE3 | SSE41 | SSE42 | POPCNT | MOVBE | PCLMUL | AES;
constexpr uint32_t ECX_AVX = ECX_SSE42 | OSXSAVE | AVX | F16C;
constexpr uint32_t ECX_AVX2 = ECX_AVX | FMA;
constexpr uint32_t L7_AVX2 = BMI1 | BMI2 | AVX2;
constexpr uint32_t L7_AVX512 = L7_AVX2 | A512F | A512DQ | A512BW | A512VL | A512CD;

const char *const OTHER = "GenuineVelgo";
const char *const AMD = "AuthenticAMD";

const SimCpu kNoSsse3{"no_ssse3", OTHER, 7, 0x000206a7, SSE3, EDX_BASE, 0, 0, 0, 0};
const SimCpu kSsse3{"ssse3_only", OTHER, 7, 0x000206a7, ECX_SSSE3, EDX_BASE, 0, 0, 0, 0};
const SimCpu kSse41{"sse41", OTHER, 7, 0x000206a7, ECX_SSSE3 | SSE41, EDX_BASE, 0, 0, 0, 0};
const SimCpu kSse42{"sse42", OTHER, 7, 0x000206a7, ECX_SSE42, EDX_BASE, 0, 0, 0, 0};
const SimCpu kAvx{"avx", OTHER, 13, 0x000206a7, ECX_AVX, EDX_BASE, 0, 0, 0, 0x7};
// AVX is in CPUID, but 0x3 lacks the YMM bit, so detection has to stop at type 3 as for kSse42.
const SimCpu kAvxNoYmmState{"avx_os_without_ymm", OTHER, 13, 0x000206a7, ECX_AVX, EDX_BASE, 0, 0, 0, 0x3};
const SimCpu kAvx2{"avx2", OTHER, 13, 0x000306c3, ECX_AVX2, EDX_BASE, L7_AVX2, 0, LZCNT, 0x7};
// The ZMM state is enabled and AVX512F is present, yet without BW the processor must stay at type
// 5. The feature word still reports the AVX-512 bits it does have.
const SimCpu kAvx512NoBw{
    "avx512_without_bw", OTHER, 13, 0x00050654, ECX_AVX2, EDX_BASE, L7_AVX2 | A512F | A512DQ | A512VL, 0, LZCNT, 0xe7};
// Bit 1 of leaf 7 ECX is AVX512VBMI, which the detection table expects among the present features.
const SimCpu kAvx512{"avx512", OTHER, 13, 0x00050654, ECX_AVX2, EDX_BASE, L7_AVX512, B(1), LZCNT, 0xe7};
// Same CPUID words as kAvx512; only XCR0 differs. With 0x7 the ZMM state is not saved, so all the
// AVX-512 feature bits must come out clear.
const SimCpu kAvx512NoOs{
    "avx512_os_without_zmm", OTHER, 13, 0x00050654, ECX_AVX2, EDX_BASE, L7_AVX512, B(1), LZCNT, 0x7};
// Has F, CD, ER and PF but neither DQ nor BW, so the kernels of type 7 are out of reach and it
// counts as type 5.
const SimCpu kManyCore{"many_core_avx512",
                       OTHER,
                       13,
                       0x00050671,
                       ECX_AVX2,
                       EDX_BASE,
                       L7_AVX2 | A512F | A512CD | A512ER | A512PF,
                       0,
                       LZCNT,
                       0xe7};
const SimCpu kMpxNoDq{"mpx_without_avx512dq", OTHER, 13, 0x000506e3, ECX_AVX2, EDX_BASE, L7_AVX2 | MPX, 0, LZCNT, 0x1f};
// The signature 0x00600f12 has base family 0xf and extended family 6, which add up to family 0x15.
// It has AVX, FMA and FMA4 but an empty leaf 7, hence type 4 and no AVX2.
const SimCpu kAmdFma4{"amd_fma4", AMD, 13, 0x00600f12, ECX_AVX | FMA, EDX_BASE, 0, 0, LZCNT | FMA4, 0x7};
// Base family 0xf plus extended family 1 gives 0x10. It lacks SSSE3, so a test may ask for its
// identification but must not run full detection, which would end the process.
const SimCpu kAmdFamily10{"amd_family_10", AMD, 5, 0x00100f42, SSE3, EDX_BASE, 0, 0, LZCNT, 0};
// Differs from kSse42 in its signature and in lacking AES, which is enough to change the low-power
// feature bit and several predicates.
const SimCpu kLowPower{"low_power_core", OTHER, 7, 0x000106c2, ECX_SSE42 & ~AES, EDX_BASE, 0, 0, 0, 0};

// The processor both hooks answer for. The pointer is borrowed, so whatever is passed to simulate
// must outlive its use; the processors here have static storage for that reason. It is null until
// the first simulate, and the hooks do not check it.
const SimCpu *g_sim = nullptr;

// Leaves that are not modelled read as zeros, which detection takes as no features. Leaf 1 is
// answered whatever max_leaf says, so honouring the maximum there is left to the detector, and
// NoLeafOneMeansNoFeatures relies on that.
void sim_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t r[4]) {
    r[0] = r[1] = r[2] = r[3] = 0;
    const SimCpu &s = *g_sim;
    if (leaf == 0) {
        r[0] = s.max_leaf;
        // CPUID returns the vendor string in the order EBX, EDX, ECX, hence r[1], r[3], r[2].
        // "AuthenticAMD" is split into "Auth", "enti" and "cAMD".
        std::memcpy(&r[1], s.vendor, 4);
        std::memcpy(&r[3], s.vendor + 4, 4);
        std::memcpy(&r[2], s.vendor + 8, 4);
    } else if (leaf == 1) {
        r[0] = s.l1_eax;
        r[2] = s.l1_ecx;
        r[3] = s.l1_edx;
    } else if (leaf == 7 && subleaf == 0 && s.max_leaf >= 7) {
        r[1] = s.l7_ebx;
        r[2] = s.l7_ecx;
    } else if (leaf == 0x80000000u) {
        // The highest extended leaf has to be at least 0x80000001, or a detector that checks it
        // would never read lx_ecx.
        r[0] = 0x80000008u;
    } else if (leaf == 0x80000001u) {
        r[2] = s.lx_ecx;
    }
}

uint64_t sim_xgetbv(uint32_t) { return g_sim->xcr0; }

const char *const kEnvVars[] = {"ZARN_DEBUG_CPU_TYPE", "ZARN_ENABLE_INSTRUCTIONS", "ZARN_CBWR"};

void clear_env() {
    for (const char *v : kEnvVars) unsetenv(v);
}

// Detection keeps process-wide state, so each test starts and ends with the variables unset, the
// real CPUID and nothing detected. A test that changes any of these needs no cleanup of its own,
// but cases inside one test have to call simulate or env again.
class Cpu : public ::testing::Test {
  protected:
    void SetUp() override {
        clear_env();
        zarn_serv_cpuid_set_hook(nullptr, nullptr);
        zarn_serv_cpu_reset_for_tests();
    }
    void TearDown() override {
        zarn_serv_cpuid_set_hook(nullptr, nullptr);
        zarn_serv_cpu_reset_for_tests();
        clear_env();
    }
    // Detection state forgotten, the given processor simulated.
    static void simulate(const SimCpu &s) {
        // The pointer is set before the hooks that dereference it are installed, and the reset
        // comes last so that nothing remembered from the previous processor survives. The
        // environment is left alone: a variable set for one case still applies after the next
        // simulate.
        g_sim = &s;
        zarn_serv_cpuid_set_hook(sim_cpuid, sim_xgetbv);
        zarn_serv_cpu_reset_for_tests();
    }
    // The reset makes the next query read the new value. It also forgets a branch set through the
    // API, so call env before zarn_serv_cbwr_set, not after.
    static void env(const char *name, const char *value) {
        setenv(name, value, 1);
        zarn_serv_cpu_reset_for_tests();
    }
};

// Zero stands for not yet computed. ZARN_FEAT_COMPUTED is set in each computed word, so even a
// processor without any feature gives a nonzero result and is not computed again.
uint64_t features() {
    if (__velgo_zarn_feature_indicator_x == 0) __velgo_zarn_features_init_x();
    return __velgo_zarn_feature_indicator_x;
}

// ---------------------------------------------------------------- detection

struct DetectCase {
    const SimCpu *cpu;
    int type;         // plain detection and zarn_serv_cpu_detect
    // Finer than the type: kSsse3 and kSse41 are both type 2 but have the automatic branches 6 and
    // 7. Types 3, 4, 5 and 7 go with branches 8, 9, 10 and 12.
    int auto_branch;  // zarn_serv_cbwr_get_auto_branch
    uint64_t present; // feature bits that must be set
    uint64_t absent;  // feature bits that must be clear
};

TEST_F(Cpu, DetectsEverySimulatedProcessor) {
    const DetectCase cases[] = {
        {&kSsse3, 2, 6, ZARN_FEAT_SSSE3 | ZARN_FEAT_SSE2 | ZARN_FEAT_FXSAVE, ZARN_FEAT_SSE4_1 | ZARN_FEAT_AVX},
        {&kSse41, 2, 7, ZARN_FEAT_SSE4_1, ZARN_FEAT_SSE4_2},
        {&kSse42, 3, 8, ZARN_FEAT_SSE4_2 | ZARN_FEAT_POPCNT | ZARN_FEAT_AES | ZARN_FEAT_MOVBE, ZARN_FEAT_AVX},
        {&kAvx, 4, 9, ZARN_FEAT_AVX | ZARN_FEAT_F16C, ZARN_FEAT_AVX2 | ZARN_FEAT_FMA},
        {&kAvxNoYmmState, 3, 8, ZARN_FEAT_SSE4_2, ZARN_FEAT_AVX | ZARN_FEAT_F16C},
        {&kAvx2, 5, 10, ZARN_FEAT_MASK_AVX2, ZARN_FEAT_AVX512F},
        {&kAvx512NoBw, 5, 10, ZARN_FEAT_AVX512F | ZARN_FEAT_AVX512DQ | ZARN_FEAT_AVX512VL, ZARN_FEAT_AVX512BW},
        {&kAvx512, 7, 12, ZARN_FEAT_MASK_AVX512 | ZARN_FEAT_AVX512CD | ZARN_FEAT_AVX512VBMI, ZARN_FEAT_AVX512ER},
        {&kAvx512NoOs, 5, 10, ZARN_FEAT_MASK_AVX2,
         ZARN_FEAT_AVX512F | ZARN_FEAT_AVX512DQ | ZARN_FEAT_AVX512BW | ZARN_FEAT_AVX512VL | ZARN_FEAT_AVX512CD},
        {&kManyCore, 5, 10, ZARN_FEAT_AVX512F | ZARN_FEAT_AVX512ER | ZARN_FEAT_AVX512PF | ZARN_FEAT_AVX512CD,
         ZARN_FEAT_AVX512DQ | ZARN_FEAT_AVX512BW},
        {&kMpxNoDq, 5, 10, ZARN_FEAT_MPX, ZARN_FEAT_AVX512DQ},
        {&kAmdFma4, 4, 9, ZARN_FEAT_AVX | ZARN_FEAT_FMA, ZARN_FEAT_AVX2},
        {&kLowPower, 3, 8, ZARN_FEAT_LOWPOWER, ZARN_FEAT_AES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cpu->name);
        simulate(*c.cpu);
        // The order of the checks matters. Argument 0 only reads the stored type, which is -1
        // until zarn_serv_cpu_detect stores one, so the queries that must not store anything come
        // before that call.
        const uint64_t f = features();
        EXPECT_EQ(f & ZARN_FEAT_COMPUTED, ZARN_FEAT_COMPUTED);
        EXPECT_EQ(f & c.present, c.present);
        EXPECT_EQ(f & c.absent, 0u);
        EXPECT_EQ(zarn_serv_get_cpu_type(0), -1);
        EXPECT_EQ(zarn_serv_get_cpu_type(1), c.type);
        EXPECT_EQ(zarn_serv_get_cpu_type(0), -1); // plain detection does not cache
        EXPECT_EQ(zarn_serv_cbwr_get_auto_branch(), c.auto_branch);
        EXPECT_EQ(zarn_serv_cpu_detect(), c.type);
        EXPECT_EQ(zarn_serv_get_cpu_type(0), c.type);
        EXPECT_EQ(zarn_serv_cbwr_get(1), ZARN_CBWR_OFF);
        EXPECT_EQ(zarn_serv_velgo_cpu_true(), 1); // vendor-neutral
        EXPECT_EQ(zarn_serv_velgo_cpu(), 1);
    }
}

TEST_F(Cpu, NoLeafOneMeansNoFeatures) {
    // Every feature word is all ones while the highest leaf is 0. Since sim_cpuid would still hand
    // out leaf 1 and the extended leaf, an answer of just ZARN_FEAT_COMPUTED proves that the
    // detector looked at the maximum first.
    static const SimCpu empty{"max_leaf_0", OTHER, 0, 0, ~0u, ~0u, ~0u, ~0u, ~0u, ~0ull};
    simulate(empty);
    EXPECT_EQ(features(), ZARN_FEAT_COMPUTED);
}

// What a processor without SSSE3 meets first: messages 1210 and 1406 on
// standard output, exit code 1.
TEST_F(Cpu, ProcessorWithoutSsse3EndsTheProcess) {
    // The threadsafe style runs each child as a new execution of the test program. EXPECT_EXIT
    // matches only standard error, so the children first point descriptor 1 at descriptor 2 to
    // make the message on standard output visible to it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            simulate(kNoSsse3);
            zarn_serv_cpu_detect();
        },
        ::testing::ExitedWithCode(1), "minimum requirements(.|\n)*SSSE3");
    // A forced type cannot bring it back to life.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            simulate(kNoSsse3);
            env("ZARN_DEBUG_CPU_TYPE", "2");
            zarn_serv_cpu_detect();
        },
        ::testing::ExitedWithCode(1), "minimum requirements");
}

// Tests from the highest set down, because a processor with AVX-512 also passes the lower checks.
// The values are the types detection returns; 2 is what remains when SSE4.2 is missing.
int expected_native_type() {
    __builtin_cpu_init();
    if (zarn_test_has_avx512()) return 7;
    if (zarn_test_has_avx2_fma()) return 5;
    if (__builtin_cpu_supports("avx")) return 4;
    if (__builtin_cpu_supports("sse4.2")) return 3;
    return 2;
}

TEST_F(Cpu, DetectsThisMachine) {
    const int expected = expected_native_type();
    EXPECT_EQ(zarn_serv_cpu_detect(), expected);
    const uint64_t f = features();
    __builtin_cpu_init();
// A macro, not a function, because __builtin_cpu_supports accepts only a string literal. It may
// return any nonzero value for yes, so both sides are reduced to true or false before they are
// compared.
#define ZARN_CHECK_BIT(name, bit) EXPECT_EQ((f & (bit)) != 0, __builtin_cpu_supports(name) != 0) << name
    ZARN_CHECK_BIT("sse2", ZARN_FEAT_SSE2);
    ZARN_CHECK_BIT("sse3", ZARN_FEAT_SSE3);
    ZARN_CHECK_BIT("ssse3", ZARN_FEAT_SSSE3);
    ZARN_CHECK_BIT("sse4.1", ZARN_FEAT_SSE4_1);
    ZARN_CHECK_BIT("sse4.2", ZARN_FEAT_SSE4_2);
    ZARN_CHECK_BIT("popcnt", ZARN_FEAT_POPCNT);
    ZARN_CHECK_BIT("avx", ZARN_FEAT_AVX);
    ZARN_CHECK_BIT("avx2", ZARN_FEAT_AVX2);
    ZARN_CHECK_BIT("fma", ZARN_FEAT_FMA);
    ZARN_CHECK_BIT("avx512f", ZARN_FEAT_AVX512F);
    ZARN_CHECK_BIT("avx512bw", ZARN_FEAT_AVX512BW);
    ZARN_CHECK_BIT("avx512vl", ZARN_FEAT_AVX512VL);
#undef ZARN_CHECK_BIT
    // A type the processor lacks is never reported as runnable.
    EXPECT_EQ(zarn_cpu_type_runs_here(7), expected == 7 ? 1 : 0);
    EXPECT_EQ(zarn_cpu_type_runs_here(expected), 1);
    // Type 6 has no kernels, so it is not runnable on any machine, whatever was detected above.
    EXPECT_EQ(zarn_cpu_type_runs_here(6), 0);
}

// ---------------------------------------------------------------- ZARN_ENABLE_INSTRUCTIONS

TEST_F(Cpu, EnableInstructionsParser) {
    // Only exact names count: another case, a space at either end or a missing last character
    // gives -1. The levels use the numbering of the types, so "AVX512_TRV" is 6 and sorts below
    // "AVX512" at 7.
    const struct {
        const char *text;
        int level;
    } cases[] = {
        {"AVX512_TRV_E1", 8}, {"AVX512_TRV", 6}, {"AVX512", 7}, {"AVX2", 5},  {"AVX", 4},
        {"SSE4_2", 3},        {"avx2", -1},      {"AVX2 ", -1}, {" AVX", -1}, {"SSE4_1", -1},
        {"AVX512_TRV_E", -1}, {"", -1},          {"AVX5", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(zarn_cpu_parse_enable_instructions(c.text), c.level) << c.text;
}

TEST_F(Cpu, EnableInstructionsLowersDetection) {
    // The variable is a ceiling and cannot raise the type: kAvx2 with "AVX512" stays at 5. On
    // kAvx512 the ceiling "AVX512_TRV" is 6, which has no kernels, so the next lower type 5 is
    // taken. An unknown name such as "avx2" changes nothing.
    const struct {
        const SimCpu *cpu;
        const char *value;
        int type;
    } cases[] = {
        {&kAvx2, "AVX", 4},      {&kAvx2, "SSE4_2", 3}, {&kAvx2, "avx2", 5},         {&kAvx2, "AVX2", 5},
        {&kAvx2, "AVX512", 5},   {&kAvx512, "AVX2", 5}, {&kAvx512, "AVX512_TRV", 5}, {&kAvx512, "AVX512", 7},
        {&kAvx512, "SSE4_2", 3}, {&kSse42, "AVX", 3},   {&kSsse3, "SSE4_2", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cpu->name) + " " + c.value);
        simulate(*c.cpu);
        env("ZARN_ENABLE_INSTRUCTIONS", c.value);
        EXPECT_EQ(zarn_serv_cpu_detect(), c.type);
    }
}

TEST_F(Cpu, EnableInstructionsSwitches) {
    // The switches follow the variable, not the processor: kAvx2 reports AVX-512 as enabled under
    // "AVX512". The last two exclude each other for valid names, and an invalid name leaves all
    // five on.
    const struct {
        const char *value;
        int s42, avx, avx2, avx512, trv;
    } cases[] = {
        {"SSE4_2", 1, 0, 0, 0, 0},     {"AVX", 1, 1, 0, 0, 0},    {"AVX2", 1, 1, 1, 0, 0},
        {"AVX512_TRV", 1, 1, 1, 0, 1}, {"AVX512", 1, 1, 1, 1, 0}, {"AVX512_TRV_E1", 1, 1, 1, 0, 1},
        {"nonsense", 1, 1, 1, 1, 1},
    };
    simulate(kAvx2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        env("ZARN_ENABLE_INSTRUCTIONS", c.value);
        EXPECT_EQ(zarn_serv_is_sse4_2_enabled(), c.s42);
        EXPECT_EQ(zarn_serv_is_avx_enabled(), c.avx);
        EXPECT_EQ(zarn_serv_is_avx2_enabled(), c.avx2);
        EXPECT_EQ(zarn_serv_is_avx512_enabled(), c.avx512);
        EXPECT_EQ(zarn_serv_is_avx512_trv_enabled(), c.trv);
    }
}

TEST_F(Cpu, EnableInstructionsFunction) {
    // Level table on an AVX-512 processor before detection.
    const struct {
        const SimCpu *cpu;
        int level;
        int accepted;
        int type_after;
    } cases[] = {
        {&kAvx512, 0, 1, 3}, {&kAvx512, 1, 1, 4}, {&kAvx512, 2, 1, 5}, {&kAvx512, 3, 0, 7},
        {&kAvx512, 4, 1, 7}, {&kAvx512, 5, 0, 7}, {&kAvx512, 6, 0, 7}, {&kAvx512, -1, 0, 7},
        {&kAvx2, 3, 1, 5},   {&kAvx2, 5, 1, 5},   {&kAvx2, 0, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cpu->name) + " level " + std::to_string(c.level));
        simulate(*c.cpu);
        EXPECT_EQ(zarn_serv_enable_instructions(c.level), c.accepted);
        EXPECT_EQ(zarn_serv_cpu_detect(), c.type_after);
    }
    // After detection the switches change, the stored type does not.
    simulate(kAvx2);
    EXPECT_EQ(zarn_serv_cpu_detect(), 5);
    // The two queries now differ on purpose. zarn_serv_cpu_detect keeps the stored 5, so kernels
    // already chosen stay in use, while argument 1 detects afresh under the lowered switch and
    // gives 4.
    EXPECT_EQ(zarn_serv_enable_instructions(1), 1);
    EXPECT_EQ(zarn_serv_is_avx2_enabled(), 0);
    EXPECT_EQ(zarn_serv_cpu_detect(), 5);
    EXPECT_EQ(zarn_serv_get_cpu_type(1), 4);
    // Refused while ZARN_DEBUG_CPU_TYPE forces a type.
    simulate(kAvx2);
    env("ZARN_DEBUG_CPU_TYPE", "4");
    EXPECT_EQ(zarn_serv_enable_instructions(0), 0);
    EXPECT_EQ(zarn_serv_is_avx_enabled(), 1);
}

// ---------------------------------------------------------------- ZARN_DEBUG_CPU_TYPE

TEST_F(Cpu, DebugCpuTypeParser) {
    // The text is read as strtol does with base 0: "010" is octal and gives 8, leading blanks and
    // a sign are allowed, and trailing characters are ignored, so "0x" yields its leading 0.
    // Values outside the range of int are rejected. Negative numbers pass here and are turned down
    // later.
    const struct {
        const char *text;
        int ok;
        int value;
    } cases[] = {
        {"3", 1, 3},  {"0x4", 1, 4}, {"0X7", 1, 7},         {"010", 1, 8},          {" 5", 1, 5},
        {"+2", 1, 2}, {"-1", 1, -1}, {"5abc", 1, 5},        {"0x", 1, 0},           {"abc", 0, 0},
        {"", 0, 0},   {"x5", 0, 0},  {"99999999999", 0, 0}, {"-99999999999", 0, 0}, {"2147483647", 1, 2147483647},
    };
    for (const auto &c : cases) {
        // An arbitrary start value, so a parser that reports success without storing a result is
        // caught.
        int v = 12345;
        EXPECT_EQ(zarn_cpu_parse_debug_type(c.text, &v), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST_F(Cpu, DebugCpuTypeForcesASupportedType) {
    const struct {
        const SimCpu *cpu;
        const char *value;
        int type;
    } cases[] = {
        {&kAvx2, "3", 3},
        {&kAvx2, "0x4", 4},
        {&kAvx2, "2", 2},
        {&kAvx2, "5", 5},
        {&kAvx2, "abc", 5},
        {&kAvx2, "", 5},
        {&kAvx512, "7", 7},
        {&kAvx512, "5", 5},
        // types this processor cannot run are refused, as if unset
        {&kAvx2, "7", 5},
        {&kAvx512NoBw, "7", 5},
        {&kAvx512NoOs, "7", 5},
        {&kSse42, "4", 3},
        {&kSsse3, "5", 2},
        {&kAvxNoYmmState, "4", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cpu->name) + " " + c.value);
        simulate(*c.cpu);
        env("ZARN_DEBUG_CPU_TYPE", c.value);
        EXPECT_EQ(zarn_serv_get_cpu_type(1), c.type);
        EXPECT_EQ(zarn_serv_cpu_detect(), c.type);
    }
    // an overlong value counts as unset
    simulate(kAvx2);
    // Blanks in front of a number are normally accepted, so it is the length of 41 characters that
    // makes this value count as unset. Otherwise type 3 would be forced.
    env("ZARN_DEBUG_CPU_TYPE", (std::string(40, ' ') + "3").c_str());
    EXPECT_EQ(zarn_serv_cpu_detect(), 5);
}

TEST_F(Cpu, DebugCpuTypeWithoutKernelSetEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // These numbers belong to no kernel set at all, so the process ends, unlike type 7 on kAvx2,
    // which is quietly replaced by the detected type. The message shows the parsed number, so
    // "010" is reported as 8.
    const struct {
        const char *value;
        const char *message;
    } cases[] = {
        {"6", "Velgo ZARN ERROR: CPU 6 is not supported\\."},   {"0", "Velgo ZARN ERROR: CPU 0 is not supported\\."},
        {"9", "Velgo ZARN ERROR: CPU 9 is not supported\\."},   {"010", "Velgo ZARN ERROR: CPU 8 is not supported\\."},
        {"-3", "Velgo ZARN ERROR: CPU -3 is not supported\\."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EXIT(
            {
                dup2(2, 1);
                env("ZARN_DEBUG_CPU_TYPE", c.value);
                zarn_serv_cpu_detect();
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

// ---------------------------------------------------------------- ZARN_CBWR

TEST_F(Cpu, CbwrParser) {
    // One "BRANCH=" prefix is removed, and only one, and the rest must match a name exactly.
    // Anything unknown, including "OFF" and the empty text, becomes 2, which is AUTO, not an
    // error.
    const struct {
        const char *text;
        int code;
    } cases[] = {
        {"AUTO", 2},
        {"BRANCH=AUTO", 2},
        {"SSSE3", 6},
        {"SSE4_1", 7},
        {"SSE4_2", 8},
        {"AVX", 9},
        {"BRANCH=AVX", 9},
        {"AVX2", 10},
        {"AVX512_TRV", 11},
        {"AVX512", 12},
        {"AVX512_TRV_E1", 13},
        {"COMPATIBLE", 2},
        {"OFF", 2},
        {"avx2", 2},
        {"BRANCH=", 2},
        {"BRANCH=BRANCH=AVX", 2},
        {"AVX2,STRICT", 2},
        {"", 2},
        {"branch=AVX", 2},
    };
    for (const auto &c : cases) EXPECT_EQ(zarn_cpu_parse_cbwr(c.text), c.code) << c.text;
}

TEST_F(Cpu, CbwrValidation) {
    // The first number comes back unchanged when it does not exceed the second and tuned is 1, as
    // 9 does against 10; the other rows fall back to 2, AUTO. Codes 11 and 13 fall back even where
    // the second number is large enough, and so does 6 against a negative one.
    const struct {
        int r, c, tuned, result;
    } cases[] = {
        {6, 10, 1, 6},   {7, 10, 1, 7},  {8, 10, 1, 8},  {9, 10, 1, 9},  {10, 10, 1, 10},
        {12, 10, 1, 2},  {11, 10, 1, 2}, {13, 13, 1, 2}, {11, 12, 1, 2}, {13, 12, 1, 2},
        {12, 12, 1, 12}, {7, 6, 1, 2},   {10, 12, 0, 2}, {6, -4, 1, 2},
    };
    for (const auto &c : cases) EXPECT_EQ(zarn_cpu_cbwr_validate(c.r, c.c, c.tuned), c.result) << c.r << " " << c.c;
}

TEST_F(Cpu, CbwrEnvironment) {
    // A branch also fixes the type, so "SSE4_1" brings kAvx2 down to type 2. One the processor
    // cannot run becomes AUTO and keeps the detected type. The empty value gives 1, OFF, although
    // the parser alone would return 2 for it: it counts as unset before parsing.
    const struct {
        const SimCpu *cpu;
        const char *value;
        int branch;
        int type;
    } cases[] = {
        {&kAvx2, "BRANCH=AVX", 9, 4},   {&kAvx2, "AVX512", 2, 5},
        {&kAvx2, "COMPATIBLE", 2, 5},   {&kAvx2, "AUTO", 2, 5},
        {&kAvx2, "AVX2", 10, 5},        {&kAvx2, "SSE4_2", 8, 3},
        {&kAvx2, "SSE4_1", 7, 2},       {&kAvx2, "SSSE3", 6, 2},
        {&kAvx2, "AVX512_TRV", 2, 5},   {&kAvx512, "AVX512", 12, 7},
        {&kAvx512, "AVX512_TRV", 2, 7}, {&kAvx512, "AVX512_TRV_E1", 2, 7},
        {&kAvx512NoBw, "AVX512", 2, 5}, {&kSsse3, "SSE4_1", 2, 2},
        {&kSse41, "SSE4_1", 7, 2},      {&kAvx2, "", 1, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cpu->name) + " " + c.value);
        simulate(*c.cpu);
        env("ZARN_CBWR", c.value);
        EXPECT_EQ(zarn_serv_cbwr_get(1), c.branch);
        EXPECT_EQ(zarn_serv_cpu_detect(), c.type);
    }
    // An overlong value counts as unset.
    simulate(kAvx2);
    // At 210 characters the value is dropped before parsing. The expected OFF shows this, since a
    // value that was parsed but not recognised would give AUTO.
    env("ZARN_CBWR", (std::string("BRANCH=AVX") + std::string(200, ' ')).c_str());
    EXPECT_EQ(zarn_serv_cbwr_get(1), ZARN_CBWR_OFF);
    // The branch takes the lowered instruction sets into account.
    simulate(kAvx2);
    // Plain setenv is enough here, because the env call that follows resets the state once for
    // both variables. AVX2 then lies above the ceiling AVX, so the branch falls back to AUTO and
    // the type to 4.
    setenv("ZARN_CBWR", "AVX2", 1);
    env("ZARN_ENABLE_INSTRUCTIONS", "AVX");
    EXPECT_EQ(zarn_serv_cbwr_get(1), ZARN_CBWR_AUTO);
    EXPECT_EQ(zarn_serv_cpu_detect(), 4);
}

TEST_F(Cpu, CbwrGetter) {
    simulate(kAvx2);
    // Only 1 and -1 are valid arguments, others give -2. Argument -1 returns the stored value,
    // where OFF is 0, and argument 1 returns the public code, where OFF is 1. For a real branch
    // such as 9 the two agree.
    EXPECT_EQ(zarn_serv_cbwr_get(0), -2);
    EXPECT_EQ(zarn_serv_cbwr_get(2), -2);
    EXPECT_EQ(zarn_serv_cbwr_get(-1), 0);
    EXPECT_EQ(zarn_serv_cbwr_get(1), 1);
    EXPECT_EQ(zarn_serv_cbwr_get_nolock(1), 1);
    EXPECT_EQ(zarn_serv_cbwr_set(9), 0);
    EXPECT_EQ(zarn_serv_cbwr_get(-1), 9);
    EXPECT_EQ(zarn_serv_cbwr_get_nolock(1), 9);
}

TEST_F(Cpu, CbwrSetter) {
    // Before any detection on an AVX2 processor.
    const struct {
        int code;
        int result;
        int branch;
    } before[] = {
        {12, -3, 1}, {99, -4, 1}, {11, -3, 1}, {13, -3, 1}, {3, -3, 1},  {4, -3, 1},
        {5, -3, 1},  {-1, -4, 1}, {64, -4, 1}, {0, 0, 1},   {1, 0, 1},   {2, 0, 2},
        {6, 0, 6},   {7, 0, 7},   {8, 0, 8},   {9, 0, 9},   {10, 0, 10},
    };
    for (const auto &c : before) {
        SCOPED_TRACE(c.code);
        // A fresh start for each code, because one successful set would make the following
        // different codes fail with -8.
        simulate(kAvx2);
        EXPECT_EQ(zarn_serv_cbwr_set(c.code), c.result);
        EXPECT_EQ(zarn_serv_cbwr_get(1), c.branch);
    }
    // A branch set through the API before the environment was read is fixed.
    simulate(kAvx2);
    env("ZARN_CBWR", "AVX");
    EXPECT_EQ(zarn_serv_cbwr_set(10), 0);
    // Result -8 means too late to change. Repeating the branch in force is still allowed, so the
    // next call with 10 succeeds. The AVX in the environment never takes effect.
    EXPECT_EQ(zarn_serv_cbwr_set(9), -8);
    EXPECT_EQ(zarn_serv_cbwr_set(10), 0);
    EXPECT_EQ(zarn_serv_cbwr_get(1), 10);
    EXPECT_EQ(zarn_serv_cpu_detect(), 5);
    // A branch from ZARN_CBWR can still be replaced before the first detection.
    simulate(kAvx2);
    env("ZARN_CBWR", "AVX");
    EXPECT_EQ(zarn_serv_cbwr_get(1), 9);
    EXPECT_EQ(zarn_serv_cbwr_set(8), 0);
    EXPECT_EQ(zarn_serv_cpu_detect(), 3);
    // simulate does not touch the environment, and the block below needs the branch to be OFF.
    // With the variable left in place it would start from AVX.
    unsetenv("ZARN_CBWR");
    // After a dispatch with the branch OFF nothing changes.
    simulate(kAvx2);
    EXPECT_EQ(zarn_serv_cpu_detect(), 5);
    EXPECT_EQ(zarn_serv_cbwr_set(10), -8);
    EXPECT_EQ(zarn_serv_cbwr_set(1), -8); // OFF is stored as 0
    EXPECT_EQ(zarn_serv_cbwr_set(0), 0);
    EXPECT_EQ(zarn_serv_cbwr_get(1), 1);
    // Pinned branches fix the type.
    const struct {
        // Codes 6 and 7 share type 2, since there is no separate type for SSE4.1. Code 2, AUTO,
        // pins nothing and gives the detected 5.
        int code;
        int type;
    } pins[] = {{6, 2}, {7, 2}, {8, 3}, {9, 4}, {10, 5}, {2, 5}};
    for (const auto &p : pins) {
        SCOPED_TRACE(p.code);
        simulate(kAvx2);
        ASSERT_EQ(zarn_serv_cbwr_set(p.code), 0);
        EXPECT_EQ(zarn_serv_cpu_detect(), p.type);
    }
    simulate(kAvx512);
    EXPECT_EQ(zarn_serv_cbwr_set(12), 0);
    EXPECT_EQ(zarn_serv_cpu_detect(), 7);
    simulate(kAvx512);
    // Codes 11 and 13 are refused even on an AVX-512 processor.
    EXPECT_EQ(zarn_serv_cbwr_set(11), -3);
    EXPECT_EQ(zarn_serv_cbwr_set(13), -3);
    simulate(kSsse3);
    // A refused call does not fix the branch, so the valid code 6 is still accepted right after
    // it.
    EXPECT_EQ(zarn_serv_cbwr_set(7), -3);
    EXPECT_EQ(zarn_serv_cbwr_set(6), 0);
}

// ---------------------------------------------------------------- predicates

TEST_F(Cpu, Predicates) {
    struct Row {
        const SimCpu *cpu;
        int jub, rul, bulldozer, barcelona, ptz, vemo42, vemo3, micro;
    };
    // With the branch OFF the answers come from the features: jub starts at SSE4.1, rul at SSE4.2.
    // The last column goes from 0x20 to 0x21 with SSE4.1, to 0x40 with SSE4.2 and 0x42 with AES as
    // well, is 0x80 for AVX without AVX2, and 0 from AVX2 on. kLowPower has SSE4.2 but answers 0
    // in the vemo42 column.
    const Row rows[] = {
        {&kSsse3, 0, 0, 0, 0, 0, 0, 0, 0x20},   {&kSse41, 1, 0, 0, 0, 0, 0, 0, 0x21},
        {&kSse42, 1, 1, 0, 0, 0, 1, 1, 0x42},   {&kLowPower, 1, 1, 0, 0, 0, 0, 1, 0x40},
        {&kAvx, 1, 1, 0, 0, 0, 1, 1, 0x80},     {&kAvx2, 1, 1, 0, 0, 0, 1, 1, 0},
        {&kMpxNoDq, 1, 1, 0, 0, 1, 1, 1, 0},    {&kAvx512, 1, 1, 0, 0, 0, 1, 1, 0},
        {&kAmdFma4, 1, 1, 1, 0, 0, 1, 1, 0x80},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.cpu->name);
        simulate(*r.cpu);
        EXPECT_EQ(zarn_serv_cpuhasjub_true(), r.jub);
        EXPECT_EQ(zarn_serv_cpuhasjub(), r.jub);
        EXPECT_EQ(zarn_serv_cpuhasrul(), r.rul);
        EXPECT_EQ(zarn_serv_cpuisbulldozer(), r.bulldozer);
        EXPECT_EQ(zarn_serv_cpuisitbarcelona(), r.barcelona);
        EXPECT_EQ(zarn_serv_cpuisptz(), r.ptz);
        EXPECT_EQ(zarn_serv_cpuisvemosse4_2(), r.vemo42);
        EXPECT_EQ(zarn_serv_cpuisvemossse3(), r.vemo3);
        EXPECT_EQ(zarn_serv_cpuiswmb(), 0);
        EXPECT_EQ(zarn_serv_get_microarchitecture(), r.micro);
    }
    // The family test reads only the identification (this processor has no
    // SSSE3, and no detection is needed to answer).
    simulate(kAmdFamily10);
    EXPECT_EQ(zarn_serv_cpuisitbarcelona(), 1);
    EXPECT_EQ(zarn_serv_cpuisbulldozer(), 0);
}

TEST_F(Cpu, PredicatesUnderAPinnedBranch) {
    simulate(kAmdFma4);
    // Code 7 is SSE4_1. The processor must now look no better than that branch: predicates that
    // were 1 for kAmdFma4 drop to 0, and the microarchitecture is the 0x21 of kSse41.
    // zarn_serv_velgo_cpu still answers 1.
    ASSERT_EQ(zarn_serv_cbwr_set(7), 0);
    EXPECT_EQ(zarn_serv_cpuisbulldozer(), 0);
    EXPECT_EQ(zarn_serv_cpuisitbarcelona(), 0);
    EXPECT_EQ(zarn_serv_cpuisvemosse4_2(), 0);
    EXPECT_EQ(zarn_serv_cpuisvemossse3(), 0);
    EXPECT_EQ(zarn_serv_cpuhasjub(), 1);
    EXPECT_EQ(zarn_serv_cpuhasrul(), 0);
    EXPECT_EQ(zarn_serv_velgo_cpu(), 1);
    EXPECT_EQ(zarn_serv_get_microarchitecture(), 0x21);

    simulate(kSse42);
    ASSERT_EQ(zarn_serv_cbwr_set(8), 0);
    EXPECT_EQ(zarn_serv_cpuhasrul(), 1);
    EXPECT_EQ(zarn_serv_get_microarchitecture(), 0x40); // AES counts only with the branch OFF

    simulate(kSse42);
    // Code 6, SSSE3, hides the SSE4.1 this processor has, so jub turns 0 where the branch 8 above
    // still left rul at 1.
    ASSERT_EQ(zarn_serv_cbwr_set(6), 0);
    EXPECT_EQ(zarn_serv_cpuhasjub(), 0);
    EXPECT_EQ(zarn_serv_get_microarchitecture(), 0x20);
}

TEST_F(Cpu, FeatureNames) {
    // The argument is a bit number, not a mask. Numbers without a name give a null pointer, inside
    // the range (25) as well as at its ends, so callers have to check before printing.
    EXPECT_STREQ(zarn_cpu_feature_name(16), "AVX");
    EXPECT_STREQ(zarn_cpu_feature_name(10), "SSE4.2");
    EXPECT_STREQ(zarn_cpu_feature_name(39), "AVX512VBMI");
    EXPECT_EQ(zarn_cpu_feature_name(0), nullptr);
    EXPECT_EQ(zarn_cpu_feature_name(25), nullptr);
    EXPECT_EQ(zarn_cpu_feature_name(40), nullptr);
    EXPECT_EQ(zarn_cpu_feature_name(-1), nullptr);
}

TEST_F(Cpu, ConcurrentFirstDetection) {
    for (const char *branch : {"", "AVX", "SSE4_2"}) {
        SCOPED_TRACE(branch);
        simulate(kAvx2);
        env("ZARN_CBWR", branch);
        // The first letter is enough to tell the three values apart: "AVX" gives type 4, "SSE4_2"
        // type 3, and the empty value leaves the branch OFF with the detected 5.
        const int expected = branch[0] == 'A' ? 4 : branch[0] == 'S' ? 3 : 5;
        std::atomic<int> wrong{0};
        std::vector<std::thread> pool;
        // The variable is set before any thread starts, because changing the environment while
        // another thread reads it is undefined. Eight threads then race to be the first to detect,
        // and each must see the final type, never a half-finished state.
        for (int i = 0; i < 8; ++i)
            pool.emplace_back([&] {
                if (zarn_serv_cpu_detect() != expected) ++wrong;
                if (zarn_serv_cpuhasrul() != (expected >= 3)) ++wrong;
            });
        // The threads hold references to wrong and expected, so they must end before these go out
        // of scope. Destroying a thread that is still joinable would also end the program.
        for (auto &t : pool) t.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}

// ---------------------------------------------------------------- fresh processes

// Run by the ctest entries of cpu_env.cmake in a process whose environment
// was set before start: nothing is reset, the first read is the real one.
TEST(CpuProcessEnv, MatchesExpectation) {
    // Uses TEST rather than the Cpu fixture, whose SetUp would unset the very variables under
    // test. Without an expectation in the environment the test is skipped, so a normal run does
    // not fail here.
    const char *type = std::getenv("ZARN_TEST_EXPECT_CPU_TYPE");
    const char *branch = std::getenv("ZARN_TEST_EXPECT_CBWR");
    if (!type && !branch) GTEST_SKIP() << "run by the environment tests only";
    if (branch) EXPECT_EQ(zarn_serv_cbwr_get(1), std::atoi(branch));
    if (type) {
        // "native" stands for whatever this machine supports, for environments that should not
        // change the type; any other text is read as the number of the expected type.
        const int expected = std::strcmp(type, "native") == 0 ? expected_native_type() : std::atoi(type);
        EXPECT_EQ(zarn_serv_cpu_detect(), expected);
    }
}

} // namespace
