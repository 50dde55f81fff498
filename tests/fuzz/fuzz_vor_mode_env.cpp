// Fuzzes the two vector environment parsers: the mode variable
// (ZARN_VOR_MODE, through the environment read) and the processor override
// (ZARN_VOR_PROCESSOR_IDX).  Besides memory safety, each result must be one
// the rules allow.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vor/front/vor_front.h"

// Bits a parsed mode word can hold: accuracy, precision control and the
// error-handling bits of the tokens.
static const int64_t kModeBits = 0x3 | 0x30 | 0x1F00;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // First byte picks the parser; the rest is the value (no NUL inside).
    std::string value(reinterpret_cast<const char *>(data) + 1, size - 1);
    value = value.substr(0, value.find('\0'));

    if (data[0] & 1) {
        setenv("ZARN_VOR_MODE", value.c_str(), 1);
        int64_t w = zarn_vor_kernel_ReadEnvVarMode();
        int64_t direct = zarn_vor_serv_parse_mode(value.c_str());
        // A value that does not fit the 256-byte buffer counts as unset.
        if (value.empty() || value.size() >= 256) {
            if (w != -1) abort();
        } else if (w != direct) {
            abort();
        }
        if (w != -1 && (w < 0 || (w & ~kModeBits) != 0)) abort();
        // A word is a list of tokens: it starts with "VOR_".
        if (w != -1 && value.compare(0, 4, "VOR_") != 0) abort();
    } else {
        int idx = zarn_vor_serv_parse_processor_override(value.c_str(), static_cast<int>(value.size()));
        if (idx == -1) return 0;
        if (idx < 0 || idx > 9 || idx == 8) abort();
        // The value is the first digit, or the two digits of a two-character value.
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (!digit(value[0])) abort();
        int want = value[0] - '0';
        if (value.size() == 2 && digit(value[1])) want = want * 10 + (value[1] - '0');
        if (want != idx) abort();
    }
    return 0;
}
