// Kernels of the exponential for column H8 (SSE4.2).
#include "vor/exp/exp_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Emits the LA and EP kernels of both precisions over the 128-bit Sse traits. There is no HA entry
// for H8 here, and the list in explog_kernels.h has none for the exponential either.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sExp, H8LAynn, kMode, Sse<float>, explog::ExpS<Sse<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sExp, H8EPnnn, kMode, Sse<float>, explog::ExpS<Sse<float>, explog::Acc::EP>)
        ZARN_VOR_KERNEL_d1(dExp, H8LAynn, kMode, Sse<double>, explog::ExpD<Sse<double>, explog::Acc::LA>)
            ZARN_VOR_KERNEL_d1(dExp, H8EPnnn, kMode, Sse<double>, explog::ExpD<Sse<double>, explog::Acc::EP>)

                ZARN_VOR_ISA_END
