// Kernels of the ln(1 + x) for column H8 (SSE4.2).
#include "vor/log1p/log1p_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLog1p, H8LAynn, kMode, Sse<float>, explog::Log1pS<Sse<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sLog1p, H8EPnnn, kMode, Sse<float>, explog::Log1pS<Sse<float>, explog::Acc::EP>)

        ZARN_VOR_ISA_END
