// ZARN_VERBOSE values and verbose time fields from arbitrary bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "serv/serv_core_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The switch is read into a zeroed 128-byte buffer: at most 127 characters.
    std::string text(reinterpret_cast<const char *>(data), size < 127 ? size : 127);
    int v = zarn_serv_verbose_parse(text.c_str());
    if (v != 0 && v != 1) __builtin_trap();
    if (size >= sizeof(double)) {
        double s;
        std::memcpy(&s, data, sizeof s);
        char buf[400];
        zarn_serv_verbose_format_time(s, buf, sizeof buf);
        char small[8];
        zarn_serv_verbose_format_time(s, small, sizeof small);
        if (std::strlen(small) >= sizeof small) __builtin_trap();
    }
    return 0;
}
