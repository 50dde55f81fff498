/*
 * fpenv.h - the floating-point environment of a vector kernel.
 *
 * A kernel that applies the mode's flush-to-zero setting calls
 * zarn_vor_fpenv_enter once before its first element and
 * zarn_vor_fpenv_leave with the returned token after its last.  enter reads
 * the thread's mode word and makes MXCSR round to nearest with FTZ (bit 15)
 * and DAZ (bit 6) both on when the mode's flush-to-zero field is 0xA
 * (0x280000), both off otherwise; MXCSR is written only when one of these
 * four bits differs, and leave restores the caller's value only then.
 *
 * Both are out-of-line calls on purpose: a call is a barrier the compiler
 * does not move loads, stores or arithmetic across, so every element is
 * computed under the environment set here.  enter is defined beside the
 * mode word (vor/front/vor_state.cpp), which it reads without a further
 * call; leave is in fpenv.cpp.
 */
#ifndef ZARN_VOR_FPENV_H
#define ZARN_VOR_FPENV_H

#include <stdint.h>
#include "vor/vor_internal.h"

#define ZARN_VOR_MXCSR_DAZ 0x0040u
#define ZARN_VOR_MXCSR_RC 0x6000u
#define ZARN_VOR_MXCSR_FTZ 0x8000u
#define ZARN_VOR_MXCSR_KERNEL_BITS (ZARN_VOR_MXCSR_DAZ | ZARN_VOR_MXCSR_RC | ZARN_VOR_MXCSR_FTZ)

#if defined(__cplusplus)
extern "C" {
#endif

/* The MXCSR a kernel runs under, given the caller's MXCSR and a mode word. */
static inline uint32_t zarn_vor_fpenv_wanted(uint32_t mxcsr, uint32_t mode) {
    uint32_t want = mxcsr & ~ZARN_VOR_MXCSR_KERNEL_BITS; /* round to nearest */
    if ((mode & ZARN_VOR_FTZDAZ_MASK) == ZARN_VOR_FTZDAZ_ON) want |= ZARN_VOR_MXCSR_FTZ | ZARN_VOR_MXCSR_DAZ;
    return want;
}

/* Bit 31 of MXCSR is reserved (always 0): in a token it marks that the low
 * bits are the caller's MXCSR to restore. */
#define ZARN_VOR_FPENV_RESTORE 0x80000000u

/* Apply the calling thread's mode; the token tells leave what to restore. */
ZARN_HIDDEN uint32_t zarn_vor_fpenv_enter(void);
ZARN_HIDDEN void zarn_vor_fpenv_leave(uint32_t token);

/* The same for kernels that run only on AVX-512 processors: MXCSR is read
 * only when an arithmetic probe of its rounding, FTZ and DAZ bits (flag-free
 * and trap-free through suppress-all-exceptions) finds them other than the
 * mode wants, or when the probe disagreed with MXCSR on this processor
 * (checked once per process; zarn_vor_fpenv_probe_trusted gives 1 or 0). */
ZARN_HIDDEN uint32_t zarn_vor_fpenv_enter_avx512(void);
ZARN_HIDDEN int zarn_vor_fpenv_probe_trusted(void);
/* Tests: 1 or 0 decide, -1 checks again at the next call. */
ZARN_HIDDEN void zarn_vor_fpenv_probe_set(int trusted);

#if defined(__cplusplus)
}
#endif
#endif
