/*
 * cpu_internal.h - processor detection internals: the parsers of the
 * detection environment variables (each takes the value as a string so that
 * tests and fuzz targets reach them directly) and the test-only reset.
 */
#ifndef ZARN_CPU_INTERNAL_H
#define ZARN_CPU_INTERNAL_H

#include <stdint.h>
#include "serv/serv_internal.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* Feature-word bits. */
#define ZARN_FEAT_COMPUTED (1ull << 0)
#define ZARN_FEAT_FPU (1ull << 1)
#define ZARN_FEAT_CMOV (1ull << 2)
#define ZARN_FEAT_MMX (1ull << 3)
#define ZARN_FEAT_FXSAVE (1ull << 4)
#define ZARN_FEAT_SSE (1ull << 5)
#define ZARN_FEAT_SSE2 (1ull << 6)
#define ZARN_FEAT_SSE3 (1ull << 7)
#define ZARN_FEAT_SSSE3 (1ull << 8)
#define ZARN_FEAT_SSE4_1 (1ull << 9)
#define ZARN_FEAT_SSE4_2 (1ull << 10)
#define ZARN_FEAT_MOVBE (1ull << 11)
#define ZARN_FEAT_POPCNT (1ull << 12)
#define ZARN_FEAT_PCLMULQDQ (1ull << 13)
#define ZARN_FEAT_AES (1ull << 14)
#define ZARN_FEAT_F16C (1ull << 15)
#define ZARN_FEAT_AVX (1ull << 16)
#define ZARN_FEAT_RDRAND (1ull << 17)
#define ZARN_FEAT_FMA (1ull << 18)
#define ZARN_FEAT_BMI (1ull << 19)
#define ZARN_FEAT_LZCNT (1ull << 20)
#define ZARN_FEAT_HLE (1ull << 21)
#define ZARN_FEAT_RTM (1ull << 22)
#define ZARN_FEAT_AVX2 (1ull << 23)
#define ZARN_FEAT_AVX512DQ (1ull << 24)
#define ZARN_FEAT_AVX512F (1ull << 27)
#define ZARN_FEAT_ADX (1ull << 28)
#define ZARN_FEAT_RDSEED (1ull << 29)
#define ZARN_FEAT_AVX512IFMA (1ull << 30)
#define ZARN_FEAT_LOWPOWER (1ull << 31)
#define ZARN_FEAT_AVX512ER (1ull << 32)
#define ZARN_FEAT_AVX512PF (1ull << 33)
#define ZARN_FEAT_AVX512CD (1ull << 34)
#define ZARN_FEAT_SHA (1ull << 35)
#define ZARN_FEAT_MPX (1ull << 36)
#define ZARN_FEAT_AVX512BW (1ull << 37)
#define ZARN_FEAT_AVX512VL (1ull << 38)
#define ZARN_FEAT_AVX512VBMI (1ull << 39)

/* Low bits of a stored reproducibility branch that carry its code. */
#define ZARN_CBWR_CODE_MASK 0x3f

#define ZARN_FEAT_MASK_AVX2 0x9c2000ull       /* PCLMULQDQ FMA BMI LZCNT AVX2 */
#define ZARN_FEAT_MASK_AVX512 0x6009000000ull /* DQ F BW VL */

/* Name of a feature-word bit ("SSE4.2", ...), null for unused bits. */
ZARN_HIDDEN const char *zarn_cpu_feature_name(int bit);

/* 1 when the processor (feature word, switches ignored) can run the kernel
 * set of processor type t; 0 otherwise (also for types without a set). */
ZARN_HIDDEN int zarn_cpu_type_runs_here(int t);
/* The highest processor type this hardware supports, ignoring the switches,
 * the debug type and the branch; -1 when it has no kernel set.  Never ends
 * the process. */
ZARN_HIDDEN int zarn_cpu_hardware_type(void);

/* ZARN_DEBUG_CPU_TYPE: an integer in C notation (decimal, 0x hexadecimal,
 * 0 octal) with optional leading blanks and sign; trailing text is ignored.
 * Returns 1 and stores the value when one was read, 0 otherwise (also for
 * values outside the range of int). */
ZARN_HIDDEN int zarn_cpu_parse_debug_type(const char *s, int *type);

/* ZARN_ENABLE_INSTRUCTIONS: the level (3, 4, 5, 6, 7, 8) of an exact name,
 * -1 for anything else. */
ZARN_HIDDEN int zarn_cpu_parse_enable_instructions(const char *s);

/* ZARN_CBWR: the branch code named by the value ("BRANCH=" prefix allowed),
 * 2 (AUTO) for any unknown text.  Not yet checked against the processor. */
ZARN_HIDDEN int zarn_cpu_parse_cbwr(const char *s);

/* The branch kept for a named branch r on a processor whose own branch is
 * c (see zarn_cpu_branch_of_type); tuned is 0 on another vendor's processor. */
ZARN_HIDDEN int zarn_cpu_cbwr_validate(int r, int c, int tuned);

/* The processor's own branch for processor type t (types 0 and 1 give
 * SSE2, type 2 SSE4_1 or SSSE3 by has_sse41); -4 for other values. */
ZARN_HIDDEN int zarn_cpu_branch_of_type(int t, int has_sse41);

/* Tests only: forget everything detection has cached (feature word, vendor
 * and predicate results, environment values, switches, type, branch) so
 * that another simulated processor or environment can follow. */
ZARN_HIDDEN void zarn_serv_cpu_reset_for_tests(void);

#if defined(__cplusplus)
}
#endif
#endif
