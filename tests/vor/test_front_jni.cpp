// The vector JNI bridge against a hand-made JNI environment: pin and unpin
// order and release modes, a failed pin, null arrays, and ranges outside an
// array (which a real VM could only show by corrupting its heap).
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zarn_vor.h"

extern "C" {
JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(JNIEnv *, jclass, jint, jfloatArray, jint,
                                                                      jfloatArray, jint, jfloatArray, jint);
JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vdAbs(JNIEnv *, jclass, jint, jdoubleArray, jint,
                                                                      jdoubleArray, jint);
}

namespace {

// A Java array of the fake VM: a name for the log and its elements.
struct FakeArray {
    const char *name;
    std::vector<double> data;  // float arrays use the first half as floats
};

struct FakeVm {
    std::vector<std::string> log;
    const FakeArray *fail_pin = nullptr;  // pinning this one fails
    bool exception = false;
    std::string thrown;
};
FakeVm *g_vm = nullptr;

FakeArray *arr(jarray a) { return reinterpret_cast<FakeArray *>(a); }

jsize JNICALL get_length(JNIEnv *, jarray a) {
    g_vm->log.push_back(std::string("length ") + arr(a)->name);
    return static_cast<jsize>(arr(a)->data.size());
}
void *JNICALL get_critical(JNIEnv *, jarray a, jboolean *) {
    g_vm->log.push_back(std::string("pin ") + arr(a)->name);
    if (arr(a) == g_vm->fail_pin) {
        g_vm->exception = true;  // OutOfMemoryError pending
        return nullptr;
    }
    return arr(a)->data.data();
}
void JNICALL release_critical(JNIEnv *, jarray a, void *, jint mode) {
    g_vm->log.push_back(std::string("unpin ") + arr(a)->name + (mode == JNI_ABORT ? " abort" : " copy"));
}
jclass JNICALL find_class(JNIEnv *, const char *name) {
    g_vm->log.push_back(std::string("class ") + name);
    return reinterpret_cast<jclass>(0x1);
}
jint JNICALL throw_new(JNIEnv *, jclass, const char *) {
    g_vm->log.push_back("throw");
    g_vm->exception = true;
    return 0;
}

struct FakeEnv {
    JNINativeInterface_ table;
    JNIEnv env;
    FakeVm vm;
    FakeEnv() {
        std::memset(&table, 0, sizeof table);
        table.GetArrayLength = get_length;
        table.GetPrimitiveArrayCritical = get_critical;
        table.ReleasePrimitiveArrayCritical = release_critical;
        table.FindClass = find_class;
        table.ThrowNew = throw_new;
        env.functions = &table;
        g_vm = &vm;
    }
};

jfloatArray fa(FakeArray &a) { return reinterpret_cast<jfloatArray>(&a); }
jdoubleArray da(FakeArray &a) { return reinterpret_cast<jdoubleArray>(&a); }

using Log = std::vector<std::string>;

TEST(VorJni, PinsInOrderAndUnpinsInReverseCopyingBackOnlyTheResult) {
    FakeEnv f;
    FakeArray a{"a", std::vector<double>(4, 1.0)}, b{"b", std::vector<double>(4, 1.0)}, y{"y", std::vector<double>(4)};
    Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(&f.env, nullptr, 3, fa(a), 1, fa(b), 0, fa(y), 1);
    EXPECT_EQ(f.vm.log, (Log{"length a", "length b", "length y", "pin a", "pin b", "pin y", "unpin y copy",
                             "unpin b abort", "unpin a abort"}));
    // y + 1 as floats holds 1 + 1 three times (the data are doubles reread as floats).
    const float *yf = reinterpret_cast<const float *>(y.data.data());
    const float *af = reinterpret_cast<const float *>(a.data.data());
    const float *bf = reinterpret_cast<const float *>(b.data.data());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(yf[1 + i], af[1 + i] + bf[i]);
    EXPECT_EQ(yf[0], 0.0f);
    EXPECT_FALSE(f.vm.exception);
}

TEST(VorJni, FailedPinReleasesWhatWasPinnedAndCallsNothing) {
    for (const char *which : {"a", "b", "y"}) {
        SCOPED_TRACE(which);
        FakeEnv f;
        FakeArray a{"a", std::vector<double>(4, 1.0)}, b{"b", std::vector<double>(4, 1.0)},
            y{"y", std::vector<double>(4, 0.0)};
        f.vm.fail_pin = which[0] == 'a' ? &a : which[0] == 'b' ? &b : &y;
        vorSetErrStatus(9);
        Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(&f.env, nullptr, 4, fa(a), 0, fa(b), 0, fa(y), 0);
        Log want = {"length a", "length b", "length y", "pin a"};
        if (which[0] != 'a') want.push_back("pin b");
        if (which[0] == 'y') want.push_back("pin y");
        if (which[0] == 'y') want.push_back("unpin b abort");
        if (which[0] != 'a') want.push_back("unpin a abort");
        EXPECT_EQ(f.vm.log, want);
        for (double v : y.data) EXPECT_EQ(v, 0.0);
        EXPECT_EQ(vorGetErrStatus(), 9);  // the entry point was not called
    }
}

TEST(VorJni, NullArrayGoesToTheEntryPointUnpinned) {
    FakeEnv f;
    FakeArray a{"a", std::vector<double>(4, 2.0)}, y{"y", std::vector<double>(4, 0.0)};
    testing::internal::CaptureStdout();
    Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(&f.env, nullptr, 4, fa(a), 0, nullptr, 0, fa(y), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nVelgo ZARN ERROR: Parameter 3 was incorrect on entry to vsAdd.\n");
    EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_BADMEM);
    // No range check (the call is not otherwise valid), no pin of the null.
    EXPECT_EQ(f.vm.log, (Log{"pin a", "pin y", "unpin y copy", "unpin a abort"}));
    for (double v : y.data) EXPECT_EQ(v, 0.0);
    vorClearErrStatus();
}

TEST(VorJni, RangeOutsideAnArrayThrowsBeforePinning) {
    struct {
        jint n, aOffset, yOffset;
        bool throws;
    } cases[] = {
        {4, 0, 0, false}, {3, 1, 1, false}, {4, 1, 0, true},  {4, 0, 1, true},
        {1, -1, 0, true}, {1, 0, 4, true},  {0x7fffffff, 1, 1, true}, {1, 0x7fffffff, 0, true},
        {-3, 100, -7, false},  // a bad size goes to the entry point as it is
        {0, 100, 100, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.aOffset << " " << c.yOffset);
        FakeEnv f;
        FakeArray a{"a", std::vector<double>(4, -3.0)}, y{"y", std::vector<double>(4, 0.0)};
        testing::internal::CaptureStdout();
        Java_com_velgo_analytics_quarn_zarn_ZARN_vdAbs(&f.env, nullptr, c.n, da(a), c.aOffset, da(y), c.yOffset);
        testing::internal::GetCapturedStdout();
        bool pinned = false;
        for (auto &e : f.vm.log) pinned |= e.rfind("pin ", 0) == 0;
        EXPECT_EQ(f.vm.exception, c.throws);
        EXPECT_EQ(pinned, !c.throws);
        if (c.throws) {
            EXPECT_NE(std::find(f.vm.log.begin(), f.vm.log.end(), "class java/lang/ArrayIndexOutOfBoundsException"),
                      f.vm.log.end());
            for (double v : y.data) EXPECT_EQ(v, 0.0);
        } else if (c.n > 0) {
            for (int i = 0; i < c.n; ++i) EXPECT_EQ(y.data[c.yOffset + i], 3.0);
        }
    }
    vorClearErrStatus();
}

}  // namespace
