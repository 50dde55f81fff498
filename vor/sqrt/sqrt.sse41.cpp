// Kernels of the square root and inverse square root for column Y8 (SSE4.1).
#include "vor/sqrt/sqrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dSqrt, Y8HAynn, kMode, Sse<double>, rootspow::SqrtOp<Sse<double>, rootspow::Acc::HA, false>)
    ZARN_VOR_KERNEL_s1(sSqrt, Y8HAynn, kMode, Sse<float>, rootspow::SqrtOp<Sse<float>, rootspow::Acc::HA, false>)

        ZARN_VOR_ISA_END
