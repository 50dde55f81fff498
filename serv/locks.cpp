// Spin locks, the optional instrumentation probe and small probes of the
// environment (C library linkage, BLAS option characters).
#include "serv/serv_core_internal.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <cstdio>

namespace {

typedef void (*mark_range_fn)(int, int, const void *, size_t);

// -1 not searched yet, 0 absent, 1 present.
int g_search_done = -1;
mark_range_fn g_mark_range = nullptr;
pthread_once_t g_search_once = PTHREAD_ONCE_INIT;

void search_instrumentation() {
    void *lib = nullptr;
    if (!zarn_serv_libc_is_static()) lib = dlopen("libnwtnotify.so", RTLD_GLOBAL | RTLD_LAZY);
    mark_range_fn f = lib ? (mark_range_fn)dlsym(lib, "__nwt_suppress_mark_range") : nullptr;
    __atomic_store_n(&g_mark_range, f, __ATOMIC_RELEASE);
    __atomic_store_n(&g_search_done, f ? 1 : 0, __ATOMIC_RELEASE);
}

int instrumentation_present() {
    if (__atomic_load_n(&g_search_done, __ATOMIC_ACQUIRE) < 0) pthread_once(&g_search_once, search_instrumentation);
    return __atomic_load_n(&g_search_done, __ATOMIC_ACQUIRE);
}

inline void cpu_pause() { __builtin_ia32_pause(); }

} // namespace

extern "C" {

ZARN_API int zarn_serv_trylock(volatile int *word) {
    if (__atomic_load_n(word, __ATOMIC_RELAXED) != 0) return 0;
    int expected = 0;
    return __atomic_compare_exchange_n(word, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED) ? 1 : 0;
}

ZARN_API void zarn_serv_lock(volatile int *word) {
    if (instrumentation_present() > 0) {
        mark_range_fn f = __atomic_load_n(&g_mark_range, __ATOMIC_ACQUIRE);
        if (f) f(1, 255, nullptr, 0);
    }
    // Spin briefly with a pause hint, then give the processor away between
    // attempts so that a preempted holder can run.
    int spins = 0;
    while (!zarn_serv_trylock(word)) {
        if (spins < 4999) {
            cpu_pause();
            ++spins;
        } else
            sched_yield();
    }
}

ZARN_API void zarn_serv_unlock(volatile int *word) { __atomic_store_n(word, 0, __ATOMIC_RELEASE); }

ZARN_API int64_t zarn_serv_cmpxchg(volatile int64_t *target, const int64_t *expected, const int64_t *desired) {
    int64_t prev = *expected;
    __atomic_compare_exchange_n(target, &prev, *desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return prev; // on failure the exchange stored the value it found
}

ZARN_API void zarn_serv_thread_yield(void) { sched_yield(); }

ZARN_API int zarn_serv_load_vetrix(void) { return instrumentation_present() > 0 ? 1 : 0; }

ZARN_API int zarn_serv_lsame(const char *a, const char *b) {
    if (!a || !b) return 0;
    unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
    if (x >= 'a' && x <= 'z') x = (unsigned char)(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = (unsigned char)(y - 'a' + 'A');
    return x == y ? 1 : 0;
}

ZARN_API int zarn_serv_libc_is_static(void) {
    Dl_info info;
    return dladdr((void *)&printf, &info) == 0 ? 1 : 0;
}

} // extern "C"
