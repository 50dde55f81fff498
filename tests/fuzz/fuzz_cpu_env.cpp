// ZARN_DEBUG_CPU_TYPE and ZARN_ENABLE_INSTRUCTIONS values.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "serv/cpu_internal.h"

// Passes the input bytes, as one NUL-terminated string, to the debug-type parser and then the
// instruction-level parser, and traps on any result outside the values each may return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char *s = static_cast<char *>(std::malloc(size + 1));
    if (!s) return 0;
    std::memcpy(s, data, size);
    s[size] = '\0';
    // A sentinel that shows whether a rejected value left type alone.
    int type = 12345;
    const int ok = zarn_cpu_parse_debug_type(s, &type);
    if (ok != 0 && ok != 1) __builtin_trap();
    if (!ok && type != 12345) __builtin_trap(); // nothing stored for an unparsable value
    const int level = zarn_cpu_parse_enable_instructions(s);
    if (level != -1 && (level < 3 || level > 8)) __builtin_trap();
    std::free(s);
    return 0;
}
