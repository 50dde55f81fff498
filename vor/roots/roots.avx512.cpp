// Kernels of the cube-root family and Pow3o2 for column Z0 (AVX-512).
#include "vor/roots/cbrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Binds the cube-root family and the 3/2 power to 512-bit vectors by instantiating the RootOp
// template once per entry. The table is a full grid: four roots, two precisions and three
// accuracies give 4 x 2 x 3 = 24 kernels, all passing kMode. Accuracy is stated twice, in the tag
// and in the Acc argument, so both must change together; sPow3o2 with Z0EPnnn, for instance, takes
// Acc::EP. The EP tags end in nnn while the LA and HA tags end in ynn. Entries follow one another
// without semicolons, and all of them stand between the ISA begin and end macros.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(
    dCbrt, Z0LAynn, kMode, Avx512<double>,
    rootspow::RootOp<Avx512<double>, rootspow::Root::Cbrt,
                     rootspow::Acc::LA>) ZARN_VOR_KERNEL_d1(dCbrt, Z0HAynn, kMode, Avx512<double>,
                                                            rootspow::RootOp<Avx512<double>, rootspow::Root::Cbrt,
                                                                             rootspow::Acc::HA>)
    ZARN_VOR_KERNEL_d1(
        dCbrt, Z0EPnnn, kMode, Avx512<double>,
        rootspow::RootOp<Avx512<double>, rootspow::Root::Cbrt,
                         rootspow::Acc::EP>) ZARN_VOR_KERNEL_s1(sCbrt, Z0LAynn, kMode, Avx512<float>,
                                                                rootspow::RootOp<Avx512<float>, rootspow::Root::Cbrt,
                                                                                 rootspow::Acc::LA>)
        ZARN_VOR_KERNEL_s1(sCbrt, Z0HAynn, kMode, Avx512<float>,
                           rootspow::RootOp<Avx512<float>, rootspow::Root::Cbrt, rootspow::Acc::HA>)
            ZARN_VOR_KERNEL_s1(sCbrt, Z0EPnnn, kMode, Avx512<float>,
                               rootspow::RootOp<Avx512<float>, rootspow::Root::Cbrt, rootspow::Acc::EP>)
                ZARN_VOR_KERNEL_d1(dInvCbrt, Z0LAynn, kMode, Avx512<double>,
                                   rootspow::RootOp<Avx512<double>, rootspow::Root::InvCbrt, rootspow::Acc::LA>)
                    ZARN_VOR_KERNEL_d1(dInvCbrt, Z0HAynn, kMode, Avx512<double>,
                                       rootspow::RootOp<Avx512<double>, rootspow::Root::InvCbrt, rootspow::Acc::HA>)
                        ZARN_VOR_KERNEL_d1(dInvCbrt, Z0EPnnn, kMode, Avx512<double>,
                                           rootspow::RootOp<Avx512<double>, rootspow::Root::InvCbrt, rootspow::Acc::EP>)
                            ZARN_VOR_KERNEL_s1(
                                sInvCbrt, Z0LAynn,
                                kMode, Avx512<float>,
                                rootspow::RootOp<Avx512<float>, rootspow::Root::InvCbrt, rootspow::Acc::LA>)
                                ZARN_VOR_KERNEL_s1(
                                    sInvCbrt, Z0HAynn,
                                    kMode, Avx512<float>,
                                    rootspow::RootOp<Avx512<float>, rootspow::Root::InvCbrt, rootspow::Acc::HA>)
                                    ZARN_VOR_KERNEL_s1(
                                        sInvCbrt, Z0EPnnn,
                                        kMode, Avx512<float>,
                                        rootspow::RootOp<Avx512<float>, rootspow::Root::InvCbrt, rootspow::Acc::EP>)
                                        ZARN_VOR_KERNEL_d1(
                                            dPow2o3, Z0LAynn, kMode, Avx512<double>,
                                            rootspow::RootOp<Avx512<double>, rootspow::Root::Pow2o3, rootspow::Acc::LA>)
                                            ZARN_VOR_KERNEL_d1(
                                                dPow2o3, Z0HAynn, kMode, Avx512<double>,
                                                rootspow::RootOp<Avx512<double>, rootspow::Root::Pow2o3,
                                                                 rootspow::Acc::HA>)
                                                ZARN_VOR_KERNEL_d1(
                                                    dPow2o3, Z0EPnnn, kMode, Avx512<double>,
                                                    rootspow::RootOp<Avx512<double>, rootspow::Root::Pow2o3,
                                                                     rootspow::Acc::EP>)
                                                    ZARN_VOR_KERNEL_s1(
                                                        sPow2o3, Z0LAynn, kMode, Avx512<float>,
                                                        rootspow::RootOp<Avx512<float>, rootspow::Root::Pow2o3,
                                                                         rootspow::Acc::LA>)
                                                        ZARN_VOR_KERNEL_s1(
                                                            sPow2o3, Z0HAynn, kMode, Avx512<float>,
                                                            rootspow::RootOp<Avx512<float>, rootspow::Root::Pow2o3,
                                                                             rootspow::Acc::HA>)
                                                            ZARN_VOR_KERNEL_s1(
                                                                sPow2o3, Z0EPnnn, kMode, Avx512<float>,
                                                                rootspow::RootOp<Avx512<float>, rootspow::Root::Pow2o3,
                                                                                 rootspow::Acc::EP>)
                                                                ZARN_VOR_KERNEL_d1(
                                                                    dPow3o2, Z0LAynn, kMode, Avx512<double>,
                                                                    rootspow::RootOp<Avx512<double>,
                                                                                     rootspow::Root::Pow3o2,
                                                                                     rootspow::Acc::LA>)
                                                                    ZARN_VOR_KERNEL_d1(
                                                                        dPow3o2, Z0HAynn, kMode, Avx512<double>,
                                                                        rootspow::RootOp<Avx512<double>,
                                                                                         rootspow::Root::Pow3o2,
                                                                                         rootspow::Acc::HA>)
                                                                        ZARN_VOR_KERNEL_d1(
                                                                            dPow3o2, Z0EPnnn, kMode, Avx512<double>,
                                                                            rootspow::RootOp<Avx512<double>,
                                                                                             rootspow::Root::Pow3o2,
                                                                                             rootspow::Acc::EP>)
                                                                            ZARN_VOR_KERNEL_s1(
                                                                                sPow3o2, Z0LAynn, kMode, Avx512<float>,
                                                                                rootspow::RootOp<Avx512<float>,
                                                                                                 rootspow::Root::Pow3o2,
                                                                                                 rootspow::Acc::LA>)
                                                                                ZARN_VOR_KERNEL_s1(
                                                                                    sPow3o2, Z0HAynn, kMode,
                                                                                    Avx512<float>,
                                                                                    rootspow::RootOp<
                                                                                        Avx512<float>,
                                                                                        rootspow::Root::Pow3o2,
                                                                                        rootspow::Acc::HA>)
                                                                                    ZARN_VOR_KERNEL_s1(
                                                                                        sPow3o2, Z0EPnnn, kMode,
                                                                                        Avx512<float>,
                                                                                        rootspow::RootOp<
                                                                                            Avx512<float>,
                                                                                            rootspow::Root::Pow3o2,
                                                                                            rootspow::Acc::EP>)

                                                                                        ZARN_VOR_ISA_END
