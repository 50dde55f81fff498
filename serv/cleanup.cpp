// The two registries of clean-up callbacks: thread settings (8 entries) and
// core (32 entries).  The library never runs them itself; an application
// calls the clean-up functions to delete the library's thread-specific keys.
#include "serv/serv_core_internal.h"

namespace {

struct Entry {
    zarn_cleanup_cb_t cb;
    void *data;
};

template <int N> struct Registry {
    Entry entries[N];
    int count;
    volatile int lock;
};

Registry<8> g_thr_registry;
Registry<32> g_core_registry;

template <int N> int register_cleanup(Registry<N> &r, zarn_cleanup_cb_t cb, void *data) {
    zarn_serv_lock(&r.lock);
    if (r.count >= N) {
        zarn_serv_unlock(&r.lock);
        zarn_serv_exit(3);
    }
    r.entries[r.count].cb = cb;
    r.entries[r.count].data = data;
    ++r.count;
    zarn_serv_unlock(&r.lock);
    return 0;
}

// Last registered first; each entry leaves the registry before its callback
// runs, so a second clean-up finds it empty.
template <int N> void run_cleanup(Registry<N> &r) {
    zarn_serv_lock(&r.lock);
    while (r.count > 0) {
        Entry e = r.entries[--r.count];
        if (e.cb) e.cb(e.data);
    }
    zarn_serv_unlock(&r.lock);
}

} // namespace

extern "C" {

ZARN_API int zarn_serv_thr_register_cleanup(zarn_cleanup_cb_t cb, void *data) {
    return register_cleanup(g_thr_registry, cb, data);
}

ZARN_API int zarn_serv_core_register_cleanup(zarn_cleanup_cb_t cb, void *data) {
    return register_cleanup(g_core_registry, cb, data);
}

ZARN_API void zarn_serv_thr_cleanup(void) { run_cleanup(g_thr_registry); }

ZARN_API void zarn_serv_core_cleanup(void) { run_cleanup(g_core_registry); }

} // extern "C"
