// Message table, message output, the xerbla chain and its hooks, the exit
// path, environment access and the message catalogue (in child processes,
// since the catalogue is opened once per process).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "serv/serv_core_internal.h"
#include "zarn_serv.h"

namespace {

std::string capture_stdout(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST(MsgTable, NumbersClassesAndTextsOfThisLibrary) {
    // Lists just the messages that have a text; the loop below expects an empty string for the
    // other numbers.
    const std::map<int, std::string> texts = {
        {0, "\n"},
        {6, "Velgo ZARN ERROR: Parameter %d was incorrect on entry to %s."},
        {7, "Velgo ZARN INTERNAL ERROR: Condition %d detected in function %s."},
        {8, "Velgo ZARN INTERNAL ERROR: Insufficient workspace available in function %s."},
        {9, "Velgo ZARN ERROR: Incompatible optional parameters on entry to %s."},
        {735, "Error (VOR_STATUS_BADSIZE) in %s: array size %d is not positive."},
        {736, "Error (VOR_STATUS_BADMEM) in %s: NULL pointer is passed."},
        {737, "Error (VOR_STATUS_ERRDOM) in %s: argument is out of domain."},
        {738, "Error (VOR_STATUS_SING) in %s: argument caused singularity."},
        {739, "Error (VOR_STATUS_OVERFLOW) in %s: argument caused overflow."},
        {740, "Error (VOR_STATUS_UNDERFLOW) in %s: argument caused underflow."},
        {741, "Unknown error in %s."},
        {742, "a(%d)=%g"},
        {744, "a(%d)=%g"},
        {747, "a(%d)=%g"},
        {750, "a(%d)=%g"},
        {743, "r(%d)=%g"},
        {745, "y(%d)=%g"},
        {749, "y(%d)=%g"},
        {752, "y(%d)=%g"},
        {746, "z(%d)=%g"},
        {753, "z(%d)=%g"},
        {748, "b(%d)=%g"},
        {751, "b(%d)=%g"},
        {1089, "Velgo ZARN INTERNAL ERROR: Not enough work memory in function %s"},
        {1209, "Velgo ZARN WARNING: incorrect conditional numerical reproducibility mode, ZARN_CBWR_AUTO is set"},
        {1210,
         "Velgo ZARN FATAL ERROR: This system does not meet the minimum requirements for use of the Velgo(R) Zarn."},
        {1212, "Velgo ZARN INTERNAL ERROR: Issue accessing coprocessor %s."},
        {1213, "Velgo ZARN ERROR: CPU %d is not supported."},
        {1406, "The processor must support the Velgo(R) Supplemental Streaming SIMD Extensions 3 (Velgo(R) SSSE3) "
               "instructions."},
    };
    // A std::map drops repeated keys, so a number entered twice above would make this count come
    // out short.
    ASSERT_EQ(texts.size(), 30u);
    for (int i = 0; i < ZARN_MSG_COUNT; ++i) {
        const zarn_msg_entry &e = zarn_msgtab[i];
        ASSERT_EQ(e.number, i);
        EXPECT_TRUE(e.msg_class == 1 || e.msg_class == 2 || e.msg_class == 4) << i;
        ASSERT_NE(e.text, nullptr) << i;
        auto it = texts.find(i);
        EXPECT_EQ(std::string(e.text), it == texts.end() ? std::string() : it->second) << "message " << i;
        if (it != texts.end()) EXPECT_EQ(e.msg_class, i == 0 ? 1 : 4) << i;
    }
}

TEST(MsgPrint, NewlinesEmptyMessagesAndOverflow) {
    // The arguments are the stream (0 for stdout, 1 for stderr), the message number and the count
    // of values that follow. Message 0 is itself a newline, and just one newline comes out.
    EXPECT_EQ(capture_stdout([] { zarn_serv_print(0, 0, 0); }), "\n");
    EXPECT_EQ(capture_stdout([] { zarn_serv_print(0, 1213, 1, 6); }), "Velgo ZARN ERROR: CPU 6 is not supported.\n");
    EXPECT_EQ(capture_stdout([] { zarn_serv_print(0, 743, 2, 4, 2.5); }), "r(4)=2.5\n");
    // A message that does not fit 511 characters is dropped, its newline stays.
    std::string longname(600, 'N');
    EXPECT_EQ(capture_stdout([&] { zarn_serv_print(0, 741, 1, longname.c_str()); }), "\n");
    // Numbers outside the table print only the newline.
    EXPECT_EQ(capture_stdout([] {
                  zarn_serv_print(0, 1414, 0);
                  zarn_serv_print(0, -1, 0);
              }),
              "\n\n");
    // A count of 0 suppresses the output altogether; with values given, the text is written as it
    // stands and no newline is added.
    EXPECT_EQ(capture_stdout([] { zarn_serv_format_print(0, "%s\n", 0, "x"); }), "");
    EXPECT_EQ(capture_stdout([] { zarn_serv_format_print(0, "%s|%d", 2, "ab", 7); }), "ab|7");

    testing::internal::CaptureStderr();
    std::string out = capture_stdout([] { zarn_serv_print(1, 736, 1, "vdExp"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error (VOR_STATUS_BADMEM) in vdExp: NULL pointer is passed.\n");
    EXPECT_EQ(out, "");
}

TEST(MsgPrint, GetMsgFormatsPerThread) {
    // The returned text has no final newline, so message 0 gives an empty string. A count of 0
    // leaves the conversions unexpanded, as the next line shows.
    EXPECT_STREQ(zarn_serv_get_msg(0, 0), "");
    EXPECT_STREQ(zarn_serv_get_msg(741, 0), "Unknown error in %s.");
    EXPECT_STREQ(zarn_serv_get_msg(741, 1, "vsLn"), "Unknown error in vsLn.");
    // Each thread keeps its own formatted text.
    std::vector<std::thread> ts;
    // One slot per thread, so the threads write without a lock; read after the joins.
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([t, &bad] {
            char want[128];
            for (int i = 0; i < 2000; ++i) {
                snprintf(want, sizeof want, "Velgo ZARN ERROR: Parameter %d was incorrect on entry to T%d.", i, t);
                char name[8];
                snprintf(name, sizeof name, "T%d", t);
                // The wanted text differs between threads and iterations, for example Parameter 5
                // and T3 for i = 5, t = 3, so a buffer shared between threads would show up as a
                // mismatch.
                if (strcmp(zarn_serv_get_msg(6, 2, i, name), want) != 0) ++bad[t];
            }
        });
    for (auto &t : ts) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
}

TEST(Xerbla, DefaultOutputByteForByte) {
    struct Case {
        const char *name;
        int info;
        int len;
        const char *out;
    };
    // info chooses the message: 1000, 1001, 1089 and 1212 have their own, the small positive
    // values name a parameter, and zero or negative values report a condition by magnitude, so -5
    // prints 5. INT_MIN has no positive counterpart in int and keeps its sign. The name ends at
    // len, at its terminator or after 20 characters, whichever comes first: the 30-character name
    // stops at T, len 3 cuts SGEMM to SGE, len 10 leaves SG whole, and len -1 gives an empty name.
    const Case cases[] = {
        {"SGEMM ", 3, 6, "\nVelgo ZARN ERROR: Parameter 3 was incorrect on entry to SGEMM .\n"},
        {"cblas_sgemm", 1, 11, "\nVelgo ZARN ERROR: Parameter 1 was incorrect on entry to cblas_sgemm.\n"},
        {"DGEMV ", -5, 6, "\nVelgo ZARN INTERNAL ERROR: Condition 5 detected in function DGEMV .\n"},
        {"DGEMV ", 0, 6, "\nVelgo ZARN INTERNAL ERROR: Condition 0 detected in function DGEMV .\n"},
        {"cblas_dgemm", 1000, 11,
         "\nVelgo ZARN INTERNAL ERROR: Insufficient workspace available in function cblas_dgemm.\n"},
        {"SGER  ", 1001, 6, "\nVelgo ZARN ERROR: Incompatible optional parameters on entry to SGER  .\n"},
        {"zz", 1212, 2, "\nVelgo ZARN INTERNAL ERROR: Issue accessing coprocessor zz.\n"},
        {"vsExp", 1089, 5, "\nVelgo ZARN INTERNAL ERROR: Not enough work memory in function vsExp\n"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 2, 30,
         "\nVelgo ZARN ERROR: Parameter 2 was incorrect on entry to ABCDEFGHIJKLMNOPQRST.\n"},
        {"SGEMM ", 4, 3, "\nVelgo ZARN ERROR: Parameter 4 was incorrect on entry to SGE.\n"},
        {"SG", 4, 10, "\nVelgo ZARN ERROR: Parameter 4 was incorrect on entry to SG.\n"},
        {"SGEMM", 4, -1, "\nVelgo ZARN ERROR: Parameter 4 was incorrect on entry to .\n"},
        {"X", INT_MIN, 1, "\nVelgo ZARN INTERNAL ERROR: Condition -2147483648 detected in function X.\n"},
    };
    using Fn = void (*)(const char *, const int *, int);
    // These entry points share one signature and must produce the same bytes. zarn_serv_xerbla
    // belongs here as long as no hook is installed, so a test that sets a hook has to remove it
    // again.
    const Fn spellings[] = {cdecl_xerbla, xerbla, xerbla_, XERBLA, XERBLA_, zarn_serv_default_xerbla, zarn_serv_xerbla};
    for (const Case &c : cases)
        for (Fn f : spellings) {
            std::string out = capture_stdout([&] { f(c.name, &c.info, c.len); });
            EXPECT_EQ(out, c.out) << c.name << " info " << c.info;
        }
    int info = 1;
    EXPECT_EQ(capture_stdout([&] {
                  cdecl_xerbla(nullptr, &info, 3);
                  cdecl_xerbla("X", nullptr, 1);
              }),
              "");
}

// Holds the last hook call and a running count. It is global because a hook is a plain function
// pointer and cannot carry a capture; calls is not reset, so the test below counts upwards.
struct HookLog {
    std::string name;
    int info = 0;
    int len = 0;
    int calls = 0;
} g_hook;

void hook(const char *name, const int *info, int len) {
    // Takes the extent of the name from len and not from a terminator; a negative len gives an
    // empty name.
    g_hook.name.assign(name, len > 0 ? (size_t)len : 0);
    g_hook.info = *info;
    g_hook.len = len;
    ++g_hook.calls;
}

void other_hook(const char *, const int *, int) {}

TEST(Xerbla, HooksAndNullPointerReports) {
    // On a fresh library there is no hook: the default handler is reported.
    zarn_xerbla_t first = zarn_serv_set_xerbla(hook);
    EXPECT_EQ(first, zarn_serv_default_xerbla);
    // The hook sees zarn_serv_xerbla and check_ptr, never the cdecl chain.
    int info = 4;
    EXPECT_EQ(capture_stdout([&] { zarn_serv_xerbla("DGEMM ", &info, 6); }), "");
    EXPECT_EQ(g_hook.calls, 1);
    EXPECT_EQ(g_hook.name, "DGEMM ");
    EXPECT_EQ(g_hook.info, 4);
    std::string out = capture_stdout([&] { cdecl_xerbla("DGEMM ", &info, 6); });
    EXPECT_EQ(out, "\nVelgo ZARN ERROR: Parameter 4 was incorrect on entry to DGEMM .\n");
    EXPECT_EQ(g_hook.calls, 1);

    int x = 0;
    EXPECT_EQ(zarn_serv_check_ptr(&x, "buf"), 0);
    // A null pointer reaches the hook as info 1089, with the length of the name: zarn_blas_sgemm
    // has 15 characters.
    EXPECT_EQ(zarn_serv_check_ptr(nullptr, "zarn_blas_sgemm"), 1);
    EXPECT_EQ(g_hook.calls, 2);
    EXPECT_EQ(g_hook.info, 1089);
    EXPECT_EQ(g_hook.len, 15);
    EXPECT_EQ(zarn_serv_check_ptr(nullptr, nullptr), 1);
    EXPECT_EQ(g_hook.calls, 2);

    // The interface setter leaves a hook that is already set alone.
    zarn_serv_set_xerbla_interface(other_hook);
    // Passing null removes the hook and returns it, which proves that other_hook was not
    // installed.
    EXPECT_EQ(zarn_serv_set_xerbla(nullptr), hook);
    // Now no hook is set, so the interface setter takes effect. The next line removes the handler
    // again and leaves the default for later tests.
    zarn_serv_set_xerbla_interface(cdecl_xerbla);
    EXPECT_EQ(zarn_serv_set_xerbla(nullptr), cdecl_xerbla);

    // Without a hook, check_ptr reports like the default handler.
    EXPECT_EQ(capture_stdout([] { zarn_serv_check_ptr(nullptr, "ws"); }),
              "\nVelgo ZARN INTERNAL ERROR: Not enough work memory in function ws\n");
    EXPECT_EQ(zarn_serv_check_ptr_and_warn(nullptr, "ws"), 1);
    EXPECT_EQ(zarn_serv_check_ptr_and_warn(&x, nullptr), 0);
}

TEST(Env, GetenvRules) {
    // size is the capacity passed to the call and rc the expected result. A null value means the
    // variable is unset, a null buf that the buffer must not be touched.
    struct Case {
        const char *value;
        int size;
        int rc;
        const char *buf;
    };
    // A value that fits with its terminator returns its length: abc needs 4 bytes and gives 3. One
    // that does not returns the negated length and empties the buffer: abcd needs 5 and gives -4.
    // Empty and unset both return 0. With size 0 there is no room even for a terminator, so the
    // buffer keeps its old content.
    const Case cases[] = {
        {"1", 4, 1, "1"}, {"abcde", 4, -5, ""}, {"abc", 4, 3, "abc"},  {"abcd", 4, -4, ""},
        {"", 4, 0, ""},   {nullptr, 4, 0, ""},  {"1", 0, -1, nullptr},
    };
    for (const Case &c : cases) {
        if (c.value)
            setenv("ZARN_TEST_VALUE", c.value, 1);
        else
            unsetenv("ZARN_TEST_VALUE");
        char buf[8];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(zarn_serv_getenv("ZARN_TEST_VALUE", buf, c.size), c.rc) << (c.value ? c.value : "unset");
        if (c.buf)
            EXPECT_STREQ(buf, c.buf);
        else
            EXPECT_EQ(buf[0], 'x');
    }
    // Overlong values count as unset, whatever the buffer.
    std::string huge(5000, 'v');
    setenv("ZARN_TEST_VALUE", huge.c_str(), 1);
    std::vector<char> big(8192, 'x');
    // The result stops at -4096 although 5000 characters would fit the 8192-byte buffer.
    EXPECT_EQ(zarn_serv_getenv("ZARN_TEST_VALUE", big.data(), (int)big.size()), -4096);
    EXPECT_EQ(big[0], '\0');

    // Environment mode: only the four path and locale variables are read.
    setenv("ZARN_TEST_VALUE", "7", 1);
    setenv("LANG", "C", 1);
    zarn_serv_set_envmode_variable(1);
    EXPECT_EQ(zarn_serv_get_envmode_variable(), 1);
    char buf[8];
    EXPECT_EQ(zarn_serv_getenv("ZARN_TEST_VALUE", buf, sizeof buf), 0);
    EXPECT_EQ(zarn_serv_getenv("LANG", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "C");
    // Switched back so that later lookups in this process see other variables again; the next line
    // confirms it.
    zarn_serv_set_envmode_variable(0);
    EXPECT_EQ(zarn_serv_getenv("ZARN_TEST_VALUE", buf, sizeof buf), 1);
    unsetenv("ZARN_TEST_VALUE");
}

// Writes to stderr because EXPECT_EXIT matches its pattern against that stream. It returns instead
// of ending the process, so exit code 7 below must come from zarn_serv_exit itself.
void returning_exit_hook(int code) { fprintf(stderr, "hook saw %d\n", code); }

// Fixture for death tests. The threadsafe style re-executes the test program for each check and
// runs the test from its start, so the child begins without the parent's in-memory state, such as
// an already opened catalogue.
class ChildProcess : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ChildProcess, ExitHookThenExit) {
    EXPECT_EXIT(zarn_serv_exit(3), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            zarn_serv_set_exit_handler(returning_exit_hook);
            zarn_serv_exit(7);
        },
        ::testing::ExitedWithCode(7), "hook saw 7");
    // After null is set the earlier hook must stay silent: the pattern ^$ requires empty stderr.
    EXPECT_EXIT(
        {
            zarn_serv_set_exit_handler(returning_exit_hook);
            zarn_serv_set_exit_handler(nullptr);
            zarn_serv_exit(5);
        },
        ::testing::ExitedWithCode(5), "^$");
}

TEST(Catalog, NlspathExpansion) {
    struct Case {
        const char *templ;
        const char *locale;
        const char *out;
    };
    // %L takes the whole locale, %l, %t and %c its language, territory and codeset, and %N the
    // catalogue name. de_DE.ISO8859-1 splits into de, DE and ISO8859-1; in en@euro the modifier is
    // dropped and the absent territory expands to nothing. An unknown conversion such as %q is
    // copied unchanged.
    const Case cases[] = {
        {"/d/%L/%N", "de_DE", "/d/de_DE/zarn_msg.cat"},
        {"/d/%l/%t/%c/%N", "de_DE.ISO8859-1", "/d/de/DE/ISO8859-1/zarn_msg.cat"},
        {"/d/%l_%%/%N", "fr", "/d/fr_%/zarn_msg.cat"},
        {"/d/%l/%t.%N", "en@euro", "/d/en/.zarn_msg.cat"},
        {"/d/%q/%N", "C", "/d/%q/zarn_msg.cat"},
    };
    char out[128];
    for (const Case &c : cases) {
        EXPECT_EQ(zarn_serv_nlspath_expand(c.templ, strlen(c.templ), c.locale, "zarn_msg.cat", out, sizeof out),
                  (int)strlen(c.out));
        EXPECT_STREQ(out, c.out);
    }
    // Locale names that would leave the directory, and results that do not fit.
    EXPECT_EQ(zarn_serv_nlspath_expand("/d/%L/%N", 8, "../../etc", "x", out, sizeof out), -1);
    // The full path has 21 characters and cannot fit in 10 bytes. The result is -1 and, as the
    // next line shows, no partial path is left behind.
    EXPECT_EQ(zarn_serv_nlspath_expand("/d/%L/%N", 8, "de_DE", "zarn_msg.cat", out, 10), -1);
    EXPECT_STREQ(out, "");
}

// The caller's arguments are fixed, so a translation with other types or another order would read
// them wrongly. Width, precision and the position of %% may differ since they take no argument
// here; order, length modifiers and additional conversions may not.
TEST(Catalog, TranslationsMustKeepTheConversions) {
    EXPECT_EQ(zarn_serv_msg_formats_agree("P %d on %s.", "Parameter %d bei %s."), 1);
    EXPECT_EQ(zarn_serv_msg_formats_agree("P %d on %s.", "%s %d"), 0);
    EXPECT_EQ(zarn_serv_msg_formats_agree("P %d on %s.", "%d %s %s"), 0);
    EXPECT_EQ(zarn_serv_msg_formats_agree("a(%d)=%g", "a(%5d)=%.3g"), 1);
    EXPECT_EQ(zarn_serv_msg_formats_agree("a(%d)=%g", "a(%ld)=%g"), 0);
    EXPECT_EQ(zarn_serv_msg_formats_agree("x %s", "y %s %n"), 0);
    EXPECT_EQ(zarn_serv_msg_formats_agree("100%% %s", "%s 100%%"), 1);
}

// Builds dir/<locale>/zarn_msg.cat with the given message lines of set 1.
bool make_catalog(const std::string &dir, const std::string &locale, const std::string &lines) {
    std::string d = dir + "/" + locale;
    mkdir(dir.c_str(), 0700);
    mkdir(d.c_str(), 0700);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // gencat reads it.
    std::ofstream(d + "/zarn_msg.msg") << "$set 1\n" << lines;
    std::string cmd = "gencat " + d + "/zarn_msg.cat " + d + "/zarn_msg.msg 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// In the child: print message 6 and check the text and that LANG is unchanged.
void catalog_child(const char *nlspath, const char *want) {
    // Both variables are set before the first message lookup, because the catalogue is opened once
    // per process.
    setenv("NLSPATH", nlspath, 1);
    setenv("LANG", "de_DE.ISO8859-1", 1);
    const char *got = zarn_serv_get_msg(6, 2, 3, "SGEMM ");
    const char *lang = getenv("LANG");
    if (strcmp(got, want) != 0) {
        fprintf(stderr, "text <%s>\n", got);
        _exit(1);
    }
    if (!lang || strcmp(lang, "de_DE.ISO8859-1") != 0) {
        fprintf(stderr, "LANG <%s>\n", lang ? lang : "");
        _exit(2);
    }
    _exit(0);
}

TEST_F(ChildProcess, CatalogueOfTheCutLocaleWithoutTouchingLang) {
    if (std::system("command -v gencat >/dev/null 2>&1") != 0) GTEST_SKIP() << "gencat not available";
    // The parent builds the catalogues; the children it re-executes for each
    // check find them through the inherited environment.
    const char *inherited = getenv("ZARN_TEST_CATDIR");
    std::string dir;
    if (inherited) {
        dir = inherited;
    } else {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char tmpl[] = "/tmp/zarn_cat_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(make_catalog(dir + "/good", "de_DE", "6 Parameter %d falsch bei %s.\n"));
        // The two conversions are swapped against the built-in text, so this translation has to be
        // refused and the English text used.
        ASSERT_TRUE(make_catalog(dir + "/bad", "de_DE", "6 Parameter %s falsch bei %d.\n"));
        setenv("ZARN_TEST_CATDIR", dir.c_str(), 1);
    }
    // LANG is de_DE.ISO8859-1 while the directory is named de_DE, so the good case works only if
    // the codeset is cut off for %L. Nothing is created under none, which makes it the
    // missing-catalogue case.
    std::string good = dir + "/good/%L/%N", bad = dir + "/bad/%L/%N", none = dir + "/none/%L/%N";
    const char *english = "Velgo ZARN ERROR: Parameter 3 was incorrect on entry to SGEMM .";
    EXPECT_EXIT(catalog_child(good.c_str(), "Parameter 3 falsch bei SGEMM ."), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(catalog_child(none.c_str(), english), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(catalog_child(bad.c_str(), english), ::testing::ExitedWithCode(0), "");
    unsetenv("ZARN_TEST_CATDIR");
    // Reached in the parent alone, as each child ends inside its EXPECT_EXIT statement.
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
