/*
 * memory_registry.h - the thread registry of the memory manager: one record
 * of cached buffers and block accounting per thread, found by the thread's
 * number.  Shared by memory_registry.cpp (numbers, tables, locks, thread
 * exit), memory_cache.cpp (the buffer cache) and memory_stats.cpp (the
 * statistics).  C++ only; nothing here is exported.
 */
#ifndef ZARN_MEMORY_REGISTRY_H
#define ZARN_MEMORY_REGISTRY_H

#include <stdint.h>

#include "serv/memory_internal.h"

namespace zarn_mm {

struct mm_record {
    uint64_t base[ZARN_MM_SLOTS];     /* system-allocator block, 0 = empty */
    uint64_t aligned[ZARN_MM_SLOTS];  /* address handed to the caller */
    uint64_t size[ZARN_MM_SLOTS];     /* size last requested */
    uint64_t capacity[ZARN_MM_SLOTS]; /* size + alignment when obtained */
    uint64_t in_use[ZARN_MM_SLOTS];   /* 1 while the caller holds it */
    int32_t slots;                    /* slots ever filled */
    int32_t count;                    /* live zarn_serv_malloc blocks */
    int64_t bytes;                    /* bytes of those blocks */
    int32_t orphan;                   /* thread ended with buffers in use */
};

struct mm_entry {
    uint64_t locker; /* number of the thread holding / last holding it */
    mm_record *record;
    char pad[48];
};
static_assert(sizeof(mm_entry) == 64, "registry entries are 64 bytes");

/* ---- entries (memory_registry.cpp) ------------------------------------- */
/* Locks entry n on behalf of thread `me` (any non-zero tag).  Returns the
 * entry, or null (and nothing held) when its table does not exist and
 * create is not set or fails. */
ZARN_HIDDEN mm_entry *lock_entry(uint32_t n, uint32_t me, int create);
ZARN_HIDDEN void unlock_entry(uint32_t n, mm_entry *e);
/* Locks the calling thread's entry; with create, gives the thread a number,
 * the table and a record if needed.  Returns null (nothing held) on failure
 * or when there is no such entry / record.  *number receives the number. */
ZARN_HIDDEN mm_entry *lock_own(int create, uint32_t *number);
/* The calling thread's number in the current generation, 0 if it has none
 * (never creates one). */
ZARN_HIDDEN uint32_t own_number(void);
/* Thread numbers handed out in the current generation: every entry of the
 * registry is one of 1..thread_numbers(). */
ZARN_HIDDEN uint32_t thread_numbers(void);

/* The exclusive lock: no entry lock is held by anybody while it is. */
ZARN_HIDDEN void exclusive_acquire(void);
ZARN_HIDDEN void exclusive_release(void);
/* Entry n without locking (exclusive holders only); null when its table
 * does not exist. */
ZARN_HIDDEN mm_entry *entry_nolock(uint32_t n);
/* Exclusive holders only: frees the entry tables and starts a new
 * generation (every thread's identity becomes stale; numbers restart at 1). */
ZARN_HIDDEN void reset_registry(void);

/* ---- records ------------------------------------------------------------ */
/* Frees every cached buffer that is not in use; returns how many are. */
ZARN_HIDDEN int trim_record(mm_record *r);
/* Folds the record's block accounting into the collected totals, frees it
 * and clears the entry. */
ZARN_HIDDEN void release_record(mm_entry *e);
/* Takes the exclusive lock and collects the orphaned record of entry n if it
 * is still the same record and nothing of it is in use any more. */
ZARN_HIDDEN void collect_orphan(uint32_t n, mm_record *expected);
/* The slot holding the buffer handed out at address p, or -1. */
inline int slot_of(const mm_record *r, uintptr_t p) {
    for (int i = 0; i < r->slots; ++i)
        if (r->base[i] && r->aligned[i] == p) return i;
    return -1;
}

/* ---- collected totals (memory_stats.cpp) --------------------------------- */
/* Blocks of ended threads and of threads without a record. */
ZARN_HIDDEN void gc_add(int64_t bytes, int64_t count);

} /* namespace zarn_mm */

#endif
