// Kernels of the cube-root family and Pow3o2 for column U8 (SSSE3).
#include "vor/roots/cbrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Instantiates the kernels of column U8 by handing the rootspow RootOp template to the
// ZARN_VOR_KERNEL macros, on Sse<double> for the d1 forms and Sse<float> for the s1 forms. The
// Root argument selects the function and the Acc argument the method, so the accuracy letters
// inside the variant must agree with Acc, as U8LAynn does with Acc::LA. Each pair of function and
// variant also has a row in ZARN_VOR_ROOTSPOW_KERNELS, which declares it.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dCbrt, U8HAynn, kMode, Sse<double>,
                   rootspow::RootOp<Sse<double>, rootspow::Root::Cbrt, rootspow::Acc::HA>)
    ZARN_VOR_KERNEL_s1(sCbrt, U8HAynn, kMode, Sse<float>,
                       rootspow::RootOp<Sse<float>, rootspow::Root::Cbrt, rootspow::Acc::HA>)
        ZARN_VOR_KERNEL_d1(dPow3o2, U8HAynn, kMode, Sse<double>,
                           rootspow::RootOp<Sse<double>, rootspow::Root::Pow3o2, rootspow::Acc::HA>)
            ZARN_VOR_KERNEL_s1(sPow3o2, U8LAynn, kMode, Sse<float>,
                               rootspow::RootOp<Sse<float>, rootspow::Root::Pow3o2, rootspow::Acc::LA>)
                ZARN_VOR_KERNEL_s1(sPow3o2, U8HAynn, kMode, Sse<float>,
                                   rootspow::RootOp<Sse<float>, rootspow::Root::Pow3o2, rootspow::Acc::HA>)
                    ZARN_VOR_KERNEL_s1(sPow3o2, U8EPnnn, kMode, Sse<float>,
                                       rootspow::RootOp<Sse<float>, rootspow::Root::Pow3o2, rootspow::Acc::EP>)

                        ZARN_VOR_ISA_END
