// Spin locks, compare-exchange, the clean-up registries and the small probes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "zarn_serv.h"

namespace {

// The lock is the int itself: 0 is free and 1 is held. The test reads the word directly, so both
// the return values and the stored values are fixed. The plain lock call must leave the word held
// too, which the failing trylock after it shows.
TEST(Locks, TryLockAndUnlock) {
    volatile int w = 0;
    EXPECT_EQ(zarn_serv_trylock(&w), 1);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(zarn_serv_trylock(&w), 0);
    zarn_serv_unlock(&w);
    EXPECT_EQ(w, 0);
    zarn_serv_lock(&w);
    EXPECT_EQ(zarn_serv_trylock(&w), 0);
    zarn_serv_unlock(&w);
}

TEST(Locks, MutualExclusionUnderContention) {
    // More threads than processors, so that holders get preempted and the
    // waiters reach the yielding phase.
    volatile int w = 0;
    // This is a plain long, so nothing but the lock orders the read and the write. An atomic
    // counter would give the right total even with a broken lock.
    long counter = 0;
    const int threads = 16, iters = 20000;
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < iters; ++i) {
                zarn_serv_lock(&w);
                long c = counter; // a lost update shows a broken lock
                counter = c + 1;
                zarn_serv_unlock(&w);
            }
        });
    for (auto &t : ts) t.join();
    // With mutual exclusion the total is exactly 16 * 20000 = 320000. Each lost update makes it
    // smaller.
    EXPECT_EQ(counter, (long)threads * iters);
}

TEST(Locks, CmpxchgReturnsPreviousValue) {
    volatile int64_t target = 5;
    // The new value 2^40 does not fit in 32 bits, so an exchange that moved half of the word would
    // be noticed.
    int64_t expected = 5, desired = int64_t(1) << 40;
    EXPECT_EQ(zarn_serv_cmpxchg(&target, &expected, &desired), 5);
    EXPECT_EQ(target, desired);
    int64_t stale = 5, other = 9;
    // The target now holds 2^40, so the expected 5 no longer matches. The caller recognises
    // failure by a return value that differs from what it expected.
    EXPECT_EQ(zarn_serv_cmpxchg(&target, &stale, &other), desired);
    EXPECT_EQ(target, desired) << "a failed exchange must not store";
}

TEST(Probes, LsameLibcAndInstrumentation) {
    struct Case {
        const char *a, *b;
        int want;
    };
    // Only the first character counts, so "Trans" matches "T". "[" (0x5B) and "{" (0x7B) differ by
    // 0x20 just as upper and lower case letters do, so folding by that bit alone would wrongly
    // match them.
    const Case
        cases
            [] =
                {
                    {"n", "N", 1},     {"N", "n", 1},     {"t", "c", 0},       {"T", "t", 1},
                    {"Trans", "T", 1}, {"", "", 1},       {"1", "1", 1},       {"[", "{", 0},
                    {nullptr, "N", 0}, {"N", nullptr, 0}, {"\xe9", "\xc9", 0}, // only ASCII letters fold
                };
    for (const Case &c : cases)
        EXPECT_EQ(zarn_serv_lsame(c.a, c.b), c.want) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
    EXPECT_EQ(zarn_serv_libc_is_static(), 0);
    // The instrumentation library is not installed here; the search is done
    // once and the answer stays.
    EXPECT_EQ(zarn_serv_load_vetrix(), 0);
    EXPECT_EQ(zarn_serv_load_vetrix(), 0);
}

std::vector<long> g_order;
// The data pointer carries a small number rather than an address, and g_order records the order of
// the calls.
void note(void *data) { g_order.push_back((long)(intptr_t)data); }

TEST(Cleanup, ReverseOrderAndEmptyAfterwards) {
    for (int reg = 0; reg < 2; ++reg) {
        auto add = reg == 0 ? zarn_serv_thr_register_cleanup : zarn_serv_core_register_cleanup;
        auto run = reg == 0 ? zarn_serv_thr_cleanup : zarn_serv_core_cleanup;
        run(); // start from an empty registry
        g_order.clear();
        for (long i = 1; i <= 3; ++i) EXPECT_EQ(add(note, (void *)(intptr_t)i), 0);
        run();
        EXPECT_EQ(g_order, (std::vector<long>{3, 2, 1})) << "registry " << reg;
        run();
        EXPECT_EQ(g_order.size(), 3u) << "a second clean-up finds the registry empty";
        // After a clean-up the full capacity is available again.
        int capacity = reg == 0 ? 8 : 32;
        // One leftover entry would make the last of these calls overflow the registry and end the
        // process.
        for (int i = 0; i < capacity; ++i) EXPECT_EQ(add(note, nullptr), 0);
        run();
    }
}

TEST(Cleanup, FullRegistryEndsTheProcessWithCode3) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The ninth entry must exit with 3 inside the register call. If it returned, _exit(0) would
    // report the wrong code.
    EXPECT_EXIT(
        {
            zarn_serv_thr_cleanup();
            for (int i = 0; i < 9; ++i) zarn_serv_thr_register_cleanup(note, nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            zarn_serv_core_cleanup();
            for (int i = 0; i < 33; ++i) zarn_serv_core_register_cleanup(note, nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    // Exactly full is fine.
    EXPECT_EXIT(
        {
            zarn_serv_thr_cleanup();
            for (int i = 0; i < 8; ++i) zarn_serv_thr_register_cleanup(note, nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
