// Version record and version line.
#include "serv/serv_core_internal.h"

#include <cstring>

#ifndef ZARN_VERSION_MAJOR
#error "ZARN_VERSION_MAJOR, ZARN_VERSION_MINOR, ZARN_VERSION_UPDATE and ZARN_BUILD_DATE come from the build"
#endif

namespace {

// Supplies the version as a record and as a line of text. The numbers and the date are fixed by
// the build, while the processor text is chosen at run time and appears only in the record. Both
// string functions build the same line in a local buffer and differ in how they fit it to the
// caller's length.
const char kProductStatus[] = "Product";
const char kBuildDate[] = ZARN_BUILD_DATE;
const char kPlatform[] = "Velgo(R) 64 architecture";
const char kGenericProcessor[] = "Velgo(R) Architecture processors";

// Codes without a case, such as 1 and 6, get the generic text. Every result is a string literal,
// so the pointer stays valid.
const char *processor_text() {
    if (!zarn_serv_velgo_cpu()) return kGenericProcessor;
    switch (zarn_serv_cpu_detect()) {
    case 0:
        return "Velgo(R) Streaming SIMD Extensions 2 (Velgo(R) SSE2) enabled processors";
    case 2:
        return "Velgo(R) Supplemental Streaming SIMD Extensions 3 (Velgo(R) SSSE3) enabled processors";
    case 3:
        return "Velgo(R) Streaming SIMD Extensions 4.2 (Velgo(R) SSE4.2) enabled processors";
    case 4:
        return "Velgo(R) Advanced Vector Extensions (Velgo(R) AVX) enabled processors";
    case 5:
        return "Velgo(R) Advanced Vector Extensions 2 (Velgo(R) AVX2) enabled processors";
    case 7:
        return "Velgo(R) Advanced Vector Extensions 512 (Velgo(R) AVX-512) enabled processors";
    default:
        return kGenericProcessor;
    }
}

void append(char *line, size_t size, const char *piece) {
    zarn_serv_strncat_s(line, size, piece, zarn_serv_strnlen_s(piece, ZARN_RSIZE_MAX_STR));
}

void append_int(char *line, size_t size, int v) {
    // Room for the longest int, 11 characters with its sign, and the terminator.
    char num[16];
    zarn_serv_sprintf_s(num, sizeof num, "%d", v);
    append(line, size, num);
}

// "Velgo(R) Zarn Version M.m.u Product Build YYYYMMDD for <platform> applications"
void version_line(char line[512]) {
    // Appending looks for the end of the existing text, so the buffer must hold an empty string
    // first.
    line[0] = '\0';
    append(line, 512, "Velgo(R) Zarn Version ");
    append_int(line, 512, ZARN_VERSION_MAJOR);
    append(line, 512, ".");
    append_int(line, 512, ZARN_VERSION_MINOR);
    append(line, 512, ".");
    append_int(line, 512, ZARN_VERSION_UPDATE);
    append(line, 512, " ");
    append(line, 512, kProductStatus);
    append(line, 512, " Build ");
    append(line, 512, kBuildDate);
    append(line, 512, " for ");
    append(line, 512, kPlatform);
    append(line, 512, " applications");
}

} // namespace

extern "C" {

// The text members point to constant storage: the caller must neither free nor change them. A null
// record is ignored.
ZARN_API void zarn_serv_get_version(zarn_version *record) {
    if (!record) return;
    record->major = ZARN_VERSION_MAJOR;
    record->minor = ZARN_VERSION_MINOR;
    record->update = ZARN_VERSION_UPDATE;
    record->product_status = kProductStatus;
    record->build = kBuildDate;
    record->processor = processor_text();
    record->platform = kPlatform;
}

// Fills exactly length bytes and writes no terminator, the form of a Fortran character variable.
// With length 200 the rest after the line is blanks; with length 10 only the first 10 characters
// are kept.
ZARN_API void zarn_serv_get_version_string(char *buffer, int length) {
    if (!buffer || length <= 0) return;
    char line[512];
    version_line(line);
    size_t n = std::strlen(line);
    if (n > (size_t)length) n = (size_t)length;
    std::memcpy(buffer, line, n);
    std::memset(buffer + n, ' ', (size_t)length - n);
}

ZARN_API void zarn_serv_get_version_string_c(char *buffer, int length) {
    if (!buffer || length <= 0) return;
    char line[512];
    version_line(line);
    size_t n = std::strlen(line);
    // One byte is held back for the terminator: length 10 keeps at most 9 characters, and length 1
    // gives an empty string.
    if (n > (size_t)length - 1) n = (size_t)length - 1;
    std::memcpy(buffer, line, n);
    buffer[n] = '\0';
}

} // extern "C"
