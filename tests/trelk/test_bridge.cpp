// The Trelk bridge under a hand-made JNI environment: pin and release order
// and modes, failures of pinning, of string conversion and of descriptor
// allocation, refused input, and the stand-in runtime's ownership of the
// descriptors.  The bridge sources are compiled into this program and every
// malloc goes through __wrap_malloc, so allocation failures can be forced.
#include <gtest/gtest.h>
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "trelk_rt_record.h"

// ---------------------------------------------------------------- malloc failure

namespace {
// Per thread, so a forced failure hits the thread that set the flag and no other.
thread_local bool t_fail_malloc;
}

extern "C" void *__real_malloc(size_t n);
// Relies on the linker's wrap option for malloc: references to malloc resolve to this function,
// and __real_malloc reaches the real allocator. calloc has no wrapper here, so the pinned copies
// below do not depend on the flag.
extern "C" void *__wrap_malloc(size_t n) {
    if (t_fail_malloc) return nullptr;
    return __real_malloc(n);
}

// ---------------------------------------------------------------- the bridge

#define TRELK(ret, name) extern "C" ret Java_com_velgo_analytics_quarn_trelk_Trelk_##name
// These declarations are written by hand and have C linkage, so the linker matches names alone. A
// parameter changed in the bridge must be changed here too, or the call passes wrong arguments
// without any build error.
TRELK(jlong, ConvKernelDescInit)(JNIEnv *, jclass, jint, jint, jint, jint);
TRELK(void, ConvKernelInit)(JNIEnv *, jclass, jlong, jarray, jint, jint, jint, jint, jint, jfloat, jint);
TRELK(void, ConvKernelLoadFromModel)
(JNIEnv *, jclass, jlong, jarray, jint, jarray, jarray, jint, jint, jint, jint, jfloat, jint);
TRELK(jlong, ConvDataDescInit)
(JNIEnv *, jclass, jint, jint, jint, jint, jint, jint, jint, jint, jint, jint, jint, jint);
TRELK(void, ConvDataInit)
(JNIEnv *, jclass, jlong, jarray, jint, jint, jint, jint, jint, jint, jint, jint, jint, jint, jint, jint, jint, jfloat,
 jint);
TRELK(jlong, ConvKernelSumDescInit)(JNIEnv *, jclass, jint);
TRELK(void, ConvKernelSumInit)(JNIEnv *, jclass, jlong, jarray, jint, jint, jint, jint, jint);
TRELK(void, MixPrecisionGEMM)
(JNIEnv *, jclass, jint, jlong, jlong, jarray, jint, jarray, jint, jarray, jint, jint, jint, jint, jint, jfloat);
TRELK(void, FreeMemory)(JNIEnv *, jclass, jlong);
TRELK(jlong, FCKernelDescInit)(JNIEnv *, jclass, jint, jint);
TRELK(void, FCKernelLoadFromModel)(JNIEnv *, jclass, jlong, jarray, jarray, jarray, jint, jint, jfloat, jint);
TRELK(jlong, FCDataDescInit)(JNIEnv *, jclass, jint, jint);
TRELK(void, FCDataInit)(JNIEnv *, jclass, jlong, jarray, jint, jint, jint, jfloat, jint);
TRELK(jint, loadRuntime)(JNIEnv *, jclass, jstring);
#undef TRELK

#define BRIDGE(name) Java_com_velgo_analytics_quarn_trelk_Trelk_##name

namespace {

// ---------------------------------------------------------------- the JNI environment

// A Java float array.  Pinning hands out a fresh copy (one spare element
// past the end), as a checking JVM does, so that the release mode decides
// whether writes reach the array.
struct fake_array {
    std::string name;
    std::vector<float> data;
    // Makes the next pins of this array return null with an exception pending, until a test clears
    // it.
    bool fail_pin = false;
    // The copy handed out by the current pin, null while the array is not pinned. Release compares
    // the pointer it gets with this one.
    float *copy = nullptr;
};

struct fake_string {
    std::string utf;
    // Makes the conversion return null with an exception pending.
    bool fail = false;
};

struct fake_jvm {
    // Pins, releases and string calls in the order they happened. GetArrayLength is not logged, so
    // the bridge may ask for lengths without disturbing the expected logs.
    std::vector<std::string> log;
    // Pins not yet released. It must be back at 0 when a test ends.
    int pinned = 0;
    bool exception = false;
    bool misuse = false; // a JNI function called while arrays were pinned, or with an exception
    std::string misuse_what;
};

// The JNI functions below are plain functions that get no pointer to the test, so they find its
// state here. The fixture sets it in SetUp and clears it in TearDown.
fake_jvm *g_jvm;

// Records the breach and lets the call go on; TearDown turns it into a test failure. With several
// breaches the text of the last one is kept.
void misuse(const char *what) {
    g_jvm->misuse = true;
    g_jvm->misuse_what = what;
}

// The array handles given to the bridge are really addresses of fake_array objects, so they work
// with the functions of this table alone.
fake_array *arr(jarray a) { return reinterpret_cast<fake_array *>(a); }

jsize JNICALL fake_GetArrayLength(JNIEnv *, jarray a) {
    // JNI forbids other JNI calls between getting and releasing a critical array, so the bridge
    // must read all lengths before its first pin.
    if (g_jvm->pinned || g_jvm->exception) misuse("GetArrayLength");
    return static_cast<jsize>(arr(a)->data.size());
}

void *JNICALL fake_GetPrimitiveArrayCritical(JNIEnv *, jarray a, jboolean *is_copy) {
    // Arrays already pinned are no breach here, since JNI allows critical regions to nest; a
    // pending exception is one.
    if (g_jvm->exception) misuse("GetPrimitiveArrayCritical with an exception pending");
    fake_array *f = arr(a);
    // Logged before the failure check, so a failed pin still appears in the log.
    g_jvm->log.push_back("pin " + f->name);
    if (f->fail_pin) {
        g_jvm->exception = true;
        return nullptr;
    }
    if (is_copy) *is_copy = JNI_TRUE;
    // The spare element is zero from calloc. An offset equal to the array's length points at it,
    // so a runtime that reads the first word there stays inside the block and sees 0.
    f->copy = static_cast<float *>(calloc(f->data.size() + 1, sizeof(float)));
    memcpy(f->copy, f->data.data(), f->data.size() * sizeof(float));
    ++g_jvm->pinned;
    return f->copy;
}

void JNICALL fake_ReleasePrimitiveArrayCritical(JNIEnv *, jarray a, void *p, jint mode) {
    fake_array *f = arr(a);
    g_jvm->log.push_back("release " + f->name + " mode " + std::to_string(mode));
    if (p != f->copy) misuse("ReleasePrimitiveArrayCritical of a pointer not handed out");
    // Mode 0 and JNI_COMMIT copy the data back; JNI_ABORT would drop what the runtime wrote, which
    // the stamp check in the first test would show.
    if (mode == 0 || mode == JNI_COMMIT) memcpy(f->data.data(), f->copy, f->data.size() * sizeof(float));
    // After JNI_COMMIT the copy stays valid and the array still counts as pinned, so a further
    // release is needed.
    if (mode != JNI_COMMIT) {
        free(f->copy);
        f->copy = nullptr;
        --g_jvm->pinned;
    }
}

const char *JNICALL fake_GetStringUTFChars(JNIEnv *, jstring s, jboolean *is_copy) {
    if (g_jvm->pinned || g_jvm->exception) misuse("GetStringUTFChars");
    fake_string *f = reinterpret_cast<fake_string *>(s);
    g_jvm->log.push_back("get string");
    if (f->fail) {
        g_jvm->exception = true;
        return nullptr;
    }
    if (is_copy) *is_copy = JNI_TRUE;
    // The caller owns this duplicate until fake_ReleaseStringUTFChars frees it.
    return strdup(f->utf.c_str());
}

// No check for a pending exception here, because JNI allows release calls while one is pending.
void JNICALL fake_ReleaseStringUTFChars(JNIEnv *, jstring, const char *s) {
    g_jvm->log.push_back("release string");
    free(const_cast<char *>(s));
}

// Runtime calls of this thread so far.
int64_t calls(trelk_rt_fn fn) {
    trelk_rt_call c;
    trelk_rt_last_call(fn, &c);
    return c.count;
}

// Returns the thread's latest record of fn by value, so later runtime calls do not change what a
// test holds.
trelk_rt_call last(trelk_rt_fn fn) {
    trelk_rt_call c;
    trelk_rt_last_call(fn, &c);
    return c;
}

// Gives the bit pattern of a float, the form in which the runtime's record and the stamp hold
// array words.
uint32_t bits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// Fixture that gives each test a fresh environment, three arrays and a baseline count of live
// descriptors. Tests pass descriptors through keep() and leave the freeing to TearDown, which then
// checks that nothing stayed pinned, misused or leaked.
class TrelkBridge : public ::testing::Test {
  protected:
    void SetUp() override {
        // Entries not set below stay null, so a bridge method that starts using another JNI
        // function crashes here until a fake for it is added.
        memset(&table_, 0, sizeof table_);
        table_.GetArrayLength = fake_GetArrayLength;
        table_.GetPrimitiveArrayCritical = fake_GetPrimitiveArrayCritical;
        table_.ReleasePrimitiveArrayCritical = fake_ReleasePrimitiveArrayCritical;
        table_.GetStringUTFChars = fake_GetStringUTFChars;
        table_.ReleaseStringUTFChars = fake_ReleaseStringUTFChars;
        env_.functions = &table_;
        g_jvm = &jvm_;
        trelk_rt_reset();
        // The leak check compares with this count rather than with 0, so descriptors that were
        // alive before the test do not matter.
        live_ = trelk_rt_live_descriptors();
        for (int i = 0; i < 3; ++i) {
            arrays_[i].name = std::string(1, "wxy"[i]);
            // The arrays hold 10 to 15, 20 to 25 and 30 to 35, so a value tells both its array and
            // its element.
            for (int k = 0; k < 6; ++k) arrays_[i].data.push_back(10.0f * (i + 1) + k);
        }
    }

    void TearDown() override {
        EXPECT_FALSE(jvm_.misuse) << jvm_.misuse_what;
        EXPECT_EQ(jvm_.pinned, 0) << "arrays left pinned";
        // The kept descriptors must be freed before the leak check below, and through the bridge,
        // so FreeMemory is tested as well.
        for (jlong d : descs_) BRIDGE(FreeMemory)(env(), nullptr, d);
        EXPECT_EQ(trelk_rt_live_descriptors(), live_) << "descriptors leaked";
        g_jvm = nullptr;
    }

    JNIEnv *env() { return &env_; }
    jarray a(int i) { return reinterpret_cast<jarray>(&arrays_[i]); }
    // Hands the descriptor back unchanged, so it can wrap the call that creates it.
    jlong keep(jlong d) {
        descs_.push_back(d);
        return d;
    }

    JNINativeInterface_ table_;
    JNIEnv env_;
    fake_jvm jvm_;
    fake_array arrays_[3];
    std::vector<jlong> descs_;
    int64_t live_ = 0;
};

// Every method that takes arrays, called with arrays a(0), a(1), a(2) in its
// parameter order and the offsets given.
struct array_call {
    const char *name;
    trelk_rt_fn fn;
    int narrays;
    // Array names in the order the bridge pins them, which for MixPrecisionGEMM is not the
    // parameter order.
    std::vector<const char *> pin_order;
    // Gets both descriptors, all three arrays and one offset; a case ignores those its method does
    // not take.
    std::function<void(JNIEnv *, jlong kd, jlong dd, jarray, jarray, jarray, jint off)> call;
};

std::vector<array_call> array_calls() {
    return {
        {"ConvKernelInit",
         TRELK_RT_CONV_KERNEL_INIT,
         1,
         {"w"},
         [](JNIEnv *e, jlong kd, jlong, jarray s, jarray, jarray, jint off) {
             BRIDGE(ConvKernelInit)(e, nullptr, kd, s, off, 1, 2, 3, 4, 0.5f, 5);
         }},
        {"ConvKernelLoadFromModel",
         TRELK_RT_CONV_KERNEL_LOAD_FROM_MODEL,
         3,
         {"w", "x", "y"},
         [](JNIEnv *e, jlong kd, jlong, jarray w, jarray x, jarray y, jint off) {
             // Here off fills the integer after the first array, which is not an element offset:
             // the tests expect the stamp at element 0 even when off is 2.
             BRIDGE(ConvKernelLoadFromModel)(e, nullptr, kd, w, off, x, y, 1, 2, 3, 4, 0.5f, 5);
         }},
        {"ConvDataInit",
         TRELK_RT_CONV_DATA_INIT,
         1,
         {"w"},
         [](JNIEnv *e, jlong, jlong dd, jarray s, jarray, jarray, jint off) {
             BRIDGE(ConvDataInit)(e, nullptr, dd, s, off, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0.5f, 13);
         }},
        {"ConvKernelSumInit",
         TRELK_RT_CONV_KERNEL_SUM_INIT,
         1,
         {"w"},
         [](JNIEnv *e, jlong kd, jlong, jarray s, jarray, jarray, jint off) {
             BRIDGE(ConvKernelSumInit)(e, nullptr, kd, s, off, 1, 2, 3, 4);
         }},
        {"FCKernelLoadFromModel",
         TRELK_RT_FC_KERNEL_LOAD_FROM_MODEL,
         3,
         {"w", "x", "y"},
         [](JNIEnv *e, jlong kd, jlong, jarray w, jarray x, jarray y, jint) {
             // The method has no offset parameter, so the last argument is dropped.
             BRIDGE(FCKernelLoadFromModel)(e, nullptr, kd, w, x, y, 1, 2, 0.5f, 3);
         }},
        {"FCDataInit",
         TRELK_RT_FC_DATA_INIT,
         1,
         {"w"},
         [](JNIEnv *e, jlong, jlong dd, jarray s, jarray, jarray, jint off) {
             BRIDGE(FCDataInit)(e, nullptr, dd, s, off, 1, 2, 0.5f, 3);
         }},
        // Parameters out, y, z are a(0), a(1), a(2); they are pinned out, z, y.
        {"MixPrecisionGEMM",
         TRELK_RT_MIX_PRECISION_GEMM,
         3,
         {"w", "y", "x"},
         [](JNIEnv *e, jlong kd, jlong dd, jarray out, jarray y, jarray z, jint off) {
             // The same offset goes to all three arrays. The two 1-to-4 and 0.5f scalars are plain
             // fillers, though the first test expects 0.5f as the output value.
             BRIDGE(MixPrecisionGEMM)(e, nullptr, 1, kd, dd, out, off, y, off, z, off, 1, 2, 3, 4, 0.5f);
         }},
    };
}

TEST_F(TrelkBridge, PinsOnceCallsOnceReleasesInPinOrderWithModeZero) {
    jlong kd = keep(BRIDGE(ConvKernelDescInit)(env(), nullptr, 1, 2, 3, 4));
    jlong dd = keep(BRIDGE(ConvDataDescInit)(env(), nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    for (const array_call &c : array_calls()) {
        SCOPED_TRACE(c.name);
        jvm_.log.clear();
        int64_t before = calls(c.fn);
        // While armed, the runtime writes -1.0f at the array addresses it receives, which shows
        // whether writes travel back to the Java arrays.
        trelk_rt_set_stamp(1, bits(-1.0f));
        c.call(env(), kd, dd, a(0), a(1), a(2), 2);
        // Disarmed at once, so later runtime calls leave the arrays as they are.
        trelk_rt_set_stamp(0, 0);
        EXPECT_EQ(calls(c.fn), before + 1);
        std::vector<std::string> want;
        for (const char *n : c.pin_order) want.push_back(std::string("pin ") + n);
        // Releases follow the pin order, not its reverse. For MixPrecisionGEMM the log reads pin
        // w, y, x and then release w, y, x.
        for (const char *n : c.pin_order) want.push_back(std::string("release ") + n + " mode 0");
        EXPECT_EQ(jvm_.log, want);
        // What the runtime wrote reached every array: the stamp in the inputs,
        // the result in the multiply's output.
        const bool offset = c.fn != TRELK_RT_CONV_KERNEL_LOAD_FROM_MODEL && c.fn != TRELK_RT_FC_KERNEL_LOAD_FROM_MODEL;
        for (int i = 0; i < c.narrays; ++i) {
            float want = c.fn == TRELK_RT_MIX_PRECISION_GEMM && i == 0 ? 0.5f : -1.0f;
            EXPECT_EQ(arrays_[i].data[offset ? 2 : 0], want) << "array " << i;
            // Puts the overwritten element back, for offset 2 the values 12, 22 and 32, so the
            // next case starts from the same data.
            arrays_[i].data[offset ? 2 : 0] = 10.0f * (i + 1) + (offset ? 2 : 0);
        }
    }
}

TEST_F(TrelkBridge, PinFailureReleasesWhatWasPinnedAndSkipsTheRuntime) {
    jlong kd = keep(BRIDGE(ConvKernelDescInit)(env(), nullptr, 1, 2, 3, 4));
    jlong dd = keep(BRIDGE(ConvDataDescInit)(env(), nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    for (const array_call &c : array_calls()) {
        // Lets each pin of the method fail in turn, from the first to the last.
        for (size_t failing = 0; failing < c.pin_order.size(); ++failing) {
            SCOPED_TRACE(std::string(c.name) + " failing pin of " + c.pin_order[failing]);
            jvm_.log.clear();
            // The previous round left its exception pending, and the fake would report the next
            // pin as misuse.
            jvm_.exception = false;
            for (auto &fa : arrays_) fa.fail_pin = fa.name == c.pin_order[failing];
            int64_t before = calls(c.fn);
            c.call(env(), kd, dd, a(0), a(1), a(2), 1);
            EXPECT_EQ(calls(c.fn), before) << "the runtime was reached";
            std::vector<std::string> want;
            // The failing pin is part of the log but has nothing to release, hence <= here and <
            // below. If the second pin of MixPrecisionGEMM fails, the log is pin w, pin y, release
            // w.
            for (size_t i = 0; i <= failing; ++i) want.push_back(std::string("pin ") + c.pin_order[i]);
            for (size_t i = 0; i < failing; ++i) want.push_back(std::string("release ") + c.pin_order[i] + " mode 0");
            EXPECT_EQ(jvm_.log, want);
            EXPECT_TRUE(jvm_.exception) << "the JVM's exception must stay pending for Java";
        }
    }
    for (auto &fa : arrays_) fa.fail_pin = false;
    jvm_.exception = false;
}

TEST_F(TrelkBridge, RefusedInputPinsNothingAndSkipsTheRuntime) {
    jlong kd = keep(BRIDGE(ConvKernelDescInit)(env(), nullptr, 1, 2, 3, 4));
    jlong dd = keep(BRIDGE(ConvDataDescInit)(env(), nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    const jint len = static_cast<jint>(arrays_[0].data.size());
    for (const array_call &c : array_calls()) {
        SCOPED_TRACE(c.name);
        int64_t before = calls(c.fn);
        jvm_.log.clear();
        for (int i = 0; i < c.narrays; ++i) {
            // One null array per call, with the others valid, so each parameter's own check is
            // tested.
            jarray v[3] = {a(0), a(1), a(2)};
            v[i] = nullptr;
            c.call(env(), kd, dd, v[0], v[1], v[2], 0);
        }
        // Both descriptors are zero, so the case holds whichever of them the method uses.
        c.call(env(), 0, 0, a(0), a(1), a(2), 0);
        bool has_offset = c.fn != TRELK_RT_CONV_KERNEL_LOAD_FROM_MODEL && c.fn != TRELK_RT_FC_KERNEL_LOAD_FROM_MODEL;
        if (has_offset)
            for (jint off : {-1, len + 1, INT32_MIN, INT32_MAX}) c.call(env(), kd, dd, a(0), a(1), a(2), off);
        EXPECT_EQ(calls(c.fn), before);
        EXPECT_TRUE(jvm_.log.empty());
        // The end of the array is a valid address.
        if (has_offset) {
            // Offset 6 is accepted. It addresses the spare zero element of the copy.
            c.call(env(), kd, dd, a(0), a(1), a(2), len);
            EXPECT_EQ(calls(c.fn), before + 1);
        }
    }
}

TEST_F(TrelkBridge, OffsetsAddFourBytesPerElement) {
    jlong d = keep(BRIDGE(FCDataDescInit)(env(), nullptr, 1, 2));
    for (jint off : {0, 1, 3, 5, 6}) {
        BRIDGE(FCDataInit)(env(), nullptr, d, a(0), off, 1, 2, 0.5f, 3);
        // The record holds the word found at the address passed on. Elements all differ, so a
        // wrong step size shows: offset 3 must read 13.0f, and offset 6 reads 0.
        trelk_rt_call r = last(TRELK_RT_FC_DATA_INIT);
        float want = off < 6 ? arrays_[0].data[off] : 0.0f; // the spare element past the end reads 0
        EXPECT_EQ(r.first_word[0], bits(want)) << "off " << off;
    }
}

TEST_F(TrelkBridge, DescriptorAllocationFailureReturnsZeroAndCallsNothing) {
    struct {
        const char *name;
        trelk_rt_fn fn;
        std::function<jlong(JNIEnv *)> make;
    } cases[] = {
        {"ConvKernelDescInit", TRELK_RT_CONV_KERNEL_DESC_INIT,
         [](JNIEnv *e) { return BRIDGE(ConvKernelDescInit)(e, nullptr, 1, 2, 3, 4); }},
        {"ConvDataDescInit", TRELK_RT_CONV_DATA_DESC_INIT,
         [](JNIEnv *e) { return BRIDGE(ConvDataDescInit)(e, nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12); }},
        {"ConvKernelSumDescInit", TRELK_RT_CONV_KERNEL_SUM_DESC_INIT,
         [](JNIEnv *e) { return BRIDGE(ConvKernelSumDescInit)(e, nullptr, 1); }},
        {"FCKernelDescInit", TRELK_RT_FC_KERNEL_DESC_INIT,
         [](JNIEnv *e) { return BRIDGE(FCKernelDescInit)(e, nullptr, 1, 2); }},
        {"FCDataDescInit", TRELK_RT_FC_DATA_DESC_INIT,
         [](JNIEnv *e) { return BRIDGE(FCDataDescInit)(e, nullptr, 1, 2); }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        int64_t before = calls(c.fn);
        // The flag is set just around the bridge call, because other code in this thread, such as
        // the test's own strings and messages, may need malloc too.
        t_fail_malloc = true;
        jlong d = c.make(env());
        t_fail_malloc = false;
        EXPECT_EQ(d, 0);
        EXPECT_EQ(calls(c.fn), before);
        // The same call with a working allocator must succeed, which ties the failure above to the
        // allocation and not to the arguments.
        d = keep(c.make(env()));
        EXPECT_NE(d, 0);
        EXPECT_EQ(calls(c.fn), before + 1);
        // The handle Java gets is the address of the block that the runtime filled.
        EXPECT_EQ(reinterpret_cast<jlong>(last(c.fn).desc), d);
    }
}

TEST_F(TrelkBridge, MixPrecisionGemmWordDifferencesWrap) {
    jlong kd = keep(BRIDGE(FCKernelDescInit)(env(), nullptr, 1, 2));
    jlong dd = keep(BRIDGE(FCDataDescInit)(env(), nullptr, 3, 4));
    // The handle is the block's address, so the test can set descriptor words directly and bypass
    // the init functions.
    int64_t *k = reinterpret_cast<int64_t *>(kd);
    int64_t *d = reinterpret_cast<int64_t *>(dd);
    struct {
        // Each wanted value is word 4 minus word 8 in 64-bit wrapping arithmetic. INT64_MIN - 1
        // gives INT64_MAX, INT64_MAX + 1 gives INT64_MIN, and 2^40 + 2^40 gives 2^41, which a
        // 32-bit difference would lose.
        int64_t k4, k8, d4, d8, want_k, want_d;
    } cases[] = {
        {5, 5, -9, -9, 0, 0},
        {INT64_MIN, 1, INT64_MAX, -1, INT64_MAX, INT64_MIN},
        {int64_t{1} << 40, -(int64_t{1} << 40), 0, 7, int64_t{1} << 41, -7},
    };
    for (auto &c : cases) {
        k[4] = c.k4;
        k[8] = c.k8;
        d[4] = c.d4;
        d[8] = c.d8;
        BRIDGE(MixPrecisionGEMM)(env(), nullptr, 0, kd, dd, a(0), 0, a(1), 0, a(2), 0, 1, 2, 3, 4, 1.0f);
        trelk_rt_call r = last(TRELK_RT_MIX_PRECISION_GEMM);
        // Word 4 of both descriptors is also passed on unchanged, apart from the differences.
        EXPECT_EQ(r.longs[2], c.k4);
        EXPECT_EQ(r.longs[3], c.d4);
        EXPECT_EQ(r.longs[12], c.want_k);
        EXPECT_EQ(r.longs[13], c.want_d);
    }
}

TEST_F(TrelkBridge, LoadRuntimeConvertsForwardsAndReleasesThePath) {
    fake_string ok{"/nonexistent/libtrelk_dep.so"};
    jvm_.log.clear();
    jint st = BRIDGE(loadRuntime)(env(), nullptr, reinterpret_cast<jstring>(&ok));
    trelk_rt_call r = last(TRELK_RT_MANUAL_RUNTIME_LOAD_LIB);
    EXPECT_EQ(st, r.result);
    EXPECT_EQ(st, -1);
    // The record keeps its own path text, still readable after the bridge has released the string.
    EXPECT_STREQ(r.path, ok.utf.c_str());
    EXPECT_EQ(jvm_.log, (std::vector<std::string>{"get string", "release string"}));

    int64_t before = calls(TRELK_RT_MANUAL_RUNTIME_LOAD_LIB);
    // A null path gives the same -1 as a failed load, so the status alone cannot tell them apart;
    // the call count below does.
    EXPECT_EQ(BRIDGE(loadRuntime)(env(), nullptr, nullptr), -1);
    fake_string bad{"x", true};
    jvm_.log.clear();
    EXPECT_EQ(BRIDGE(loadRuntime)(env(), nullptr, reinterpret_cast<jstring>(&bad)), -1);
    // No release may follow a failed conversion, since there are no characters to give back.
    EXPECT_EQ(jvm_.log, std::vector<std::string>{"get string"});
    EXPECT_EQ(calls(TRELK_RT_MANUAL_RUNTIME_LOAD_LIB), before);
    jvm_.exception = false;
}

// ---------------------------------------------------------------- the stand-in runtime

TEST(TrelkRuntime, FreeReleasesDescriptorAndPayloadAndIgnoresZero) {
    int64_t live = trelk_rt_live_descriptors();
    // The caller allocates the block with malloc and the runtime's free function releases it, so
    // it must not be freed again here.
    void *k = malloc(TRELK_RT_DESC_BYTES);
    void *s = malloc(TRELK_RT_KSUM_DESC_BYTES);
    QuantizedConvKernelDescInit(k, 1, 2, 3, 4);
    QuantizedConvKernelSumDescInit(s, 0x544B4453);
    float src[4] = {1, 2, 3, 4};
    // Init twice: the second payload replaces the first.
    QuantizedConvKernelInit(k, src, 1, 1, 1, 1, 1.0f, 1);
    QuantizedConvKernelInit(k, src + 1, 1, 1, 1, 1, 1.0f, 1);
    QuantizedConvKernelSumInit(s, src, 1, 1, 1, 1);
    // The count is of descriptors, not payloads: the second init of k adds nothing, and k and s
    // make two.
    EXPECT_EQ(trelk_rt_live_descriptors(), live + 2);
    FreeQuantizedTensor(k);
    EXPECT_EQ(last(TRELK_RT_FREE_QUANTIZED_TENSOR).result, 0);
    FreeQuantizedTensor(s);
    EXPECT_EQ(last(TRELK_RT_FREE_QUANTIZED_TENSOR).result, 0);
    FreeQuantizedTensor(nullptr);
    // The call with null is still recorded, with a null descriptor.
    EXPECT_EQ(last(TRELK_RT_FREE_QUANTIZED_TENSOR).desc, nullptr);
    EXPECT_EQ(trelk_rt_live_descriptors(), live);

    // A block the runtime never filled is left alone.
    uint64_t foreign[TRELK_RT_DESC_BYTES / 8] = {};
    // This block lies on the stack, so passing it on to free() would be an error; the runtime must
    // answer -1 and leave the count unchanged.
    FreeQuantizedTensor(foreign);
    EXPECT_EQ(last(TRELK_RT_FREE_QUANTIZED_TENSOR).result, -1);
    EXPECT_EQ(trelk_rt_live_descriptors(), live);
}

TEST(TrelkRuntime, DescriptorWordsHoldTheInitArguments) {
    int64_t *d = static_cast<int64_t *>(malloc(TRELK_RT_DESC_BYTES));
    QuantizedConvDataDescInit(d, 1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12);
    // Word 0 is 0 after the descriptor init, and the arguments start at word 1.
    EXPECT_EQ(d[0], 0);
    // Arguments 2 and 12 are negative, to show that the sign survives in the 64-bit words at both
    // ends of the list.
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(d[i], (i == 2 || i == 12) ? -i : i);
    FreeQuantizedTensor(d);
    int64_t *s = static_cast<int64_t *>(malloc(TRELK_RT_KSUM_DESC_BYTES));
    QuantizedConvKernelSumDescInit(s, -5);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], -5);
    FreeQuantizedTensor(s);
    // Result 0 shows that the smaller sum descriptor is recognised and freed like the larger kind.
    EXPECT_EQ(last(TRELK_RT_FREE_QUANTIZED_TENSOR).result, 0);
}

TEST(TrelkRuntime, LoadLibReportsItsStatus) {
    EXPECT_EQ(ManualRuntimeLoadLib("libm.so.6"), 0);
    EXPECT_EQ(ManualRuntimeLoadLib("/nonexistent/libnothing.so"), -1);
    EXPECT_EQ(ManualRuntimeLoadLib(nullptr), -1);
    // A length of -1 marks that no path was received, which differs from an empty path.
    EXPECT_EQ(last(TRELK_RT_MANUAL_RUNTIME_LOAD_LIB).path_len, -1);
}

} // namespace
