// The verbose line printed after each BLAS call, preceded once per process
// by the header.
#include "serv/serv_core_internal.h"

#include <omp.h>

namespace {

// Prints a line made of the call text and a trailer with the elapsed time and the thread and mode
// settings. The trailer is built first, in a local buffer. The printed flag and print_lock then
// let one thread put out the header ahead of its own line.
const size_t kTextSize = 400; // 399 characters and the terminator
int printed = 0;
volatile int print_lock = 0;

} // namespace

extern "C" {

ZARN_API int zarn_serv_print_verbose_info(int iface, const char *call_text, double seconds) {
    char trailer[kTextSize];
    int n = zarn_serv_verbose_format_time(seconds, trailer, sizeof trailer);
    // The formatter can return a negative value or more than was stored. Clamping makes the state
    // text start on the terminator and keeps kTextSize - len at least 1.
    size_t len = n < 0 ? 0 : ((size_t)n < kTextSize ? (size_t)n : kTextSize - 1);
    int dom[4];
    int nthr = zarn_serv_get_max_threads();
    for (int d = 0; d < 4; ++d) dom[d] = zarn_serv_domain_get_max_threads(d + 1);
    zarn_serv_verbose_format_state(trailer + len, kTextSize - len, zarn_serv_cbwr_get(1), zarn_serv_get_dynamic(),
                                   zarn_serv_get_fast_mm_status() == 0 ? 1 : 0, omp_get_thread_num(), nthr, dom);

    if (!__atomic_load_n(&printed, __ATOMIC_ACQUIRE)) {
        char header[kTextSize];
        zarn_serv_verbose_header(iface, header, sizeof header);
        zarn_serv_lock(&print_lock);
        // Threads that passed the unlocked test together each build a header; this second test
        // lets only the first print it.
        if (!printed) {
            zarn_serv_format_print(0, "%s\n", 1, header);
            __atomic_store_n(&printed, 1, __ATOMIC_RELEASE);
        }
        zarn_serv_unlock(&print_lock);
    }
    return zarn_serv_format_print(0, "ZARN_VERBOSE %s %s\n", 2, call_text ? call_text : "", trailer);
}

ZARN_API int zarn_serv_iface_print_verbose_info(int iface, const char *call_text, double seconds) {
    return zarn_serv_print_verbose_info(iface, call_text, seconds);
}

} // extern "C"
