// Per-thread state of the vector functions: mode word, error status, error
// callback and the base of the current parallel call's first input vector,
// each in its own thread-specific slot; the public functions that set and
// query them; and the routines through which kernels report a bad element.
#include "vor/common/fpenv.h"
#include "vor/front/vor_front.h"
#include "zarn_serv.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <xmmintrin.h>

namespace {

// The error-handling field of the mode word (bits 8-15) in its two halves:
// bits 12-15 ask for the callback (VOR_ERRMODE_CALLBACK), bits 8-11 for the
// other effects (VOR_ERRMODE_IGNORE, _ERRNO, _STDERR, _EXCEPT).
constexpr uint32_t ERRMODE_CALLBACK_BITS = 0xF000;
constexpr uint32_t ERRMODE_EFFECT_BITS = 0x0F00;

// One slot per key, created lazily; the destructor frees a thread's slot
// when the thread ends.  Each thread also keeps its slots' addresses, and a
// copy of its mode word, in the thread-local cache of vor_front.h, so that
// the per-call reads of the mode word (entry point and kernel) cost a TLS
// load instead of a key lookup; a destructor clears the cached address (and
// the copy) before freeing the slot.
struct vor_key {
    pthread_once_t once;
    pthread_key_t key;
    size_t size;
    void (*destroy)(void *);
};

void free_mode(void *p) {
    zarn_vor_t_cache.mode_slot = nullptr;
    zarn_vor_t_cache.mode = 0;
    free(p);
}
void free_status(void *p) {
    zarn_vor_t_cache.status_slot = nullptr;
    free(p);
}
void free_callback(void *p) {
    zarn_vor_t_cache.callback_slot = nullptr;
    free(p);
}
void free_input(void *p) {
    zarn_vor_t_cache.input_slot = nullptr;
    free(p);
}

vor_key g_mode_key = {PTHREAD_ONCE_INIT, 0, 8, free_mode};
vor_key g_status_key = {PTHREAD_ONCE_INIT, 0, 8, free_status};
vor_key g_callback_key = {PTHREAD_ONCE_INIT, 0, 16, free_callback};
vor_key g_input_key = {PTHREAD_ONCE_INIT, 0, 16, free_input};

void create_key(vor_key *k) {
    if (pthread_key_create(&k->key, k->destroy) != 0) zarn_serv_exit(3);
}
void Mode_alloc_key() { create_key(&g_mode_key); }
void ErrStatus_alloc_key() { create_key(&g_status_key); }
void CallBack_alloc_key() { create_key(&g_callback_key); }
void InputVecorPointer_alloc_key() { create_key(&g_input_key); }

// Fetch the calling thread's slot, allocating (zeroed) on first use.
__attribute__((noinline)) void *slot(vor_key *k, void (*init)(), void **cached) {
    pthread_once(&k->once, init);
    void *p = pthread_getspecific(k->key);
    if (p == nullptr) {
        p = calloc(1, k->size);
        if (p == nullptr || pthread_setspecific(k->key, p) != 0) zarn_serv_exit(3);
    }
    *cached = p;
    return p;
}

inline void *cached_slot(void **cached, vor_key *k, void (*init)()) {
    void *p = *cached;
    return __builtin_expect(p != nullptr, 1) ? p : slot(k, init, cached);
}
inline uint32_t *mode_slot() {
    return static_cast<uint32_t *>(cached_slot(&zarn_vor_t_cache.mode_slot, &g_mode_key, Mode_alloc_key));
}
inline int32_t *status_slot() {
    return static_cast<int32_t *>(cached_slot(&zarn_vor_t_cache.status_slot, &g_status_key, ErrStatus_alloc_key));
}
inline zarn_vor_callback_t *callback_slot() {
    return static_cast<zarn_vor_callback_t *>(
        cached_slot(&zarn_vor_t_cache.callback_slot, &g_callback_key, CallBack_alloc_key));
}
inline const void **input_slot() {
    return static_cast<const void **>(
        cached_slot(&zarn_vor_t_cache.input_slot, &g_input_key, InputVecorPointer_alloc_key));
}

// The thread's mode slot with its word initialised: from the environment
// when the variable parses, else the default.  A parsed word of 0 leaves the
// word 0, so the variable is read again at the next access.
__attribute__((noinline)) void mode_word_init(uint32_t *w) {
    int64_t env = zarn_vor_kernel_ReadEnvVarMode();
    *w = env != -1 ? static_cast<uint32_t>(env) : ZARN_VOR_MODE_DEFAULT;
}
inline uint32_t *mode_word() {
    uint32_t *w = mode_slot();
    if (__builtin_expect(*w == 0, 0)) mode_word_init(w);
    zarn_vor_t_cache.mode = *w;
    return w;
}
// Every write of the word goes through here, keeping the cached copy equal.
inline void set_mode_word(uint32_t *w, uint32_t v) {
    *w = v;
    zarn_vor_t_cache.mode = v;
}

struct mode_token {
    const char *name;
    int length;
    uint32_t value;
};
// Matched in this order; the first match wins ("ERRMODE_DEFAULT" never
// shadows another name since none is its prefix).
const mode_token k_mode_tokens[] = {
    {"LA", 2, 0x1},
    {"HA", 2, 0x2},
    {"EP", 2, 0x3},
    {"DEFAULT_PRECISION", 17, 0x0},
    {"FLOAT_CONSISTENT", 16, 0x10},
    {"DOUBLE_CONSISTEN", 16, 0x20},
    {"RESTORE", 7, 0x30},
    {"ERRMODE_IGNORE", 14, 0x100},
    {"ERRMODE_ERRNO", 13, 0x200},
    {"ERRMODE_STDERR", 14, 0x400},
    {"ERRMODE_EXCEPT", 14, 0x800},
    {"ERRMODE_CALLBACK", 16, 0x1000},
    {"ERRMODE_DEFAULT", 15, 0x1A00},
};

} // namespace

__thread zarn_vor_thread_cache zarn_vor_t_cache = {0, nullptr, nullptr, nullptr, nullptr};

// ------------------------------------------------------------ mode word

extern "C" int64_t zarn_vor_serv_parse_mode(const char *value) {
    enum { kSize = 256 };
    // Work on a terminated copy of at most 255 characters, as the buffer of
    // the environment read holds.
    char buf[kSize];
    size_t len = value ? strnlen(value, kSize - 1) : 0;
    memcpy(buf, value ? value : "", len);
    memset(buf + len, 0, kSize - len);

    uint32_t word = 0;
    size_t pos = 0;
    for (;;) {
        if (pos + 4 >= kSize || memcmp(buf + pos, "VOR_", 4) != 0) return -1;
        const mode_token *match = nullptr;
        for (const mode_token &t : k_mode_tokens) {
            if (pos + 4 + t.length < kSize && memcmp(buf + pos + 4, t.name, t.length) == 0) {
                match = &t;
                break;
            }
        }
        if (match == nullptr) return -1;
        size_t after = pos + 4 + match->length;
        char c = buf[after];
        if (c != ',' && c != '\0') return -1;
        word |= match->value;
        if (c == '\0') return word;
        pos = after + 1;
    }
}

// The processor override (ZARN_VOR_PROCESSOR_IDX): a column number 0..9 but
// the unused 8.  A leading digit counts; a two-character value of two digits
// is a two-digit number.
extern "C" int zarn_vor_serv_parse_processor_override(const char *value, int length) {
    if (value == nullptr || length <= 0) return -1;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(value[0])) return -1;
    int v = value[0] - '0';
    if (length == 2 && digit(value[1])) v = v * 10 + (value[1] - '0');
    return (v >= 0 && v <= 9 && v != ZARN_VOR_COL_UNUSED) ? v : -1;
}

extern "C" int64_t zarn_vor_kernel_ReadEnvVarMode(void) {
    char buf[256];
    if (zarn_serv_getenv("ZARN_VOR_MODE", buf, sizeof buf) <= 0) return -1;
    return zarn_vor_serv_parse_mode(buf);
}

extern "C" int zarn_vor_kernel_GetMode(void) { return static_cast<int>(*mode_word()); }

// The kernels' MXCSR set-up (vor/common/fpenv.h), here so that the mode word
// is read without another call.
extern "C" __attribute__((noinline)) uint32_t zarn_vor_fpenv_enter(void) {
    const uint32_t mode = zarn_vor_thread_mode();
    const uint32_t old = _mm_getcsr();
    const uint32_t want = zarn_vor_fpenv_wanted(old, mode);
    if (__builtin_expect(want == old, 1)) return 0;
    _mm_setcsr(want);
    return old | ZARN_VOR_FPENV_RESTORE;
}

extern "C" int zarn_vor_kernel_SetMode(int mode) {
    uint32_t *w = mode_word();
    uint32_t old = *w, m = static_cast<uint32_t>(mode), v = old;
    // Only the fields the caller filled are replaced; the precision-control
    // field and unused bits of m are ignored.
    static const uint32_t fields[] = {VOR_ACCURACY_MASK, VOR_ERRMODE_MASK, VOR_FTZDAZ_MASK};
    for (uint32_t f : fields)
        if (m & f) v = (v & ~f) | (m & f);
    set_mode_word(w, v);
    return static_cast<int>(old);
}

extern "C" int zarn_vor_kernel_GetTTableIndexM(int cpu_index, int mode) {
    return zarn_vor_table_index(cpu_index, static_cast<uint32_t>(mode));
}

extern "C" int zarn_vor_kernel_GetTTableIndex(int cpu_index) {
    return zarn_vor_table_index(cpu_index, zarn_vor_thread_mode());
}

// ------------------------------------------------------------ status, callback

extern "C" int zarn_vor_kernel_SetErrStatus(int status) {
    int32_t *s = status_slot();
    int old = *s;
    *s = status;
    return old;
}
extern "C" int zarn_vor_kernel_GetErrStatus(void) { return *status_slot(); }
extern "C" int zarn_vor_kernel_ClearErrStatus(void) { return zarn_vor_kernel_SetErrStatus(0); }

extern "C" zarn_vor_callback_t zarn_vor_kernel_SetErrorCallBack(zarn_vor_callback_t cb) {
    zarn_vor_callback_t *slot = callback_slot();
    zarn_vor_callback_t old = *slot;
    int w = zarn_vor_kernel_GetMode();
    *slot = cb;
    zarn_vor_kernel_SetMode(cb ? (w | VOR_ERRMODE_CALLBACK) : (w & ~VOR_ERRMODE_CALLBACK));
    return old;
}
extern "C" zarn_vor_callback_t zarn_vor_kernel_GetErrorCallBack(void) { return *callback_slot(); }
extern "C" zarn_vor_callback_t zarn_vor_kernel_ClearErrorCallBack(void) {
    zarn_vor_callback_t *slot = callback_slot();
    zarn_vor_callback_t old = *slot;
    int w = zarn_vor_kernel_GetMode();
    *slot = nullptr;
    zarn_vor_kernel_SetMode(w & ~VOR_ERRMODE_CALLBACK);
    return old;
}

extern "C" const void *zarn_vor_kernel_SetInterfInputVectorPointer(const void *address) {
    *input_slot() = address;
    return address;
}
extern "C" const void *zarn_vor_kernel_GetInterfInputVectorPointer(void) { return *input_slot(); }

// ------------------------------------------------------------ a worker's state

extern "C" void zarn_vor_serv_state_save(zarn_vor_thread_state *s) {
    s->mode = *mode_slot(); // as it stands, 0 while not yet initialised
    s->status = *status_slot();
    s->callback = *callback_slot();
    s->input = *input_slot();
    s->mxcsr = _mm_getcsr();
}

extern "C" void zarn_vor_serv_state_load(const zarn_vor_thread_state *s) {
    // The word is stored as it is: no field of the thread's own word
    // survives (the mode setter keeps the fields the new word leaves 0).
    set_mode_word(mode_slot(), s->mode);
    *status_slot() = s->status;
    *callback_slot() = s->callback;
    *input_slot() = s->input;
    _mm_setcsr(s->mxcsr);
}

// ------------------------------------------------------------ public spellings

extern "C" {
ZARN_API int vorSetMode(int mode) { return zarn_vor_kernel_SetMode(mode); }
ZARN_API int VORSETMODE_(const int *mode) { return zarn_vor_kernel_SetMode(*mode); }
ZARN_API int vorsetmode_(const int *mode) { return zarn_vor_kernel_SetMode(*mode); }
ZARN_API int vorGetMode(void) { return zarn_vor_kernel_GetMode(); }
ZARN_API int VORGETMODE_(void) { return zarn_vor_kernel_GetMode(); }
ZARN_API int vorgetmode_(void) { return zarn_vor_kernel_GetMode(); }
ZARN_API int vorSetErrStatus(int status) { return zarn_vor_kernel_SetErrStatus(status); }
ZARN_API int VORSETERRSTATUS_(const int *status) { return zarn_vor_kernel_SetErrStatus(*status); }
ZARN_API int vorseterrstatus_(const int *status) { return zarn_vor_kernel_SetErrStatus(*status); }
ZARN_API int vorGetErrStatus(void) { return zarn_vor_kernel_GetErrStatus(); }
ZARN_API int VORGETERRSTATUS_(void) { return zarn_vor_kernel_GetErrStatus(); }
ZARN_API int vorgeterrstatus_(void) { return zarn_vor_kernel_GetErrStatus(); }
ZARN_API int vorClearErrStatus(void) { return zarn_vor_kernel_ClearErrStatus(); }
ZARN_API int VORCLEARERRSTATUS_(void) { return zarn_vor_kernel_ClearErrStatus(); }
ZARN_API int vorclearerrstatus_(void) { return zarn_vor_kernel_ClearErrStatus(); }
ZARN_API zarn_vor_callback_t vorSetErrorCallBack(zarn_vor_callback_t cb) {
    return zarn_vor_kernel_SetErrorCallBack(cb);
}
ZARN_API zarn_vor_callback_t VORSETERRORCALLBACK_(zarn_vor_callback_t cb) {
    return zarn_vor_kernel_SetErrorCallBack(cb);
}
ZARN_API zarn_vor_callback_t vorseterrorcallback_(zarn_vor_callback_t cb) {
    return zarn_vor_kernel_SetErrorCallBack(cb);
}
ZARN_API zarn_vor_callback_t vorGetErrorCallBack(void) { return zarn_vor_kernel_GetErrorCallBack(); }
ZARN_API zarn_vor_callback_t VORGETERRORCALLBACK_(void) { return zarn_vor_kernel_GetErrorCallBack(); }
ZARN_API zarn_vor_callback_t vorgeterrorcallback_(void) { return zarn_vor_kernel_GetErrorCallBack(); }
ZARN_API zarn_vor_callback_t vorClearErrorCallBack(void) { return zarn_vor_kernel_ClearErrorCallBack(); }
ZARN_API zarn_vor_callback_t VORCLEARERRORCALLBACK_(void) { return zarn_vor_kernel_ClearErrorCallBack(); }
ZARN_API zarn_vor_callback_t vorclearerrorcallback_(void) { return zarn_vor_kernel_ClearErrorCallBack(); }
}

// ------------------------------------------------------------ reporting

namespace {

// errno and message number of each status code.
void status_effects(int code, int *err, int *msg) {
    switch (code) {
    case VOR_STATUS_OK:
        *err = 0;
        *msg = 0;
        break;
    case VOR_STATUS_BADSIZE:
        *err = EINVAL;
        *msg = 735;
        break;
    case VOR_STATUS_BADMEM:
        *err = EACCES;
        *msg = 736;
        break;
    case VOR_STATUS_ERRDOM:
        *err = EDOM;
        *msg = 737;
        break;
    case VOR_STATUS_SING:
        *err = ERANGE;
        *msg = 738;
        break;
    case VOR_STATUS_OVERFLOW:
        *err = ERANGE;
        *msg = 739;
        break;
    case VOR_STATUS_UNDERFLOW:
        *err = ERANGE;
        *msg = 740;
        break;
    default:
        *err = EFAULT;
        *msg = 741;
        break;
    }
}

// The argument lines of a reported element.  The comparisons are ordered
// ones, so a NaN never makes two values equal.
void print_argument_lines(const zarn_vor_error_context &r) {
    bool one_arg = r.firstArg == r.secondArg || r.secondArg == 0;
    bool one_res = r.firstRes == r.secondRes || r.secondRes == 0;
    int i = r.index;
    if (one_arg && one_res) {
        zarn_serv_print(1, 742, 2, i, r.firstArg);
        zarn_serv_print(1, 743, 2, i, r.firstRes);
    } else if (one_arg) {
        zarn_serv_print(1, 744, 2, i, r.firstArg);
        zarn_serv_print(1, 745, 2, i, r.firstRes);
        zarn_serv_print(1, 746, 2, i, r.secondRes);
    } else if (one_res) {
        zarn_serv_print(1, 747, 2, i, r.firstArg);
        zarn_serv_print(1, 748, 2, i, r.secondArg);
        zarn_serv_print(1, 749, 2, i, r.firstRes);
    } else {
        zarn_serv_print(1, 750, 2, i, r.firstArg);
        zarn_serv_print(1, 751, 2, i, r.secondArg);
        zarn_serv_print(1, 752, 2, i, r.firstRes);
        zarn_serv_print(1, 753, 2, i, r.secondRes);
    }
}

// Element access of the four element types: real part, imaginary part, and
// storing back a (re, im) pair narrowed to the element's precision.
inline double re_of(float v) { return v; }
inline double re_of(double v) { return v; }
inline double re_of(zarn_vor_c8 v) { return v.re; }
inline double re_of(zarn_vor_c16 v) { return v.re; }
inline double im_of(float) { return 0; }
inline double im_of(double) { return 0; }
inline double im_of(zarn_vor_c8 v) { return v.im; }
inline double im_of(zarn_vor_c16 v) { return v.im; }
inline void put(float *p, double re, double) { *p = static_cast<float>(re); }
inline void put(double *p, double re, double) { *p = re; }
inline void put(zarn_vor_c8 *p, double re, double im) {
    p->re = static_cast<float>(re);
    p->im = static_cast<float>(im);
}
inline void put(zarn_vor_c16 *p, double re, double im) {
    p->re = re;
    p->im = im;
}

// The thread's report redirect (null almost always): set only while a
// power kernel runs the reciprocal on its intermediate.
__thread const zarn_vor_report_redirect *t_redirect = nullptr;

template <class T>
void report(int code, int i, const T *a, const T *b, T *y, T *z, const char *funcName, const T *args = nullptr) {
    zarn_vor_kernel_SetErrStatus(code);
    uint32_t mode = static_cast<uint32_t>(zarn_vor_kernel_GetMode());
    if ((mode & VOR_ERRMODE_MASK) == VOR_ERRMODE_IGNORE) return;

    zarn_vor_error_context r;
    memset(&r, 0, sizeof r);
    r.code = code;
    // Inside a thread's piece the index counts from the start of the
    // caller's whole vector: the threader keeps that vector's base.
    int64_t index = i;
    const T *at = a; // where the element sits in the calling kernel's a
    const zarn_vor_report_redirect *rd = t_redirect;
    if (__builtin_expect(rd != nullptr, 0) && a == rd->from) {
        // An intermediate array: the caller's element instead.
        a = b = static_cast<const T *>(rd->values);
        at = static_cast<const T *>(rd->origin);
        index += rd->offset;
        args = nullptr;
    }
    const void *base = zarn_vor_kernel_GetInterfInputVectorPointer();
    if (base != nullptr)
        index += (reinterpret_cast<intptr_t>(at) - reinterpret_cast<intptr_t>(base)) / static_cast<intptr_t>(sizeof(T));
    r.index = static_cast<int>(index);
    size_t len = funcName ? strnlen(funcName, sizeof r.funcName) : 0;
    if (len) memcpy(r.funcName, funcName, len);
    r.funcNameLen = static_cast<int>(len);
    bool has_values = code != VOR_STATUS_BADSIZE && code != VOR_STATUS_BADMEM;
    if (has_values) {
        r.firstArg = re_of(args ? args[0] : a[i]);
        r.secondArg = re_of(args ? args[1] : b[i]);
        r.firstRes = re_of(y[i]);
        r.secondRes = re_of(z[i]);
        r.firstArgIm = im_of(a[i]);
        r.secondArgIm = im_of(b[i]);
        r.firstResIm = im_of(y[i]);
        r.secondResIm = im_of(z[i]);
    }

    zarn_vor_callback_t cb = zarn_vor_kernel_GetErrorCallBack();
    if ((mode & ERRMODE_CALLBACK_BITS) && cb != nullptr) {
        if (cb(&r) != 0) return;
    }

    if (mode & ERRMODE_EFFECT_BITS) {
        int err, msg;
        status_effects(code, &err, &msg);
        if (mode & VOR_ERRMODE_ERRNO) errno = err;
        if ((mode & VOR_ERRMODE_STDERR) && msg != 0) {
            // The record's name need not be terminated; print a terminated copy.
            char name[sizeof r.funcName + 1];
            memcpy(name, r.funcName, sizeof r.funcName);
            name[r.funcNameLen] = '\0';
            if (msg == 735)
                zarn_serv_print(1, msg, 2, name, r.index);
            else
                zarn_serv_print(1, msg, 1, name);
            if (code != VOR_STATUS_BADMEM && code != VOR_STATUS_BADSIZE && code != VOR_STATUS_OK)
                print_argument_lines(r);
        }
    }

    if (has_values) {
        // z first, so that with y == z the first result is what remains.
        put(&z[i], r.secondRes, r.secondResIm);
        put(&y[i], r.firstRes, r.firstResIm);
    }
}

} // namespace

extern "C" void zarn_vor_kernel_SetReportRedirect(const zarn_vor_report_redirect *r) { t_redirect = r; }

extern "C" void zarn_vor_kernel_sError(int code, int i, const float *a, const float *b, float *y, float *z,
                                       const char *funcName) {
    report(code, i, a, b, y, z, funcName);
}
extern "C" void zarn_vor_kernel_dError(int code, int i, const double *a, const double *b, double *y, double *z,
                                       const char *funcName) {
    report(code, i, a, b, y, z, funcName);
}
extern "C" void zarn_vor_kernel_sErrorArgs(int code, int i, const float *a, const float *b, float *y,
                                           const float args[2], const char *funcName) {
    report(code, i, a, b, y, y, funcName, args);
}
extern "C" void zarn_vor_kernel_dErrorArgs(int code, int i, const double *a, const double *b, double *y,
                                           const double args[2], const char *funcName) {
    report(code, i, a, b, y, y, funcName, args);
}
extern "C" void zarn_vor_kernel_cError(int code, int i, const zarn_vor_c8 *a, const zarn_vor_c8 *b, zarn_vor_c8 *y,
                                       zarn_vor_c8 *z, const char *funcName) {
    report(code, i, a, b, y, z, funcName);
}
extern "C" void zarn_vor_kernel_zError(int code, int i, const zarn_vor_c16 *a, const zarn_vor_c16 *b, zarn_vor_c16 *y,
                                       zarn_vor_c16 *z, const char *funcName) {
    report(code, i, a, b, y, z, funcName);
}
