// Verbose mode: the switch (ZARN_VERBOSE) and the pieces of the header and
// of the line printed after each BLAS call.
#include "serv/serv_core_internal.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Settles the verbose switch and formats the text pieces of verbose output. The switch starts at
// -1 and is read from ZARN_VERBOSE by whichever accessor runs first; a setter call can replace it
// later. Stores here are made under verbose_val_lock, while the functions that test the switch use
// an acquire load without the lock. The header and the state text grow in a caller's buffer
// through repeated appendf calls that share one running length.
int zarn_verbose_val = -1; // -1 not read yet, 0 off, 1 on
volatile int verbose_val_lock = 0;

// Appends a formatted piece to buf (length *len, capacity size), cutting
// what does not fit.

void appendf(char *buf, size_t size, size_t *len, const char *fmt, ...) {
    // One byte stays reserved for the terminator, so a full buffer (*len == size - 1) takes
    // nothing more and size - *len below cannot wrap.
    if (*len + 1 >= size) return;
    va_list ap;
    va_start(ap, fmt);
    // The result is the length the whole piece needs, not what was stored. With size 10 and *len
    // 6, an 8-character piece stores 3 characters and *len becomes 9, the index of the terminator.
    int n = std::vsnprintf(buf + *len, size - *len, fmt, ap);
    va_end(ap);
    // A failed call may have written part of the piece, so the text is cut back to its old end.
    if (n < 0) {
        buf[*len] = '\0';
        return;
    }
    *len += (size_t)n < size - *len ? (size_t)n : size - *len - 1;
}

// Code 0 gives null, which the header takes as nothing to print. Codes without a name are written
// into scratch, so the result must not outlive that buffer; 10 gives "ifacea".
const char *iface_name(int iface, char *scratch, size_t size) {
    switch (iface) {
    case -2:
        return "stdcall";
    case -1:
        return "cdecl";
    case 0:
        return nullptr;
    case 1:
        return "lp64";
    case 2:
        return "ilp64";
    default:
        std::snprintf(scratch, size, "iface%x", (unsigned)iface);
        return scratch;
    }
}

void read_switch() {
    if (__atomic_load_n(&zarn_verbose_val, __ATOMIC_ACQUIRE) != -1) return;
    char buf[128] = {0};
    int v = zarn_serv_getenv("ZARN_VERBOSE", buf, sizeof buf) > 0 ? zarn_serv_verbose_parse(buf) : 0;
    zarn_serv_lock(&verbose_val_lock);
    // Several threads may parse the environment at once, as that happens outside the lock. Testing
    // again here keeps the first stored value, including one set by zarn_serv_verbose in the
    // meantime.
    if (zarn_verbose_val == -1) __atomic_store_n(&zarn_verbose_val, v, __ATOMIC_RELEASE);
    zarn_serv_unlock(&verbose_val_lock);
}

} // namespace

extern "C" {

ZARN_HIDDEN int zarn_serv_verbose_parse(const char *text) {
    if (!text || !*text) return 0;
    char *end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would otherwise reject a good value.
    errno = 0;
    // Base 0 also takes hexadecimal and octal, so "0x1" counts as 1, while "1x" is refused for its
    // trailing text.
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0') return 0;
    return v == 1 ? 1 : 0;
}

// A unit is used only when the value is strictly above 1 in it: 0.0025 gives "2.50ms", and exactly
// 1 second gives "1000.00ms". The result is snprintf's, so it can exceed size and the caller must
// clamp it.
ZARN_HIDDEN int zarn_serv_verbose_format_time(double seconds, char *out, size_t size) {
    if (!out || size == 0) return -1;
    if (!(seconds > 0)) return std::snprintf(out, size, "%.2fs", 0.0); // also NaN
    if (seconds > 1) return std::snprintf(out, size, "%.2fs", seconds);
    double t = seconds * 1000;
    if (t > 1) return std::snprintf(out, size, "%.2fms", t);
    t *= 1000;
    if (t > 1) return std::snprintf(out, size, "%.2fus", t);
    t *= 1000;
    return std::snprintf(out, size, "%.0fns", t);
}

ZARN_HIDDEN const char *zarn_serv_cbwr_name(int code, char *scratch, size_t size) {
    static const char *const names[] = {nullptr, "OFF",        "AUTO",   "COMPATIBLE",   "SSE2",
                                        nullptr, "SSSE3",      "SSE4_1", "SSE4_2",       "AVX",
                                        "AVX2",  "AVX512_TRV", "AVX512", "AVX512_TRV_E1"};
    // The code is the table index. Null entries and codes outside the table fall through to
    // hexadecimal: 5 gives "?5" and 20 gives "?14".
    if (code >= 0 && code < (int)(sizeof names / sizeof names[0]) && names[code]) return names[code];
    std::snprintf(scratch, size, "?%x", (unsigned)code);
    return scratch;
}

ZARN_HIDDEN int zarn_serv_verbose_format_state(char *out, size_t size, int cbwr, int dynamic, int fast_mm_on, int tid,
                                               int nthr, const int dom[4]) {
    if (!out || size == 0) return -1;
    size_t len = 0;
    // appendf writes nothing when size is 1, so the terminator has to be in place beforehand.
    out[0] = '\0';
    char scratch[31];
    appendf(out, size, &len, " CNR:%s", zarn_serv_cbwr_name(cbwr, scratch, sizeof scratch));
    appendf(out, size, &len, " Dyn:%d", dynamic);
    appendf(out, size, &len, " FastMM:%d", fast_mm_on);
    appendf(out, size, &len, " TID:%-2d", tid);
    appendf(out, size, &len, " NThr:%d", nthr);
    static const char *const labels[4] = {",BLAS:%d", ",FFT:%d", ",VOR:%d", ",ROVIZUR:%d"};
    // A domain is listed only where its count differs from the general one: nthr 8 with dom {8, 4,
    // 8, 8} adds just ",FFT:4".
    for (int d = 0; d < 4; ++d)
        if (dom[d] != nthr) appendf(out, size, &len, labels[d], dom[d]);
    return (int)len;
}

ZARN_HIDDEN int zarn_serv_verbose_header(int iface, char *out, size_t size) {
    if (!out || size == 0) return -1;
    zarn_version v;
    zarn_serv_get_version(&v);
    size_t len = 0;
    out[0] = '\0';
    appendf(out, size, &len, "ZARN_VERBOSE Velgo(R) ZARN %d.%d", v.major, v.minor);
    if (v.update > 0) appendf(out, size, &len, " Update %d", v.update);
    appendf(out, size, &len, " %s build %s for %s %s", v.product_status, v.build, v.platform, v.processor);
    appendf(out, size, &len, ", %s", "Linux");
    appendf(out, size, &len, " %.2fGHz", zarn_serv_get_max_cpu_frequency());
    char scratch[31];
    const char *name = iface_name(iface, scratch, sizeof scratch);
    if (name) appendf(out, size, &len, " %s", name);
    appendf(out, size, &len, " %s", "velgo_thread");
    // How many threads a call may use, and which setting says so.
    char origin[300];
    const int nthr = zarn_serv_domain_get_max_threads_origin(ZARN_DOMAIN_ALL, origin, (int)sizeof origin);
    appendf(out, size, &len, ", threads %d from %s", nthr, origin);
    return (int)len;
}

// Hands out the address of the switch itself, so a kept pointer shows later changes. Reading the
// switch first means the caller does not find the initial -1 there.
ZARN_API int *zarn_serv_verbose_mode(void) {
    read_switch();
    return &zarn_verbose_val;
}

ZARN_API int *zarn_serv_iface_verbose_mode(void) { return zarn_serv_verbose_mode(); }

ZARN_API int zarn_serv_verbose(int v) {
    if (v != 0 && v != 1) return -1;
    read_switch();
    if (__atomic_load_n(&zarn_verbose_val, __ATOMIC_ACQUIRE) != v) {
        zarn_serv_lock(&verbose_val_lock);
        __atomic_store_n(&zarn_verbose_val, v, __ATOMIC_RELEASE);
        zarn_serv_unlock(&verbose_val_lock);
    }
    // Returns the value now in force, not the previous one; it may be another thread's if that
    // thread stored in between.
    return __atomic_load_n(&zarn_verbose_val, __ATOMIC_ACQUIRE);
}

} // extern "C"
