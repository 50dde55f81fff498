// Thread-count, stripe, dynamic and MPI thread-level values of the thread
// environment variables.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "serv/threads_internal.h"

// Hands one NUL-terminated copy of the input to four parsers in turn and traps on a result outside
// each one's range: count -1 or positive, stripes at least -1, dynamic 0 or 1, level -1 to 3.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char *s = static_cast<char *>(std::malloc(size + 1));
    if (!s) return 0;
    std::memcpy(s, data, size);
    s[size] = '\0';
    const int count = zarn_thr_parse_count(s);
    if (count == 0 || count < -1) __builtin_trap();
    const int stripes = zarn_thr_parse_stripes(s);
    if (stripes < -1) __builtin_trap();
    const int dynamic = zarn_thr_parse_dynamic(s);
    if (dynamic != 0 && dynamic != 1) __builtin_trap();
    const int level = zarn_thr_parse_mpi_thread_level(s);
    if (level < -1 || level > 3) __builtin_trap();
    std::free(s);
    return 0;
}
