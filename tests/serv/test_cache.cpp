// Data cache sizes: leaf 4 on simulated processors, the extended leaves and
// /sys when leaf 4 is empty, and the fixed sizes of the reproducible branches.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "serv/cpu_internal.h"
#include "serv/serv_core_internal.h"
#include "zarn_serv.h"

namespace {

using Regs = std::array<uint32_t, 4>;
// The simulated processor: (leaf, subleaf) -> registers; absent -> zeros.
std::map<std::pair<uint32_t, uint32_t>, Regs> g_cpu;

void fake_cpuid(uint32_t leaf, uint32_t sub, uint32_t regs[4]) {
    auto it = g_cpu.find({leaf, sub});
    Regs r = it == g_cpu.end() ? Regs{0, 0, 0, 0} : it->second;
    for (int i = 0; i < 4; ++i) regs[i] = r[i];
}
uint64_t fake_xgetbv(uint32_t) { return 0x7; }

// A deterministic-cache-leaf entry: type (1 data, 2 instruction, 3 unified).
Regs cache_entry(int type, int level, int ways, int line, int sets) {
    return Regs{(uint32_t)(type | (level << 5)), (uint32_t)(((ways - 1) << 22) | (line - 1)), (uint32_t)(sets - 1), 0};
}

// A /sys cache directory of index<i>/{type,level,size} files.
std::string make_sysfs_tree(const std::vector<std::array<std::string, 3>> &entries) {
    char tmpl[] = "/tmp/zarn_cache_XXXXXX";
    if (!mkdtemp(tmpl)) return "/nonexistent/zarn";
    std::string root = tmpl;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string d = root + "/index" + std::to_string(i);
        mkdir(d.c_str(), 0700);
        std::ofstream(d + "/type") << entries[i][0] << "\n";
        std::ofstream(d + "/level") << entries[i][1] << "\n";
        std::ofstream(d + "/size") << entries[i][2] << "\n";
    }
    return root;
}

// Every case runs on the simulated processor and a /sys directory of its
// own (none unless the case makes one), so nothing depends on the host.
class Cache : public ::testing::Test {
  protected:
    void SetUp() override {
        g_cpu.clear();
        zarn_serv_cpuid_set_hook(fake_cpuid, fake_xgetbv);
        zarn_serv_cpu_reset_for_tests();
        zarn_serv_cache_set_sysfs_root("/nonexistent/zarn");
        zarn_serv_cache_reset();
    }
    void TearDown() override {
        zarn_serv_cpuid_set_hook(nullptr, nullptr);
        zarn_serv_cpu_reset_for_tests();
        zarn_serv_cache_set_sysfs_root(nullptr);
        zarn_serv_cache_reset();
        if (!sysfs_.empty()) std::system(("rm -rf " + sysfs_).c_str());
    }
    void use_sysfs(const std::vector<std::array<std::string, 3>> &entries) {
        sysfs_ = make_sysfs_tree(entries);
        zarn_serv_cache_set_sysfs_root(sysfs_.c_str());
    }
    std::string sysfs_;
    std::array<long, 5> info() {
        std::array<long, 5> out{};
        EXPECT_EQ(zarn_serv_cache_info(out.data()), 5);
        return out;
    }
};

TEST_F(Cache, Leaf4WalkSkipsInstructionCaches) {
    g_cpu[{0, 0}] = {0xd, 0, 0, 0};
    g_cpu[{4, 0}] = cache_entry(1, 1, 8, 64, 64);     // 32 KiB
    g_cpu[{4, 1}] = cache_entry(2, 1, 8, 64, 64);     // instruction
    g_cpu[{4, 2}] = cache_entry(3, 2, 16, 64, 1024);  // 1 MiB
    g_cpu[{4, 3}] = cache_entry(3, 3, 11, 64, 57344); // 38.5 MiB
    EXPECT_EQ(info(), (std::array<long, 5>{3, 32768, 1048576, 40370176, 0}));
    EXPECT_EQ(zarn_serv_get_cache_size(0), 40370176);
    EXPECT_EQ(zarn_serv_get_cache_size(1), 32768);
    EXPECT_EQ(zarn_serv_get_cache_size(3), 40370176);
    EXPECT_EQ(zarn_serv_get_cache_size(4), -1);
    EXPECT_EQ(zarn_serv_get_cache_size(-1), -1);
}

TEST_F(Cache, AtMostFourCaches) {
    g_cpu[{0, 0}] = {0xd, 0, 0, 0};
    for (uint32_t s = 0; s < 6; ++s) g_cpu[{4, s}] = cache_entry(1, 1 + (int)s, 1, 64, 1 << s);
    EXPECT_EQ(info(), (std::array<long, 5>{4, 64, 128, 256, 512}));
}

TEST_F(Cache, ExtendedTopologyLeafWhenLeaf4IsEmpty) {
    g_cpu[{0, 0}] = {0x10, 0, 0, 0};
    g_cpu[{0x80000000u, 0}] = {0x80000023u, 0, 0, 0};
    g_cpu[{0x80000001u, 0}] = {0, 0, 1u << 22, 0};
    g_cpu[{0x8000001Du, 0}] = cache_entry(1, 1, 8, 64, 64);
    g_cpu[{0x8000001Du, 1}] = cache_entry(2, 1, 8, 64, 64);
    g_cpu[{0x8000001Du, 2}] = cache_entry(3, 2, 8, 64, 1024);
    g_cpu[{0x8000001Du, 3}] = cache_entry(3, 3, 16, 64, 32768);
    EXPECT_EQ(info(), (std::array<long, 5>{3, 32768, 524288, 33554432, 0}));
}

TEST_F(Cache, LegacyAmdLeavesWithoutTopologyExtensions) {
    g_cpu[{0, 0}] = {0x10, 0, 0, 0};
    g_cpu[{0x80000000u, 0}] = {0x8000001Fu, 0, 0, 0};
    g_cpu[{0x80000005u, 0}] = {0, 0, 64u << 24, 0};
    g_cpu[{0x80000006u, 0}] = {0, 0, 512u << 16, 16u << 18};
    EXPECT_EQ(info(), (std::array<long, 5>{3, 65536, 524288, 8388608, 0}));
}

// A processor whose CPUID describes no cache: the operating system's list
// when there is one, else the fixed sizes, never a size of 0 and never the
// end of the process, even on a processor no kernel set can run.
TEST_F(Cache, NothingFromTheProcessor) {
    const uint32_t kSse2 = (1u << 24) | (1u << 25) | (1u << 26); // FXSR SSE SSE2
    const uint32_t kSsse3 = 1u << 9, kSse42 = (1u << 19) | (1u << 20);
    struct Case {
        const char *what;
        uint32_t leaf1_ecx, leaf1_edx;
        bool with_sysfs;
        std::array<long, 5> want;
    } const cases[] = {
        {"no features at all", 0, 0, false, {2, 32768, 262144, 0, 0}},
        {"SSE2 only (refused by detection)", 0, kSse2, false, {2, 32768, 262144, 0, 0}},
        {"SSSE3", kSsse3, kSse2, false, {2, 32768, 262144, 0, 0}},
        {"SSE4.2", kSsse3 | kSse42, kSse2, false, {3, 32768, 262144, 4194304, 0}},
        {"no features, sizes under /sys", 0, 0, true, {3, 49152, 1048576, 33554432, 0}},
    };
    for (const Case &c : cases) {
        SetUp();
        g_cpu[{0, 0}] = {1, 0, 0, 0};
        g_cpu[{1, 0}] = {0, 0, c.leaf1_ecx, c.leaf1_edx};
        if (c.with_sysfs)
            use_sysfs({{"Data", "1", "48K"},
                       {"Instruction", "1", "32K"},
                       {"Unified", "2", "1024K"},
                       {"Unified", "3", "32M"}});
        EXPECT_EQ(info(), c.want) << c.what;
        EXPECT_EQ(zarn_serv_get_cache_size(0), c.want[c.want[0]]) << c.what;
        TearDown();
        sysfs_.clear();
    }
}

TEST(CacheSysfs, ParsesLevelsTypesAndUnits) {
    std::string root = make_sysfs_tree(
        {{"Data", "1", "48K"}, {"Instruction", "1", "32K"}, {"Unified", "3", "32M"}, {"Unified", "2", "1280K"}});
    int64_t out[5];
    zarn_serv_cache_from_sysfs(root.c_str(), out);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 49152);
    EXPECT_EQ(out[2], 1310720);
    EXPECT_EQ(out[3], 33554432);
    EXPECT_EQ(out[4], 0);
    zarn_serv_cache_from_sysfs("/nonexistent/zarn", out);
    EXPECT_EQ(out[0], 0);
    std::system(("rm -rf " + root).c_str());
}

TEST(CacheThisMachine, OffBranchGivesRealSizes) {
    long c[5];
    zarn_serv_cache_info(c);
    ASSERT_GE(c[0], 1);
    ASSERT_LE(c[0], 4);
    for (long i = 1; i <= c[0]; ++i) EXPECT_GT(c[i], 0) << i;
    EXPECT_GE(c[1], 4096);
    EXPECT_GT(zarn_serv_get_cache_size(0), 0);
}

// In a fresh process: set the branch before anything is detected, then
// compare the sizes with the fixed ones.
void branch_child(int code, long want_count) {
    if (zarn_serv_cbwr_set(code) != 0) _exit(10);
    // AUTO on a processor of type 3 or higher has the third level.
    if (want_count < 0) want_count = zarn_serv_cpu_detect() >= 3 ? 3 : 2;
    long c[5];
    zarn_serv_cache_info(c);
    long want[5] = {want_count, 32768, 262144, want_count == 3 ? 4194304 : 0, 0};
    for (int i = 0; i < 5; ++i)
        if (c[i] != want[i]) {
            fprintf(stderr, "entry %d: %ld, want %ld\n", i, c[i], want[i]);
            _exit(11);
        }
    _exit(0);
}

TEST(CacheBranch, FixedSizesOfReproducibleBranches) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nothing may be detected before the children set their branch.
    EXPECT_EXIT(branch_child(ZARN_CBWR_AUTO, -1), ::testing::ExitedWithCode(0), "");
    // Branches below SSE4_2 have two levels, from SSE4_2 on three.
    EXPECT_EXIT(branch_child(ZARN_CBWR_SSSE3, 2), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(branch_child(ZARN_CBWR_SSE4_1, 2), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(branch_child(ZARN_CBWR_SSE4_2, 3), ::testing::ExitedWithCode(0), "");
    if (__builtin_cpu_supports("avx2")) EXPECT_EXIT(branch_child(ZARN_CBWR_AVX2, 3), ::testing::ExitedWithCode(0), "");
}

} // namespace
