// The JNI bridge (vector methods, and the BLAS methods' choice between
// copying and pinning) against a hand-made JNI environment: pin and unpin
// order and release modes of long arrays, the copies of short ones, a
// failed pin, null arrays, and ranges outside an array (which a real VM
// could only show by corrupting its heap).
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zarn_vor.h"

extern "C" {
JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(JNIEnv *, jclass, jint, jfloatArray, jint,
                                                                      jfloatArray, jint, jfloatArray, jint);
JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vdAbs(JNIEnv *, jclass, jint, jdoubleArray, jint,
                                                                      jdoubleArray, jint);
JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsaxpy(JNIEnv *, jclass, jint, jfloat, jfloatArray,
                                                                       jint, jint, jfloatArray, jint, jint);
JNIEXPORT jfloat JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsdot(JNIEnv *, jclass, jint, jfloatArray, jint, jint,
                                                                        jfloatArray, jint, jint);
JNIEXPORT void JNICALL Java_com_velgo_analytics_quarn_zarn_ZARN_vsgemm(JNIEnv *, jclass, jchar, jchar, jint, jint, jint,
                                                                       jfloat, jfloatArray, jint, jint, jfloatArray,
                                                                       jint, jint, jfloat, jfloatArray, jint, jint);
}

namespace {

// A Java array of the fake VM: a name for the log and its elements.
struct FakeArray {
    const char *name;
    std::vector<double> data; // float arrays use the first half as floats
};

struct FakeVm {
    std::vector<std::string> log;
    const FakeArray *fail_pin = nullptr; // pinning this one fails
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
        g_vm->exception = true; // OutOfMemoryError pending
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

// Region copies check their range as a VM does: outside the array they
// raise ArrayIndexOutOfBoundsException and copy nothing.
template <class T> bool region_ok(jarray a, jsize start, jsize len) {
    const jsize n = static_cast<jsize>(arr(a)->data.size() * sizeof(double) / sizeof(T));
    if (start < 0 || len < 0 || static_cast<int64_t>(start) + len > n) {
        g_vm->log.push_back("throw from region");
        g_vm->exception = true;
        return false;
    }
    return true;
}
template <class T, class JA> void JNICALL get_region(JNIEnv *, JA a, jsize start, jsize len, T *buf) {
    g_vm->log.push_back(std::string("get ") + arr(a)->name);
    if (region_ok<T>(a, start, len))
        std::memcpy(buf, reinterpret_cast<const T *>(arr(a)->data.data()) + start, sizeof(T) * (size_t)len);
}
template <class T, class JA> void JNICALL set_region(JNIEnv *, JA a, jsize start, jsize len, const T *buf) {
    g_vm->log.push_back(std::string("set ") + arr(a)->name);
    if (region_ok<T>(a, start, len))
        std::memcpy(reinterpret_cast<T *>(arr(a)->data.data()) + start, buf, sizeof(T) * (size_t)len);
}

jboolean JNICALL exception_check(JNIEnv *) {
    g_vm->log.push_back("exception check");
    return g_vm->exception ? JNI_TRUE : JNI_FALSE;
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
        table.ExceptionCheck = exception_check;
        table.GetFloatArrayRegion = get_region<jfloat, jfloatArray>;
        table.SetFloatArrayRegion = set_region<jfloat, jfloatArray>;
        table.GetDoubleArrayRegion = get_region<jdouble, jdoubleArray>;
        table.SetDoubleArrayRegion = set_region<jdouble, jdoubleArray>;
        env.functions = &table;
        g_vm = &vm;
    }
};

jfloatArray fa(FakeArray &a) { return reinterpret_cast<jfloatArray>(&a); }
jdoubleArray da(FakeArray &a) { return reinterpret_cast<jdoubleArray>(&a); }

using Log = std::vector<std::string>;

// Long: more bytes than the copy path takes, as floats too (a float array
// of the fake VM has as many elements as its doubles).
const int kLong = 200;

TEST(VorJni, PinsInOrderAndUnpinsInReverseCopyingBackOnlyTheResult) {
    FakeEnv f;
    FakeArray a{"a", std::vector<double>(kLong, 1.0)}, b{"b", std::vector<double>(kLong, 1.0)},
        y{"y", std::vector<double>(kLong)};
    const int n = kLong - 1;
    Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(&f.env, nullptr, n, fa(a), 1, fa(b), 0, fa(y), 1);
    EXPECT_EQ(f.vm.log, (Log{"length a", "length b", "length y", "pin a", "pin b", "pin y", "unpin y copy",
                             "unpin b abort", "unpin a abort"}));
    const float *yf = reinterpret_cast<const float *>(y.data.data());
    const float *af = reinterpret_cast<const float *>(a.data.data());
    const float *bf = reinterpret_cast<const float *>(b.data.data());
    for (int i = 0; i < n; ++i) EXPECT_EQ(yf[1 + i], af[1 + i] + bf[i]);
    EXPECT_EQ(yf[0], 0.0f);
    EXPECT_FALSE(f.vm.exception);
}

TEST(VorJni, ShortArraysAreCopiedInAndTheResultOut) {
    // One copy per input, whose own range check stands for a length query,
    // one copy back of the result; the same array as input and output (in
    // place) works on copies.
    FakeEnv f;
    FakeArray a{"a", std::vector<double>(4, 1.0)}, b{"b", std::vector<double>(4, 1.0)}, y{"y", std::vector<double>(4)};
    Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(&f.env, nullptr, 3, fa(a), 1, fa(b), 0, fa(y), 1);
    EXPECT_EQ(f.vm.log, (Log{"get a", "get b", "set y"}));
    const float *yf = reinterpret_cast<const float *>(y.data.data());
    const float *af = reinterpret_cast<const float *>(a.data.data());
    const float *bf = reinterpret_cast<const float *>(b.data.data());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(yf[1 + i], af[1 + i] + bf[i]);
    EXPECT_EQ(yf[0], 0.0f);
    EXPECT_EQ(yf[4], 0.0f);
    EXPECT_FALSE(f.vm.exception);

    FakeEnv g;
    FakeArray x{"x", {-1.5, 2.0, -3.0}};
    Java_com_velgo_analytics_quarn_zarn_ZARN_vdAbs(&g.env, nullptr, 2, da(x), 1, da(x), 0);
    EXPECT_EQ(g.vm.log, (Log{"get x", "set x"}));
    EXPECT_EQ(x.data, (std::vector<double>{2.0, 3.0, -3.0}));
}

TEST(VorJni, CopyOfAShortInputOutsideItsArrayStopsTheCall) {
    // The region copy raises and copies nothing; the bridge asks whether an
    // exception is pending (the buffer's marked ends are untouched), copies
    // no further array, calls nothing and writes nothing.  Data that holds
    // the marker's bits at the ends only costs the question.
    for (bool marker_data : {false, true}) {
        SCOPED_TRACE(marker_data);
        FakeEnv f;
        FakeArray a{"a", std::vector<double>(4, 1.0)}, b{"b", std::vector<double>(4, 1.0)},
            y{"y", std::vector<double>(4)};
        float *af = reinterpret_cast<float *>(a.data.data());
        const uint32_t mark = 0x7fa5c3e1u; // the bridge's marker
        if (marker_data) {
            std::memcpy(af, &mark, 4);
            std::memcpy(af + 3, &mark, 4);
        }
        vorSetErrStatus(9);
        // A float array of the fake VM holds 8 floats: b[5..8] is outside.
        Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(&f.env, nullptr, 4, fa(a), 0, fa(b), 5, fa(y), 0);
        EXPECT_EQ(f.vm.log, marker_data
                                ? (Log{"get a", "exception check", "get b", "throw from region", "exception check"})
                                : (Log{"get a", "get b", "throw from region", "exception check"}));
        EXPECT_TRUE(f.vm.exception);
        EXPECT_EQ(vorGetErrStatus(), 9); // the entry point was not called
        for (double v : y.data) EXPECT_EQ(v, 0.0);

        // In range, marked data is computed on as any other.
        FakeEnv g;
        Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(&g.env, nullptr, 4, fa(a), 0, fa(b), 0, fa(y), 0);
        EXPECT_FALSE(g.vm.exception);
        const float *yf = reinterpret_cast<const float *>(y.data.data());
        EXPECT_EQ(std::isnan(yf[0]), marker_data);
        const float *bf = reinterpret_cast<const float *>(b.data.data());
        EXPECT_EQ(yf[1], af[1] + bf[1]);
        EXPECT_EQ(std::isnan(yf[3]), marker_data);
        vorClearErrStatus();
    }
}

TEST(VorJni, BlasMethodsCopyShortArraysUnlessAWrittenOneHasGaps) {
    // A written range with elements the call leaves alone (a strided y, the
    // rows below a column block of c) is pinned: copied back whole it would
    // overwrite what another thread writes there meanwhile.
    const Log pinned2 = {"length x", "length y", "pin x", "pin y", "unpin y copy", "unpin x abort"};
    const Log pinned3 = {"length a", "length b",     "length c",      "pin a",        "pin b",
                         "pin c",    "unpin c copy", "unpin b abort", "unpin a abort"};
    struct {
        const char *what;
        int call; // 0 axpy, 1 dot, 2 gemm
        jint inc_or_ldc;
        float beta;
        Log want;
    } cases[] = {
        {"axpy, unit stride", 0, 1, 0, {"get x", "get y", "set y"}},
        {"axpy, stride 2", 0, 2, 0, pinned2},
        {"dot, stride 2 (nothing written)", 1, 2, 0, {"get x", "get y"}},
        {"gemm, ldc = m, beta 0", 2, 2, 0, {"get a", "get b", "set c"}},
        {"gemm, ldc = m, beta 1", 2, 2, 1, {"get a", "get b", "get c", "set c"}},
        {"gemm, ldc > m", 2, 3, 0, pinned3},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeEnv f;
        FakeArray x{"x", std::vector<double>(8, 1.0)}, y{"y", std::vector<double>(8, 0.0)};
        FakeArray a{"a", std::vector<double>(8, 1.0)}, b{"b", std::vector<double>(8, 1.0)},
            cm{"c", std::vector<double>(8, 0.0)};
        // Float views: 16 floats per fake array.
        float *xf = reinterpret_cast<float *>(x.data.data()), *yf = reinterpret_cast<float *>(y.data.data());
        for (int i = 0; i < 16; ++i) xf[i] = static_cast<float>(i + 1), yf[i] = 100.0f;
        if (c.call == 0) {
            Java_com_velgo_analytics_quarn_zarn_ZARN_vsaxpy(&f.env, nullptr, 4, 2.0f, fa(x), 0, 1, fa(y), 1,
                                                            c.inc_or_ldc);
            for (int i = 0; i < 16; ++i) {
                const bool hit = i >= 1 && (i - 1) % c.inc_or_ldc == 0 && (i - 1) / c.inc_or_ldc < 4;
                EXPECT_EQ(yf[i], hit ? 100.0f + 2.0f * static_cast<float>((i - 1) / c.inc_or_ldc + 1) : 100.0f) << i;
            }
        } else if (c.call == 1) {
            EXPECT_EQ(
                Java_com_velgo_analytics_quarn_zarn_ZARN_vsdot(&f.env, nullptr, 3, fa(x), 0, c.inc_or_ldc, fa(y), 0, 1),
                100.0f * (1 + 1 + c.inc_or_ldc + 1 + 2 * c.inc_or_ldc));
        } else {
            // c (2 x 2, ldc 2 or 3) = a (2 x 2) b (2 x 2) + beta c, all ones.
            float *cf = reinterpret_cast<float *>(cm.data.data());
            for (int i = 0; i < 16; ++i) cf[i] = 5.0f;
            Java_com_velgo_analytics_quarn_zarn_ZARN_vsgemm(&f.env, nullptr, 'N', 'N', 2, 2, 2, 1.0f, fa(a), 0, 2,
                                                            fa(b), 0, 2, c.beta, fa(cm), 0, c.inc_or_ldc);
            const float *af = reinterpret_cast<const float *>(a.data.data());
            const float *bf = reinterpret_cast<const float *>(b.data.data());
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    EXPECT_EQ(cf[i + j * c.inc_or_ldc], af[i] * bf[2 * j] + af[i + 2] * bf[2 * j + 1] + c.beta * 5.0f);
            if (c.inc_or_ldc == 3) EXPECT_EQ(cf[2], 5.0f); // the row between the columns
        }
        EXPECT_EQ(f.vm.log, c.want);
        EXPECT_FALSE(f.vm.exception);
    }
}

TEST(VorJni, FailedPinReleasesWhatWasPinnedAndCallsNothing) {
    for (const char *which : {"a", "b", "y"}) {
        SCOPED_TRACE(which);
        FakeEnv f;
        FakeArray a{"a", std::vector<double>(kLong, 1.0)}, b{"b", std::vector<double>(kLong, 1.0)},
            y{"y", std::vector<double>(kLong, 0.0)};
        f.vm.fail_pin = which[0] == 'a' ? &a : which[0] == 'b' ? &b : &y;
        vorSetErrStatus(9);
        Java_com_velgo_analytics_quarn_zarn_ZARN_vsAdd(&f.env, nullptr, kLong, fa(a), 0, fa(b), 0, fa(y), 0);
        Log want = {"length a", "length b", "length y", "pin a"};
        if (which[0] != 'a') want.push_back("pin b");
        if (which[0] == 'y') want.push_back("pin y");
        if (which[0] == 'y') want.push_back("unpin b abort");
        if (which[0] != 'a') want.push_back("unpin a abort");
        EXPECT_EQ(f.vm.log, want);
        for (double v : y.data) EXPECT_EQ(v, 0.0);
        EXPECT_EQ(vorGetErrStatus(), 9); // the entry point was not called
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

TEST(VorJni, RangeOutsideAnArrayThrowsAndWritesNothing) {
    // Arrays of len doubles: 4 take the copy path, where an input's range is
    // checked before the call and the output's by its copy back; kLong take
    // the pinning path, where every range is checked before pinning.
    struct {
        jint n, aOffset, yOffset;
        bool throws;
    } cases[] = {
        {4, 0, 0, false},     {3, 1, 1, false}, {4, 1, 0, true},          {4, 0, 1, true},
        {1, -1, 0, true},     {1, 0, 4, true},  {0x7fffffff, 1, 1, true}, {1, 0x7fffffff, 0, true},
        {-3, 100, -7, false}, // a bad size goes to the entry point as it is
        {0, 100, 100, false},
    };
    for (int len : {4, kLong}) {
        for (auto &c : cases) {
            const jint n = c.n > 0 && c.n < 0x7fffffff ? c.n + len - 4 : c.n;
            const jint ao = c.aOffset == 4 ? len : c.aOffset, yo = c.yOffset == 4 ? len : c.yOffset;
            SCOPED_TRACE(testing::Message() << len << ": " << n << " " << ao << " " << yo);
            FakeEnv f;
            FakeArray a{"a", std::vector<double>(len, -3.0)}, y{"y", std::vector<double>(len, 0.0)};
            testing::internal::CaptureStdout();
            Java_com_velgo_analytics_quarn_zarn_ZARN_vdAbs(&f.env, nullptr, n, da(a), ao, da(y), yo);
            testing::internal::GetCapturedStdout();
            bool pinned = false;
            for (auto &e : f.vm.log) pinned |= e.rfind("pin ", 0) == 0;
            EXPECT_EQ(f.vm.exception, c.throws);
            if (len == kLong || n <= 0) EXPECT_EQ(pinned, !c.throws);
            if (c.throws) {
                for (double v : y.data) EXPECT_EQ(v, 0.0);
            } else if (n > 0) {
                for (int i = 0; i < n; ++i) EXPECT_EQ(y.data[yo + i], 3.0);
            }
        }
    }
    vorClearErrStatus();
}

} // namespace
