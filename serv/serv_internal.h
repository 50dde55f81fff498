/*
 * serv_internal.h - helpers shared inside the service layer and with the
 * drivers; nothing here is exported from libjzarn.
 */
#ifndef ZARN_SERV_INTERNAL_H
#define ZARN_SERV_INTERNAL_H

#include <stdint.h>
#include "zarn_serv.h"

#define ZARN_HIDDEN __attribute__((visibility("hidden")))

/* Microarchitecture class codes of zarn_serv_get_microarchitecture. */
enum {
    ZARN_MICROARCH_NONE = 0,           /* no class: other types, COMPATIBLE branch */
    ZARN_MICROARCH_SSSE3 = 0x20,       /* type 2 without SSE4.1 */
    ZARN_MICROARCH_SSSE3_SSE41 = 0x21, /* type 2 with SSE4.1 (or a branch from SSE4_1 up) */
    ZARN_MICROARCH_SSE42 = 0x40,       /* type 3 */
    ZARN_MICROARCH_SSE42_AES = 0x42,   /* type 3 with AES, branch OFF */
    ZARN_MICROARCH_AVX = 0x80          /* type 4 */
};

#if defined(__cplusplus)
extern "C" {
#endif

/* Every CPUID and XGETBV read of the library goes through these two
 * functions.  Tests replace the processor with recorded register values
 * through zarn_serv_cpuid_set_hook (null restores the real instructions). */
typedef void (*zarn_cpuid_hook_t)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
typedef uint64_t (*zarn_xgetbv_hook_t)(uint32_t xcr);
ZARN_HIDDEN void zarn_serv_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
ZARN_HIDDEN uint64_t zarn_serv_xgetbv(uint32_t xcr);
ZARN_HIDDEN void zarn_serv_cpuid_set_hook(zarn_cpuid_hook_t cpuid, zarn_xgetbv_hook_t xgetbv);

/* The feature word (__velgo_zarn_feature_indicator_x), computed on first
 * use: the one decoding of CPUID and XCR0 that every detection reads. */
ZARN_HIDDEN uint64_t zarn_serv_features(void);

#if defined(__cplusplus)
}
#endif
#endif
