/*
 * bench_blis_arch.h - the BLIS kernels a peer run names for this processor.
 * BLIS 0.9 does not recognise the newer processors (Zen 5 among them) and
 * then silently runs its reference kernels at a tenth of the peak; the
 * value of BLIS_ARCH_TYPE names its kernels of our instruction set instead:
 * 0 (skx) with AVX-512, 6 (zen3) with AVX2.
 */
#ifndef ZARN_BENCH_BLIS_ARCH_H
#define ZARN_BENCH_BLIS_ARCH_H

#include <cstdlib>

inline const char *blis_arch_type() { return __builtin_cpu_supports("avx512f") ? "0" : "6"; }

/* Sets BLIS_ARCH_TYPE before BLIS is loaded, unless the caller chose. */
inline void blis_arch_default() { setenv("BLIS_ARCH_TYPE", blis_arch_type(), 0); }

#endif
