// Kernels of the cube-root family and Pow3o2 for column L9 (AVX2 with FMA).
#include "vor/roots/cbrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Instantiates the AVX2 kernels for cube root, inverse cube root and the powers 2/3 and 3/2, with
// no arithmetic of its own. Each macro call joins a function name and a tag to a RootOp type,
// which picks vector type, root and accuracy at compile time. Three things must agree in an entry:
// d1 goes with Avx<double> and s1 with Avx<float>, the function name matches the Root value, and
// the letters after L9 match the Acc value. For example, dCbrt with L9LAynn takes Root::Cbrt and
// Acc::LA. Here sCbrt is instantiated with HA alone and sInvCbrt with LA and HA.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(
    dCbrt, L9LAynn, kMode, Avx<double>,
    rootspow::RootOp<Avx<double>, rootspow::Root::Cbrt,
                     rootspow::Acc::LA>) ZARN_VOR_KERNEL_d1(dCbrt, L9HAynn, kMode, Avx<double>,
                                                            rootspow::RootOp<Avx<double>, rootspow::Root::Cbrt,
                                                                             rootspow::Acc::HA>)
    ZARN_VOR_KERNEL_d1(
        dCbrt, L9EPnnn, kMode, Avx<double>,
        rootspow::RootOp<Avx<double>, rootspow::Root::Cbrt,
                         rootspow::Acc::EP>) ZARN_VOR_KERNEL_s1(sCbrt, L9HAynn, kMode, Avx<float>,
                                                                rootspow::RootOp<Avx<float>, rootspow::Root::Cbrt,
                                                                                 rootspow::Acc::HA>)
        ZARN_VOR_KERNEL_d1(dInvCbrt, L9LAynn, kMode, Avx<double>,
                           rootspow::RootOp<Avx<double>, rootspow::Root::InvCbrt, rootspow::Acc::LA>)
            ZARN_VOR_KERNEL_d1(dInvCbrt, L9HAynn, kMode, Avx<double>,
                               rootspow::RootOp<Avx<double>, rootspow::Root::InvCbrt, rootspow::Acc::HA>)
                ZARN_VOR_KERNEL_d1(dInvCbrt, L9EPnnn, kMode, Avx<double>,
                                   rootspow::RootOp<Avx<double>, rootspow::Root::InvCbrt, rootspow::Acc::EP>)
                    ZARN_VOR_KERNEL_s1(sInvCbrt, L9LAynn, kMode, Avx<float>,
                                       rootspow::RootOp<Avx<float>, rootspow::Root::InvCbrt, rootspow::Acc::LA>)
                        ZARN_VOR_KERNEL_s1(sInvCbrt, L9HAynn, kMode, Avx<float>,
                                           rootspow::RootOp<Avx<float>, rootspow::Root::InvCbrt, rootspow::Acc::HA>)
                            ZARN_VOR_KERNEL_d1(dPow2o3, L9LAynn, kMode, Avx<double>,
                                               rootspow::RootOp<Avx<double>, rootspow::Root::Pow2o3, rootspow::Acc::LA>)
                                ZARN_VOR_KERNEL_d1(
                                    dPow2o3, L9HAynn, kMode, Avx<double>,
                                    rootspow::RootOp<Avx<double>, rootspow::Root::Pow2o3, rootspow::Acc::HA>)
                                    ZARN_VOR_KERNEL_d1(
                                        dPow2o3, L9EPnnn, kMode, Avx<double>,
                                        rootspow::RootOp<Avx<double>, rootspow::Root::Pow2o3, rootspow::Acc::EP>)
                                        ZARN_VOR_KERNEL_s1(
                                            sPow2o3, L9LAynn, kMode, Avx<float>,
                                            rootspow::RootOp<Avx<float>, rootspow::Root::Pow2o3, rootspow::Acc::LA>)
                                            ZARN_VOR_KERNEL_s1(
                                                sPow2o3, L9HAynn, kMode, Avx<float>,
                                                rootspow::RootOp<Avx<float>, rootspow::Root::Pow2o3, rootspow::Acc::HA>)
                                                ZARN_VOR_KERNEL_s1(sPow2o3, L9EPnnn, kMode, Avx<float>,
                                                                   rootspow::RootOp<Avx<float>, rootspow::Root::Pow2o3,
                                                                                    rootspow::Acc::EP>)
                                                    ZARN_VOR_KERNEL_d1(
                                                        dPow3o2, L9LAynn, kMode, Avx<double>,
                                                        rootspow::RootOp<Avx<double>, rootspow::Root::Pow3o2,
                                                                         rootspow::Acc::LA>)
                                                        ZARN_VOR_KERNEL_d1(
                                                            dPow3o2, L9HAynn, kMode, Avx<double>,
                                                            rootspow::RootOp<Avx<double>, rootspow::Root::Pow3o2,
                                                                             rootspow::Acc::HA>)
                                                            ZARN_VOR_KERNEL_d1(
                                                                dPow3o2, L9EPnnn, kMode, Avx<double>,
                                                                rootspow::RootOp<Avx<double>, rootspow::Root::Pow3o2,
                                                                                 rootspow::Acc::EP>)
                                                                ZARN_VOR_KERNEL_s1(
                                                                    sPow3o2, L9LAynn, kMode, Avx<float>,
                                                                    rootspow::RootOp<Avx<float>, rootspow::Root::Pow3o2,
                                                                                     rootspow::Acc::LA>)
                                                                    ZARN_VOR_KERNEL_s1(
                                                                        sPow3o2, L9HAynn, kMode, Avx<float>,
                                                                        rootspow::RootOp<Avx<float>,
                                                                                         rootspow::Root::Pow3o2,
                                                                                         rootspow::Acc::HA>)
                                                                        ZARN_VOR_KERNEL_s1(
                                                                            sPow3o2, L9EPnnn, kMode, Avx<float>,
                                                                            rootspow::RootOp<Avx<float>,
                                                                                             rootspow::Root::Pow3o2,
                                                                                             rootspow::Acc::EP>)

                                                                            ZARN_VOR_ISA_END
