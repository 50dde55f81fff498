// Kernels of the cube-root family and Pow3o2 for column Y8 (SSE4.1).
#include "vor/roots/cbrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dPow3o2, Y8HAynn, kMode, Sse<double>,
                   rootspow::RootOp<Sse<double>, rootspow::Root::Pow3o2, rootspow::Acc::HA>)
    ZARN_VOR_KERNEL_d1(dPow3o2, Y8EPnnn, kMode, Sse<double>,
                       rootspow::RootOp<Sse<double>, rootspow::Root::Pow3o2, rootspow::Acc::EP>)

        ZARN_VOR_ISA_END
