/*
 * memory.cpp - memory manager, first half: the allocator hooks, the settings
 * (ZARN_DISABLE_FAST_MM, ZARN_FAST_MEMORY_LIMIT), the optional high-bandwidth
 * library, the system allocator, the aligned blocks of zarn_serv_malloc and
 * executable memory.  The thread registry, the buffer cache and the
 * statistics live in memory_registry.cpp, memory_cache.cpp and
 * memory_stats.cpp.
 */
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>

#include "serv/memory_internal.h"

/* ------------------------------------------------------------------ */
/* Allocator hooks (exported data)                                      */
/* ------------------------------------------------------------------ */
extern "C" {
// choose_system_allocator copies these pointers once, during initialisation, so a replacement has
// to be in place before the first call that initialises the manager; a later assignment goes
// unnoticed.
ZARN_API void *(*i_malloc)(size_t) = ::malloc;
ZARN_API void *(*i_calloc)(size_t, size_t) = ::calloc;
ZARN_API void *(*i_realloc)(void *, size_t) = ::realloc;
ZARN_API void (*i_free)(void *) = ::free;
}

namespace {

/* ---- settings ---------------------------------------------------------- */
volatile int zarn_init_lock = 0;
// Covers the one-time fixing of the settings. zarn_mm_ensure_init takes it through read_settings
// while holding zarn_init_lock, so code holding this lock must not start an initialisation.
volatile int zarn_fast_mm_lock = 0;
volatile int mm_fast_memory_update_limit_lock = 0;
volatile int zarn_set_memory_limit_lock = 0;

// The release store of 1 publishes the plain sys_ pointers and the settings; a thread that reads 1
// with acquire may use them without a lock.
std::atomic<int> mm_initialized{0};
std::atomic<int> env_has_been_cached{0};
std::atomic<int> disable_fast_mm{0};
/* remaining high-bandwidth bytes; -1 no limit, 0 none to be used */
std::atomic<int64_t> mm_fast_memory_limit{-1};
std::atomic<int> mm_fast_memory_initialized{0};

/* feature word override for tests (0 = use the processor's) */
uint64_t mm_test_features = 0;

/* ---- high-bandwidth library ---------------------------------------------- */
typedef int (*tessel_get_version_t)(void);
typedef int (*hbw_posix_memalign_psize_t)(void **, size_t, size_t, int);
typedef void *(*hbw_malloc_t)(size_t);
typedef void (*hbw_free_t)(void *);

hbw_posix_memalign_psize_t p_hbw_posix_memalign_psize = nullptr;
hbw_malloc_t p_hbw_malloc = nullptr;
hbw_free_t p_hbw_free = nullptr;

const char kTesselLibrary[] = "libtessel.so";
const int kTesselMinVersion = 1000999; /* versions above: 1.1.0 or later */
const size_t kHbwAlignment = (size_t)2 << 20;
const int kHbwPageKind = 2;

/* ---- system allocator ------------------------------------------------------ */
void *(*sys_alloc)(size_t) = nullptr;
void *(*sys_realloc)(void *, size_t) = nullptr;
void (*sys_free)(void *) = nullptr;
int sys_uses_hooks = 0;

/* Header of an internal-allocator block, in front of the usable bytes. */
struct mm_block_header {
    uint64_t base;    /* address returned by malloc / the HBW library */
    uint32_t kind;    /* 1 high-bandwidth memory, 0 malloc */
    uint32_t counted; /* 1 when the block was taken from a finite limit */
    uint64_t total;   /* bytes including this header */
    uint64_t page;    /* 4096 */
};
static_assert(sizeof(mm_block_header) == ZARN_MM_HEADER_BYTES, "header layout");

/* Prefix in front of an aligned block of zarn_serv_malloc. */
struct mm_prefix {
    uint64_t base;  /* system-allocator block */
    uint64_t total; /* size + alignment + 24 */
    uint32_t zero;
    uint32_t alignment;
};
static_assert(sizeof(mm_prefix) == ZARN_MM_PREFIX_BYTES, "prefix layout");

inline mm_prefix *prefix_of(void *r) {
    return reinterpret_cast<mm_prefix *>(static_cast<char *>(r) - ZARN_MM_PREFIX_BYTES);
}

// Tries a block aligned to 2 MiB (2 << 20 = 2097152 bytes) first and settles for the library's
// plain allocation if that fails. int_free hands either kind to p_hbw_free, so the header does not
// tell them apart.
void *hbw_try(size_t total) {
    void *p = nullptr;
    if (p_hbw_posix_memalign_psize(&p, kHbwAlignment, total, kHbwPageKind) == 0 && p) return p;
    return p_hbw_malloc(total);
}

/* Internal allocator: high-bandwidth memory while it is in use and allowed,
 * otherwise the C library. */
void *int_alloc(size_t n) {
    if (n > SIZE_MAX - ZARN_MM_HEADER_BYTES) return nullptr;
    size_t total = n + ZARN_MM_HEADER_BYTES;
    void *base = nullptr;
    uint32_t kind = 0, counted = 0;
    if (mm_fast_memory_initialized.load(std::memory_order_acquire)) {
        int64_t limit = mm_fast_memory_limit.load(std::memory_order_relaxed);
        if (limit == -1) {
            base = hbw_try(total);
        } else if (limit != 0) {
            zarn_serv_lock(&mm_fast_memory_update_limit_lock);
            limit = mm_fast_memory_limit.load(std::memory_order_relaxed);
            if (limit == -1) {
                base = hbw_try(total);
            } else if (limit > 0 && (uint64_t)total < (uint64_t)limit) {
                // The comparison above is strict: a block as large as the whole remainder goes to
                // malloc, so charging never brings the limit down to 0.
                base = hbw_try(total);
                if (base) {
                    // The header is charged too: with 1048576 bytes left, a request for 1000 takes
                    // 1032 and leaves 1047544.
                    mm_fast_memory_limit.store(limit - (int64_t)total, std::memory_order_relaxed);
                    counted = 1;
                }
            }
            zarn_serv_unlock(&mm_fast_memory_update_limit_lock);
        }
        if (base) kind = 1;
    }
    // Also the way out when the limit is used up or the high-bandwidth library fails; kind is then
    // still 0, which sends the block to free later.
    if (!base) base = ::malloc(total);
    if (!base) return nullptr;
    mm_block_header *h = static_cast<mm_block_header *>(base);
    h->base = (uint64_t)(uintptr_t)base;
    h->kind = kind;
    h->counted = counted;
    h->total = total;
    h->page = 4096;
    return static_cast<char *>(base) + ZARN_MM_HEADER_BYTES;
}

void int_free(void *p) {
    if (!p) return;
    mm_block_header *h = reinterpret_cast<mm_block_header *>(static_cast<char *>(p) - ZARN_MM_HEADER_BYTES);
    void *base = (void *)(uintptr_t)h->base;
    if (h->kind == 1) {
        if (h->counted) {
            zarn_serv_lock(&mm_fast_memory_update_limit_lock);
            int64_t limit = mm_fast_memory_limit.load(std::memory_order_relaxed);
            // Refunds exactly what was charged, so 1047544 + 1032 is 1048576 again. Uncharged
            // blocks must not get here, or the limit would grow beyond its setting.
            if (limit != -1) mm_fast_memory_limit.store(limit + (int64_t)h->total, std::memory_order_relaxed);
            zarn_serv_unlock(&mm_fast_memory_update_limit_lock);
        }
        p_hbw_free(base);
    } else {
        ::free(base);
    }
}

// Moves to a new block even when shrinking. The old one is freed, and its charge refunded, only
// after the copy, so a failed allocation leaves it valid and both count against the limit for a
// moment.
void *int_realloc(void *p, size_t n) {
    if (!p) return int_alloc(n);
    if (n == 0) {
        int_free(p);
        return nullptr;
    }
    void *q = int_alloc(n);
    if (!q) return nullptr;
    const mm_block_header *h = reinterpret_cast<const mm_block_header *>(static_cast<char *>(p) - ZARN_MM_HEADER_BYTES);
    size_t old_usable = (size_t)h->total - ZARN_MM_HEADER_BYTES;
    memcpy(q, p, old_usable < n ? old_usable : n);
    int_free(p);
    return q;
}

uint64_t feature_word(void) {
    if (mm_test_features) return mm_test_features;
    if (__velgo_zarn_feature_indicator_x == 0) __velgo_zarn_features_init_x();
    return __velgo_zarn_feature_indicator_x;
}

/* Reads ZARN_DISABLE_FAST_MM and ZARN_FAST_MEMORY_LIMIT once, unless
 * zarn_serv_disable_fast_mm came first. */
void read_settings(void) {
    if (env_has_been_cached.load(std::memory_order_acquire)) return;
    zarn_serv_lock(&zarn_fast_mm_lock);
    // Checked again because another thread may have read the variables, or
    // zarn_serv_disable_fast_mm may have fixed the settings, while this one waited. In the latter
    // case the limit variable is not read and the limit stays at -1.
    if (!env_has_been_cached.load(std::memory_order_relaxed)) {
        char buf[32];
        memset(buf, 0, sizeof buf);
        int r = zarn_serv_getenv("ZARN_DISABLE_FAST_MM", buf, (int)sizeof buf);
        disable_fast_mm.store(zarn_mm_parse_disable(r, buf), std::memory_order_relaxed);
        memset(buf, 0, sizeof buf);
        r = zarn_serv_getenv("ZARN_FAST_MEMORY_LIMIT", buf, (int)sizeof buf);
        mm_fast_memory_limit.store(zarn_mm_parse_fast_memory_limit(r, buf), std::memory_order_relaxed);
        env_has_been_cached.store(1, std::memory_order_release);
    }
    zarn_serv_unlock(&zarn_fast_mm_lock);
}

// Runs once, under zarn_init_lock. Every failed condition leaves mm_fast_memory_initialized at 0,
// and int_alloc then uses malloc alone.
void probe_hbw(void) {
    if (!zarn_mm_hbw_features_ok(feature_word()) || zarn_serv_libc_is_static()) return;
    void *lib = dlopen(kTesselLibrary, RTLD_GLOBAL | RTLD_LAZY);
    if (!lib) return;
    tessel_get_version_t get_version = (tessel_get_version_t)dlsym(lib, "tessel_get_version");
    if (get_version) {
        if (get_version() > kTesselMinVersion) {
            p_hbw_posix_memalign_psize = (hbw_posix_memalign_psize_t)dlsym(lib, "hbw_posix_memalign_psize");
            p_hbw_malloc = (hbw_malloc_t)dlsym(lib, "hbw_malloc");
            p_hbw_free = (hbw_free_t)dlsym(lib, "hbw_free");
            if (p_hbw_posix_memalign_psize && p_hbw_malloc && p_hbw_free) {
                mm_fast_memory_initialized.store(1, std::memory_order_release);
                return; /* the library stays loaded for the life of the process */
            }
        } else {
            int *verbose = zarn_serv_verbose_mode();
            if (verbose && *verbose == 1)
                zarn_serv_format_print(0, "%s\n", 1, "Minimal supported version of the tessel library is 1.1.0");
        }
    }
    // Reached when the version function or one of the three others is missing, or the version is
    // too old. The pointers are cleared before the library is closed so that none is left pointing
    // into unloaded code.
    p_hbw_posix_memalign_psize = nullptr;
    p_hbw_malloc = nullptr;
    p_hbw_free = nullptr;
    dlclose(lib);
}

// Picks one complete set, since a block must go back to the allocator that made it. A single
// replaced hook, even i_calloc, is enough to select the hooks; int_alloc and with it the
// high-bandwidth limit are then out of use.
void choose_system_allocator(void) {
    if (i_malloc == ::malloc && i_calloc == ::calloc && i_realloc == ::realloc && i_free == ::free) {
        sys_alloc = int_alloc;
        sys_realloc = int_realloc;
        sys_free = int_free;
        sys_uses_hooks = 0;
    } else {
        sys_alloc = i_malloc;
        sys_realloc = i_realloc;
        sys_free = i_free;
        sys_uses_hooks = 1;
    }
}

} /* namespace */

/* ------------------------------------------------------------------ */
/* Internal interface                                                   */
/* ------------------------------------------------------------------ */
extern "C" {

void zarn_mm_ensure_init(void) {
    if (mm_initialized.load(std::memory_order_acquire)) return;
    zarn_serv_lock(&zarn_init_lock);
    if (!mm_initialized.load(std::memory_order_relaxed)) {
        read_settings();
        probe_hbw();
        choose_system_allocator();
        mm_initialized.store(1, std::memory_order_release);
    }
    zarn_serv_unlock(&zarn_init_lock);
}

int zarn_mm_cache_disabled(void) { return disable_fast_mm.load(std::memory_order_relaxed); }

// Only emptiness is tested, so the value "0" turns the cache off just as "1" does.
int zarn_mm_parse_disable(int getenv_result, const char *value) {
    return (getenv_result > 0 && value && value[0] != '\0') ? 1 : 0;
}

int64_t zarn_mm_megabytes_to_bytes(uint64_t megabytes) {
    // The bound is 2^43 - 1 = 8796093022207 megabytes, the largest value whose shift by 20 still
    // fits in int64_t. 16 megabytes give 16777216.
    if (megabytes > ((uint64_t)INT64_MAX >> 20)) return INT64_MAX;
    return (int64_t)(megabytes << 20);
}

int64_t zarn_mm_parse_fast_memory_limit(int getenv_result, const char *value) {
    if (getenv_result <= 0 || !value) return -1;
    /* atol semantics (leading blanks, sign, digits, junk ignored), but with
     * the out-of-range case saturated instead of undefined */
    errno = 0;
    // "100" becomes 104857600 bytes, "-5" becomes -1, and text that does not start with a number
    // reads as 0, which keeps int_alloc away from high-bandwidth memory. A number too large comes
    // back as LLONG_MAX and ends as INT64_MAX.
    long long mb = strtoll(value, nullptr, 10);
    if (mb < 0) return -1;
    return zarn_mm_megabytes_to_bytes((uint64_t)mb);
}

int zarn_mm_hbw_features_ok(uint64_t feature_word) {
    return (feature_word & ZARN_MM_HBW_FEATURES) == ZARN_MM_HBW_FEATURES;
}

// These three call through pointers that are null until zarn_mm_ensure_init has run, so callers
// initialise first.
void *zarn_mm_sys_alloc(size_t n) { return sys_alloc(n); }
void *zarn_mm_sys_realloc(void *p, size_t n) { return sys_realloc(p, n); }
void zarn_mm_sys_free(void *p) { sys_free(p); }

void zarn_mm_test_set_features(uint64_t word) { mm_test_features = word; }
int zarn_mm_test_hbw_in_use(void) { return mm_fast_memory_initialized.load(); }
int zarn_mm_test_uses_hooks(void) {
    zarn_mm_ensure_init();
    return sys_uses_hooks;
}

/* ------------------------------------------------------------------ */
/* Aligned blocks                                                       */
/* ------------------------------------------------------------------ */
ZARN_API void *zarn_serv_malloc(size_t size, int alignment) {
    if (size == 0) return nullptr;
    zarn_mm_ensure_init();
    uint32_t align = zarn_mm_alignment(alignment);
    if (size > SIZE_MAX - align - ZARN_MM_PREFIX_BYTES) return nullptr;
    size_t total = size + align + ZARN_MM_PREFIX_BYTES;
    void *block = sys_alloc(total);
    if (!block) return nullptr;
    uintptr_t base = (uintptr_t)block;
    // Rounding down takes off at most align - 1, so r lies more than 24 bytes above base and the
    // prefix fits in between. With base 4112, alignment 64 and size 100: 4112 + 64 + 24 = 4200,
    // rounded down to 4160; the prefix starts at 4136 and the data end at 4260, within the 188
    // bytes that end at 4300.
    uintptr_t r = (base + align + ZARN_MM_PREFIX_BYTES) & ~(uintptr_t)(align - 1);
    mm_prefix *pre = prefix_of((void *)r);
    pre->base = base;
    pre->total = total;
    pre->zero = 0;
    pre->alignment = align;
    zarn_mm_account((int64_t)total, 1, 1);
    return (void *)r;
}

ZARN_API void zarn_serv_free(void *block) {
    if (!block) return;
    mm_prefix *pre = prefix_of(block);
    if (pre->base == 0) return;
    zarn_mm_ensure_init();
    // Accounting comes before the release because pre->total lies inside the block being freed.
    zarn_mm_account(-(int64_t)pre->total, -1, 0);
    sys_free((void *)(uintptr_t)pre->base);
}

ZARN_API void *zarn_serv_realloc(void *block, size_t size) {
    if (!block) return zarn_serv_malloc(size, 64);
    mm_prefix *pre = prefix_of(block);
    if (pre->base == 0) return nullptr;
    zarn_mm_ensure_init();
    uintptr_t base = (uintptr_t)pre->base;
    size_t old_total = (size_t)pre->total;
    size_t offset = (uintptr_t)block - base;
    size_t available = old_total - offset;
    // The slack behind the data counts as available. In a block of 188 bytes at 4112 with data at
    // 4160, the offset is 48 and 140 bytes are available, so growing from 100 to 140 stays in
    // place. Shrinking, even to 0, also returns the block unchanged.
    if (available >= size) return block;
    size_t keep = available; /* min(available, size) with available < size */
    uint32_t align = zarn_mm_alignment((int)pre->alignment);
    if (size > SIZE_MAX - align - ZARN_MM_PREFIX_BYTES) return nullptr;
    size_t new_total = size + align + ZARN_MM_PREFIX_BYTES;
    void *nb = sys_realloc((void *)base, new_total);
    if (!nb) return nullptr; /* the old block is untouched */
    uintptr_t new_base = (uintptr_t)nb;
    void *r = block;
    if (new_base != base) {
        // sys_realloc keeps the data at the same offset from the base, but a new base may need a
        // different offset for alignment. Moving from base 4112 to 8224 leaves the data at 8272,
        // while the aligned address is 8256.
        uintptr_t nr = (new_base + align + ZARN_MM_PREFIX_BYTES) & ~(uintptr_t)(align - 1);
        // memmove because the two ranges can overlap, and before the prefix is written because the
        // new prefix may lie where the data still are.
        memmove((void *)nr, (void *)(new_base + offset), keep);
        r = (void *)nr;
        pre = prefix_of(r);
        pre->base = new_base;
        pre->alignment = align;
    }
    pre->total = new_total;
    pre->zero = 0;
    zarn_mm_account((int64_t)new_total - (int64_t)old_total, 0, 1);
    return r;
}

ZARN_API void *zarn_serv_calloc(size_t count, size_t size, int alignment) {
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    void *p = zarn_serv_malloc(bytes, alignment);
    if (p) memset(p, 0, bytes);
    return p;
}

/* ------------------------------------------------------------------ */
/* Settings and limits                                                  */
/* ------------------------------------------------------------------ */
ZARN_API int zarn_serv_disable_fast_mm(void) {
    // Works only before the settings are fixed, by read_settings or an earlier call; the result is
    // 1 for the one call that made the change and 0 afterwards.
    if (env_has_been_cached.load(std::memory_order_acquire)) return 0;
    int done = 0;
    zarn_serv_lock(&zarn_fast_mm_lock);
    if (!env_has_been_cached.load(std::memory_order_relaxed)) {
        disable_fast_mm.store(1, std::memory_order_relaxed);
        env_has_been_cached.store(1, std::memory_order_release);
        done = 1;
    }
    zarn_serv_unlock(&zarn_fast_mm_lock);
    return done;
}

ZARN_API int zarn_disable_fast_mm(void) { return zarn_serv_disable_fast_mm(); }
ZARN_API int ZARN_DISABLE_FAST_MM(void) { return zarn_serv_disable_fast_mm(); }
ZARN_API int zarn_disable_fast_mm_(void) { return zarn_serv_disable_fast_mm(); }
ZARN_API int ZARN_Disable_Fast_MM(void) { return zarn_serv_disable_fast_mm(); }

ZARN_API int zarn_serv_get_fast_mm_status(void) {
    // Asking for the status fixes the settings, so a later zarn_serv_disable_fast_mm returns 0.
    read_settings();
    return disable_fast_mm.load(std::memory_order_relaxed);
}

ZARN_API int zarn_serv_set_memory_limit(int kind, size_t megabytes) {
    zarn_mm_ensure_init();
    if (kind != 1 || !mm_fast_memory_initialized.load(std::memory_order_acquire)) return 0;
    // A finite limit is final: the call still answers 1 but ignores the new value.
    if (mm_fast_memory_limit.load(std::memory_order_relaxed) != -1) return 1;
    zarn_serv_lock(&zarn_set_memory_limit_lock);
    zarn_serv_lock(&mm_fast_memory_update_limit_lock);
    // Blocks handed out while there was no limit carry counted 0, so freeing them later does not
    // raise the limit set here.
    if (mm_fast_memory_limit.load(std::memory_order_relaxed) == -1)
        mm_fast_memory_limit.store(zarn_mm_megabytes_to_bytes(megabytes), std::memory_order_relaxed);
    zarn_serv_unlock(&mm_fast_memory_update_limit_lock);
    zarn_serv_unlock(&zarn_set_memory_limit_lock);
    return 1;
}

ZARN_API int64_t zarn_serv_check_fast_memory_size(void) {
    zarn_mm_ensure_init();
    return mm_fast_memory_limit.load(std::memory_order_relaxed);
}

/* ------------------------------------------------------------------ */
/* Executable memory                                                    */
/* ------------------------------------------------------------------ */
static inline int round_to_page(size_t size, size_t *out) {
    // Rounds up to whole pages: 1 gives 4096, 5000 gives 8192; sizes that would wrap are refused.
    if (size > SIZE_MAX - 4095) return 0;
    *out = (size + 4095) & ~(size_t)4095;
    return 1;
}

ZARN_API void *zarn_serv_jit_alloc(size_t size) {
    size_t bytes;
    if (size == 0 || !round_to_page(size, &bytes)) return nullptr;
    zarn_mm_ensure_init();
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    zarn_mm_account((int64_t)bytes, 1, 1);
    return p;
}

ZARN_API int zarn_serv_jit_set_exec(void *p, size_t size, int executable) {
    if (!p) return 0;
    // Neither choice is writable and executable at once, so changing code means switching back
    // first. mprotect needs p at the start of a page, as mmap returned it.
    int prot = executable ? (PROT_READ | PROT_EXEC) : (PROT_READ | PROT_WRITE);
    return mprotect(p, size, prot) == 0 ? 1 : 0;
}

ZARN_API void zarn_serv_jit_free(void *p, size_t size) {
    size_t bytes;
    // No header records the size, so the caller passes the one used for zarn_serv_jit_alloc;
    // rounding it the same way gives the range to unmap and the bytes to take off the account.
    if (!p || !round_to_page(size, &bytes)) return;
    zarn_mm_ensure_init();
    zarn_mm_account(-(int64_t)bytes, -1, 0);
    munmap(p, bytes);
}

ZARN_API void zarn_serv_trv_register_memory(void) {}

} /* extern "C" */
