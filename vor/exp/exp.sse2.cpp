// Kernels of the exponential for columns EX, E2 and E7 (SSE2).
#include "vor/exp/exp_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Three columns share this unit and its 128-bit Sse traits. EX and E2 get only the HA class, while
// E7 gets HA, LA and EP. The HA kernels of the three columns use the same method type and differ
// only in the name they are emitted under, so a change to ExpS or ExpD reaches all of them at
// once. The variant name and the Acc argument are written separately, so a new line must keep both
// in step.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sExp, EXHAynn, kMode, Sse<float>, explog::ExpS<Sse<float>, explog::Acc::HA>)
    ZARN_VOR_KERNEL_s1(sExp, E2HAynn, kMode, Sse<float>, explog::ExpS<Sse<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sExp, E7HAynn, kMode, Sse<float>, explog::ExpS<Sse<float>, explog::Acc::HA>)
            ZARN_VOR_KERNEL_s1(sExp, E7LAynn, kMode, Sse<float>, explog::ExpS<Sse<float>, explog::Acc::LA>)
                ZARN_VOR_KERNEL_s1(sExp, E7EPnnn, kMode, Sse<float>, explog::ExpS<Sse<float>, explog::Acc::EP>)
                    ZARN_VOR_KERNEL_d1(dExp, EXHAynn, kMode, Sse<double>, explog::ExpD<Sse<double>, explog::Acc::HA>)
                        ZARN_VOR_KERNEL_d1(dExp, E2HAynn, kMode, Sse<double>,
                                           explog::ExpD<Sse<double>, explog::Acc::HA>)
                            ZARN_VOR_KERNEL_d1(dExp, E7HAynn, kMode, Sse<double>,
                                               explog::ExpD<Sse<double>, explog::Acc::HA>)
                                ZARN_VOR_KERNEL_d1(dExp, E7LAynn, kMode, Sse<double>,
                                                   explog::ExpD<Sse<double>, explog::Acc::LA>)
                                    ZARN_VOR_KERNEL_d1(dExp, E7EPnnn, kMode, Sse<double>,
                                                       explog::ExpD<Sse<double>, explog::Acc::EP>)

                                        ZARN_VOR_ISA_END
