// Memory manager on one thread: aligned blocks and their prefix, realloc and
// calloc, the buffer cache's slot choice, accounting, peak statistics,
// executable memory and the parsers of the two environment values.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "serv/memory_internal.h"
#include "zarn_serv.h"

namespace {

// Mirrors the 24 bytes directly in front of an aligned block: base at offset 0, total at 8, zero
// at 16 and alignment at 20. The layout has no padding, so the struct can be filled by a plain
// copy and must change together with the allocator's own prefix.
struct Prefix {
    uint64_t base;
    uint64_t total;
    uint32_t zero;
    uint32_t alignment;
};

// Valid for blocks with this prefix, such as those from zarn_serv_malloc. Cached buffers from
// zarn_serv_allocate are accounted without these 24 bytes.
Prefix prefix_of(void *r) {
    Prefix p;
    memcpy(&p, static_cast<char *>(r) - 24, sizeof p);
    return p;
}

struct Stat {
    int64_t bytes;
    int count;
};

// One call yields both numbers: the byte total is returned and the block count is written through
// the pointer.
Stat stat_now() {
    Stat s;
    s.bytes = zarn_serv_mem_stat(&s.count);
    return s;
}

// Every test starts from an empty cache so that statistics are deltas.
class Memory : public ::testing::Test {
  protected:
    void SetUp() override {
        // Emptying the cache comes before taking the baseline. In the other order, buffers left by
        // an earlier test would be subtracted later and the deltas would go negative.
        zarn_serv_free_buffers();
        base_ = stat_now();
    }
    void TearDown() override { zarn_serv_free_buffers(); }
    int64_t bytes_delta() { return stat_now().bytes - base_.bytes; }
    int count_delta() { return stat_now().count - base_.count; }
    Stat base_{};
};

TEST_F(Memory, AlignedBlocksKeepTheirPrefix) {
    struct Case {
        size_t size;
        int alignment;
        uint32_t expected;
    } cases[] = {
        {100, 48, 64},   {100, 0, 64},      {100, -64, 64},        {100, 32, 64},     {100, 96, 64}, {100, 64, 64},
        {100, 128, 128}, {100, 4096, 4096}, {1, 1 << 20, 1 << 20}, {12345, 256, 256}, {1, 64, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
        char *r = static_cast<char *>(zarn_serv_malloc(c.size, c.alignment));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ((uintptr_t)r % c.expected, 0u);
        Prefix p = prefix_of(r);
        EXPECT_EQ(p.alignment, c.expected);
        EXPECT_EQ(p.zero, 0u);
        // The block is sized for the worst case: 100 bytes at alignment 64 take 100 + 64 + 24 =
        // 188.
        EXPECT_EQ(p.total, c.size + c.expected + 24);
        // The user pointer lies between 25 and alignment + 24 bytes after base. For 64 that is 25
        // to 88, a run of 64 addresses that holds exactly one multiple of 64 and leaves room for
        // the prefix in front.
        EXPECT_GE((uintptr_t)r, p.base + 25);
        EXPECT_LE((uintptr_t)r + c.size, p.base + p.total);
        memset(r, 0xA5, c.size); // the whole block is usable
        // Statistics count the padded total and not the requested size.
        EXPECT_EQ(bytes_delta(), (int64_t)p.total);
        EXPECT_EQ(count_delta(), 1);
        zarn_serv_free(r);
        EXPECT_EQ(bytes_delta(), 0);
        EXPECT_EQ(count_delta(), 0);
    }
}

TEST_F(Memory, ZeroAndOverflowingSizesGiveNull) {
    EXPECT_EQ(zarn_serv_malloc(0, 64), nullptr);
    EXPECT_EQ(zarn_serv_malloc(SIZE_MAX, 64), nullptr);
    // Adding 64 + 24 to this size gives exactly 2^64, which wraps to 0. It is the smallest size
    // that overflows at alignment 64.
    EXPECT_EQ(zarn_serv_malloc(SIZE_MAX - 64 - 23, 64), nullptr);
    EXPECT_EQ(zarn_serv_malloc(SIZE_MAX - 4096, 4096), nullptr);
    EXPECT_EQ(zarn_serv_allocate(0, 64), nullptr);
    EXPECT_EQ(zarn_serv_allocate(SIZE_MAX - 10, 64), nullptr);
    EXPECT_EQ(zarn_serv_calloc(0, 8, 64), nullptr);
    // The product is 2^64 and wraps to 0. In the next case it wraps to a large non-zero number, so
    // testing the product for zero would not be enough to detect overflow.
    EXPECT_EQ(zarn_serv_calloc(SIZE_MAX / 2 + 1, 2, 64), nullptr);
    EXPECT_EQ(zarn_serv_calloc(SIZE_MAX / 3, 5, 64), nullptr);
    void *r = zarn_serv_malloc(100, 64);
    ASSERT_NE(r, nullptr);
    // The new size overflows once the padding is added. The old block must remain valid, because
    // the caller still owns it and frees it below.
    EXPECT_EQ(zarn_serv_realloc(r, SIZE_MAX - 30), nullptr);
    EXPECT_EQ(prefix_of(r).total, 100u + 64 + 24) << "a failed realloc leaves the block intact";
    zarn_serv_free(r);
    EXPECT_EQ(bytes_delta(), 0);
}

TEST_F(Memory, CallocClearsAndAligns) {
    // dirty memory of the same size first, so a reused block would show
    void *dirty = zarn_serv_malloc(4000, 256);
    memset(dirty, 0xFF, 4000);
    zarn_serv_free(dirty);
    unsigned char *p = static_cast<unsigned char *>(zarn_serv_calloc(100, 40, 256));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 256, 0u);
    for (int i = 0; i < 4000; ++i) ASSERT_EQ(p[i], 0) << i;
    zarn_serv_free(p);
}

// Growing may move the block to an address with a different offset to the next aligned position.
// The contents then have to be shifted to the new user pointer, and the alignment has to come from
// the old prefix, since realloc takes no alignment argument.
TEST_F(Memory, ReallocGrowsMovesAndKeepsAlignment) {
    struct Case {
        size_t size;
        int alignment;
        size_t new_size;
    } cases[] = {
        {100, 64, 5000}, {100, 4096, 100000}, {1000, 128, 1001}, {64, 256, 1 << 20}, {3000, 4096, 3500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " -> " << c.new_size << " at " << c.alignment);
        unsigned char *r = static_cast<unsigned char *>(zarn_serv_malloc(c.size, c.alignment));
        ASSERT_NE(r, nullptr);
        // Because 7 is odd, the pattern repeats only every 256 bytes, so contents displaced by a
        // smaller distance fail the comparison below.
        for (size_t i = 0; i < c.size; ++i) r[i] = (unsigned char)(i * 7 + 3);
        unsigned char *q = static_cast<unsigned char *>(zarn_serv_realloc(r, c.new_size));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ((uintptr_t)q % c.alignment, 0u);
        Prefix p = prefix_of(q);
        EXPECT_EQ(p.alignment, (uint32_t)c.alignment);
        EXPECT_EQ(p.zero, 0u);
        // The exact total is left open here; what must hold is that the new size fits between the
        // user pointer and the end of the block.
        EXPECT_LE((uintptr_t)q + c.new_size, p.base + p.total);
        for (size_t i = 0; i < c.size; ++i) ASSERT_EQ(q[i], (unsigned char)(i * 7 + 3)) << i;
        memset(q, 0, c.new_size);
        // The block is counted once, with its new total. Adding the new size without removing the
        // old one would show here.
        EXPECT_EQ(bytes_delta(), (int64_t)p.total);
        EXPECT_EQ(count_delta(), 1);
        zarn_serv_free(q);
        EXPECT_EQ(bytes_delta(), 0);
        EXPECT_EQ(count_delta(), 0);
    }
}

TEST_F(Memory, ReallocWithinTheBlockAndSpecialBlocks) {
    void *r = zarn_serv_malloc(1000, 64);
    // Shrinking keeps the block and its capacity, so going back to 1000 bytes afterwards returns
    // the same pointer again.
    EXPECT_EQ(zarn_serv_realloc(r, 10), r);
    EXPECT_EQ(zarn_serv_realloc(r, 1000), r);
    zarn_serv_free(r);
    void *n = zarn_serv_realloc(nullptr, 300);
    ASSERT_NE(n, nullptr);
    // A null pointer makes realloc allocate a new block, here with the default alignment of 64.
    EXPECT_EQ((uintptr_t)n % 64, 0u);
    zarn_serv_free(n);
    // a block whose base field is 0 is refused by realloc and ignored by free
    alignas(64) unsigned char fake[128] = {};
    EXPECT_EQ(zarn_serv_realloc(fake + 64, 100), nullptr);
    zarn_serv_free(fake + 64);
    zarn_serv_free(nullptr);
    EXPECT_EQ(bytes_delta(), 0);
}

// A cached buffer is accounted as size plus alignment, 1000 + 64 = 1064, without the 24 prefix
// bytes of a plain block. Releasing it only marks it free, so the statistics fall when the cache
// is emptied.
TEST_F(Memory, RepeatedRequestGetsTheSameBuffer) {
    void *a = zarn_serv_allocate(1000, 64);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((uintptr_t)a % 64, 0u);
    zarn_serv_deallocate(a);
    void *b = zarn_serv_allocate(1000, 64);
    EXPECT_EQ(a, b);
    EXPECT_EQ(bytes_delta(), 1064);
    EXPECT_EQ(count_delta(), 1);
    zarn_serv_deallocate(b);
    EXPECT_EQ(bytes_delta(), 1064) << "released buffers stay cached";
    zarn_serv_thread_free_buffers();
    EXPECT_EQ(bytes_delta(), 0);
    EXPECT_EQ(count_delta(), 0);
}

// A thread has five cache slots. With all five held, the next request gets a plain block of 1000 +
// 64 + 24 = 1088 bytes, and that difference of 24 shows which path served it.
TEST_F(Memory, SixthBufferComesFromThePlainAllocator) {
    std::vector<void *> held;
    for (int i = 0; i < 5; ++i) held.push_back(zarn_serv_allocate(1000, 64));
    EXPECT_EQ(bytes_delta(), 5 * 1064);
    void *sixth = zarn_serv_allocate(1000, 64);
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(zarn_mm_test_find_buffer(sixth, nullptr, nullptr), 0u) << "not a cached buffer";
    EXPECT_EQ(count_delta(), 6);
    EXPECT_EQ(bytes_delta(), 5 * 1064 + (1000 + 64 + 24));
    zarn_serv_deallocate(sixth); // freed at once
    EXPECT_EQ(count_delta(), 5);
    EXPECT_EQ(bytes_delta(), 5 * 1064);
    for (void *p : held) zarn_serv_deallocate(p);
    EXPECT_EQ(count_delta(), 5);
}

TEST_F(Memory, SlotChoiceLargerThenNewThenReplaceSmaller) {
    // a larger free buffer serves a smaller request
    void *big = zarn_serv_allocate(8000, 64);
    zarn_serv_deallocate(big);
    // This needs 1000 + 128 = 1128 bytes, which the free 8064-byte buffer covers. The start may
    // move forward inside the buffer to reach the stricter alignment, so the pointer need not
    // equal big.
    void *small = zarn_serv_allocate(1000, 128);
    EXPECT_GE((uintptr_t)small, (uintptr_t)big);
    EXPECT_LT((uintptr_t)small - (uintptr_t)big, 128u) << "same buffer, aligned for 128";
    EXPECT_EQ(count_delta(), 1);
    EXPECT_EQ((uintptr_t)small % 128, 0u);
    zarn_serv_deallocate(small);
    // the smallest larger free slot wins
    void *big2 = zarn_serv_allocate(8000, 64);
    EXPECT_EQ(big2, big);
    void *mid = zarn_serv_allocate(3000, 64); // no free slot: a new one
    EXPECT_NE(mid, big);
    zarn_serv_deallocate(mid);
    zarn_serv_deallocate(big2);
    // Free slots hold 8064 and 3064 bytes and the request needs 2064. Both fit and the smaller is
    // taken, which keeps the large one for large requests.
    void *fits = zarn_serv_allocate(2000, 64);
    EXPECT_EQ(fits, mid);
    zarn_serv_deallocate(fits);
    EXPECT_EQ(count_delta(), 2);
    zarn_serv_thread_free_buffers();
    EXPECT_EQ(count_delta(), 0);
    // fill all five, release, then a request bigger than all replaces one
    std::vector<void *> held;
    // All five are held at once, otherwise a later request could reuse an earlier slot. Their
    // totals are 164 to 168 bytes.
    for (int i = 0; i < 5; ++i) held.push_back(zarn_serv_allocate(100 + i, 64));
    for (void *p : held) zarn_serv_deallocate(p);
    int64_t before = bytes_delta();
    EXPECT_EQ(count_delta(), 5);
    void *huge = zarn_serv_allocate(20000, 64);
    ASSERT_NE(huge, nullptr);
    EXPECT_NE(zarn_mm_test_find_buffer(huge, nullptr, nullptr), 0u);
    EXPECT_EQ(count_delta(), 5);
    // No free slot can hold 20064 bytes and no slot is unused, so the 164-byte buffer is freed and
    // its slot reused. The total grows by 20064 - 164 = 19900 while the count stays at five.
    EXPECT_EQ(bytes_delta() - before, 20064 - (100 + 64)) << "the first smaller slot is replaced";
    memset(huge, 1, 20000);
    zarn_serv_deallocate(huge);
}

TEST_F(Memory, HugeBuffersBypassTheCache) {
    size_t size = ((size_t)128 << 20) + 1;
    void *p = zarn_serv_allocate(size, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zarn_mm_test_find_buffer(p, nullptr, nullptr), 0u);
    EXPECT_EQ(bytes_delta(), (int64_t)(size + 64 + 24));
    zarn_serv_deallocate(p);
    EXPECT_EQ(bytes_delta(), 0);
    // The limit applies to the requested size, not to the padded total: 128 MiB plus 64 bytes of
    // alignment is still cached, while one more requested byte goes to the plain allocator.
    void *limit = zarn_serv_allocate((size_t)128 << 20, 64); // exactly 128 MiB is cached
    EXPECT_NE(zarn_mm_test_find_buffer(limit, nullptr, nullptr), 0u);
    zarn_serv_deallocate(limit);
}

TEST_F(Memory, DeallocateOfAPlainBlockAndDoubleRelease) {
    void *plain = zarn_serv_malloc(500, 64);
    // Deallocate also accepts blocks that are not in the cache and frees them at once, so callers
    // need not know which path served them.
    zarn_serv_deallocate(plain);
    EXPECT_EQ(count_delta(), 0);
    void *c = zarn_serv_allocate(500, 64);
    zarn_serv_deallocate(c);
    zarn_serv_deallocate(c); // a second release of a cached buffer changes nothing
    EXPECT_EQ(count_delta(), 1);
    EXPECT_EQ(zarn_serv_allocate(500, 64), c);
    zarn_serv_deallocate(c);
    zarn_serv_deallocate(nullptr);
}

TEST_F(Memory, ThreadFreeBuffersKeepsHeldOnes) {
    void *held = zarn_serv_allocate(700, 64);
    void *loose = zarn_serv_allocate(900, 64);
    zarn_serv_deallocate(loose);
    // Only free slots are given back. The held buffer keeps its 700 + 64 = 764 bytes until it is
    // released and the cache is emptied again.
    zarn_serv_thread_free_buffers();
    EXPECT_EQ(bytes_delta(), 764);
    EXPECT_EQ(count_delta(), 1);
    memset(held, 3, 700);
    zarn_serv_deallocate(held);
    zarn_serv_thread_free_buffers();
    EXPECT_EQ(bytes_delta(), 0);
}

TEST_F(Memory, DisableAfterFirstUseIsRefused) {
    void *p = zarn_serv_allocate(100, 64);
    zarn_serv_deallocate(p);
    // The allocation above has already fixed the settings, so each spelling reports 0 for no
    // change. Status 0 means that the cache is in use.
    EXPECT_EQ(zarn_serv_disable_fast_mm(), 0);
    EXPECT_EQ(zarn_disable_fast_mm(), 0);
    EXPECT_EQ(ZARN_DISABLE_FAST_MM(), 0);
    EXPECT_EQ(zarn_disable_fast_mm_(), 0);
    EXPECT_EQ(ZARN_Disable_Fast_MM(), 0);
    EXPECT_EQ(zarn_serv_get_fast_mm_status(), 0);
    EXPECT_EQ(zarn_serv_allocate(100, 64), p) << "the cache is still on";
    zarn_serv_deallocate(p);
}

// Mode 1 switches the statistics on, 0 switches them off, 2 reads the peak, and -1 reads it and
// restarts it from the current usage. A result of -1 means that the statistics are off or the mode
// is unknown.
TEST_F(Memory, PeakStatistics) {
    EXPECT_EQ(zarn_serv_peak_mem_usage(0), 0);
    EXPECT_EQ(zarn_serv_peak_mem_usage(2), -1) << "off";
    EXPECT_EQ(zarn_serv_peak_mem_usage(-1), -1) << "off";
    void *before = zarn_serv_malloc(5000, 64); // not counted: statistics are off
    EXPECT_EQ(zarn_serv_peak_mem_usage(1), 0);
    EXPECT_EQ(zarn_serv_peak_mem_usage(2), 0);
    void *a = zarn_serv_malloc(1000, 64);
    void *b = zarn_serv_allocate(2000, 128);
    // The plain block counts 1000 + 64 + 24 = 1088 and the cached one 2000 + 128 = 2128, together
    // 3216. Freeing the first leaves the peak at 3216.
    EXPECT_EQ(zarn_serv_peak_mem_usage(2), 1088 + 2128);
    zarn_serv_free(a);
    EXPECT_EQ(zarn_serv_peak_mem_usage(2), 1088 + 2128);
    EXPECT_EQ(zarn_serv_peak_mem_usage(-1), 1088 + 2128);
    EXPECT_EQ(zarn_serv_peak_mem_usage(2), 2128) << "restarted from the current value";
    zarn_serv_deallocate(b);
    zarn_serv_free_buffers();
    // This returns the old peak of 2128 although nothing counted is live any more; the restart
    // then takes the current value, 0.
    EXPECT_EQ(zarn_serv_peak_mem_usage(-1), 2128);
    EXPECT_EQ(zarn_serv_peak_mem_usage(2), 0);
    for (int mode : {3, -2, 100}) EXPECT_EQ(zarn_serv_peak_mem_usage(mode), -1) << mode;
    EXPECT_EQ(zarn_serv_peak_mem_usage(0), 0);
    EXPECT_EQ(zarn_serv_peak_mem_usage(2), -1);
    // This block is freed with the statistics off again, matching its allocation, which they did
    // not count either.
    zarn_serv_free(before);
    int n = 7;
    EXPECT_EQ(zarn_serv_mem_stat(nullptr), 0);
    EXPECT_EQ(zarn_serv_mem_stat(&n), base_.bytes);
    EXPECT_EQ(n, base_.count);
}

TEST_F(Memory, ExecutableMemory) {
    EXPECT_EQ(zarn_serv_jit_alloc(0), nullptr);
    // Rounding this size up to whole pages would overflow, so the request is refused.
    EXPECT_EQ(zarn_serv_jit_alloc(SIZE_MAX - 100), nullptr);
    EXPECT_EQ(zarn_serv_jit_set_exec(nullptr, 4096, 1), 0);
    zarn_serv_jit_free(nullptr, 4096);
    unsigned char *code = static_cast<unsigned char *>(zarn_serv_jit_alloc(100));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ((uintptr_t)code % 4096, 0u);
    // Executable memory is counted in whole pages: 100 bytes become 4096.
    EXPECT_EQ(bytes_delta(), 4096);
    EXPECT_EQ(count_delta(), 1);
    const unsigned char ret42[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3}; // mov eax, 42; ret
    memcpy(code, ret42, sizeof ret42);
    ASSERT_EQ(zarn_serv_jit_set_exec(code, 100, 1), 1);
    int (*fn)(void) = reinterpret_cast<int (*)(void)>(code);
    EXPECT_EQ(fn(), 42);
    ASSERT_EQ(zarn_serv_jit_set_exec(code, 100, 0), 1);
    // Byte 1 is the low byte of the constant that the first instruction loads, so the same
    // function now returns 7. Writing is possible only after the switch back to non-executable.
    code[1] = 7; // writable again
    ASSERT_EQ(zarn_serv_jit_set_exec(code, 100, 1), 1);
    EXPECT_EQ(fn(), 7);
    EXPECT_EQ(zarn_serv_jit_set_exec(code + 1, 100, 1), 0) << "not on a page boundary";
    zarn_serv_jit_free(code, 100);
    EXPECT_EQ(bytes_delta(), 0);
    EXPECT_EQ(count_delta(), 0);
    zarn_serv_trv_register_memory();
}

// A positive getenv result means a usable value. Limits are given in MiB and returned in bytes,
// with -1 for no limit; parsing skips leading blanks, stops at the first non-digit and yields 0 if
// there were no digits.
TEST(MemorySettings, EnvironmentValueParsers) {
    struct Case {
        int getenv_result;
        const char *value;
        int disable;
        int64_t limit;
    } cases[] = {
        {0, "", 0, -1},   // unset or empty
        {-40, "", 0, -1}, // overlong: unset
        {1, "1", 1, int64_t(1) << 20},
        {1, "0", 1, 0}, // any value disables; limit 0 = none used
        {3, "abc", 1, 0},
        {2, "-5", 1, -1},
        {3, " 16", 1, int64_t(16) << 20},
        {5, "12x34", 1, int64_t(12) << 20},
        {20, "99999999999999999999", 1, INT64_MAX},
        {13, "8796093022208", 1, INT64_MAX}, // 2^43 MiB overflows 2^63 bytes
        {13, "8796093022207", 1, int64_t(8796093022207) << 20},
        {4, "-0", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(zarn_mm_parse_disable(c.getenv_result, c.value), c.disable);
        EXPECT_EQ(zarn_mm_parse_fast_memory_limit(c.getenv_result, c.value), c.limit);
    }
    EXPECT_EQ(zarn_mm_megabytes_to_bytes(0), 0);
    // Conversion saturates instead of wrapping. 2^43 MiB would be 2^63 bytes, one more than
    // INT64_MAX, while 2^43 - 1 still converts exactly.
    EXPECT_EQ(zarn_mm_megabytes_to_bytes(UINT64_MAX), INT64_MAX);
}

TEST(MemorySettings, HighBandwidthNeedsAllFourFeatures) {
    const uint64_t f = 1ull << 27, er = 1ull << 32, pf = 1ull << 33, cd = 1ull << 34;
    struct Case {
        uint64_t word;
        int ok;
    } cases[] = {
        {0, 0}, {f | er | pf | cd | 1, 1}, {f | er | pf, 0}, {f | cd, 0}, {er | pf | cd, 0}, {~0ull, 1},
    };
    // Bits other than the four are ignored, so a word with every bit set passes, and one missing
    // bit is enough to refuse.
    for (const Case &c : cases) EXPECT_EQ(zarn_mm_hbw_features_ok(c.word), c.ok) << std::hex << c.word;
    EXPECT_EQ(f | er | pf | cd, 0x708000000ull);
}

} // namespace
