// MPI processes-per-node values (plain counts and pin mappings).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "serv/threads_internal.h"

// Runs the count parser twice on one NUL-terminated string, with the pin flag 0 and then 1, and
// traps on results below -1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char *s = static_cast<char *>(std::malloc(size + 1));
    if (!s) return 0;
    std::memcpy(s, data, size);
    s[size] = '\0';
    for (int pin = 0; pin <= 1; ++pin)
        if (zarn_thr_parse_mpi_count(s, pin) < -1) __builtin_trap();
    std::free(s);
    return 0;
}
