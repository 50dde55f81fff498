// Per-thread vector state: the mode word rules, callbacks, the mode
// variable, the table index, and the element reports (status, callback,
// errno, messages, write-back, whole-vector index).
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include "vor/front/vor_front.h"
#include "zarn_vor.h"

namespace {

// Runs f on a fresh thread, whose vector state starts uninitialised.
template <class F> void on_fresh_thread(F f) {
    // The thread gets a copy of f, but several callers capture their case by reference, so the
    // join must come before this function returns. It also keeps the tests sequential:
    // process-wide things such as the environment and captured stderr are not touched by two
    // bodies at once.
    std::thread t(f);
    t.join();
}

TEST(VorMode, DefaultWordAndFieldReplacement) {
    on_fresh_thread([] {
        // 0x1A02 is the default error-handling field 0x1A00 plus 2, the accuracy value of VOR_HA.
        EXPECT_EQ(vorGetMode(), 0x1A02);
        // Only the error-handling field changes.
        EXPECT_EQ(vorSetMode(VOR_ERRMODE_CALLBACK), 0x1A02);
        // The whole field is replaced, not OR-ed: 0x1A00 gives way to 0x1000 and the accuracy 2
        // stays, which makes 0x1002.
        EXPECT_EQ(vorGetMode(), 0x1002);
        // The precision-control field and stray bits are ignored.
        EXPECT_EQ(vorSetMode(0x10), 0x1002);
        // vorSetMode returns the word from before the call, so this line also proves that the 0x10
        // just passed left no trace. The getter below does the same for 0x30 and the high bit.
        EXPECT_EQ(vorSetMode(0x30 | 0x40000000), 0x1002);
        EXPECT_EQ(vorGetMode(), 0x1002);
        // Accuracy and flush-to-zero replaced, error handling kept.
        EXPECT_EQ(vorSetMode(VOR_EP | VOR_FTZDAZ_ON), 0x1002);
        // Taking out 2 (HA) and adding 3 (EP) gives 0x1003, with the flush-to-zero bits on top.
        EXPECT_EQ(vorGetMode(), 0x1002 - 2 + 3 + VOR_FTZDAZ_ON);
        EXPECT_EQ(vorSetMode(VOR_FTZDAZ_OFF), 0x1003 | VOR_FTZDAZ_ON);
        // OFF has to be a non-zero value of its own: a zero field means "leave alone", so a zero
        // OFF could not displace ON here.
        EXPECT_EQ(vorGetMode(), 0x1003 | VOR_FTZDAZ_OFF);
        // 0 changes nothing.
        EXPECT_EQ(vorSetMode(0), 0x1003 | VOR_FTZDAZ_OFF);
        // The three spellings reach the same word.
        int m = VOR_LA;
        EXPECT_EQ(VORSETMODE_(&m), 0x1003 | VOR_FTZDAZ_OFF);
        m = VOR_HA;
        vorsetmode_(&m);
        EXPECT_EQ(VORGETMODE_(), 0x1002 | VOR_FTZDAZ_OFF);
        EXPECT_EQ(vorgetmode_(), 0x1002 | VOR_FTZDAZ_OFF);
    });
}

// Only the address of this function matters; the test that registers it raises no report.
int noop_callback(zarn_vor_error_context *) { return 0; }

// Registering and clearing return the callback that was there before, so the expectations form a
// chain and depend on the order of the calls. The bit involved is 0x1000: clearing takes 0x1A02 to
// 0x0A02, and registering again brings 0x1A02 back.
TEST(VorMode, CallbackSetsAndClearsItsBit) {
    on_fresh_thread([] {
        EXPECT_EQ(vorSetErrorCallBack(noop_callback), nullptr);
        EXPECT_EQ(vorGetMode() & VOR_ERRMODE_CALLBACK, VOR_ERRMODE_CALLBACK);
        EXPECT_EQ(vorGetErrorCallBack(), &noop_callback);
        // Null clears the bit while other error-handling bits remain.
        EXPECT_EQ(vorSetErrorCallBack(nullptr), &noop_callback);
        EXPECT_EQ(vorGetMode(), 0x0A02);
        EXPECT_EQ(VORSETERRORCALLBACK_(noop_callback), nullptr);
        EXPECT_EQ(vorGetMode(), 0x1A02);
        EXPECT_EQ(vorClearErrorCallBack(), &noop_callback);
        EXPECT_EQ(vorGetErrorCallBack(), nullptr);
        EXPECT_EQ(vorGetMode(), 0x0A02);
        // With CALLBACK the only error-handling bit, clearing cannot zero the
        // field: the bit stays, the callback is gone.
        vorSetMode(VOR_ERRMODE_CALLBACK);
        // The word is 0x1002 at this point. Without 0x1000 the error-handling field would be 0,
        // the value vorSetMode treats as no change.
        vorseterrorcallback_(noop_callback);
        EXPECT_EQ(VORCLEARERRORCALLBACK_(), &noop_callback);
        EXPECT_EQ(vorGetMode(), 0x1002);
        EXPECT_EQ(vorgeterrorcallback_(), nullptr);
        EXPECT_EQ(vorclearerrorcallback_(), nullptr);
    });
}

TEST(VorMode, StatusSetGetClear) {
    on_fresh_thread([] {
        EXPECT_EQ(vorGetErrStatus(), 0);
        // Setting and clearing both hand back the previous status, so each result checks the call
        // before it. Negative and positive values are stored as they are.
        EXPECT_EQ(vorSetErrStatus(3), 0);
        int s = -2;
        EXPECT_EQ(VORSETERRSTATUS_(&s), 3);
        EXPECT_EQ(vorseterrstatus_(&s), -2);
        EXPECT_EQ(VORGETERRSTATUS_(), -2);
        EXPECT_EQ(vorClearErrStatus(), -2);
        EXPECT_EQ(vorgeterrstatus_(), 0);
        vorSetErrStatus(4);
        EXPECT_EQ(VORCLEARERRSTATUS_(), 4);
        vorSetErrStatus(1);
        EXPECT_EQ(vorclearerrstatus_(), 1);
    });
    // The status is per thread.
    vorSetErrStatus(2);
    // The 2 set on the test's own thread must be invisible here and still be there afterwards. The
    // clear that follows also leaves that thread at 0 for later tests.
    on_fresh_thread([] { EXPECT_EQ(vorGetErrStatus(), 0); });
    EXPECT_EQ(vorClearErrStatus(), 2);
}

// The index is row * 10 + column, with LA, HA and EP as rows 0, 1 and 2: EP with column 9 gives 2
// * 10 + 9 = 29. The word 0x1A00 has error-handling bits but accuracy 0, so column 5 lands in the
// HA row at 15.
TEST(VorMode, TableIndexFromAccuracy) {
    struct {
        int mode, column, index;
    } cases[] = {
        {VOR_LA, 7, 7},
        {VOR_HA, 7, 17},
        {VOR_EP, 7, 27},
        {VOR_LA, 0, 0},
        {VOR_EP, 9, 29},
        // No accuracy or one outside LA/HA/EP: the HA row.
        {0, 7, 17},
        {4, 7, 17},
        {15, 0, 10},
        {0x1A00, 5, 15},
    };
    for (auto &c : cases)
        EXPECT_EQ(zarn_vor_kernel_GetTTableIndexM(c.column, c.mode), c.index) << c.mode << " " << c.column;
    // This form takes the accuracy from the calling thread's mode word instead of an argument.
    // Storing 15 replaces EP with an accuracy that has no row, so column 6 moves from 26 to 16.
    on_fresh_thread([] {
        vorSetMode(VOR_EP);
        EXPECT_EQ(zarn_vor_kernel_GetTTableIndex(6), 26);
        vorSetMode(15);
        EXPECT_EQ(zarn_vor_kernel_GetTTableIndex(6), 16);
    });
}

// The parser is strict: a blank, another separator, a trailing comma, lower case or an unknown
// name makes the whole value -1, even when a valid name came first. Because fields are OR-ed,
// VOR_LA,VOR_HA gives 1 | 2 = 3, which is the same word as VOR_EP.
TEST(VorMode, ModeVariableParsing) {
    struct {
        const char *value;
        int64_t word;
    } cases[] = {
        {"VOR_LA,VOR_ERRMODE_STDERR", 0x401},
        {"VOR_EP,VOR_ERRMODE_IGNORE", 0x103},
        {"VOR_HA", 0x2},
        {"VOR_ERRMODE_DEFAULT", 0x1A00},
        {"VOR_FLOAT_CONSISTENT,VOR_HA", 0x12},
        {"VOR_RESTORE", 0x30},
        {"VOR_LA,VOR_HA", 0x3}, // fields are OR-ed, not replaced
        {"VOR_DEFAULT_PRECISION", 0},
        {"VOR_HA, VOR_ERRMODE_IGNORE", -1},
        {"VOR_DOUBLE_CONSISTENT", -1},
        {"VOR_EP;VOR_HA", -1},
        {"VOR_LA,", -1},
        {"vor_la", -1},
        {"VOR_", -1},
        {"", -1},
        {"VOR_HAX", -1},
    };
    for (auto &c : cases) EXPECT_EQ(zarn_vor_serv_parse_mode(c.value), c.word) << c.value;

    // A value longer than the 255-character buffer is not a list that ends.
    std::string longest;
    while (longest.size() + 7 < 255) longest += "VOR_LA,";
    // The loop stops at 36 * 7 = 252 characters, and these 6 make 258. That is past the buffer, so
    // the condition below selects -1; the 3 would be LA | EP for a list that fits.
    longest += "VOR_EP";
    EXPECT_EQ(zarn_vor_serv_parse_mode(longest.c_str()), longest.size() < 256 ? 3 : -1);
    std::string too_long(300, 'A');
    EXPECT_EQ(zarn_vor_serv_parse_mode(too_long.c_str()), -1);
}

// The variable is read when a thread first needs its mode, hence a new thread per value. A valid
// list becomes the word as it stands, with no default error handling merged in:
// VOR_LA,VOR_ERRMODE_STDERR is 0x401. A malformed list falls back to 0x1A02.
TEST(VorMode, NewThreadStartsFromModeVariable) {
    struct {
        const char *value;
        int word;
    } cases[] = {
        {"VOR_EP,VOR_ERRMODE_IGNORE", 0x103},
        {"VOR_EP;VOR_HA", 0x1A02},
        {"VOR_LA,VOR_ERRMODE_STDERR", 0x401},
        {"VOR_DEFAULT_PRECISION", 0}, // stays 0, read again on the next access
    };
    for (auto &c : cases) {
        ASSERT_EQ(setenv("ZARN_VOR_MODE", c.value, 1), 0);
        on_fresh_thread([&] {
            EXPECT_EQ(vorGetMode(), c.word) << c.value;
            // Accuracy 0 uses the HA row.
            if (c.word == 0) EXPECT_EQ(zarn_vor_kernel_GetTTableIndex(7), 17);
        });
    }
    // The environment belongs to the process, so a value left behind would change the starting
    // word of the fresh threads in later tests.
    unsetenv("ZARN_VOR_MODE");
    on_fresh_thread([] { EXPECT_EQ(vorGetMode(), 0x1A02); });
}

// ------------------------------------------------------------ element reports

struct Seen {
    int calls = 0;
    zarn_vor_error_context last{};
    int result = 0;       // what the callback returns
    double replace = NAN; // firstRes to store, unless NaN
};
// Being thread-local, this starts from its defaults in each on_fresh_thread body, and a test can
// preset replace and result before it triggers a report on that same thread.
thread_local Seen g_seen;

int recording_callback(zarn_vor_error_context *r) {
    g_seen.calls++;
    // The copy is taken before firstRes is overwritten, so last holds the record as it was
    // delivered, not the replacement.
    g_seen.last = *r;
    if (!std::isnan(g_seen.replace)) r->firstRes = g_seen.replace;
    return g_seen.result;
}

TEST(VorReport, IgnoreModeOnlySetsStatus) {
    on_fresh_thread([] {
        float a[4] = {1, 2, 3, 100}, y[4] = {0, 0, 0, 5};
        // The order matters: registering sets the CALLBACK bit, and the IGNORE mode then replaces
        // the whole error-handling field and drops that bit. The other way round, both bits would
        // be on.
        vorSetErrorCallBack(recording_callback);
        vorSetMode(VOR_ERRMODE_IGNORE);
        errno = 0;
        zarn_vor_kernel_sError(VOR_STATUS_OVERFLOW, 3, a, a, y, y, "vsExp");
        EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_OVERFLOW);
        EXPECT_EQ(g_seen.calls, 0);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(y[3], 5.0f);
    });
}

TEST(VorReport, CallbackSeesRecordAndMayReplaceResult) {
    on_fresh_thread([] {
        double a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, y[3] = {7, 8, 9};
        vorSetErrorCallBack(recording_callback);
        g_seen.replace = 42;
        g_seen.result = 0;
        // Passing y for both results is how a kernel with one result reports, so firstRes and
        // secondRes both read 8. The unchanged secondRes must not undo the 42 stored through
        // firstRes.
        zarn_vor_kernel_dError(VOR_STATUS_SING, 1, a, b, y, y, "vdDiv");
        ASSERT_EQ(g_seen.calls, 1);
        // This is a reference to g_seen.last, so the checks on it have to come before the second
        // report overwrites the record.
        const zarn_vor_error_context &r = g_seen.last;
        EXPECT_EQ(r.code, VOR_STATUS_SING);
        EXPECT_EQ(r.index, 1);
        EXPECT_EQ(r.firstArg, 2);
        EXPECT_EQ(r.secondArg, 5);
        EXPECT_EQ(r.firstRes, 8);
        EXPECT_EQ(r.secondRes, 8);
        EXPECT_EQ(std::string(r.funcName, r.funcNameLen), "vdDiv");
        EXPECT_EQ(y[1], 42); // stored back
        EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_SING);

        // A non-zero return keeps the kernel's result and suppresses errno.
        g_seen.result = 1;
        g_seen.replace = -1;
        errno = 0;
        zarn_vor_kernel_dError(VOR_STATUS_OVERFLOW, 2, a, b, y, y, "vdDiv");
        EXPECT_EQ(y[2], 9);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(g_seen.calls, 2);
    });
}

TEST(VorReport, ErrnoByStatus) {
    struct {
        int code, err;
    } cases[] = {{VOR_STATUS_BADSIZE, EINVAL},
                 {VOR_STATUS_BADMEM, EACCES},
                 {VOR_STATUS_ERRDOM, EDOM},
                 {VOR_STATUS_SING, ERANGE},
                 {VOR_STATUS_OVERFLOW, ERANGE},
                 {VOR_STATUS_UNDERFLOW, ERANGE},
                 {7, EFAULT},
                 {0, 0}};
    on_fresh_thread([&] {
        float a[1] = {1}, y[1] = {2};
        for (auto &c : cases) {
            // 12345 is a marker that none of the expected codes equal. It shows that status 0
            // writes 0 to errno rather than leaving it untouched.
            errno = 12345;
            zarn_vor_kernel_sError(c.code, 0, a, a, y, y, "vsLn");
            EXPECT_EQ(errno, c.err) << c.code;
            EXPECT_EQ(vorGetErrStatus(), c.code);
        }
        // Without ERRNO errno is left alone.
        vorSetMode(VOR_ERRMODE_EXCEPT);
        errno = 12345;
        zarn_vor_kernel_sError(VOR_STATUS_ERRDOM, 0, a, a, y, y, "vsLn");
        EXPECT_EQ(errno, 12345);
    });
}

// The shape of a message follows from the values, not the pointers: b is printed when it differs
// from both a and 0, z when it differs from y. The label r appears for one argument with one
// result; otherwise the results are y and z.
TEST(VorReport, StderrMessagesByShape) {
    struct {
        double a, b, y, z;
        const char *expect;
    } cases[] = {
        // one argument (b equal to a), one result
        {100, 100, INFINITY, INFINITY,
         "Error (VOR_STATUS_OVERFLOW) in vdExp: argument caused overflow.\na(5)=100\nr(5)=inf\n"},
        // two arguments, one result
        {1, 2, 0.5, 0.5, "Error (VOR_STATUS_OVERFLOW) in vdExp: argument caused overflow.\na(5)=1\nb(5)=2\ny(5)=0.5\n"},
        // a zero second argument counts as none
        {1, 0, 3, 3, "Error (VOR_STATUS_OVERFLOW) in vdExp: argument caused overflow.\na(5)=1\nr(5)=3\n"},
        // one argument, two results
        {1, 1, 2, 3, "Error (VOR_STATUS_OVERFLOW) in vdExp: argument caused overflow.\na(5)=1\ny(5)=2\nz(5)=3\n"},
        // a NaN result never equals itself: y and z are both printed
        {2, 2, NAN, NAN,
         "Error (VOR_STATUS_OVERFLOW) in vdExp: argument caused overflow.\na(5)=2\ny(5)=nan\nz(5)=nan\n"},
        // two arguments, two results
        {1, 4, 2, 3,
         "Error (VOR_STATUS_OVERFLOW) in vdExp: argument caused overflow.\na(5)=1\nb(5)=4\ny(5)=2\nz(5)=3\n"},
    };
    for (auto &c : cases) {
        on_fresh_thread([&] {
            // Everything but element 5 is zero, so a report that read the wrong element would
            // print zeros.
            double a[6] = {}, b[6] = {}, y[6] = {}, z[6] = {};
            a[5] = c.a, b[5] = c.b, y[5] = c.y, z[5] = c.z;
            vorSetMode(VOR_ERRMODE_STDERR);
            testing::internal::CaptureStderr();
            zarn_vor_kernel_dError(VOR_STATUS_OVERFLOW, 5, a, b, y, z, "vdExp");
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expect);
            EXPECT_TRUE(y[5] == c.y || (std::isnan(y[5]) && std::isnan(c.y)));
            EXPECT_TRUE(z[5] == c.z || (std::isnan(z[5]) && std::isnan(c.z)));
        });
    }
    on_fresh_thread([] {
        float a[1] = {-1}, y[1] = {7};
        vorSetMode(VOR_ERRMODE_STDERR);
        struct {
            int code;
            const char *text;
        } codes[] = {
            {VOR_STATUS_ERRDOM, "Error (VOR_STATUS_ERRDOM) in vsLn: argument is out of domain.\na(0)=-1\nr(0)=7\n"},
            {VOR_STATUS_SING, "Error (VOR_STATUS_SING) in vsLn: argument caused singularity.\na(0)=-1\nr(0)=7\n"},
            {VOR_STATUS_UNDERFLOW,
             "Error (VOR_STATUS_UNDERFLOW) in vsLn: argument caused underflow.\na(0)=-1\nr(0)=7\n"},
            {9, "Unknown error in vsLn.\na(0)=-1\nr(0)=7\n"},
            {VOR_STATUS_BADMEM, "Error (VOR_STATUS_BADMEM) in vsLn: NULL pointer is passed.\n"},
            {VOR_STATUS_BADSIZE, "Error (VOR_STATUS_BADSIZE) in vsLn: array size 0 is not positive.\n"},
            {0, ""},
        };
        // Bad pointer and bad size messages stop after the first line and show no element. The
        // size printed is the 0 passed in the index position. Status 0 prints nothing, and an
        // unlisted code such as 9 gets the generic text but still shows the element.
        for (auto &c : codes) {
            testing::internal::CaptureStderr();
            zarn_vor_kernel_sError(c.code, 0, a, a, y, y, "vsLn");
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text) << c.code;
        }
    });
}

TEST(VorReport, IndexCountsFromCallersVector) {
    on_fresh_thread([] {
        static float a[1000], y[1000];
        vorSetErrorCallBack(recording_callback);
        g_seen = Seen{};
        // Inside a piece starting at element 600, element 100 of the piece is
        // element 700 of the whole vector.
        zarn_vor_kernel_SetInterfInputVectorPointer(a);
        // The whole-vector index is the distance of the piece from the registered start plus the
        // local index: 600 + 100 = 700.
        zarn_vor_kernel_sError(VOR_STATUS_OVERFLOW, 100, a + 600, a + 600, y + 600, y + 600, "vsExp");
        EXPECT_EQ(g_seen.last.index, 700);
        // With no start registered the local index is reported unchanged. Left in place, the
        // pointer would make the next report say 700 again.
        zarn_vor_kernel_SetInterfInputVectorPointer(nullptr);
        zarn_vor_kernel_sError(VOR_STATUS_OVERFLOW, 100, a + 600, a + 600, y + 600, y + 600, "vsExp");
        EXPECT_EQ(g_seen.last.index, 100);

        // Names are cut at 64 characters, without a terminator.
        std::string name(70, 'x');
        zarn_vor_kernel_sError(VOR_STATUS_OVERFLOW, 0, a, a, y, y, name.c_str());
        EXPECT_EQ(g_seen.last.funcNameLen, 64);
        EXPECT_EQ(std::string(g_seen.last.funcName, 64), name.substr(0, 64));
    });
}

TEST(VorReport, ComplexFormsFillImaginaryParts) {
    on_fresh_thread([] {
        zarn_vor_c16 a[2] = {{1, 2}, {3, 4}}, b[2] = {{5, 6}, {7, 8}}, y[2] = {{9, 10}, {11, 12}};
        vorSetErrorCallBack(recording_callback);
        g_seen = Seen{};
        // Element 1 is used so that the expected parts, 3 and 4 from a, 8 from b and 12 from y,
        // differ from those of element 0.
        zarn_vor_kernel_zError(VOR_STATUS_ERRDOM, 1, a, b, y, y, "vzDiv");
        EXPECT_EQ(g_seen.last.firstArg, 3);
        EXPECT_EQ(g_seen.last.firstArgIm, 4);
        EXPECT_EQ(g_seen.last.secondArgIm, 8);
        EXPECT_EQ(g_seen.last.firstResIm, 12);
        zarn_vor_c8 ca[1] = {{1.5f, -2.5f}}, cy[1] = {{0, 0}};
        // Only firstRes is replaced, so the real part becomes 6 while the imaginary part keeps its
        // 0. The earlier reset had put replace back to NaN, which left the first report's result
        // alone.
        g_seen.replace = 6;
        zarn_vor_kernel_cError(VOR_STATUS_OVERFLOW, 0, ca, ca, cy, cy, "vcExp");
        EXPECT_EQ(g_seen.last.firstArgIm, -2.5);
        EXPECT_EQ(cy[0].re, 6.0f);
        EXPECT_EQ(cy[0].im, 0.0f);
    });
}

} // namespace
