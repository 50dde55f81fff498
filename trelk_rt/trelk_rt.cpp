// Stand-in for the quantization runtime libtrelk_rt.
//
// It does the least the real runtime's callers rely on: the descriptor-init
// functions fill the descriptor words a caller reads, the init and
// load-from-model functions give a descriptor something it owns, the
// multiply writes into its output, FreeQuantizedTensor releases a descriptor
// together with its block, and ManualRuntimeLoadLib loads a library.  Every
// call is recorded, per calling thread, for inspection (trelk_rt_record.h).
//
// Descriptor layout (64-bit words):
//   120-byte block: word 0 payload owned by the descriptor (0 until its init
//                   call), words 1-12 the descriptor-init arguments in order
//                   (0 where a function has fewer), word 13 zero, word 14 tag.
//   56-byte block:  word 0 payload, word 1 the argument, words 2-5 zero,
//                   word 6 tag.
// The tags cannot be produced by a sign-extended 32-bit argument, so the tag
// word of a 120-byte block never looks like the tag of a 56-byte one.
#include "trelk_rt_record.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

constexpr int kWords = TRELK_RT_DESC_BYTES / 8;          // 15
constexpr int kKsumWords = TRELK_RT_KSUM_DESC_BYTES / 8; // 7
constexpr int kTagWord = kWords - 1;
constexpr int kKsumTagWord = kKsumWords - 1;

enum desc_kind : uint64_t {
    KIND_CONV_KERNEL = 1,
    KIND_CONV_DATA = 2,
    KIND_CONV_KERNEL_SUM = 3,
    KIND_FC_KERNEL = 4,
    KIND_FC_DATA = 5
};
constexpr uint64_t kTagBase = 0x544B445300000000ull; // "TKDS" in the high half

inline uint64_t tag_of(desc_kind k) { return kTagBase | k; }

// What an initialised descriptor owns: the first words of the arrays it was
// initialised from.
struct payload {
    uint32_t words[TRELK_RT_MAX_ARRAYS];
};

thread_local trelk_rt_call t_calls[TRELK_RT_FN_COUNT];
thread_local int t_stamp_armed;
thread_local uint32_t t_stamp_value;

std::atomic<int64_t> g_live{0};

inline uint64_t *words_of(void *desc) { return static_cast<uint64_t *>(desc); }

// Starts the record of a call of fn on this thread.
trelk_rt_call *begin(trelk_rt_fn fn, void *desc) {
    trelk_rt_call *r = &t_calls[fn];
    int64_t count = r->count;
    memset(r, 0, sizeof *r);
    r->count = count + 1;
    r->desc = desc;
    r->path_len = -1;
    return r;
}

void put_longs(trelk_rt_call *r, const int64_t *v, int n) {
    for (int i = 0; i < n; ++i) r->longs[i] = v[i];
    r->nlongs = n;
}

// Records the arrays (address and first word), then stamps them if armed.
void put_arrays(trelk_rt_call *r, void *const *a, int n) {
    for (int i = 0; i < n; ++i) {
        r->arrays[i] = a[i];
        if (a[i]) memcpy(&r->first_word[i], a[i], 4);
    }
    r->narrays = n;
    if (t_stamp_armed)
        for (int i = 0; i < n; ++i)
            if (a[i]) memcpy(a[i], &t_stamp_value, 4);
}

void desc_init(void *desc, desc_kind kind, const int64_t *args, int n) {
    if (!desc) return;
    uint64_t *w = words_of(desc);
    if (kind == KIND_CONV_KERNEL_SUM) {
        memset(w, 0, TRELK_RT_KSUM_DESC_BYTES);
        w[1] = static_cast<uint64_t>(args[0]);
        w[kKsumTagWord] = tag_of(kind);
    } else {
        memset(w, 0, TRELK_RT_DESC_BYTES);
        for (int i = 0; i < n; ++i) w[1 + i] = static_cast<uint64_t>(args[i]);
        w[kTagWord] = tag_of(kind);
    }
    g_live.fetch_add(1, std::memory_order_relaxed);
}

// Gives the descriptor a payload made from what the call found in its
// arrays, replacing an earlier one.
void desc_fill(void *desc, const trelk_rt_call *r) {
    if (!desc) return;
    payload *p = static_cast<payload *>(calloc(1, sizeof(payload)));
    if (!p) return;
    for (int i = 0; i < r->narrays; ++i) p->words[i] = r->first_word[i];
    uint64_t *w = words_of(desc);
    free(reinterpret_cast<void *>(static_cast<uintptr_t>(w[0])));
    w[0] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

int done(trelk_rt_call *r, int result) {
    r->result = result;
    return result;
}

// A descriptor-init call: its arguments recorded and written into desc.
template <int N> int desc_init_call(trelk_rt_fn fn, void *desc, desc_kind kind, const int64_t (&v)[N]) {
    trelk_rt_call *r = begin(fn, desc);
    put_longs(r, v, N);
    desc_init(desc, kind, v, N);
    return done(r, 0);
}

// An init or load-from-model call: its arguments and arrays recorded (the
// arrays stamped if armed), then desc given a payload made from them.
template <int N, int M>
int desc_fill_call(trelk_rt_fn fn, void *desc, const int64_t (&v)[N], float f, int32_t e, void *const (&arr)[M]) {
    trelk_rt_call *r = begin(fn, desc);
    put_longs(r, v, N);
    r->f = f;
    r->int32 = e;
    put_arrays(r, arr, M);
    desc_fill(desc, r);
    return done(r, 0);
}

} // namespace

extern "C" {

TRELK_RT_API int QuantizedConvKernelDescInit(void *desc, int64_t a, int64_t b, int64_t c, int64_t d) {
    const int64_t v[] = {a, b, c, d};
    return desc_init_call(TRELK_RT_CONV_KERNEL_DESC_INIT, desc, KIND_CONV_KERNEL, v);
}

TRELK_RT_API int QuantizedConvKernelInit(void *desc, void *src, int64_t a, int64_t b, int64_t c, int64_t d, float f,
                                         int32_t e) {
    const int64_t v[] = {a, b, c, d};
    void *const arr[] = {src};
    return desc_fill_call(TRELK_RT_CONV_KERNEL_INIT, desc, v, f, e, arr);
}

TRELK_RT_API int QuantizedConvKernelLoadFromModel(void *desc, void *w, void *x, void *y, int64_t a, int64_t b,
                                                  int64_t c, int64_t d, float f, int32_t e) {
    const int64_t v[] = {a, b, c, d};
    void *const arr[] = {w, x, y};
    return desc_fill_call(TRELK_RT_CONV_KERNEL_LOAD_FROM_MODEL, desc, v, f, e, arr);
}

TRELK_RT_API int QuantizedConvDataDescInit(void *desc, int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5,
                                           int64_t a6, int64_t a7, int64_t a8, int64_t a9, int64_t a10, int64_t a11,
                                           int64_t a12) {
    const int64_t v[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12};
    return desc_init_call(TRELK_RT_CONV_DATA_DESC_INIT, desc, KIND_CONV_DATA, v);
}

TRELK_RT_API int QuantizedConvDataInit(void *desc, void *src, int64_t a1, int64_t a2, int64_t a3, int64_t a4,
                                       int64_t a5, int64_t a6, int64_t a7, int64_t a8, int64_t a9, int64_t a10,
                                       int64_t a11, int64_t a12, float f, int32_t e) {
    const int64_t v[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12};
    void *const arr[] = {src};
    return desc_fill_call(TRELK_RT_CONV_DATA_INIT, desc, v, f, e, arr);
}

TRELK_RT_API int QuantizedConvKernelSumDescInit(void *desc, int64_t a) {
    const int64_t v[] = {a};
    return desc_init_call(TRELK_RT_CONV_KERNEL_SUM_DESC_INIT, desc, KIND_CONV_KERNEL_SUM, v);
}

TRELK_RT_API int QuantizedConvKernelSumInit(void *desc, void *src, int64_t a, int64_t b, int64_t c, int64_t d) {
    const int64_t v[] = {a, b, c, d};
    void *const arr[] = {src};
    // No scalar arguments: f and int32 stay 0 in the record.
    return desc_fill_call(TRELK_RT_CONV_KERNEL_SUM_INIT, desc, v, 0.0f, 0, arr);
}

TRELK_RT_API int QuantizedFCKernelDescInit(void *desc, int64_t a, int64_t b) {
    const int64_t v[] = {a, b};
    return desc_init_call(TRELK_RT_FC_KERNEL_DESC_INIT, desc, KIND_FC_KERNEL, v);
}

TRELK_RT_API int QuantizedFCKernelLoadFromModel(void *desc, void *w, void *x, void *y, int64_t a, int64_t b, float f,
                                                int32_t e) {
    const int64_t v[] = {a, b};
    void *const arr[] = {w, x, y};
    return desc_fill_call(TRELK_RT_FC_KERNEL_LOAD_FROM_MODEL, desc, v, f, e, arr);
}

TRELK_RT_API int QuantizedFCDataDescInit(void *desc, int64_t a, int64_t b) {
    const int64_t v[] = {a, b};
    return desc_init_call(TRELK_RT_FC_DATA_DESC_INIT, desc, KIND_FC_DATA, v);
}

TRELK_RT_API int QuantizedFCDataInit(void *desc, void *src, int64_t a, int64_t b, float f, int32_t e) {
    const int64_t v[] = {a, b};
    void *const arr[] = {src};
    return desc_fill_call(TRELK_RT_FC_DATA_INIT, desc, v, f, e, arr);
}

// Writes f into the first element of out: the least a multiply can do that
// shows where its output went.  An armed stamp goes to y and z only.
TRELK_RT_API int MixPrecisionGEMM(int32_t mode, int64_t k0, int64_t d0, void *out, int64_t k4, int64_t d4, int64_t d5,
                                  int64_t k3, int64_t d3, void *y, int64_t d1, void *z, int64_t a, int64_t b, int64_t c,
                                  int64_t d, int64_t k4_minus_k8, int64_t d4_minus_d8, float f) {
    trelk_rt_call *r = begin(TRELK_RT_MIX_PRECISION_GEMM, nullptr);
    const int64_t v[] = {k0, d0, k4, d4, d5, k3, d3, d1, a, b, c, d, k4_minus_k8, d4_minus_d8};
    put_longs(r, v, 14);
    r->int32 = mode;
    r->f = f;
    void *arr[] = {out, y, z};
    put_arrays(r, arr, 3);
    if (out) memcpy(out, &f, 4);
    return done(r, 0);
}

TRELK_RT_API void FreeQuantizedTensor(void *desc) {
    trelk_rt_call *r = begin(TRELK_RT_FREE_QUANTIZED_TENSOR, desc);
    if (!desc) return;
    uint64_t *w = words_of(desc);
    // Word 6 is inside both block sizes; only a 56-byte block has its tag there.
    bool known = w[kKsumTagWord] == tag_of(KIND_CONV_KERNEL_SUM);
    if (!known) {
        uint64_t t = w[kTagWord];
        known = (t & ~uint64_t{0xff}) == kTagBase && (t & 0xff) >= KIND_CONV_KERNEL && (t & 0xff) <= KIND_FC_DATA &&
                (t & 0xff) != KIND_CONV_KERNEL_SUM;
    }
    if (!known) {
        // Not one of ours: leave it alone.
        done(r, -1);
        return;
    }
    free(reinterpret_cast<void *>(static_cast<uintptr_t>(w[0])));
    free(desc);
    g_live.fetch_sub(1, std::memory_order_relaxed);
    done(r, 0);
}

// Loads the library for the life of the process: 0 on success, -1 when the
// path is null or the library cannot be loaded.
TRELK_RT_API int ManualRuntimeLoadLib(const char *path) {
    trelk_rt_call *r = begin(TRELK_RT_MANUAL_RUNTIME_LOAD_LIB, nullptr);
    if (!path) return done(r, -1);
    size_t n = strlen(path);
    r->path_len = static_cast<int32_t>(n < INT32_MAX ? n : INT32_MAX);
    size_t keep = n < TRELK_RT_MAX_PATH - 1 ? n : TRELK_RT_MAX_PATH - 1;
    memcpy(r->path, path, keep);
    r->path[keep] = '\0';
    void *h = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    return done(r, h ? 0 : -1);
}

TRELK_RT_API int trelk_rt_last_call(int fn, trelk_rt_call *out) {
    if (fn < 0 || fn >= TRELK_RT_FN_COUNT || !out) return -1;
    *out = t_calls[fn];
    return 0;
}

TRELK_RT_API void trelk_rt_reset(void) {
    memset(t_calls, 0, sizeof t_calls);
    t_stamp_armed = 0;
    t_stamp_value = 0;
}

TRELK_RT_API void trelk_rt_set_stamp(int armed, uint32_t value) {
    t_stamp_armed = armed != 0;
    t_stamp_value = value;
}

TRELK_RT_API int64_t trelk_rt_live_descriptors(void) { return g_live.load(std::memory_order_relaxed); }

} // extern "C"
