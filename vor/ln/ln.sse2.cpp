// Kernels of the logarithm for columns EX, E2 and E7 (SSE2).
// EX and E2 take the table index from a division (no estimate instruction),
// so that they give the same bits on every processor.
#include "vor/ln/ln_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLn, EXHAynn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::HA>)
    ZARN_VOR_KERNEL_s1(sLn, E2HAynn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLn, E7LAynn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::LA>)
            ZARN_VOR_KERNEL_s1(sLn, E7HAynn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::HA>)
                ZARN_VOR_KERNEL_s1(sLn, E7EPnnn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::EP>)
                    ZARN_VOR_KERNEL_d1(dLn, EXHAynn, kMode, Sse<double>,
                                       explog::LnD<Sse<double>, explog::Acc::HA, true>)
                        ZARN_VOR_KERNEL_d1(dLn, E2HAynn, kMode, Sse<double>,
                                           explog::LnD<Sse<double>, explog::Acc::HA, true>)
                            ZARN_VOR_KERNEL_d1(dLn, E7HAynn, kMode, Sse<double>,
                                               explog::LnD<Sse<double>, explog::Acc::HA, false>)
                                ZARN_VOR_KERNEL_d1(dLn, E7EPnnn, kCaller, Sse<double>,
                                                   explog::LnD<Sse<double>, explog::Acc::EP, false>)

                                    ZARN_VOR_ISA_END
