// ZARN_CBWR values and their check against every processor branch.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "serv/cpu_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char *s = static_cast<char *>(std::malloc(size + 1));
    if (!s) return 0;
    std::memcpy(s, data, size);
    s[size] = '\0';
    const int r = zarn_cpu_parse_cbwr(s);
    if (r != 2 && (r < 6 || r > 13)) __builtin_trap();
    for (int t = -1; t <= 9; ++t) {
        const int c = zarn_cpu_branch_of_type(t, t & 1);
        for (int tuned = 0; tuned <= 1; ++tuned) {
            const int b = zarn_cpu_cbwr_validate(r, c, tuned);
            // the branch kept is AUTO or a named one the processor reaches
            if (b != 2 && (b > c || b == 11 || b == 13 || b < 6)) __builtin_trap();
        }
    }
    std::free(s);
    return 0;
}
