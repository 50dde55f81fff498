// Kernels of the logarithm for column H8 (SSE4.2).
#include "vor/ln/ln_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Covers three single classes but only LA in double, which needs one table lookup per lane. For x
// = 1, c = 1024 and r = 0, so the sum is exactly 0.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLn, H8LAynn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sLn, H8HAynn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLn, H8EPnnn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::EP>)
            ZARN_VOR_KERNEL_d1(dLn, H8LAynn, kMode, Sse<double>, explog::LnD<Sse<double>, explog::Acc::LA, false>)

                ZARN_VOR_ISA_END
