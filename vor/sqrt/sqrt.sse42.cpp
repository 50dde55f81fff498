// Kernels of the square root and inverse square root for column H8 (SSE4.2).
#include "vor/sqrt/sqrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Instantiates the root operations for column H8 over the same Sse traits as the SSE2 kernels, so
// the arithmetic comes from the same template branches. Double Sqrt has LA and HA, single Sqrt has
// all three classes, and the inverse root has single HA alone, which divides in double precision
// and then narrows.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dSqrt, H8LAynn, kMode, Sse<double>, rootspow::SqrtOp<Sse<double>, rootspow::Acc::LA, false>)
    ZARN_VOR_KERNEL_d1(dSqrt, H8HAynn, kMode, Sse<double>, rootspow::SqrtOp<Sse<double>, rootspow::Acc::HA, false>)
        ZARN_VOR_KERNEL_s1(sSqrt, H8LAynn, kMode, Sse<float>, rootspow::SqrtOp<Sse<float>, rootspow::Acc::LA, false>)
            ZARN_VOR_KERNEL_s1(sSqrt, H8HAynn, kMode, Sse<float>,
                               rootspow::SqrtOp<Sse<float>, rootspow::Acc::HA, false>)
                ZARN_VOR_KERNEL_s1(sSqrt, H8EPnnn, kMode, Sse<float>,
                                   rootspow::SqrtOp<Sse<float>, rootspow::Acc::EP, false>)
                    ZARN_VOR_KERNEL_s1(sInvSqrt, H8HAynn, kMode, Sse<float>,
                                       rootspow::InvSqrtOp<Sse<float>, rootspow::Acc::HA, false>)

                        ZARN_VOR_ISA_END
