// MXCSR restore after a vector kernel (see fpenv.h; enter is defined with
// the mode word in vor/front/vor_state.cpp).
#include "vor/common/fpenv.h"

#include <xmmintrin.h>

extern "C" __attribute__((noinline)) void zarn_vor_fpenv_leave(uint32_t token) {
    if (token & ZARN_VOR_FPENV_RESTORE) _mm_setcsr(token & ~ZARN_VOR_FPENV_RESTORE);
}
