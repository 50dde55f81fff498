/*
 * memory_cache.cpp - the per-thread buffer cache: zarn_serv_allocate hands
 * out one of the calling thread's (at most five) cached buffers, the closest
 * fit from above, and zarn_serv_deallocate gives it back to the cache, also
 * from another thread; the cached buffers are freed on request
 * (zarn_serv_thread_free_buffers, zarn_serv_free_buffers) and at thread exit
 * (memory_registry.cpp).
 */
#include "serv/memory_registry.h"

using namespace zarn_mm;

extern "C" {

ZARN_API void *zarn_serv_allocate(size_t size, int alignment) {
    if (size == 0) return nullptr;
    zarn_mm_ensure_init();
    // The limit is 0x8000000 = 134217728 bytes. Plain blocks handed out here are told from cached
    // buffers later because no record lists their address.
    if (zarn_mm_cache_disabled() || size > ZARN_MM_CACHE_MAX_BYTES) return zarn_serv_malloc(size, alignment);
    uint32_t n;
    mm_entry *e = lock_own(1, &n);
    if (!e) return zarn_serv_malloc(size, alignment);
    mm_record *r = e->record;
    uint64_t align = zarn_mm_alignment(alignment);
    // The spare align bytes let the caller's address be rounded up from any base: 1000 bytes at
    // alignment 64 need 1064.
    uint64_t need = size + align;

    int chosen = -1, larger = -1, smaller = -1;
    for (int i = 0; i < r->slots; ++i) {
        if (r->in_use[i]) continue;
        uint64_t cap = r->capacity[i];
        if (cap == need) {
            chosen = i;
            break;
        }
        if (cap > need) {
            // Keeps the tightest of the larger buffers. With free capacities 2064, 1164 and 564
            // and a need of 1064, larger moves from slot 0 to slot 1 and smaller becomes slot 2.
            if (larger < 0 || cap < r->capacity[larger]) larger = i;
        } else if (smaller < 0) {
            smaller = i;
        }
    }
    if (chosen < 0) {
        if (larger >= 0) {
            chosen = larger;
        } else {
            int slot = -1;
            if (r->slots < ZARN_MM_SLOTS) {
                slot = r->slots;
            } else if (smaller >= 0) {
                slot = smaller;
                if (r->base[slot]) {
                    zarn_mm_sys_free((void *)(uintptr_t)r->base[slot]);
                    zarn_mm_stat_add(-(int64_t)r->capacity[slot], -1);
                }
                // Cleared before the new allocation, so that if it fails the slot is empty and
                // does not hold the address just freed.
                r->base[slot] = r->aligned[slot] = r->size[slot] = r->capacity[slot] = 0;
            }
            if (slot < 0) {
                /* all five buffers are held */
                unlock_entry(n, e);
                return zarn_serv_malloc(size, alignment);
            }
            void *block = zarn_mm_sys_alloc(need);
            if (!block) {
                unlock_entry(n, e);
                return nullptr;
            }
            r->base[slot] = (uint64_t)(uintptr_t)block;
            r->capacity[slot] = need;
            if (slot == r->slots) r->slots += 1;
            zarn_mm_stat_add((int64_t)need, 1);
            chosen = slot;
        }
    }
    r->size[chosen] = size;
    r->in_use[chosen] = 1;
    // Computed anew on each use, since the next caller of the same buffer may ask for another
    // alignment.
    r->aligned[chosen] = (r->base[chosen] + align - 1) & ~(align - 1);
    void *p = (void *)(uintptr_t)r->aligned[chosen];
    unlock_entry(n, e);
    return p;
}

ZARN_API void zarn_serv_deallocate(void *buffer) {
    if (!buffer) return;
    zarn_mm_ensure_init();
    // The setting is fixed by now, so with the cache off no buffer can be in a record and the
    // block goes back as a plain one.
    if (zarn_mm_cache_disabled()) {
        zarn_serv_free(buffer);
        return;
    }
    uintptr_t p = (uintptr_t)buffer;
    uint32_t me = 0;
    // me stays 0 when the calling thread has no record; the loop below then skips nobody.
    mm_entry *e = lock_own(0, &me);
    if (e) {
        int i = slot_of(e->record, p);
        if (i >= 0) {
            e->record->in_use[i] = 0;
            unlock_entry(me, e);
            return;
        }
        unlock_entry(me, e);
    }
    /* another thread's buffer, or a plain block */
    uint32_t tag = me ? me : 0xffffffffu;
    uint32_t last = thread_numbers();
    for (uint32_t n = 1; n <= last; ++n) {
        if (n == me) continue;
        e = lock_entry(n, tag, 0);
        if (!e) continue;
        mm_record *r = e->record;
        int i = r ? slot_of(r, p) : -1;
        if (i >= 0) {
            r->in_use[i] = 0;
            // Copied before unlocking: afterwards another thread may collect the orphan and free
            // r. collect_orphan takes the exclusive lock, so it must be called without an entry
            // lock, and it compares r with the entry before using it.
            int orphan = r->orphan;
            unlock_entry(n, e);
            if (orphan) collect_orphan(n, r);
            return;
        }
        unlock_entry(n, e);
    }
    zarn_serv_free(buffer);
}

ZARN_API void zarn_serv_thread_free_buffers(void) {
    zarn_mm_ensure_init();
    uint32_t n;
    mm_entry *e = lock_own(0, &n);
    if (!e) return;
    if (trim_record(e->record) == 0) release_record(e);
    unlock_entry(n, e);
}

ZARN_API void zarn_serv_free_buffers(void) {
    zarn_mm_ensure_init();
    exclusive_acquire();
    int all_released = 1;
    uint32_t last = thread_numbers();
    for (uint32_t n = 1; n <= last; ++n) {
        mm_entry *e = entry_nolock(n);
        if (!e || !e->record) continue;
        mm_record *r = e->record;
        if (trim_record(r) == 0)
            release_record(e);
        else
            all_released = 0; /* buffers still held (by a live thread or an orphan) */
    }
    // Resetting drops the tables and all numbers, so threads get new ones at their next use. One
    // held buffer prevents it, as zarn_serv_deallocate still has to find its slot.
    if (all_released) reset_registry();
    exclusive_release();
}

} /* extern "C" */
