// Vector entry points: every spelling of every function in the list, both
// precisions: argument checks with their exact reports, results, in-place
// calls, the mode spellings, and the caller's MXCSR.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vor/front/vor_front.h"
#include "zarn_serv.h"
#include "vor/front/vor_funcs.h"
#include "zarn_vor.h"

namespace {

// One spelling of a function, called with n by value; mode is used by the
// spellings that take one (null: mode 0).
template <class T> struct Spelling {
    // All six spellings of a function carry its plain C name here, the mode ones too, because a
    // report names that function whichever symbol was called: the entry for VSADD_ expects
    // "vsAdd".
    const char *func;     // the name in reports ("vsAdd")
    const char *spelling; // the symbol called
    // call() chooses the pointer by this value, so the two must agree: an entry with 1 sets one,
    // an entry with 2 or 3 sets two, and the other pointer is null.
    int arrays;           // 1 or 2 inputs; 3: input and scalar (b[0], by pointer)
    // False also means that the wrapper ignores its mode argument, so a test that needs a mode to
    // take effect has to skip such entries.
    bool has_mode;
    // The wrappers are lambdas without captures, which convert to plain function pointers and give
    // all spellings one signature, however the symbol itself takes its arguments.
    void (*one)(int n, const T *a, T *y, const int *mode);
    void (*two)(int n, const T *a, const T *b, T *y, const int *mode);
};

// F: C name, U/L: underscore spellings, MF: mode C name, MU/ML: mode
// underscore spellings.
#define ZARN_TEST_1I(T, F, U, L, MF, MU, ML)                                                                           \
    {#F, #F, 1, false, [](int n, const T *a, T *y, const int *) { F(n, a, y); }, nullptr},                                         \
        {#F, #U, 1, false, [](int n, const T *a, T *y, const int *) { U(&n, a, y); }, nullptr},                                     \
        {#F, #L, 1, false, [](int n, const T *a, T *y, const int *) { L(&n, a, y); }, nullptr},                                     \
        {#F, #MF, 1, true, [](int n, const T *a, T *y, const int *m) { MF(n, a, y, m ? *m : 0); }, nullptr},                                    \
        {#F,                                                                                                           \
         #MU,                                                                                                          \
         1,                                                                                                            \
         true,                                                                                                         \
         [](int n, const T *a, T *y, const int *m) {                                                                   \
             int z = 0;                                                                                                \
             MU(&n, a, y, m ? m : &z);                                                                                 \
         },                                                                                                            \
         nullptr},                                                                                                     \
        {#F,                                                                                                           \
         #ML,                                                                                                          \
         1,                                                                                                            \
         true,                                                                                                         \
         [](int n, const T *a, T *y, const int *m) {                                                                   \
             int z = 0;                                                                                                \
             ML(&n, a, y, m ? m : &z);                                                                                 \
         },                                                                                                            \
         nullptr},

// The same six entries for two input arrays, with one left null. The underscore spellings take the
// count and the mode by address, so they get the address of the wrapper's own copy of n and, when
// no mode is given, of a local zero.
#define ZARN_TEST_2I(T, F, U, L, MF, MU, ML)                                                                           \
    {#F, #F, 2, false, nullptr, [](int n, const T *a, const T *b, T *y, const int *) { F(n, a, b, y); }},                             \
        {#F, #U, 2, false, nullptr, [](int n, const T *a, const T *b, T *y, const int *) { U(&n, a, b, y); }},                         \
        {#F, #L, 2, false, nullptr, [](int n, const T *a, const T *b, T *y, const int *) { L(&n, a, b, y); }},                         \
        {#F,   #MF,     2,                                                                                             \
         true, nullptr, [](int n, const T *a, const T *b, T *y, const int *m) { MF(n, a, b, y, m ? *m : 0); }},                                    \
        {#F,                                                                                                           \
         #MU,                                                                                                          \
         2,                                                                                                            \
         true,                                                                                                         \
         nullptr,                                                                                                      \
         [](int n, const T *a, const T *b, T *y, const int *m) {                                                       \
             int z = 0;                                                                                                \
             MU(&n, a, b, y, m ? m : &z);                                                                              \
         }},                                                                                                           \
        {#F, #ML, 2, true, nullptr, [](int n, const T *a, const T *b, T *y, const int *m) {                            \
             int z = 0;                                                                                                \
             ML(&n, a, b, y, m ? m : &z);                                                                              \
         }},

// The scalar comes as b[0]: by value in the C spellings (b must not be null
// there), by pointer in the underscore ones.
#define ZARN_TEST_POWX(T, F, U, L, MF, MU, ML)                                                                         \
    {#F, #F, 3, false, nullptr, [](int n, const T *a, const T *b, T *y, const int *) { F(n, a, b ? *b : 0, y); }},                             \
        {#F, #U, 3, false, nullptr, [](int n, const T *a, const T *b, T *y, const int *) { U(&n, a, b, y); }},                         \
        {#F, #L, 3, false, nullptr, [](int n, const T *a, const T *b, T *y, const int *) { L(&n, a, b, y); }},                         \
        {#F,   #MF,     3,                                                                                             \
         true, nullptr, [](int n, const T *a, const T *b, T *y, const int *m) { MF(n, a, b ? *b : 0, y, m ? *m : 0); }},                                    \
        {#F,                                                                                                           \
         #MU,                                                                                                          \
         3,                                                                                                            \
         true,                                                                                                         \
         nullptr,                                                                                                      \
         [](int n, const T *a, const T *b, T *y, const int *m) {                                                       \
             int z = 0;                                                                                                \
             MU(&n, a, b, y, m ? m : &z);                                                                              \
         }},                                                                                                           \
        {#F, #ML, 3, true, nullptr, [](int n, const T *a, const T *b, T *y, const int *m) {                            \
             int z = 0;                                                                                                \
             ML(&n, a, b, y, m ? m : &z);                                                                              \
         }},

// The names are built by token pasting: the arguments (Abs, ABS, abs) give vsAbs, VSABS_, vsabs_
// and the mode forms vmsAbs, VMSABS_, vmsabs_. D1 does the same with d in place of s.
#define S1(Name, UP, lo) ZARN_TEST_1I(float, vs##Name, VS##UP##_, vs##lo##_, vms##Name, VMS##UP##_, vms##lo##_)
#define D1(Name, UP, lo) ZARN_TEST_1I(double, vd##Name, VD##UP##_, vd##lo##_, vmd##Name, VMD##UP##_, vmd##lo##_)
#define S2(Name, UP, lo) ZARN_TEST_2I(float, vs##Name, VS##UP##_, vs##lo##_, vms##Name, VMS##UP##_, vms##lo##_)
#define D2(Name, UP, lo) ZARN_TEST_2I(double, vd##Name, VD##UP##_, vd##lo##_, vmd##Name, VMD##UP##_, vmd##lo##_)

// The naming is that of S2 and D2; what differs is the wrapper, which hands over b[0] as the
// scalar, and the 3 in the arrays field.
#define SX(Name, UP, lo) ZARN_TEST_POWX(float, vs##Name, VS##UP##_, vs##lo##_, vms##Name, VMS##UP##_, vms##lo##_)
#define DX(Name, UP, lo) ZARN_TEST_POWX(double, vd##Name, VD##UP##_, vd##lo##_, vmd##Name, VMD##UP##_, vmd##lo##_)

// Each list macro applies its argument to the functions of one shape. An expansion ends in a
// comma, so the lists can follow each other without separators, and each function adds six
// entries.
const Spelling<float> kFloat[] = {ZARN_VOR_FUNCS_1I(S1) ZARN_VOR_FUNCS_2I(S2) ZARN_VOR_FUNCS_POWX(SX)};
const Spelling<double> kDouble[] = {ZARN_VOR_FUNCS_1I(D1) ZARN_VOR_FUNCS_2I(D2) ZARN_VOR_FUNCS_POWX(DX)};

// The functions whose every accuracy gives exact results (one IEEE
// operation, correctly rounded), and their references; the accuracy of the
// others is the business of their own tests.
bool exact(const std::string &func) {
    // Drops the "vs" or "vd" prefix, so "vsAdd" and "vdAdd" both become "Add". Two characters are
    // enough because func holds the plain name even for the mode spellings, which start with three
    // letters.
    std::string op = func.substr(2);
    return op == "Add" || op == "Sub" || op == "Mul" || op == "Div" || op == "Abs";
}
// Computes in T itself, so the result is rounded once, to the precision under test. The last
// return stands for Abs: call this only for names that exact() accepts, since any other name would
// get the absolute value of a.
template <class T> T reference(const std::string &func, T a, T b) {
    std::string op = func.substr(2);
    if (op == "Add") return a + b;
    if (op == "Sub") return a - b;
    if (op == "Mul") return a * b;
    if (op == "Div") return a / b;
    return std::fabs(a);
}

// The quotient agrees with the correctly rounded one, or (on the AVX-512
// column, whose HA and LA quotients come from the mantissa method) lies
// within 1 ulp of the exact quotient.
template <class T> bool agrees(const std::string &func, T got, T want) {
    // NaN never compares equal to itself and needs its own test. Zeros of either sign compare
    // equal, so the sign of a zero result is not checked.
    if (got == want || (std::isnan(got) && std::isnan(want))) return true;
    if (func.substr(2) != "Div" || zarn_vor_serv_cpu_detect() != ZARN_VOR_COL_Z0) return false;
    const T inf = std::numeric_limits<T>::infinity();
    // The tolerance is one representable step to either side of the rounded quotient: for a want
    // of 1.5f, it accepts 1.5f and the floats directly below and above it.
    return got == std::nextafter(want, inf) || got == std::nextafter(want, -inf);
}

// Gives the tests one way to call any spelling. One-input functions ignore b, and a null mode
// becomes 0 in the wrappers that take one.
template <class T> void call(const Spelling<T> &s, int n, const T *a, const T *b, T *y, const int *mode = nullptr) {
    if (s.arrays == 1)
        s.one(n, a, y, mode);
    else
        s.two(n, a, b, y, mode);
}

// Makes one bad call after another and compares the printed text, the status and the untouched
// output each time. Parameter numbers count positions in the argument list, so y is parameter 3
// with one input and 4 with two inputs or an input and a scalar.
template <class T> void check_argument_errors(const Spelling<T> &s) {
    SCOPED_TRACE(s.spelling);
    std::vector<T> a(8, 1), b(8, 2), y(8, 7);
    // With the number and the name added, a full report reads "Parameter 2 was incorrect on entry
    // to vsAdd." after a leading newline, and the comparison covers every character of it.
    const std::string head = "\nVelgo ZARN ERROR: Parameter ";
    // Powx (3): the scalar is not an array; a null scalar pointer of the
    // underscore spellings is reported as parameter 3, after a and before y.
    auto expect_report = [&](int n, const T *pa, const T *pb, T *py, int param, int status) {
        // Preset so that a status left by the previous call cannot pass for the one expected from
        // this call.
        vorSetErrStatus(55);
        // Capture has to start before the call and end through GetCapturedStdout before the next
        // one starts, as googletest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        call(s, n, pa, pb, py);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  head + std::to_string(param) + " was incorrect on entry to " + s.func + ".\n");
        EXPECT_EQ(vorGetErrStatus(), status);
        // This looks at the whole vector y, not at py, so it also holds for the calls that pass a
        // null output: a rejected call writes nothing.
        for (T v : y) EXPECT_EQ(v, 7);
    };
    expect_report(-5, a.data(), b.data(), y.data(), 1, VOR_STATUS_BADSIZE);
    // With everything wrong at once the report still names parameter 1 and the status is BADSIZE,
    // which fixes the order of the checks: the count comes before the pointers.
    expect_report(-5, nullptr, nullptr, nullptr, 1, VOR_STATUS_BADSIZE); // n first
    expect_report(4, nullptr, b.data(), y.data(), 2, VOR_STATUS_BADMEM);
    if (s.arrays == 2) {
        expect_report(4, a.data(), nullptr, y.data(), 3, VOR_STATUS_BADMEM);
        expect_report(4, a.data(), b.data(), nullptr, 4, VOR_STATUS_BADMEM);
    } else if (s.arrays == 3) {
        expect_report(4, a.data(), b.data(), nullptr, 4, VOR_STATUS_BADMEM);
        // An underscore in the symbol marks the spellings that take the scalar by pointer. The C
        // spellings cannot be tested with a null scalar, because their wrapper turns it into the
        // value 0 and the call becomes a valid one.
        if (std::string(s.spelling).find('_') != std::string::npos)
            expect_report(4, a.data(), nullptr, y.data(), 3, VOR_STATUS_BADMEM);
    } else {
        // The null b is ignored for one-input functions, so the null output is the one bad
        // argument here.
        expect_report(4, a.data(), nullptr, nullptr, 3, VOR_STATUS_BADMEM);
    }
    // n = 0: nothing reported, status untouched, arrays not read.
    vorSetErrStatus(55);
    testing::internal::CaptureStdout();
    // T is written out because it cannot be deduced from a bare nullptr. Powx still gets a real
    // scalar, since the scalar is not one of the arrays that may be null when n is 0.
    call<T>(s, 0, nullptr, s.arrays == 3 ? b.data() : nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(vorGetErrStatus(), 55);
    vorClearErrStatus();
}

TEST(VorEntry, ArgumentErrorsEverySpelling) {
    for (auto &s : kFloat) check_argument_errors(s);
    for (auto &s : kDouble) check_argument_errors(s);
}

// A null count is reported as parameter 1, just like a negative one, but the status tells them
// apart: BADMEM here, BADSIZE for n = -5.
TEST(VorEntry, NullCountPointerIsReported) {
    float a[2] = {1, 2}, y[2] = {5, 5};
    testing::internal::CaptureStdout();
    VSADD_(nullptr, a, a, y);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nVelgo ZARN ERROR: Parameter 1 was incorrect on entry to vsAdd.\n");
    EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_BADMEM);
    EXPECT_EQ(y[0], 5);
    vorClearErrStatus();
}

// The kernels of this processor's column are there (the table is filled).
bool kernels_present() {
    // Two entries, one per precision, stand for the whole column. The tests that need real results
    // skip when either of them is null.
    int col = zarn_vor_serv_cpu_detect();
    return zarn_vor_kernel_sAdd_ttab[10 + col] != nullptr && zarn_vor_kernel_dAbs_ttab[10 + col] != nullptr;
}

// The values depend on the seed alone, so a failure can be repeated. With nonzero set, an exact
// zero, which can also arise when a tiny double is narrowed to T, becomes 1 and the vector can
// serve as a divisor.
template <class T> std::vector<T> sample(int n, unsigned seed, bool nonzero) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1000, 1000);
    std::vector<T> v(n);
    for (auto &x : v) {
        x = static_cast<T>(d(rng));
        if (nonzero && x == 0) x = 1;
    }
    return v;
}

template <class T> void check_results(const Spelling<T> &s) {
    // The other functions have no reference here, so they leave without a call and without a
    // failure.
    if (!exact(s.func)) return;
    SCOPED_TRACE(s.spelling);
    for (int n : {1, 7, 99, 100, 1001, 20000}) {
        // One element more than n, because the first call starts at index 1. The seeds differ, so
        // a and b are different sequences, and b holds no zero to divide by.
        std::vector<T> a = sample<T>(n + 1, n, false), b = sample<T>(n + 1, n + 17, true);
        // One guard element at each end: for n = 7 there are 9 elements, the results fill 1 to 7,
        // and elements 0 and 8 must keep their -3.
        std::vector<T> y(n + 2, -3);
        // Start one element in, so that the arrays are not vector-aligned.
        call(s, n, a.data() + 1, b.data() + 1, y.data() + 1);
        EXPECT_EQ(y[0], -3);
        EXPECT_EQ(y[n + 1], -3);
        for (int i = 0; i < n; ++i) {
            T want = reference<T>(s.func, a[i + 1], b[i + 1]);
            if (!agrees(s.func, y[i + 1], want)) {
                ADD_FAILURE() << "n " << n << " element " << i << ": " << y[i + 1] << " want " << want;
                // One failure per size is enough; without the break a broken kernel could print
                // 20000 of them.
                break;
            }
        }
        // In place: y is a, then (two inputs) y is b.
        std::vector<T> in = a;
        // The call overwrites the copy, so that a keeps the original inputs for the reference.
        // These calls start at element 0, hence the plain index i below.
        call(s, n, in.data(), b.data(), in.data());
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(agrees(s.func, in[i], reference<T>(s.func, a[i], b[i]))) << "in place, y = a, " << i;
        // One-input functions do not read b, so there is no second way to overlap.
        if (s.arrays == 2) {
            in = b;
            call(s, n, a.data(), in.data(), in.data());
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(agrees(s.func, in[i], reference<T>(s.func, a[i], b[i]))) << "in place, y = b, " << i;
        }
    }
}

// front_entry.cmake runs this program once per column with
// ZARN_VOR_PROCESSOR_IDX: the column is used when this processor can run it.
TEST(VorEntry, ColumnInUse) {
    const char *forced = getenv("ZARN_VOR_PROCESSOR_IDX");
    if (forced == nullptr) GTEST_SKIP() << "no column forced";
    int col = atoi(forced);
    // A column this processor cannot run must not be taken: the choice then has to equal the one
    // made from the processor's features, as if nothing had been forced.
    if (zarn_vor_serv_column_supported(col))
        EXPECT_EQ(zarn_vor_serv_cpu_detect(), col);
    else
        EXPECT_EQ(zarn_vor_serv_cpu_detect(), zarn_vor_serv_detect_from_features());
}

TEST(VorEntry, ResultsEverySpelling) {
    if (!kernels_present()) GTEST_SKIP() << "the kernels of this column are not built in";
    // The spellings without a mode argument run in the thread's current mode, so it is set here
    // and does not depend on what ran before.
    vorSetMode(VOR_HA);
    for (auto &s : kFloat) check_results(s);
    for (auto &s : kDouble) check_results(s);
}

TEST(VorEntry, ModeSpellingsRestoreTheThreadsMode) {
    for (auto &s : kFloat) {
        if (!s.has_mode) continue;
        SCOPED_TRACE(s.spelling);
        // Each spelling gets a new thread, which starts with the default mode. The expected values
        // below are built on that default, and a mode left behind by one spelling cannot reach the
        // next.
        std::thread([&] {
            float a[4] = {1, -2, 3, -4}, b[4] = {1, 1, 1, 1}, y[4];
            EXPECT_EQ(vorGetMode(), 0x1A02);
            // Sets the accuracy, error and flush-to-zero fields together, so that the check after
            // the call shows which of them come back. The results in y are not examined.
            int mode = VOR_EP | VOR_ERRMODE_IGNORE | VOR_FTZDAZ_ON;
            call(s, 4, a, b, y, &mode);
            // Accuracy and error handling return; the flush-to-zero field was 0
            // and SetMode does not restore a zero field.
            EXPECT_EQ(vorGetMode(), 0x1A02 | VOR_FTZDAZ_ON);
            // Now the thread's flush-to-zero field is no longer zero, so this time it must come
            // back as well: the call asks for ON, and OFF is expected afterwards.
            vorSetMode(VOR_FTZDAZ_OFF);
            call(s, 4, a, b, y, &mode);
            EXPECT_EQ(vorGetMode(), 0x1A02 | VOR_FTZDAZ_OFF);
        }).join();
    }
}

TEST(VorEntry, CallersMxcsrUnchanged) {
    if (!kernels_present()) GTEST_SKIP() << "the kernels of this column are not built in";
    const unsigned saved = _mm_getcsr();
    // 0x1F80 is the usual state, all exceptions masked and rounding to nearest. 0x9FC0 adds bits
    // 15 and 6 to it, and 0x3F80 adds bit 13.
    const unsigned csrs[] = {0x1F80, 0x9FC0 /* FTZ and DAZ */, 0x3F80 /* round down */};
    const int modes[] = {VOR_HA, VOR_LA | VOR_FTZDAZ_ON, VOR_EP | VOR_FTZDAZ_OFF};
    std::vector<float> fa = sample<float>(300, 1, true), fb = sample<float>(300, 2, true), fy(300);
    std::vector<double> da = sample<double>(300, 3, true), db = sample<double>(300, 4, true), dy(300);
    for (unsigned csr : csrs) {
        for (int mode : modes) {
            vorSetMode(mode);
            for (auto &s : kFloat) {
                // The register is set right before the call, read right after it and put back
                // before the comparison, so that the test framework's own code does not run with
                // flushing or directed rounding.
                _mm_setcsr(csr);
                call(s, 300, fa.data(), fb.data(), fy.data());
                // The six flags are bits 0 to 5 and sticky: an inexact result turns 0x1F80 into
                // 0x1FA0, and the mask brings both to 0x1F80. DAZ is bit 6, just outside the mask,
                // so a change to it is still caught.
                unsigned after = _mm_getcsr() & ~0x3Fu; // exception flags may rise
                _mm_setcsr(saved);
                EXPECT_EQ(after, csr & ~0x3Fu) << s.spelling << " mode " << std::hex << mode;
            }
            for (auto &s : kDouble) {
                _mm_setcsr(csr);
                call(s, 300, da.data(), db.data(), dy.data());
                unsigned after = _mm_getcsr() & ~0x3Fu;
                _mm_setcsr(saved);
                EXPECT_EQ(after, csr & ~0x3Fu) << s.spelling << " mode " << std::hex << mode;
            }
        }
    }
    // Names the flush-to-zero field explicitly, because a field passed as zero would leave the old
    // setting in place.
    vorSetMode(VOR_HA | VOR_FTZDAZ_OFF);
}

// What the callback saw: the number of calls, and the index and arguments of the latest one. An
// index of -1 means that there was no call yet.
struct DivReport {
    int calls = 0;
    int index = -1;
    double first_arg = 0, second_arg = 0;
};
// Global because the callback receives nothing but the error context and has no other way to hand
// its findings to the test.
DivReport g_div;

// With a split call the callback may run on several threads, so the counter and the fields are
// updated in one critical section; otherwise counts could be lost or fields of two reports mixed.
int div_callback(zarn_vor_error_context *r) {
#pragma omp critical
    {
        g_div.calls++;
        g_div.index = r->index;
        g_div.first_arg = r->firstArg;
        g_div.second_arg = r->secondArg;
    }
    return 0;
}

TEST(VorEntry, ElementErrorInAThreadsPieceHasItsWholeVectorIndex) {
    if (!kernels_present()) GTEST_SKIP() << "the kernels of this column are not built in";
    zarn_serv_set_dynamic(0);
    // Four threads are to share the 10000 elements. In four equal pieces element 9000 would be
    // number 1500 of the last piece, which starts at 7500, and the report must still say 9000.
    zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_VOR);
    std::vector<float> a(10000, 3.0f), b(10000, 2.0f), y(10000);
    b[9000] = 0.0f;
    // An older, different error is put in place first, to show that the call replaces it with its
    // own.
    vorSetErrStatus(VOR_STATUS_OVERFLOW);
    vorSetErrorCallBack(div_callback);
    vsDiv(10000, a.data(), b.data(), y.data());
    EXPECT_EQ(g_div.calls, 1);
    EXPECT_EQ(g_div.index, 9000);
    // The context holds doubles, and 3.0f widens to double exactly, so an exact comparison is
    // right.
    EXPECT_EQ(g_div.first_arg, 3.0);
    EXPECT_EQ(g_div.second_arg, 0.0);
    EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_SING);
    // The report does not change the result: 3 / 0 stays infinite, and the element before it is
    // the ordinary 3 / 2.
    EXPECT_EQ(y[9000], INFINITY);
    EXPECT_EQ(y[8999], 1.5f);
    // Without errors the parallel call leaves status 0.
    b[9000] = 2.0f;
    // The status still holds the singularity from the first call, so reading 0 afterwards shows
    // that the call cleared it. The unchanged count shows that the callback was not called again.
    vsDiv(10000, a.data(), b.data(), y.data());
    EXPECT_EQ(vorGetErrStatus(), 0);
    EXPECT_EQ(g_div.calls, 1);
    // The callback stays registered after the test ends and would go on counting the errors of
    // later tests.
    vorClearErrorCallBack();
    zarn_serv_domain_set_num_threads(0, ZARN_DOMAIN_VOR);
}

// In place (y is b, then a) a report shows the caller's arguments, not the
// result the kernel has already written over one of them; in a piece of a
// split call too.
TEST(VorEntry, ElementReportsInPlaceShowTheArguments) {
    if (!kernels_present()) GTEST_SKIP() << "the kernels of this column are not built in";
    zarn_serv_set_dynamic(0);
    vorSetErrorCallBack(div_callback);
    // One thread covers the undivided call, four the call split into pieces.
    for (int threads : {1, 4}) {
        zarn_serv_domain_set_num_threads(threads, ZARN_DOMAIN_VOR);
        for (int into : {1, 2}) {
            SCOPED_TRACE(std::to_string(threads) + (into == 1 ? " threads, y = a" : " threads, y = b"));
            // Built anew for each run, because the division overwrites whichever vector serves as
            // y.
            std::vector<float> a(10000, 3.0f), b(10000, 2.0f);
            b[9000] = 0.0f;
            // Resets the count, so that exactly one call is expected from each of the four runs.
            g_div = DivReport{};
            float *y = into == 1 ? a.data() : b.data();
            vsDiv(10000, a.data(), b.data(), y);
            EXPECT_EQ(g_div.calls, 1);
            EXPECT_EQ(g_div.index, 9000);
            // With y = a, a[9000] holds infinity once the kernel has stored its result, so a
            // report that read the array afterwards would show infinity here and not 3. With y = b
            // the same would happen to the second argument, which must be 0.
            EXPECT_EQ(g_div.first_arg, 3.0);
            EXPECT_EQ(g_div.second_arg, 0.0);
            EXPECT_EQ(y[9000], INFINITY);
            EXPECT_EQ(y[8999], 1.5f);
        }
    }
    // Cleared once, after the last run, since all runs share the same callback.
    vorClearErrorCallBack();
    zarn_serv_domain_set_num_threads(0, ZARN_DOMAIN_VOR);
}

} // namespace
