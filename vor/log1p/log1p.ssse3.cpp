// Kernels of the ln(1 + x) for column U8 (SSSE3).
#include "vor/log1p/log1p_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Instantiates log1p on the 128-bit traits for all three classes in both precisions. Each lane
// carries 1 + x as a rounded sum plus its error: for single x = 2^-30 the sum is 1 and the error
// 2^-30, so the result comes wholly from the error term.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLog1p, U8LAynn, kMode, Sse<float>, explog::Log1pS<Sse<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sLog1p, U8HAynn, kMode, Sse<float>, explog::Log1pS<Sse<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLog1p, U8EPnnn, kMode, Sse<float>, explog::Log1pS<Sse<float>, explog::Acc::EP>)
            ZARN_VOR_KERNEL_d1(dLog1p, U8LAynn, kMode, Sse<double>, explog::Log1pD<Sse<double>, explog::Acc::LA, false>)
                ZARN_VOR_KERNEL_d1(dLog1p, U8HAynn, kMode, Sse<double>,
                                   explog::Log1pD<Sse<double>, explog::Acc::HA, false>)
                    ZARN_VOR_KERNEL_d1(dLog1p, U8EPnnn, kMode, Sse<double>,
                                       explog::Log1pD<Sse<double>, explog::Acc::EP, false>)

                        ZARN_VOR_ISA_END
