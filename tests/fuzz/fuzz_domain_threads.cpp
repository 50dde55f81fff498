// ZARN_DOMAIN_NUM_THREADS lists.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "serv/threads_internal.h"

// Parses the input as a NUL-terminated string into five domain counts and traps unless each is -1
// or at least 1; a zero traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char *s = static_cast<char *>(std::malloc(size + 1));
    if (!s) return 0;
    std::memcpy(s, data, size);
    s[size] = '\0';
    int counts[5];
    zarn_thr_parse_domains(s, counts);
    for (int d = 0; d < 5; ++d)
        if (counts[d] != -1 && counts[d] < 1) __builtin_trap();
    std::free(s);
    return 0;
}
