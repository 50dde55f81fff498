// Memory-manager behaviour fixed at the first use of the manager: allocator
// hooks, ZARN_DISABLE_FAST_MM / ZARN_FAST_MEMORY_LIMIT, the switch-off
// spellings.  Each case runs in a fresh process (a re-executed death-test
// child) that exits 0 when every check held.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include "serv/memory_internal.h"
#include "zarn_serv.h"

namespace {

// A failed check ends the child with code 1, which the parent sees as a wrong exit code, and the
// text on standard error names the condition. It works from a second thread too, since exit ends
// the whole process.
#define FRESH_CHECK(cond)                                                                                              \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond);                                         \
            exit(1);                                                                                                   \
        }                                                                                                              \
    } while (0)

// Runs body in a fresh process; the test fails unless it exits with 0.
#define IN_FRESH_PROCESS(body)                                                                                         \
    do {                                                                                                               \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                                \
        EXPECT_EXIT(                                                                                                   \
            {                                                                                                          \
                body;                                                                                                  \
                exit(0);                                                                                               \
            },                                                                                                         \
            ::testing::ExitedWithCode(0), "");                                                                         \
    } while (0)

/* ---- hooks that count, fail on demand and track every live block ------ */
std::mutex g_hook_m;
// Created on first use and never deleted, so it outlives the static destructors and a free during
// process exit can still look up its block. Its own storage comes from new, not from the hooks.
// Guarded by g_hook_m.
std::vector<std::pair<void *, size_t>> *g_live; // blocks handed out by the hooks
long g_fail_after = -1;                         // successes allowed; -1 never fail
// Calls are counted even when they fail or pass null, so they measure traffic and not successful
// allocations.
long g_calls_malloc = 0, g_calls_realloc = 0, g_calls_free = 0;

// The caller must hold g_hook_m; neither track function locks by itself, because the hooks already
// own the non-recursive mutex.
void track_add(void *p, size_t n) {
    if (!g_live) g_live = new std::vector<std::pair<void *, size_t>>();
    g_live->push_back({p, n});
}
// Removes p from the live list; its size, or SIZE_MAX when it is not there.
size_t track_remove(void *p) {
    for (size_t i = 0; g_live && i < g_live->size(); ++i)
        if ((*g_live)[i].first == p) {
            // The size is saved before the last entry overwrites this one. Filling the gap with
            // the last entry avoids shifting the rest, and the order of the list has no meaning.
            size_t n = (*g_live)[i].second;
            (*g_live)[i] = g_live->back();
            g_live->pop_back();
            return n;
        }
    // Zero would be ambiguous, since a block of zero bytes could be on the list; no real block has
    // SIZE_MAX bytes.
    return SIZE_MAX;
}
// One budget is shared by malloc and realloc. With a budget of 2, the first two calls succeed, and
// the third and all later ones fail, because the counter stays at 0.
bool may_succeed() {
    if (g_fail_after < 0) return true;
    if (g_fail_after == 0) return false;
    --g_fail_after;
    return true;
}
void *hook_malloc(size_t n) {
    std::lock_guard<std::mutex> lk(g_hook_m);
    ++g_calls_malloc;
    // The refusal happens before the list is touched, so a failed call leaves no trace except its
    // count.
    if (!may_succeed()) return nullptr;
    void *p = malloc(n);
    if (p) track_add(p, n);
    return p;
}
// Follows the contract of realloc: on failure the old block stays valid and stays on the live list
// with its old size.
void *hook_realloc(void *p, size_t n) {
    std::lock_guard<std::mutex> lk(g_hook_m);
    ++g_calls_realloc;
    if (!may_succeed()) return nullptr;
    // The entry is taken out first, because after a successful realloc the old address may no
    // longer be used as a live block. A null p has no entry and counts as size 0.
    size_t old = p ? track_remove(p) : 0;
    if (old == SIZE_MAX) abort(); // not one of ours
    void *q = realloc(p, n);
    if (q)
        track_add(q, n);
    else if (p)
        track_add(p, old);
    return q;
}
void hook_free(void *p) {
    std::lock_guard<std::mutex> lk(g_hook_m);
    ++g_calls_free;
    if (!p) return;
    // Aborting gives an exit status other than 0, so freeing a foreign or already freed block
    // fails the test at the place where it happens.
    if (track_remove(p) == SIZE_MAX) abort(); // a block the hooks never handed out
    free(p);
}
size_t live_blocks() {
    std::lock_guard<std::mutex> lk(g_hook_m);
    return g_live ? g_live->size() : 0;
}
// The whole range from q to q + n must lie in one hook block. The list is used without a null
// check, so at least one hook allocation must have succeeded before the first call.
bool inside_hook_block(const void *q, size_t n) {
    std::lock_guard<std::mutex> lk(g_hook_m);
    for (auto &b : *g_live)
        if ((uintptr_t)q >= (uintptr_t)b.first && (uintptr_t)q + n <= (uintptr_t)b.first + b.second) return true;
    return false;
}
// Must run before the first call into the manager, which settles on its allocator functions then.
// A negative fail_after means that the hooks do not fail on demand.
void install_hooks(long fail_after) {
    g_fail_after = fail_after;
    i_malloc = hook_malloc;
    i_realloc = hook_realloc;
    i_free = hook_free;
}

// Each kind of request, including calloc, realloc and a cached buffer from a second thread, must
// return memory inside a hook block. At the end the live list must be empty, which also covers the
// bookkeeping that the manager allocates for itself.
TEST(MemoryFresh, ReplacedHooksCarryAllTraffic) {
    IN_FRESH_PROCESS({
        install_hooks(-1);
        FRESH_CHECK(zarn_mm_test_uses_hooks() == 1);
        unsigned char *a = (unsigned char *)zarn_serv_malloc(1000, 256);
        FRESH_CHECK(a && inside_hook_block(a, 1000));
        a = (unsigned char *)zarn_serv_realloc(a, 100000);
        FRESH_CHECK(a && inside_hook_block(a, 100000) && (uintptr_t)a % 256 == 0);
        FRESH_CHECK(g_calls_realloc == 1);
        void *c = zarn_serv_calloc(10, 10, 64);
        FRESH_CHECK(c && inside_hook_block(c, 100));
        void *b = zarn_serv_allocate(5000, 128);
        FRESH_CHECK(b && inside_hook_block(b, 5000));
        std::thread([&] {
            void *t = zarn_serv_allocate(7000, 64);
            FRESH_CHECK(t && inside_hook_block(t, 7000));
            // The thread ends with this buffer still cached, so the later zarn_serv_free_buffers
            // has to release buffers of finished threads as well.
            zarn_serv_deallocate(t);
        }).join();
        zarn_serv_deallocate(b);
        zarn_serv_free(a);
        zarn_serv_free(c);
        zarn_serv_free_buffers();
        FRESH_CHECK(g_calls_malloc > 0 && g_calls_free > 0);
        FRESH_CHECK(live_blocks() == 0); // registry tables and records too
        int n = -1;
        FRESH_CHECK(zarn_serv_mem_stat(&n) == 0 && n == 0);
    });
}

// With a budget of 0 even the first internal table cannot be allocated. Each request must answer
// null without counting anything; the 200 MiB one is above the cache limit and so tests the plain
// path separately.
TEST(MemoryFresh, FailingMallocHookFromTheStart) {
    IN_FRESH_PROCESS({
        install_hooks(0);
        FRESH_CHECK(zarn_serv_malloc(100, 64) == nullptr);
        FRESH_CHECK(zarn_serv_calloc(4, 25, 64) == nullptr);
        FRESH_CHECK(zarn_serv_realloc(nullptr, 100) == nullptr);
        FRESH_CHECK(zarn_serv_allocate(100, 64) == nullptr);
        FRESH_CHECK(zarn_serv_allocate((size_t)200 << 20, 64) == nullptr);
        std::thread([] { FRESH_CHECK(zarn_serv_allocate(100, 64) == nullptr); }).join();
        zarn_serv_deallocate(nullptr);
        zarn_serv_free_buffers();
        void *j = zarn_serv_jit_alloc(10); // executable memory does not use the hooks
        FRESH_CHECK(j != nullptr);
        zarn_serv_jit_free(j, 10);
        int n = -1;
        FRESH_CHECK(zarn_serv_mem_stat(&n) == 0 && n == 0);
        FRESH_CHECK(live_blocks() == 0);
    });
}

TEST(MemoryFresh, MallocHookFailingAfterACount) {
    // The count moves the failure through every step of the first requests:
    // table, record, buffer, plain block, realloc.
    for (long count = 0; count <= 8; ++count) {
        SCOPED_TRACE(count);
        IN_FRESH_PROCESS({
            install_hooks(count);
            std::vector<void *> bufs;
            for (int i = 0; i < 7; ++i) {
                // The buffers are held until the loop ends, so the seven requests go beyond the
                // five cache slots and the last ones reach the plain allocator too. A null result
                // is allowed here.
                void *p = zarn_serv_allocate(1000 * (i + 1), 64);
                if (p) {
                    // Writing the full size after this check would overwrite foreign memory if the
                    // manager had returned a block that was only partly set up.
                    FRESH_CHECK(inside_hook_block(p, 1000 * (i + 1)));
                    memset(p, i, 1000 * (i + 1));
                    bufs.push_back(p);
                }
            }
            void *m = zarn_serv_malloc(300, 64);
            void *r = m ? zarn_serv_realloc(m, 30000) : nullptr;
            if (m && !r) zarn_serv_free(m); // a failed realloc leaves the block
            if (r) zarn_serv_free(r);
            for (void *p : bufs) zarn_serv_deallocate(p);
            std::thread([] {
                void *p = zarn_serv_allocate(64, 64);
                // p may be null when the budget is used up, and deallocate must accept that.
                zarn_serv_deallocate(p);
            }).join();
            zarn_serv_free_buffers();
            int n = -1;
            FRESH_CHECK(zarn_serv_mem_stat(&n) == 0 && n == 0);
            FRESH_CHECK(live_blocks() == 0);
        });
    }
}

// Status 1 means that the cache is off, and a fast size of -1 means that there is no limit. An
// empty or overlong value counts as unset, but a limit of "junk" is a set value that parses to 0.
TEST(MemoryFresh, EnvironmentSettings) {
    struct Case {
        const char *disable; // null: unset
        const char *limit;
        int status;
        int64_t fast_size;
    } cases[] = {
        {nullptr, nullptr, 0, -1},
        {"1", nullptr, 1, -1},
        {"0", nullptr, 1, -1}, // any non-empty value switches the cache off
        {"", nullptr, 0, -1},
        {"yes-this-value-is-far-too-long-for-the-buffer", nullptr, 0, -1},
        {nullptr, "10", 0, int64_t(10) << 20},
        {nullptr, "-3", 0, -1},
        {nullptr, "0", 0, 0},
        {nullptr, "junk", 0, 0},
        {nullptr, "99999999999999999999", 0, INT64_MAX},
    };
    // In the threadsafe style the child runs this test again up to the matching death test, so it
    // walks the same loop and sees the same c.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.disable ? c.disable : "(unset)") << " / "
                                        << (c.limit ? c.limit : "(unset)"));
        // The variables are set or removed before the first manager call in the child. Both are
        // handled in each case, so values inherited from the surrounding shell have no effect.
        IN_FRESH_PROCESS({
            if (c.disable)
                setenv("ZARN_DISABLE_FAST_MM", c.disable, 1);
            else
                unsetenv("ZARN_DISABLE_FAST_MM");
            if (c.limit)
                setenv("ZARN_FAST_MEMORY_LIMIT", c.limit, 1);
            else
                unsetenv("ZARN_FAST_MEMORY_LIMIT");
            FRESH_CHECK(zarn_serv_get_fast_mm_status() == c.status);
            FRESH_CHECK(zarn_serv_check_fast_memory_size() == c.fast_size);
            FRESH_CHECK(zarn_serv_disable_fast_mm() == 0); // settings already read
            // no high-bandwidth library here: no limit can be set
            FRESH_CHECK(zarn_serv_set_memory_limit(1, 5) == 0);
            void *p = zarn_serv_allocate(1000, 64);
            zarn_serv_deallocate(p);
            void *q = zarn_serv_allocate(1000, 64);
            int n = -1;
            int64_t bytes = zarn_serv_mem_stat(&n);
            if (c.status == 1) {
                // cache off: plain blocks, released for good
                FRESH_CHECK(bytes == 1000 + 64 + 24 && n == 1);
                // The plain path shows in the accounting: 1000 + 64 + 24 = 1088 bytes, and the
                // first block no longer counts, as it was freed at once.
                FRESH_CHECK(zarn_mm_test_find_buffer(q, nullptr, nullptr) == 0);
            } else {
                // With the cache on, the second request reuses the buffer of the first, so there
                // is one buffer of 1000 + 64 = 1064 bytes.
                FRESH_CHECK(q == p && bytes == 1064 && n == 1);
            }
            zarn_serv_deallocate(q);
            zarn_serv_free_buffers();
            FRESH_CHECK(zarn_serv_mem_stat(&n) == 0 && n == 0);
        });
    }
}

TEST(MemoryFresh, EverySpellingSwitchesTheCacheOffBeforeFirstUse) {
    int (*const spellings[])(void) = {zarn_serv_disable_fast_mm, zarn_disable_fast_mm, ZARN_DISABLE_FAST_MM,
                                      zarn_disable_fast_mm_, ZARN_Disable_Fast_MM};
    // Each spelling needs its own process, since only the first successful call in a process can
    // switch the cache off.
    for (auto fn : spellings) {
        // The first call returns 1 for the change and the second 0, because the settings are then
        // fixed. Switching off this way also skips the environment, so the limit of 7 is not taken
        // and the fast size stays -1.
        IN_FRESH_PROCESS({
            setenv("ZARN_FAST_MEMORY_LIMIT", "7", 1);
            FRESH_CHECK(fn() == 1);
            FRESH_CHECK(fn() == 0);
            FRESH_CHECK(zarn_serv_get_fast_mm_status() == 1);
            FRESH_CHECK(zarn_serv_check_fast_memory_size() == -1); // not read any more
            void *p = zarn_serv_allocate(100, 64);
            FRESH_CHECK(p && zarn_mm_test_find_buffer(p, nullptr, nullptr) == 0);
            zarn_serv_deallocate(p);
        });
    }
}

// Reading or restarting the peak before mode 1 gives -1, which sets it apart from a real peak of
// 0, the answer right after switching on.
TEST(MemoryFresh, PeakBeforeStatisticsAreOn) {
    IN_FRESH_PROCESS({
        FRESH_CHECK(zarn_serv_peak_mem_usage(2) == -1);
        FRESH_CHECK(zarn_serv_peak_mem_usage(-1) == -1);
        FRESH_CHECK(zarn_serv_peak_mem_usage(1) == 0);
        FRESH_CHECK(zarn_serv_peak_mem_usage(2) == 0);
    });
}

TEST(MemoryFresh, CoreCleanupDeletesTheThreadKey) {
    // The main thread is number 1, then 0 once its key is gone, then 2 after the next request.
    // Buffer a stays marked as held in the first record, so b must be another buffer, and
    // releasing a has to search all records and not just the caller's own.
    IN_FRESH_PROCESS({
        void *a = zarn_serv_allocate(1000, 64);
        FRESH_CHECK(zarn_mm_test_own_number() == 1);
        zarn_serv_core_cleanup(); // deletes the identity key
        FRESH_CHECK(zarn_mm_test_own_number() == 0);
        void *b = zarn_serv_allocate(1000, 64); // a new key and a new number
        FRESH_CHECK(b && b != a && zarn_mm_test_own_number() == 2);
        zarn_serv_deallocate(a); // found in the old record
        int in_use = -1;
        FRESH_CHECK(zarn_mm_test_find_buffer(a, &in_use, nullptr) == 1 && in_use == 0);
        zarn_serv_deallocate(b);
        std::thread([] { zarn_serv_deallocate(zarn_serv_allocate(10, 64)); }).join();
        zarn_serv_free_buffers();
        FRESH_CHECK(zarn_mm_test_record_count() == 0 && zarn_mm_test_thread_numbers() == 0);
        int n = -1;
        FRESH_CHECK(zarn_serv_mem_stat(&n) == 0 && n == 0);
    });
}

/* ---- high-bandwidth path, with the stand-in libtessel.so -------------- */
const uint64_t kManyCore = 0x708000000ull | 1;

typedef long (*stub_count_t)(int);
stub_count_t stub_count() { return (stub_count_t)dlsym(RTLD_DEFAULT, "tessel_stub_count"); }

// Kind flag of the internal-allocator block behind a zarn_serv_malloc block.
uint32_t kind_of(void *r) {
    // Two headers are followed. The prefix 24 bytes before r gives the base of the underlying
    // block, and that block has its own 32-byte header in front, with the kind at offset 8. The
    // result is 1 for high-bandwidth memory and 0 for ordinary memory.
    uint64_t base;
    memcpy(&base, static_cast<char *>(r) - 24, sizeof base);
    uint32_t kind;
    memcpy(&kind, (char *)(uintptr_t)base - 32 + 8, sizeof kind);
    return kind;
}

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in the test body;
// inside a helper it would not stop the test.
#define NEED_TESSEL()                                                                                                  \
    if (!getenv("ZARN_TEST_TESSEL")) GTEST_SKIP() << "runs under ctest with the stand-in libtessel.so"

TEST(MemoryTessel, LimitIsTakenAndGivenBack) {
    NEED_TESSEL();
    // The limit is 5 MiB = 5242880 bytes. Block b costs 1048576 + 64 + 24 + 32 = 1048696, so
    // 4194184 remain; the 6 MiB request does not fit and falls back to ordinary memory without
    // changing the rest. Block a was taken before the limit existed, so freeing it must not raise
    // the remainder above 5 MiB.
    IN_FRESH_PROCESS({
        unsetenv("ZARN_FAST_MEMORY_LIMIT");
        zarn_mm_test_set_features(kManyCore);
        FRESH_CHECK(zarn_serv_check_fast_memory_size() == -1);
        FRESH_CHECK(zarn_mm_test_hbw_in_use() == 1);
        stub_count_t cnt = stub_count();
        FRESH_CHECK(cnt != nullptr);
        void *a = zarn_serv_malloc(1000, 64);
        FRESH_CHECK(a && kind_of(a) == 1 && cnt(0) >= 1);
        FRESH_CHECK(zarn_serv_set_memory_limit(0, 5) == 0);
        FRESH_CHECK(zarn_serv_set_memory_limit(1, 5) == 1);
        FRESH_CHECK(zarn_serv_set_memory_limit(1, 9) == 1); // the first limit stays
        const int64_t limit = int64_t(5) << 20;
        FRESH_CHECK(zarn_serv_check_fast_memory_size() == limit);
        void *b = zarn_serv_malloc(1 << 20, 64);
        FRESH_CHECK(b && kind_of(b) == 1);
        const int64_t b_total = (1 << 20) + 64 + 24 + 32;
        FRESH_CHECK(zarn_serv_check_fast_memory_size() == limit - b_total);
        void *c = zarn_serv_malloc(size_t(6) << 20, 64); // above what is left
        FRESH_CHECK(c && kind_of(c) == 0);
        FRESH_CHECK(zarn_serv_check_fast_memory_size() == limit - b_total);
        zarn_serv_free(b);
        FRESH_CHECK(zarn_serv_check_fast_memory_size() == limit);
        zarn_serv_free(a); // taken while unlimited: gives nothing back
        FRESH_CHECK(zarn_serv_check_fast_memory_size() == limit);
        zarn_serv_free(c);
        void *d = zarn_serv_allocate(3000, 64);
        zarn_serv_deallocate(d);
        zarn_serv_free_buffers();
        FRESH_CHECK(cnt(3) == 0); // every high-bandwidth block went back
        FRESH_CHECK(zarn_serv_check_fast_memory_size() == limit);
    });
}

TEST(MemoryTessel, ZeroLimitUsesNone) {
    NEED_TESSEL();
    // A limit of 0 is a real limit, unlike -1, so requests succeed with ordinary memory. The later
    // call to set 5 MiB returns 1, but the limit from the environment stays in force.
    IN_FRESH_PROCESS({
        setenv("ZARN_FAST_MEMORY_LIMIT", "0", 1);
        zarn_mm_test_set_features(kManyCore);
        void *a = zarn_serv_malloc(1000, 64);
        void *b = zarn_serv_allocate(5000, 64);
        stub_count_t cnt = stub_count();
        FRESH_CHECK(cnt && cnt(0) == 0 && cnt(1) == 0);
        FRESH_CHECK(a && kind_of(a) == 0);
        FRESH_CHECK(zarn_serv_set_memory_limit(1, 5) == 1);
        FRESH_CHECK(zarn_serv_check_fast_memory_size() == 0);
        zarn_serv_free(a);
        zarn_serv_deallocate(b);
        zarn_serv_free_buffers();
    });
}

TEST(MemoryTessel, PageAllocatorFailureFallsBackToHbwMalloc) {
    NEED_TESSEL();
    // The failure is switched on before the first allocation. The block must still be of kind 1,
    // so the fallback stays within high-bandwidth memory, and counters 0 and 1 must both have
    // moved.
    IN_FRESH_PROCESS({
        unsetenv("ZARN_FAST_MEMORY_LIMIT");
        setenv("TESSEL_STUB_PSIZE_FAIL", "1", 1);
        zarn_mm_test_set_features(kManyCore);
        void *a = zarn_serv_malloc(1000, 64);
        stub_count_t cnt = stub_count();
        FRESH_CHECK(a && kind_of(a) == 1 && cnt(0) >= 1 && cnt(1) >= 1);
        zarn_serv_free(a);
        zarn_serv_free_buffers();
        FRESH_CHECK(cnt(3) == 0);
    });
}

TEST(MemoryTessel, VersionAndFeaturesDecide) {
    NEED_TESSEL();
    // The version is one number, with 1.1.0 written as 1001000, so 1000999 is the value just below
    // the minimum. The rows with 1002000 pass the version test, which leaves the features as the
    // reason for refusal.
    struct Case {
        uint64_t features;
        const char *version;
        int used;
    } cases[] = {
        {kManyCore, "1001000", 1}, {kManyCore, "1000999", 0},                       // older than 1.1.0
        {kManyCore, "0", 0},       {1 | (1ull << 27) | (1ull << 34), "1002000", 0}, // AVX-512 without ER/PF
        {0, "1002000", 0},                                                          // this machine
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.features << " " << c.version);
        // Kind flag, usage probe and the answer to setting a limit must all agree: without
        // high-bandwidth memory in use, no limit can be set.
        IN_FRESH_PROCESS({
            setenv("TESSEL_STUB_VERSION", c.version, 1);
            unsetenv("ZARN_FAST_MEMORY_LIMIT");
            zarn_mm_test_set_features(c.features);
            void *a = zarn_serv_malloc(1000, 64);
            FRESH_CHECK(a && (int)kind_of(a) == c.used);
            FRESH_CHECK(zarn_mm_test_hbw_in_use() == c.used);
            FRESH_CHECK(zarn_serv_set_memory_limit(1, 5) == c.used);
            zarn_serv_free(a);
        });
    }
}

TEST(MemoryTessel, TooOldLibraryIsNamedInVerboseMode) {
    NEED_TESSEL();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Written out instead of using IN_FRESH_PROCESS, because that macro matches any output and
    // here the message itself is checked. The pattern is a regular expression, hence the escaped
    // dots. The old version must not make the allocation fail, only keep the library unused.
    EXPECT_EXIT(
        {
            setenv("TESSEL_STUB_VERSION", "1000000", 1);
            setenv("ZARN_VERBOSE", "1", 1);
            dup2(2, 1); // the line goes to standard output; the matcher sees standard error
            zarn_mm_test_set_features(kManyCore);
            void *a = zarn_serv_malloc(10, 64);
            FRESH_CHECK(a && zarn_mm_test_hbw_in_use() == 0);
            zarn_serv_free(a);
            fflush(nullptr);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "Minimal supported version of the tessel library is 1\\.1\\.0\n");
}

} // namespace
