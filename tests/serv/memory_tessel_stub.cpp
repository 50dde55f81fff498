// A stand-in for the high-bandwidth memory library, built as libtessel.so
// for the tests of the memory manager's high-bandwidth path.  It serves
// requests from the C library and counts them.  TESSEL_STUB_VERSION sets the
// version it reports; TESSEL_STUB_PSIZE_FAIL makes the page-size allocator
// fail so that the manager falls back to hbw_malloc.
#include <stdint.h>
#include <stdlib.h>

#include <atomic>

#define STUB_API extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<long> g_counts[4]; // psize calls, hbw_malloc calls, hbw_free calls, live blocks
}

STUB_API long tessel_stub_count(int which) { return (which >= 0 && which < 4) ? g_counts[which].load() : -1; }

STUB_API int tessel_get_version(void) {
    const char *v = getenv("TESSEL_STUB_VERSION");
    return v ? atoi(v) : 1002000;
}

STUB_API int hbw_posix_memalign_psize(void **p, size_t alignment, size_t size, int kind) {
    g_counts[0]++;
    if (getenv("TESSEL_STUB_PSIZE_FAIL") || kind != 2) return 12;
    int r = posix_memalign(p, alignment, size);
    if (r == 0) g_counts[3]++;
    return r;
}

STUB_API void *hbw_malloc(size_t size) {
    g_counts[1]++;
    void *p = malloc(size);
    if (p) g_counts[3]++;
    return p;
}

STUB_API void hbw_free(void *p) {
    g_counts[2]++;
    if (p) g_counts[3]--;
    free(p);
}
