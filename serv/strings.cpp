// Bounded string and memory functions and formatted output.
//
// Every function checks its sizes and pointers, reports a violation to the
// constraint handler of its family (string or memory) and returns a numeric
// code; without an installed handler a violation is silent.
#include "serv/serv_internal.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Checks sizes and pointers before copying, appending or formatting, and refuses shared storage in
// the copies that cannot handle it. A failed check in a string or memory function goes through
// str_fail or mem_fail to the handler held in one of the two globals here; the caller then gets a
// numeric code, or 0 from the length function. Both globals are shared by all threads, so they are
// read and replaced only with atomic operations. The formatted functions do not use the handlers
// and signal failure by -1 or EOF. Variadic output functions forward to a va_list form, which
// holds the checks.
zarn_constraint_handler_t g_str_handler = nullptr;
zarn_constraint_handler_t g_mem_handler = nullptr;

// Returns the code it was given, so that a check can report and return in one statement. The
// handler runs before the caller's return, so dest must already be in its failure state when this
// is called.
int str_fail(const char *msg, int code) {
    zarn_serv_invoke_safe_str_constraint_handler(msg, nullptr, code);
    return code;
}

int mem_fail(const char *msg, int code) {
    zarn_serv_invoke_safe_mem_constraint_handler(msg, nullptr, code);
    return code;
}

// Half-open byte ranges [a, a + na) and [b, b + nb) share a byte.
bool overlap(const void *a, size_t na, const void *b, size_t nb) {
    // The addresses are compared as integers because the order of pointers into unrelated objects
    // is not specified in C++. Ranges that only touch do not overlap: with a at 100, na = 4 and b
    // at 104, the test 104 < 104 fails.
    uintptr_t pa = (uintptr_t)a, pb = (uintptr_t)b;
    // An empty range shares no byte, yet the test below would report one whose address lies inside
    // the other range.
    if (na == 0 || nb == 0) return false;
    return pa < pb + nb && pb < pa + na;
}

// Length of s, looking at no more than max characters.
size_t bounded_len(const char *s, size_t max) {
    // The bound is tested before the character is read, so s[max] is not touched. A result equal
    // to max means that no terminator was found.
    size_t n = 0;
    while (n < max && s[n] != '\0') ++n;
    return n;
}

} // namespace

extern "C" {

// The exchange is one atomic step, so concurrent setters each get the handler they really
// replaced. The result is null if none was installed before.
ZARN_API zarn_constraint_handler_t zarn_serv_set_str_constraint_handler_s(zarn_constraint_handler_t h) {
    if (!h) h = zarn_serv_ignore_handler_s;
    return __atomic_exchange_n(&g_str_handler, h, __ATOMIC_ACQ_REL);
}

ZARN_API zarn_constraint_handler_t zarn_serv_set_mem_constraint_handler_s(zarn_constraint_handler_t h) {
    if (!h) h = zarn_serv_ignore_handler_s;
    return __atomic_exchange_n(&g_mem_handler, h, __ATOMIC_ACQ_REL);
}

ZARN_API void zarn_serv_invoke_safe_str_constraint_handler(const char *msg, void *ptr, int code) {
    // Loaded once into a local, so the pointer that is tested is also the one called, even if
    // another thread installs a handler in between.
    zarn_constraint_handler_t h = __atomic_load_n(&g_str_handler, __ATOMIC_ACQUIRE);
    if (h) h(msg, ptr, code);
}

ZARN_API void zarn_serv_invoke_safe_mem_constraint_handler(const char *msg, void *ptr, int code) {
    zarn_constraint_handler_t h = __atomic_load_n(&g_mem_handler, __ATOMIC_ACQUIRE);
    if (h) h(msg, ptr, code);
}

// Stands in for a null argument in both setters, which keeps the family silent.
ZARN_API void zarn_serv_ignore_handler_s(const char *, void *, int) {}

// A null s gives 0 without a report, while a bad max is reported and also gives 0. A result equal
// to max means that the string has no terminator within max characters.
ZARN_API size_t zarn_serv_strnlen_s(const char *s, size_t max) {
    if (!s) return 0;
    if (max == 0) {
        str_fail("strnlen_s: dmax is 0", ZARN_ESZEROL);
        return 0;
    }
    if (max > ZARN_RSIZE_MAX_STR) {
        str_fail("strnlen_s: dmax exceeds max", ZARN_ESLEMAX);
        return 0;
    }
    return bounded_len(s, max);
}

// Stores the whole selected text or an empty string, never a truncated copy. With dmax = 4, "abcd"
// and slen = 10 give n = 4, which leaves no room for the terminator and fails; slen = 3 gives n =
// 3 and stores "abc".
ZARN_API int zarn_serv_strncpy_s(char *dest, size_t dmax, const char *src, size_t slen) {
    if (!dest) return str_fail("strncpy_s: dest is null", ZARN_ESNULLP);
    if (dmax == 0) return str_fail("strncpy_s: dmax is 0", ZARN_ESZEROL);
    if (dmax > ZARN_RSIZE_MAX_STR) return str_fail("strncpy_s: dmax exceeds max", ZARN_ESLEMAX);
    // From here on dest is known to have at least one writable byte, so each failure empties it.
    // The checks above must not write to it.
    if (!src) {
        dest[0] = '\0';
        return str_fail("strncpy_s: src is null", ZARN_ESNULLP);
    }
    if (slen == 0) {
        dest[0] = '\0';
        return str_fail("strncpy_s: slen is zero", ZARN_ESZEROL);
    }
    if (slen > ZARN_RSIZE_MAX_STR) {
        dest[0] = '\0';
        return str_fail("strncpy_s: slen exceeds max", ZARN_ESLEMAX);
    }
    size_t n = bounded_len(src, slen);
    // The bytes written (n characters and the terminator, within dmax)
    // must not share storage with the bytes read.
    size_t written = n + 1 < dmax ? n + 1 : dmax;
    // The source terminator counts as read only when the scan stopped on it, that is when n <
    // slen.
    if (overlap(dest, written, src, n + (n < slen ? 1 : 0))) {
        dest[0] = '\0';
        return str_fail("strncpy_s: overlapping objects", ZARN_ESOVRLP);
    }
    if (n >= dmax) {
        dest[0] = '\0';
        return str_fail("strncpy_s: not enough space for src", ZARN_ESNOSPC);
    }
    std::memcpy(dest, src, n);
    dest[n] = '\0';
    return ZARN_ESOK;
}

// Failures found before dest has been scanned leave it as it was; the later ones empty it, so the
// old text is lost too. An slen of 0 is accepted and appends nothing.
ZARN_API int zarn_serv_strncat_s(char *dest, size_t dmax, const char *src, size_t slen) {
    if (!dest) return str_fail("strncat_s: dest is null", ZARN_ESNULLP);
    if (!src) return str_fail("strncat_s: src is null", ZARN_ESNULLP);
    if (slen > ZARN_RSIZE_MAX_STR) return str_fail("strncat_s: slen exceeds max", ZARN_ESLEMAX);
    if (dmax == 0) return str_fail("strncat_s: dmax is 0", ZARN_ESZEROL);
    if (dmax > ZARN_RSIZE_MAX_STR) return str_fail("strncat_s: dmax exceeds max", ZARN_ESLEMAX);
    size_t dlen = bounded_len(dest, dmax);
    // No terminator within dmax means there is no known end to append at.
    if (dlen == dmax) {
        dest[0] = '\0';
        return str_fail("strncat_s: dest unterminated", ZARN_ESUNTERM);
    }
    size_t n = bounded_len(src, slen);
    // Existing text, new text and terminator: "ab" plus "cd" needs 5, which just fits dmax = 5,
    // while "ab" plus "cde" needs 6 and fails.
    size_t need = dlen + n + 1;
    size_t written = need < dmax ? need : dmax;
    // The range starts at dest, not at its end, so a source inside the existing text is refused as
    // well.
    if (overlap(dest, written, src, n + (n < slen ? 1 : 0))) {
        dest[0] = '\0';
        return str_fail("strncat_s: overlapping objects", ZARN_ESOVRLP);
    }
    if (need > dmax) {
        dest[0] = '\0';
        return str_fail("strncat_s: not enough space for src", ZARN_ESNOSPC);
    }
    std::memcpy(dest + dlen, src, n);
    dest[dlen + n] = '\0';
    return ZARN_ESOK;
}

// Once dest and dmax have passed, any other violation zeroes all dmax bytes, so that a caller who
// ignores the code finds no stale data. The zeroing comes before the handler call, since a handler
// need not return.
ZARN_API int zarn_serv_memcpy_s(void *dest, size_t dmax, const void *src, size_t smax) {
    if (!dest) return mem_fail("memcpy_s: dest is NULL", ZARN_ESNULLP);
    if (dmax == 0) return mem_fail("memcpy_s: dmax is 0", ZARN_ESZEROL);
    if (dmax > ZARN_RSIZE_MAX_MEM) return mem_fail("memcpy_s: dmax exceeds max", ZARN_ESLEMAX);
    const char *msg = nullptr;
    int code = 0;
    if (smax == 0) {
        msg = "memcpy_s: smax is 0";
        code = ZARN_ESZEROL;
    } else if (smax > dmax) {
        msg = "memcpy_s: smax exceeds dmax";
        code = ZARN_ESLEMAX;
    } else if (!src) {
        msg = "memcpy_s: src is NULL";
        code = ZARN_ESNULLP;
    } else if (overlap(dest, smax, src, smax)) {
        msg = "memcpy_s: overlap undefined";
        code = ZARN_ESOVRLP;
    }
    if (code) {
        zarn_serv_mem_prim_set(dest, dmax, 0);
        return mem_fail(msg, code);
    }
    std::memcpy(dest, src, smax);
    return ZARN_ESOK;
}

// Differs from zarn_serv_memcpy_s in two ways: dmax has no upper limit, and a violation leaves
// dest unchanged instead of zeroing it.
ZARN_API int zarn_serv_memcpy_unbounded_s(void *dest, size_t dmax, const void *src, size_t smax) {
    if (!dest) return mem_fail("memcpy_s: dest is NULL", ZARN_ESNULLP);
    if (dmax == 0) return mem_fail("memcpy_s: dmax is 0", ZARN_ESZEROL);
    if (smax == 0) return mem_fail("memcpy_s: smax is 0", ZARN_ESZEROL);
    if (smax > dmax) return mem_fail("memcpy_s: smax exceeds dmax", ZARN_ESLEMAX);
    if (!src) return mem_fail("memcpy_s: src is NULL", ZARN_ESNULLP);
    if (overlap(dest, smax, src, smax)) return mem_fail("memcpy_s: overlap undefined", ZARN_ESOVRLP);
    std::memcpy(dest, src, smax);
    return ZARN_ESOK;
}

// Shared storage is allowed here, so there is no overlap check. A violation leaves dest unchanged.
ZARN_API int zarn_serv_memmove_unbounded_s(void *dest, size_t dmax, const void *src, size_t count) {
    if (!dest) return mem_fail("memmove_s: dest is null", ZARN_ESNULLP);
    if (dmax == 0) return mem_fail("memmove_s: dmax is 0", ZARN_ESZEROL);
    if (count == 0) return mem_fail("memmove_s: smax is 0", ZARN_ESZEROL);
    if (count > dmax) return mem_fail("memmove_s: smax exceeds max", ZARN_ESLEMAX);
    if (!src) return mem_fail("memmove_s: src is null", ZARN_ESNULLP);
    zarn_serv_mem_prim_move(dest, src, count);
    return ZARN_ESOK;
}

// Only the low 8 bits of byte are used. With an address one past a 4-byte boundary and n = 10, it
// writes 3 single bytes, one word and 3 tail bytes.
ZARN_API void zarn_serv_mem_prim_set(void *p, size_t n, unsigned int byte) {
    if (!p) return;
    unsigned char *d = (unsigned char *)p;
    unsigned char v = (unsigned char)byte;
    // Bytes up to the first 4-byte boundary, then whole words, then the tail.
    while (n > 0 && ((uintptr_t)d & 3u) != 0) {
        *d++ = v;
        --n;
    }
    // Repeats the byte in all four positions, 0xAB becoming 0xABABABAB, so the byte order of the
    // machine does not matter.
    uint32_t w = v * 0x01010101u;
    while (n >= 4) {
        std::memcpy(d, &w, 4);
        d += 4;
        n -= 4;
    }
    while (n > 0) {
        *d++ = v;
        --n;
    }
}

ZARN_API void zarn_serv_mem_prim_move(void *dest, const void *src, size_t n) {
    if (!dest || !src || n == 0) return;
    std::memmove(dest, src, n);
}

// Text that does not fit is dropped: vsnprintf returns the full length, so len >= size means
// truncation, and the buffer is emptied before -1 is returned.
ZARN_API int zarn_serv_vsprintf_s(char *buf, size_t size, const char *format, va_list args) {
    if (!buf || !format || size == 0) return -1;
    int len = std::vsnprintf(buf, size, format, args);
    if (len < 0 || (size_t)len >= size) {
        buf[0] = '\0';
        return -1;
    }
    return len;
}

ZARN_API int zarn_serv_sprintf_s(char *buf, size_t size, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = zarn_serv_vsprintf_s(buf, size, format, ap);
    va_end(ap);
    return r;
}

// Writes at most count characters and a terminator. With size = 8 and count = 3, "abcdef" leaves
// "abc" and returns -1; with size = 4 and count = 10 the buffer ends up empty, also with -1. A
// count of SIZE_MAX asks for as much as fits and keeps the cut text.
ZARN_API int zarn_serv_vsnprintf_s(char *buf, size_t size, size_t count, const char *format, va_list args) {
    if (!buf || !format || size == 0) return -1;
    // Compares with size - 1 rather than count + 1, which would wrap to 0 for SIZE_MAX.
    size_t limit = size - 1 < count ? size - 1 : count;
    int len = std::vsnprintf(buf, limit + 1, format, args);
    if (len < 0) {
        buf[0] = '\0';
        return -1;
    }
    if ((size_t)len <= limit) return len;
    // The output was cut at limit characters.
    if (count < size || count == SIZE_MAX) return -1;
    // Here the buffer, not the caller's count, cut the text, so the partial result is discarded.
    buf[0] = '\0';
    return -1;
}

ZARN_API int zarn_serv_snprintf_s(char *buf, size_t size, size_t count, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = zarn_serv_vsnprintf_s(buf, size, count, format, ap);
    va_end(ap);
    return r;
}

// The stream functions below all end here, so the null checks are made in one place.
ZARN_API int zarn_serv_vfprintf_s(FILE *stream, const char *format, va_list args) {
    if (!stream || !format) return -1;
    return std::vfprintf(stream, format, args);
}

ZARN_API int zarn_serv_fprintf_s(FILE *stream, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = zarn_serv_vfprintf_s(stream, format, ap);
    va_end(ap);
    return r;
}

ZARN_API int zarn_serv_vfprintf_stdout_s(const char *format, va_list args) {
    return zarn_serv_vfprintf_s(stdout, format, args);
}

ZARN_API int zarn_serv_fprintf_stdout_s(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = zarn_serv_vfprintf_s(stdout, format, ap);
    va_end(ap);
    return r;
}

ZARN_API int zarn_serv_printf_s(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = zarn_serv_vfprintf_s(stdout, format, ap);
    va_end(ap);
    return r;
}

ZARN_API int zarn_serv_vfprintf_stderr_s(const char *format, va_list args) {
    return zarn_serv_vfprintf_s(stderr, format, args);
}

ZARN_API int zarn_serv_fprintf_stderr_s(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = zarn_serv_vfprintf_s(stderr, format, ap);
    va_end(ap);
    return r;
}

// A null argument gives EOF, the same value vsscanf returns when input ends before the first
// conversion.
ZARN_API int zarn_serv_sscanf_s(const char *source, const char *format, ...) {
    if (!source || !format) return EOF;
    va_list ap;
    va_start(ap, format);
    int r = std::vsscanf(source, format, ap);
    va_end(ap);
    return r;
}

ZARN_API int zarn_serv_fscanf_s(FILE *source, const char *format, ...) {
    if (!source || !format) return EOF;
    va_list ap;
    va_start(ap, format);
    int r = std::vfscanf(source, format, ap);
    va_end(ap);
    return r;
}

} // extern "C"
