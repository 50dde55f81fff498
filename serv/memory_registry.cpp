/*
 * memory_registry.cpp - the memory manager's thread registry: thread
 * numbers, entry tables, their locks, and the release of a thread's record
 * when it ends.
 *
 * Registry.  Every thread that uses the manager gets a thread number (from 1)
 * under the current registry generation; both are kept as its identity in
 * the thread-specific slot of mm_tid.  Numbers 1..1024 have an entry in the
 * first table and a spin word of their own; higher numbers live in tables of
 * 2^k entries (k = floor(log2(number - 1))).  An entry is 64 bytes: a lock
 * word, then the pointer to the thread's record.
 *
 * Locking.  Entry n <= 1024 is guarded by spin word n.  Entries above 1024
 * are guarded by their own lock word, taken while holding a share of the
 * global word (shares are counted in steps of 2; bit 0 is the exclusive
 * flag).  Exclusive operations set bit 0, wait until no shares remain and
 * then take all 1024 spin words in ascending order.  No thread ever holds
 * two entry locks, and nobody waits for the exclusive lock while holding an
 * entry lock, so none of these can deadlock.
 */
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <immintrin.h>

#include <atomic>

#include "serv/memory_registry.h"

namespace zarn_mm {
namespace {

struct alignas(64) mm_spin_cell {
    std::atomic<int> word;
    char pad[60];
};
static_assert(sizeof(mm_spin_cell) == 64, "spin words in their own cache lines");

struct mm_book_t {
    uint32_t payload; /* 56: bytes of an entry after its lock word */
    std::atomic<uint32_t> generation;
    std::atomic<uint32_t> count; /* thread numbers handed out */
};

const int kTables = 54; /* table 0: numbers 1..1024; table j: k = j + 9 */
const uint32_t kMaxThreadNumber = 0x7fffffffu;

mm_book_t mm_book = {56, {0}, {0}};
mm_spin_cell mm_spin[ZARN_MM_FIRST_TABLE];
std::atomic<uint64_t> mm_global{0};
std::atomic<mm_entry *> mm_tables[kTables];
void *mm_table_blocks[kTables];
volatile int mm_vector_lock = 0;

/* ---- thread identity -------------------------------------------------------- */
pthread_key_t mm_tid;
std::atomic<int> mm_key_ready{0};
volatile int mm_key_lock = 0;

/* ---- spinning ------------------------------------------------------------------ */
inline void spin_wait(unsigned *spins) {
    if (++*spins < 4096) {
        _mm_pause();
    } else {
        sched_yield();
    }
}

inline void spin_acquire(std::atomic<int> *w) {
    unsigned spins = 0;
    for (;;) {
        int expected = 0;
        if (w->load(std::memory_order_relaxed) == 0 &&
            w->compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        spin_wait(&spins);
    }
}

inline void spin_release(std::atomic<int> *w) { w->store(0, std::memory_order_release); }

void shared_acquire(void) {
    unsigned spins = 0;
    for (;;) {
        uint64_t g = mm_global.fetch_add(2, std::memory_order_acquire);
        if (!(g & 1)) return;
        mm_global.fetch_sub(2, std::memory_order_relaxed);
        while (mm_global.load(std::memory_order_relaxed) & 1) spin_wait(&spins);
    }
}

inline void shared_release(void) { mm_global.fetch_sub(2, std::memory_order_release); }

} /* namespace */

void exclusive_acquire(void) {
    unsigned spins = 0;
    for (;;) {
        uint64_t g = mm_global.load(std::memory_order_relaxed);
        if (!(g & 1) && mm_global.compare_exchange_weak(g, g | 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        spin_wait(&spins);
    }
    while (mm_global.load(std::memory_order_acquire) != 1) spin_wait(&spins);
    for (int i = 0; i < ZARN_MM_FIRST_TABLE; ++i) spin_acquire(&mm_spin[i].word);
}

void exclusive_release(void) {
    for (int i = ZARN_MM_FIRST_TABLE - 1; i >= 0; --i) spin_release(&mm_spin[i].word);
    mm_global.fetch_sub(1, std::memory_order_release);
}

namespace {

/* ---- tables ---------------------------------------------------------------------- */
inline int table_of(uint32_t n, uint64_t *index) {
    if (n <= ZARN_MM_FIRST_TABLE) {
        *index = n - 1;
        return 0;
    }
    int k = 63 - __builtin_clzll((uint64_t)n - 1); /* floor(log2(n - 1)) */
    *index = (uint64_t)n - 1 - ((uint64_t)1 << k);
    return k - 9;
}

/* Entry table j, created on request.  Callers hold the lock of an entry in
 * that table (spin word or a share of the global word), so the table cannot
 * be freed under them. */
mm_entry *get_table(int j, int create) {
    mm_entry *t = mm_tables[j].load(std::memory_order_acquire);
    if (t || !create) return t;
    zarn_serv_lock(&mm_vector_lock);
    t = mm_tables[j].load(std::memory_order_relaxed);
    if (!t) {
        if (j == 0) {
            /* 1024 entries starting on a page; the block address is kept in
             * the 8 bytes before the table */
            size_t bytes = (size_t)ZARN_MM_FIRST_TABLE * sizeof(mm_entry);
            void *block = zarn_mm_sys_alloc(bytes + 4096 + 16);
            if (block) {
                uintptr_t start = ((uintptr_t)block + 8 + 4095) & ~(uintptr_t)4095;
                memset((void *)start, 0, bytes);
                ((void **)start)[-1] = block;
                mm_table_blocks[0] = block;
                t = (mm_entry *)start;
            }
        } else {
            size_t entries = (size_t)1 << (j + 9);
            size_t bytes = (entries * sizeof(mm_entry) + 4095) & ~(size_t)4095;
            void *block = zarn_mm_sys_alloc(bytes + 64);
            if (block) {
                uintptr_t start = ((uintptr_t)block + 63) & ~(uintptr_t)63;
                memset((void *)start, 0, bytes);
                mm_table_blocks[j] = block;
                t = (mm_entry *)start;
            }
        }
        if (t) mm_tables[j].store(t, std::memory_order_release);
    }
    zarn_serv_unlock(&mm_vector_lock);
    return t;
}

} /* namespace */

mm_entry *entry_nolock(uint32_t n) {
    uint64_t index;
    int j = table_of(n, &index);
    mm_entry *t = mm_tables[j].load(std::memory_order_acquire);
    return t ? &t[index] : nullptr;
}

/* Locks entry n on behalf of thread `me` (any non-zero tag).  Returns the
 * entry, or null (and nothing held) when its table does not exist and
 * create is not set or fails. */
mm_entry *lock_entry(uint32_t n, uint32_t me, int create) {
    uint64_t index;
    int j = table_of(n, &index);
    if (j == 0) {
        spin_acquire(&mm_spin[n - 1].word);
        mm_entry *t = get_table(0, create);
        if (!t) {
            spin_release(&mm_spin[n - 1].word);
            return nullptr;
        }
        t[index].locker = me;
        return &t[index];
    }
    shared_acquire();
    mm_entry *t = get_table(j, create);
    if (!t) {
        shared_release();
        return nullptr;
    }
    mm_entry *e = &t[index];
    unsigned spins = 0;
    for (;;) {
        uint64_t expected = 0;
        if (__atomic_load_n(&e->locker, __ATOMIC_RELAXED) == 0 &&
            __atomic_compare_exchange_n(&e->locker, &expected, (uint64_t)me, true, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            break;
        spin_wait(&spins);
    }
    return e;
}

void unlock_entry(uint32_t n, mm_entry *e) {
    if (n <= ZARN_MM_FIRST_TABLE) {
        spin_release(&mm_spin[n - 1].word);
    } else {
        __atomic_store_n(&e->locker, (uint64_t)0, __ATOMIC_RELEASE);
        shared_release();
    }
}

/* ---- records ---------------------------------------------------------------------- */

/* Frees every cached buffer that is not in use; returns how many are. */
int trim_record(mm_record *r) {
    int held = 0;
    for (int i = 0; i < r->slots; ++i) {
        if (!r->base[i]) continue;
        if (r->in_use[i]) {
            ++held;
            continue;
        }
        zarn_mm_sys_free((void *)(uintptr_t)r->base[i]);
        zarn_mm_stat_add(-(int64_t)r->capacity[i], -1);
        r->base[i] = r->aligned[i] = r->size[i] = r->capacity[i] = 0;
    }
    return held;
}

/* Folds the record's block accounting into gc_stat, frees it and clears
 * the entry. */
void release_record(mm_entry *e) {
    mm_record *r = e->record;
    gc_add(r->bytes, r->count);
    zarn_mm_sys_free(r);
    e->record = nullptr;
}

/* ---- identity ------------------------------------------------------------------- */
namespace {

inline uint64_t make_identity(uint32_t number, uint32_t generation) { return ((uint64_t)generation << 32) | number; }

extern "C" void mm_cleanup_thread_cbk(void *identity);

void mm_delete_key(void *) {
    zarn_serv_lock(&mm_key_lock);
    if (mm_key_ready.load(std::memory_order_relaxed)) {
        mm_key_ready.store(0, std::memory_order_release);
        pthread_key_delete(mm_tid);
    }
    zarn_serv_unlock(&mm_key_lock);
}

int ensure_key(void) {
    if (mm_key_ready.load(std::memory_order_acquire)) return 1;
    zarn_serv_lock(&mm_key_lock);
    int ok = mm_key_ready.load(std::memory_order_relaxed);
    if (!ok && pthread_key_create(&mm_tid, mm_cleanup_thread_cbk) == 0) {
        mm_key_ready.store(1, std::memory_order_release);
        ok = 1;
        zarn_serv_unlock(&mm_key_lock);
        zarn_serv_core_register_cleanup(mm_delete_key, nullptr);
        return ok;
    }
    zarn_serv_unlock(&mm_key_lock);
    return ok;
}

/* The calling thread's identity (number and generation) in the current
 * generation; 0 if it has none and create is not set, or an identity cannot
 * be made. */
uint64_t own_identity(int create) {
    if (!mm_key_ready.load(std::memory_order_acquire)) {
        if (!create || !ensure_key()) return 0;
    }
    uint64_t id = (uint64_t)(uintptr_t)pthread_getspecific(mm_tid);
    if (id && (uint32_t)(id >> 32) == mm_book.generation.load(std::memory_order_acquire)) return id;
    if (!create) return 0;
    /* the generation and the number are read under a share of the global
     * word so that no reset can come between them */
    shared_acquire();
    uint32_t gen = mm_book.generation.load(std::memory_order_relaxed);
    uint32_t n = mm_book.count.load(std::memory_order_relaxed);
    while (n < kMaxThreadNumber && !mm_book.count.compare_exchange_weak(n, n + 1, std::memory_order_relaxed))
        ;
    shared_release();
    if (n >= kMaxThreadNumber) return 0;
    id = make_identity(n + 1, gen);
    if (pthread_setspecific(mm_tid, (void *)(uintptr_t)id) != 0) return 0;
    return id;
}

} /* namespace */

uint32_t own_number(void) { return (uint32_t)own_identity(0); }

uint32_t thread_numbers(void) { return mm_book.count.load(std::memory_order_acquire); }

/* Locks the calling thread's entry; with create, gives the thread a number,
 * the table and a record if needed.  Returns null (nothing held) on failure
 * or when there is no such entry / record.  *number receives the number. */
mm_entry *lock_own(int create, uint32_t *number) {
    for (;;) {
        uint64_t id = own_identity(create);
        uint32_t n = (uint32_t)id;
        if (!n) return nullptr;
        mm_entry *e = lock_entry(n, n, create);
        if (!e) return nullptr;
        if ((uint32_t)(id >> 32) != mm_book.generation.load(std::memory_order_relaxed)) {
            /* a reset came between reading the identity and locking */
            unlock_entry(n, e);
            if (!create) return nullptr;
            continue;
        }
        if (!e->record) {
            if (!create) {
                unlock_entry(n, e);
                return nullptr;
            }
            mm_record *r = (mm_record *)zarn_mm_sys_alloc(sizeof(mm_record));
            if (!r) {
                unlock_entry(n, e);
                return nullptr;
            }
            memset(r, 0, sizeof *r);
            e->record = r;
        }
        *number = n;
        return e;
    }
}

/* Under the exclusive lock: collects the orphaned record of entry n if it
 * is still the same record and nothing of it is in use any more. */
void collect_orphan(uint32_t n, mm_record *expected) {
    exclusive_acquire();
    mm_entry *e = entry_nolock(n);
    if (e && e->record == expected && expected->orphan) {
        if (trim_record(expected) == 0) release_record(e);
    }
    exclusive_release();
}

void reset_registry(void) {
    for (int j = 0; j < kTables; ++j) {
        if (mm_tables[j].load(std::memory_order_relaxed)) {
            zarn_mm_sys_free(mm_table_blocks[j]);
            mm_table_blocks[j] = nullptr;
            mm_tables[j].store(nullptr, std::memory_order_release);
        }
    }
    mm_book.generation.fetch_add(1, std::memory_order_release);
    mm_book.count.store(0, std::memory_order_release);
}

} /* namespace zarn_mm */

using namespace zarn_mm;

extern "C" {

/* Destructor of mm_tid: the thread is ending. */
void mm_cleanup_thread_cbk(void *identity) {
    uint64_t id = (uint64_t)(uintptr_t)identity;
    uint32_t n = (uint32_t)id;
    exclusive_acquire();
    if (n && (uint32_t)(id >> 32) == mm_book.generation.load(std::memory_order_relaxed)) {
        mm_entry *e = entry_nolock(n);
        if (e && e->record) {
            mm_record *r = e->record;
            if (trim_record(r) == 0) {
                release_record(e);
            } else {
                gc_add(r->bytes, r->count);
                r->bytes = 0;
                r->count = 0;
                r->orphan = 1;
            }
        }
    }
    exclusive_release();
}

/* ------------------------------------------------------------------ */
/* Test hooks                                                           */
/* ------------------------------------------------------------------ */
uint32_t zarn_mm_test_thread_numbers(void) { return mm_book.count.load(); }
uint32_t zarn_mm_test_generation(void) { return mm_book.generation.load(); }
uint32_t zarn_mm_test_own_number(void) { return own_number(); }

uint32_t zarn_mm_test_find_buffer(const void *p, int *in_use, int *orphan) {
    uint32_t owner = 0;
    exclusive_acquire();
    uint32_t last = mm_book.count.load(std::memory_order_relaxed);
    for (uint32_t n = 1; n <= last && !owner; ++n) {
        mm_entry *e = entry_nolock(n);
        if (!e || !e->record) continue;
        int i = slot_of(e->record, (uintptr_t)p);
        if (i >= 0) {
            owner = n;
            if (in_use) *in_use = (int)e->record->in_use[i];
            if (orphan) *orphan = e->record->orphan;
        }
    }
    exclusive_release();
    return owner;
}

int zarn_mm_test_record_count(void) {
    int records = 0;
    exclusive_acquire();
    uint32_t last = mm_book.count.load(std::memory_order_relaxed);
    for (uint32_t n = 1; n <= last; ++n) {
        mm_entry *e = entry_nolock(n);
        if (e && e->record) ++records;
    }
    exclusive_release();
    return records;
}

} /* extern "C" */
