/*
 * memory_stats.cpp - the memory manager's statistics: the bytes and blocks
 * held now (zarn_serv_mem_stat: every thread's record and the collected
 * totals of ended threads) and the peak since counting was switched on
 * (zarn_serv_peak_mem_usage).
 */
#include <atomic>

#include "serv/memory_registry.h"

namespace {

struct mm_stat {
    int64_t bytes;
    int64_t count;
};
volatile int mem_stat_lock = 0;
volatile int mm_gc_lock = 0;
std::atomic<int> stats_on{0};
mm_stat current_stat = {0, 0};
mm_stat max_stat = {0, 0};
mm_stat gc_stat = {0, 0};

} /* namespace */

namespace zarn_mm {

void gc_add(int64_t bytes, int64_t count) {
    if (bytes == 0 && count == 0) return;
    zarn_serv_lock(&mm_gc_lock);
    gc_stat.bytes += bytes;
    gc_stat.count += count;
    zarn_serv_unlock(&mm_gc_lock);
}

} /* namespace zarn_mm */

using namespace zarn_mm;

extern "C" {

void zarn_mm_stat_add(int64_t bytes, int64_t blocks) {
    if (!stats_on.load(std::memory_order_relaxed)) return;
    zarn_serv_lock(&mem_stat_lock);
    if (stats_on.load(std::memory_order_relaxed)) {
        current_stat.bytes += bytes;
        current_stat.count += blocks;
        if (current_stat.bytes > max_stat.bytes) max_stat = current_stat;
    }
    zarn_serv_unlock(&mem_stat_lock);
}

void zarn_mm_account(int64_t bytes, int64_t blocks, int grow) {
    uint32_t n;
    mm_entry *e = lock_own(grow, &n);
    if (e) {
        e->record->bytes += bytes;
        e->record->count += (int32_t)blocks;
        unlock_entry(n, e);
    } else {
        /* no record (none wanted, or none could be made): the collected
         * totals keep the sum right */
        gc_add(bytes, blocks);
    }
    zarn_mm_stat_add(bytes, blocks);
}

/* ------------------------------------------------------------------ */
ZARN_API int64_t zarn_serv_mem_stat(int *block_count) {
    if (!block_count) return 0;
    zarn_mm_ensure_init();
    int64_t bytes = 0, count = 0;
    exclusive_acquire();
    uint32_t last = thread_numbers();
    for (uint32_t n = 1; n <= last; ++n) {
        mm_entry *e = entry_nolock(n);
        if (!e || !e->record) continue;
        const mm_record *r = e->record;
        for (int i = 0; i < r->slots; ++i) {
            if (r->base[i]) {
                bytes += (int64_t)r->capacity[i];
                count += 1;
            }
        }
        bytes += r->bytes;
        count += r->count;
    }
    zarn_serv_lock(&mm_gc_lock);
    bytes += gc_stat.bytes;
    count += gc_stat.count;
    zarn_serv_unlock(&mm_gc_lock);
    exclusive_release();
    *block_count = (int)count;
    return bytes;
}

ZARN_API int64_t zarn_serv_peak_mem_usage(int mode) {
    int64_t result = -1;
    zarn_serv_lock(&mem_stat_lock);
    int on = stats_on.load(std::memory_order_relaxed);
    switch (mode) {
    case 1:
        /* counting starts now: what was allocated before is not seen */
        if (!on) {
            current_stat.bytes = 0;
            current_stat.count = 0;
        }
        max_stat = current_stat;
        stats_on.store(1, std::memory_order_relaxed);
        result = 0;
        break;
    case 0:
        stats_on.store(0, std::memory_order_relaxed);
        result = 0;
        break;
    case -1:
        if (on) {
            result = max_stat.bytes;
            max_stat = current_stat;
        }
        break;
    case 2:
        if (on) result = max_stat.bytes;
        break;
    default:
        break;
    }
    zarn_serv_unlock(&mem_stat_lock);
    return result;
}

} /* extern "C" */
