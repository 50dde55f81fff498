// Bounded strings, memory copies and formatted output: return codes, the
// constraint handler's message, and what is left in the destination.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "zarn_serv.h"

namespace {

// Runs tables of inputs through bounded string, memory and formatting calls and compares return
// codes, violation messages and destination bytes. Tests on the SafeStr fixture send string and
// memory violations to one recorder, which writes the shared g_seen. Their loops reset g_seen
// before a row, so a row that expects no message cannot be confused by the one before it. The
// fixture keeps the previous handlers and puts them back after the test. The SafeStrPrim and
// SafeFormat tests install no recorder and judge by results and bytes.
struct Violation {
    std::string msg;
    int code = 0;
    int calls = 0;
};
Violation g_seen;

void record(const char *msg, void *, int code) {
    // A null msg is stored as an empty string, because assigning a null pointer to std::string is
    // undefined.
    g_seen.msg = msg ? msg : "";
    g_seen.code = code;
    ++g_seen.calls;
}

// Installs the recording handler for both families for one test.
class SafeStr : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen = Violation();
        // The setter returns the handler it replaces, and TearDown needs that value to undo the
        // change.
        prev_str_ = zarn_serv_set_str_constraint_handler_s(record);
        prev_mem_ = zarn_serv_set_mem_constraint_handler_s(record);
    }
    void TearDown() override {
        // Without this, later tests in the process would run with the recorder still installed
        // instead of the handler they expect.
        zarn_serv_set_str_constraint_handler_s(prev_str_);
        zarn_serv_set_mem_constraint_handler_s(prev_mem_);
    }
    zarn_constraint_handler_t prev_str_ = nullptr, prev_mem_ = nullptr;
};

// Empty rather than null, because it is compared with a std::string; it equals the reset state of
// g_seen.msg.
const char *kNoMsg = "";

TEST_F(SafeStr, StrnlenLimits) {
    struct Case {
        const char *s;
        size_t max;
        size_t want;
        const char *msg;
        int code;
    };
    // The result is capped by max, so "hello" with 3 gives 3. 4096 is the largest accepted max; 0
    // and 4097 return 0 and report a violation, while a null string returns 0 silently.
    const Case cases[] = {
        {"hello", 10, 5, kNoMsg, 0},
        {"hello", 3, 3, kNoMsg, 0},
        {"", 1, 0, kNoMsg, 0},
        {nullptr, 10, 0, kNoMsg, 0},
        {"hello", 0, 0, "strnlen_s: dmax is 0", 401},
        {"hello", 4097, 0, "strnlen_s: dmax exceeds max", 403},
        {"hello", 4096, 5, kNoMsg, 0},
    };
    for (const Case &c : cases) {
        g_seen = Violation();
        EXPECT_EQ(zarn_serv_strnlen_s(c.s, c.max), c.want) << "max " << c.max;
        EXPECT_EQ(g_seen.msg, c.msg);
        EXPECT_EQ(g_seen.code, c.code);
    }
}

TEST_F(SafeStr, StrncpyCases) {
    struct Case {
        size_t dmax;
        const char *src;
        size_t slen;
        int rc;
        const char *dest;
        const char *msg;
    };
    // The terminator needs room too: six characters fit a dmax of 7 but give 406 at 6, where five
    // still fit. A bad dmax leaves the destination alone; a bad source or slen, or too little
    // room, empties it.
    const Case cases[] = {
        {22, "abcdef", 7, 0, "abcdef", kNoMsg},
        {22, "abcdef", 3, 0, "abc", kNoMsg},
        {7, "abcdef", 6, 0, "abcdef", kNoMsg},
        {6, "abcdef", 6, 406, "", "strncpy_s: not enough space for src"},
        {6, "abcdef", 5, 0, "abcde", kNoMsg},
        {0, "abc", 3, 401, "XXXX", "strncpy_s: dmax is 0"},
        {4097, "abc", 3, 403, "XXXX", "strncpy_s: dmax exceeds max"},
        {22, nullptr, 3, 400, "", "strncpy_s: src is null"},
        {22, "abc", 0, 401, "", "strncpy_s: slen is zero"},
        {22, "abc", 4097, 403, "", "strncpy_s: slen exceeds max"},
    };
    for (const Case &c : cases) {
        char buf[32];
        std::memset(buf, 'X', sizeof buf);
        // Makes the untouched buffer read as "XXXX", so a row can tell a destination left alone
        // from one that was emptied.
        buf[4] = '\0';
        g_seen = Violation();
        EXPECT_EQ(zarn_serv_strncpy_s(buf, c.dmax, c.src, c.slen), c.rc) << c.dmax << " " << c.slen;
        EXPECT_STREQ(buf, c.dest) << c.dmax << " " << c.slen;
        EXPECT_EQ(g_seen.msg, c.msg);
        // The handler receives the same number that the call returns; on success it is not called
        // and the reset value 0 remains.
        EXPECT_EQ(g_seen.code, c.rc);
    }
    // g_seen still holds the last row's slen message here, so the next check passes only if the
    // handler ran again.
    EXPECT_EQ(zarn_serv_strncpy_s(nullptr, 4, "a", 1), 400);
    EXPECT_EQ(g_seen.msg, "strncpy_s: dest is null");
}

TEST_F(SafeStr, StrncpyOverlap) {
    char buf[32] = "abcdefghij";
    // The source starts two bytes inside the 32-byte destination, which is an overlap: 404, and
    // the text is emptied.
    EXPECT_EQ(zarn_serv_strncpy_s(buf, sizeof buf, buf + 2, 8), 404);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(g_seen.msg, "strncpy_s: overlapping objects");
    // Source behind the written range: no overlap.
    char big[64] = {};
    std::strcpy(big + 40, "xyz");
    // The destination covers offsets 0 to 19 and the source starts at 40, so sharing one array is
    // no overlap.
    EXPECT_EQ(zarn_serv_strncpy_s(big, 20, big + 40, 3), 0);
    EXPECT_STREQ(big, "xyz");
}

TEST_F(SafeStr, StrncatCases) {
    struct Case {
        const char *start;
        size_t dmax;
        const char *src;
        size_t slen;
        int rc;
        const char *dest;
        const char *msg;
    };
    // Room is counted for old text, new text and terminator: 3 + 3 + 1 fits a dmax of 7 but not 6.
    // A zero slen succeeds here, unlike in the copy. Argument errors keep "abc", while lack of
    // room, or no terminator within dmax as for "abcdef" with 3, empties the destination.
    const Case cases[] = {
        {"abc", 10, "def", 3, 0, "abcdef", kNoMsg},
        {"abc", 10, "defgh", 2, 0, "abcde", kNoMsg},
        {"abc", 7, "def", 3, 0, "abcdef", kNoMsg},
        {"abc", 6, "def", 3, 406, "", "strncat_s: not enough space for src"},
        {"abc", 10, "def", 0, 0, "abc", kNoMsg},
        {"abc", 0, "def", 3, 401, "abc", "strncat_s: dmax is 0"},
        {"abc", 4097, "def", 3, 403, "abc", "strncat_s: dmax exceeds max"},
        {"abc", 10, "def", 4097, 403, "abc", "strncat_s: slen exceeds max"},
        {"abc", 10, nullptr, 3, 400, "abc", "strncat_s: src is null"},
        {"abcdef", 3, "x", 1, 407, "", "strncat_s: dest unterminated"},
    };
    for (const Case &c : cases) {
        char buf[32] = {};
        std::strcpy(buf, c.start);
        g_seen = Violation();
        // The failure text replaces a null source by a word, since streaming a null char pointer
        // is undefined.
        EXPECT_EQ(zarn_serv_strncat_s(buf, c.dmax, c.src, c.slen), c.rc) << c.start << "+" << (c.src ? c.src : "null");
        EXPECT_STREQ(buf, c.dest);
        EXPECT_EQ(g_seen.msg, c.msg);
    }
    char buf[32] = "abcdef";
    EXPECT_EQ(zarn_serv_strncat_s(buf, sizeof buf, buf + 1, 3), 404);
    EXPECT_EQ(g_seen.msg, "strncat_s: overlapping objects");
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(zarn_serv_strncat_s(nullptr, 4, "a", 1), 400);
    EXPECT_EQ(g_seen.msg, "strncat_s: dest is null");
}

TEST_F(SafeStr, MemcpyClearsDestinationOnLateErrors) {
    struct Case {
        size_t dmax;
        bool src_null;
        size_t smax;
        int rc;
        bool cleared;
        const char *msg;
    };
    // Once dmax is accepted, a bad smax or source clears all dmax bytes. A dmax of 0 or above the
    // limit leaves the destination as it was.
    const Case cases[] = {
        {8, false, 8, 0, false, kNoMsg},
        {8, false, 0, 401, true, "memcpy_s: smax is 0"},
        {8, false, 9, 403, true, "memcpy_s: smax exceeds dmax"},
        {8, true, 4, 400, true, "memcpy_s: src is NULL"},
        {0, false, 4, 401, false, "memcpy_s: dmax is 0"},
        {(size_t)ZARN_RSIZE_MAX_MEM + 1, false, 4, 403, false, "memcpy_s: dmax exceeds max"},
    };
    const char src[9] = "ABCDEFGH";
    for (const Case &c : cases) {
        // Twice the usual dmax of 8, so that the 'x' at index 8 can reveal a write past the bound.
        char dest[16];
        std::memset(dest, 'x', sizeof dest);
        g_seen = Violation();
        EXPECT_EQ(zarn_serv_memcpy_s(dest, c.dmax, c.src_null ? nullptr : src, c.smax), c.rc) << c.msg;
        EXPECT_EQ(g_seen.msg, c.msg);
        if (c.rc == 0) EXPECT_EQ(std::memcmp(dest, src, 8), 0);
        if (c.cleared)
            for (size_t i = 0; i < c.dmax; ++i) EXPECT_EQ(dest[i], 0) << i;
        if (!c.cleared && c.rc != 0) EXPECT_EQ(dest[0], 'x');
        EXPECT_EQ(dest[8], 'x') << "wrote past dmax";
    }
    char over[16] = "0123456789";
    // Offsets 2 to 5 are read while 0 to 7 may be written, hence the overlap error.
    EXPECT_EQ(zarn_serv_memcpy_s(over, 8, over + 2, 4), 404);
    EXPECT_EQ(g_seen.msg, "memcpy_s: overlap undefined");
    EXPECT_EQ(zarn_serv_memcpy_s(nullptr, 8, src, 4), 400);
    EXPECT_EQ(g_seen.msg, "memcpy_s: dest is NULL");
}

TEST_F(SafeStr, UnboundedCopyAndMove) {
    char dest[8];
    std::memset(dest, 'x', sizeof dest);
    EXPECT_EQ(zarn_serv_memcpy_unbounded_s(dest, 4, "ABCDEFG", 5), 403);
    EXPECT_EQ(dest[0], 'x') << "unbounded copy keeps the destination on error";
    // Eight bytes include the literal's terminator, which lets the next line read dest as a
    // string.
    EXPECT_EQ(zarn_serv_memcpy_unbounded_s(dest, 8, "ABCDEFG", 8), 0);
    EXPECT_STREQ(dest, "ABCDEFG");

    char buf[16] = "0123456789";
    // The ranges overlap, so the copy must act as if through a temporary: bytes 0 to 7 land at 2
    // to 9, after the old "01", and the terminator at 10 stays.
    EXPECT_EQ(zarn_serv_memmove_unbounded_s(buf + 2, 14, buf, 8), 0);
    EXPECT_STREQ(buf, "0101234567");
    struct Case {
        void *d;
        size_t dmax;
        const void *s;
        size_t n;
        int rc;
        const char *msg;
    };
    // These rows all fail; a zero count is an error (401), not an empty move.
    const Case cases[] = {
        {nullptr, 4, buf, 1, 400, "memmove_s: dest is null"}, {buf, 0, buf, 1, 401, "memmove_s: dmax is 0"},
        {buf, 4, buf, 0, 401, "memmove_s: smax is 0"},        {buf, 4, buf, 5, 403, "memmove_s: smax exceeds max"},
        {buf, 4, nullptr, 2, 400, "memmove_s: src is null"},
    };
    for (const Case &c : cases) {
        g_seen = Violation();
        EXPECT_EQ(zarn_serv_memmove_unbounded_s(c.d, c.dmax, c.s, c.n), c.rc);
        EXPECT_EQ(g_seen.msg, c.msg);
    }
}

TEST(SafeStrPrim, SetFillsExactlyNBytesAtAnyAlignment) {
    alignas(16) unsigned char buf[64];
    // Offsets 0 to 4 from an aligned base cover aligned and unaligned starts, and length 0 must
    // write nothing. The furthest end is 4 + 40 = 44, which leaves bytes to check behind it.
    for (size_t off = 0; off < 5; ++off)
        for (size_t n : {0, 1, 3, 4, 5, 17, 40}) {
            std::memset(buf, 0xEE, sizeof buf);
            zarn_serv_mem_prim_set(buf + off, n, 0x1A5); // only the low byte counts
            for (size_t i = 0; i < sizeof buf; ++i) {
                bool inside = i >= off && i < off + n;
                ASSERT_EQ(buf[i], inside ? 0xA5 : 0xEE) << "off " << off << " n " << n << " i " << i;
            }
        }
}

TEST(SafeStrPrim, HandlersSilentByDefaultAndNullInstallsIgnore) {
    zarn_constraint_handler_t prev = zarn_serv_set_str_constraint_handler_s(nullptr);
    // The returned handler shows what the null install put in force, and the same call restores
    // the previous one.
    EXPECT_EQ(zarn_serv_set_str_constraint_handler_s(prev), zarn_serv_ignore_handler_s);
    char b[4];
    EXPECT_EQ(zarn_serv_strncpy_s(b, sizeof b, "toolong", 7), 406); // silent, no crash
}

TEST(SafeFormat, SprintfFitsOrEmpties) {
    char buf[512];
    EXPECT_EQ(zarn_serv_sprintf_s(buf, sizeof buf, "%d-%s", 42, "x"), 4);
    EXPECT_STREQ(buf, "42-x");
    std::string big(600, 'q');
    EXPECT_EQ(zarn_serv_sprintf_s(buf, sizeof buf, "%s", big.c_str()), -1);
    EXPECT_STREQ(buf, "");
    // 511 characters plus the terminator fill the 512 bytes exactly, the longest text that fits.
    std::string fits(511, 'q');
    EXPECT_EQ(zarn_serv_sprintf_s(buf, sizeof buf, "%s", fits.c_str()), 511);
    EXPECT_EQ(zarn_serv_sprintf_s(buf, 0, "%s", "a"), -1);
    EXPECT_EQ(zarn_serv_sprintf_s(nullptr, 8, "%s", "a"), -1);
    EXPECT_EQ(zarn_serv_sprintf_s(buf, 8, nullptr), -1);
}

TEST(SafeFormat, SnprintfCountAndTruncateMode) {
    struct Case {
        size_t size;
        size_t count;
        const char *text;
        int rc;
        const char *out;
    };
    // A return of -1 means the text was shortened or dropped. A count of 3 keeps "hel", while a
    // count equal to the length is no cut. Size 6 just holds five characters and the terminator.
    const Case cases[] = {
        {16, 16, "hello", 5, "hello"}, {16, 3, "hello", -1, "hel"},       // cut to count
        {16, 5, "hello", 5, "hello"},  {4, SIZE_MAX, "hello", -1, "hel"}, // truncate mode keeps the cut text
        {4, 10, "hello", -1, ""},                                         // neither: emptied
        {6, 10, "hello", 5, "hello"},  {1, 10, "hello", -1, ""},
    };
    for (const Case &c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(zarn_serv_snprintf_s(buf, c.size, c.count, "%s", c.text), c.rc) << c.size << "/" << c.count;
        EXPECT_STREQ(buf, c.out) << c.size << "/" << c.count;
    }
}

TEST(SafeFormat, ScanAndStreams) {
    int a = 0;
    char w[8] = {};
    // The width 7 leaves the eighth byte of w for the terminator.
    EXPECT_EQ(zarn_serv_sscanf_s("17 abc", "%d %7s", &a, w), 2);
    EXPECT_EQ(a, 17);
    EXPECT_STREQ(w, "abc");
    EXPECT_EQ(zarn_serv_sscanf_s(nullptr, "%d", &a), EOF);
    EXPECT_EQ(zarn_serv_fprintf_s(nullptr, "x"), -1);
    testing::internal::CaptureStdout();
    zarn_serv_printf_s("%s=%d;", "a", 1);
    zarn_serv_fprintf_stdout_s("%c", 'z');
    // Pushes buffered output out before the capture is read.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a=1;z");
    testing::internal::CaptureStderr();
    zarn_serv_fprintf_stderr_s("e%d", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "e2");
}

} // namespace
