// Kernels of the ln(1 + x) for columns EX, E2 and E7 (SSE2).
// EX and E2 take the table index from a division (no estimate instruction),
// so that they give the same bits on every processor.
#include "vor/log1p/log1p_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLog1p, EXHAynn, kCaller, Sse<float>, explog::Log1pS<Sse<float>, explog::Acc::HA>)
    ZARN_VOR_KERNEL_s1(sLog1p, E2HAynn, kCaller, Sse<float>, explog::Log1pS<Sse<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLog1p, E7HAynn, kCaller, Sse<float>, explog::Log1pS<Sse<float>, explog::Acc::HA>)
            ZARN_VOR_KERNEL_d1(dLog1p, EXHAynn, kCaller, Sse<double>,
                               explog::Log1pD<Sse<double>, explog::Acc::HA, true>)
                ZARN_VOR_KERNEL_d1(dLog1p, E2HAynn, kCaller, Sse<double>,
                                   explog::Log1pD<Sse<double>, explog::Acc::HA, true>)
                    ZARN_VOR_KERNEL_d1(dLog1p, E7HAynn, kCaller, Sse<double>,
                                       explog::Log1pD<Sse<double>, explog::Acc::HA, false>)

                        ZARN_VOR_ISA_END
