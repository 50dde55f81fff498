// Parsers of ZARN_DISABLE_FAST_MM and ZARN_FAST_MEMORY_LIMIT on arbitrary
// values, delivered the way the environment reader delivers them: into a
// 32-byte buffer, or an empty buffer and a negative length when too long.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "serv/memory_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char value[32];
    memset(value, 0, sizeof value);
    size_t len = strnlen(reinterpret_cast<const char *>(data), size); // a C string ends at NUL
    int result;
    if (len < sizeof value) {
        memcpy(value, data, len);
        result = (int)len;
    } else {
        result = -(int)(len > 4096 ? 4096 : len);
    }
    int disable = zarn_mm_parse_disable(result, value);
    if (disable != (result > 0 ? 1 : 0)) abort();
    int64_t limit = zarn_mm_parse_fast_memory_limit(result, value);
    if (limit < -1) abort();
    if (limit >= 0 && limit != INT64_MAX && (limit & ((int64_t(1) << 20) - 1)) != 0) abort();
    if (result <= 0 && limit != -1) abort();
    return 0;
}
