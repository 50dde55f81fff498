// MXCSR set-up and restore around a vector kernel (see fpenv.h).
#include "vor/common/fpenv.h"

#include <xmmintrin.h>

namespace {
// Bit 31 of MXCSR is reserved (always 0): it marks a token whose low bits
// are the caller's MXCSR to restore.
constexpr uint32_t kRestore = 0x80000000u;
}  // namespace

extern "C" uint32_t zarn_vor_fpenv_wanted(uint32_t mxcsr, uint32_t mode) {
    uint32_t want = mxcsr & ~ZARN_VOR_MXCSR_KERNEL_BITS;  // round to nearest
    if ((mode & ZARN_VOR_FTZDAZ_MASK) == ZARN_VOR_FTZDAZ_ON) want |= ZARN_VOR_MXCSR_FTZ | ZARN_VOR_MXCSR_DAZ;
    return want;
}

extern "C" __attribute__((noinline)) uint32_t zarn_vor_fpenv_enter(void) {
    const uint32_t mode = static_cast<uint32_t>(zarn_vor_kernel_GetMode());
    const uint32_t old = _mm_getcsr();
    const uint32_t want = zarn_vor_fpenv_wanted(old, mode);
    if (want == old) return 0;
    _mm_setcsr(want);
    return old | kRestore;
}

extern "C" __attribute__((noinline)) void zarn_vor_fpenv_leave(uint32_t token) {
    if (token & kRestore) _mm_setcsr(token & ~kRestore);
}
