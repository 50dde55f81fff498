/*
 * memory_internal.h - internals of the memory manager shared by its
 * translation units (memory.cpp: settings, system allocators, aligned
 * blocks, executable memory; memory_registry.cpp: the thread registry;
 * memory_cache.cpp: the buffer cache; memory_stats.cpp: statistics) and
 * reachable by the tests.  Nothing here is exported.
 */
#ifndef ZARN_MEMORY_INTERNAL_H
#define ZARN_MEMORY_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include "serv/serv_internal.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* Buffers above this size never enter the per-thread cache. */
#define ZARN_MM_CACHE_MAX_BYTES ((size_t)0x8000000)
/* Cached buffers per thread. */
#define ZARN_MM_SLOTS 5
/* Thread numbers with their own spin word and entry in the first table. */
#define ZARN_MM_FIRST_TABLE 1024
/* Feature-word bits required for high-bandwidth memory:
 * AVX512F, AVX512ER, AVX512PF, AVX512CD. */
#define ZARN_MM_HBW_FEATURES 0x708000000ULL
/* Header of a block of the internal allocator. */
#define ZARN_MM_HEADER_BYTES 32
/* Prefix in front of an aligned block of zarn_serv_malloc. */
#define ZARN_MM_PREFIX_BYTES 24

/* Alignment of a block or buffer: the requested power of two from 64 up,
 * 64 for anything else. */
static inline uint32_t zarn_mm_alignment(int alignment) {
    if (alignment >= 64 && (alignment & (alignment - 1)) == 0) return (uint32_t)alignment;
    return 64;
}

/* ---- one-time initialisation and settings (memory.cpp) ---------------- */
ZARN_HIDDEN void zarn_mm_ensure_init(void);
ZARN_HIDDEN int zarn_mm_cache_disabled(void);

/* Parsers of the two environment values, given what zarn_serv_getenv
 * returned (length, or <= 0 for unset / empty / overlong) and the buffer.
 * zarn_mm_parse_disable gives 1 (cache off) or 0;
 * zarn_mm_parse_fast_memory_limit gives the limit in bytes: -1 unlimited
 * (variable unset or negative), otherwise megabytes * 2^20, saturated. */
ZARN_HIDDEN int zarn_mm_parse_disable(int getenv_result, const char *value);
ZARN_HIDDEN int64_t zarn_mm_parse_fast_memory_limit(int getenv_result, const char *value);
/* megabytes * 2^20 saturated to INT64_MAX */
ZARN_HIDDEN int64_t zarn_mm_megabytes_to_bytes(uint64_t megabytes);
/* 1 when a feature word allows the high-bandwidth path */
ZARN_HIDDEN int zarn_mm_hbw_features_ok(uint64_t feature_word);

/* ---- system allocator (fixed at initialisation) ----------------------- */
ZARN_HIDDEN void *zarn_mm_sys_alloc(size_t n);
ZARN_HIDDEN void *zarn_mm_sys_realloc(void *p, size_t n);
ZARN_HIDDEN void zarn_mm_sys_free(void *p);

/* ---- accounting (memory_stats.cpp) ------------------------------------- */
/* Adds bytes and blocks (either may be negative) to the calling thread's
 * record (created when grow is set and none exists) and to the global
 * statistics while they are on. */
ZARN_HIDDEN void zarn_mm_account(int64_t bytes, int64_t blocks, int grow);
/* Global statistics only (current and peak) while they are on. */
ZARN_HIDDEN void zarn_mm_stat_add(int64_t bytes, int64_t blocks);

/* ---- test hooks -------------------------------------------------------- */
/* Replaces the feature word seen by the high-bandwidth probe; must be called
 * before the first memory function of the process. */
ZARN_HIDDEN void zarn_mm_test_set_features(uint64_t feature_word);
/* 1 when the high-bandwidth library was chosen */
ZARN_HIDDEN int zarn_mm_test_hbw_in_use(void);
/* 1 when the system allocator is the hook set, 0 for the internal one */
ZARN_HIDDEN int zarn_mm_test_uses_hooks(void);
/* Registry view: thread numbers handed out in the current generation, the
 * generation, and the calling thread's number (0 when it has none). */
ZARN_HIDDEN uint32_t zarn_mm_test_thread_numbers(void);
ZARN_HIDDEN uint32_t zarn_mm_test_generation(void);
ZARN_HIDDEN uint32_t zarn_mm_test_own_number(void);
/* Finds a cached buffer by its caller address: the owner's thread number
 * (0 if no record holds it), with the slot's in-use flag and orphan state. */
ZARN_HIDDEN uint32_t zarn_mm_test_find_buffer(const void *p, int *in_use, int *orphan);
/* Number of records present in the registry. */
ZARN_HIDDEN int zarn_mm_test_record_count(void);

#if defined(__cplusplus)
}
#endif
#endif
