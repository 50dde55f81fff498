// Kernels of the cube-root family and Pow3o2 for columns EX, E2 and E7 (SSE2).
#include "vor/roots/cbrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Instantiates the same RootOp template on SSE vectors for three columns at once, so several
// entries differ only in their tag. EX and E2 carry HA alone and name the identical RootOp type as
// the E7 HA entry of that function; a change to that operation therefore reaches all three. The
// mode argument is not uniform: EX and E2 pass kCaller for Pow2o3 and Pow3o2 but kMode for Cbrt
// and InvCbrt, while E7 passes kMode throughout. Keep that difference when copying an entry
// between columns. E7 has LA and HA for every function, and EP for all except dCbrt and dInvCbrt.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(
    dCbrt, EXHAynn, kMode, Sse<double>,
    rootspow::
        RootOp<Sse<double>, rootspow::Root::Cbrt,
               rootspow::Acc::HA>) ZARN_VOR_KERNEL_d1(dCbrt, E2HAynn, kMode, Sse<double>,
                                                      rootspow::
                                                          RootOp<Sse<double>, rootspow::Root::Cbrt,
                                                                 rootspow::Acc::HA>) ZARN_VOR_KERNEL_d1(dCbrt, E7LAynn,
                                                                                                        kMode,
                                                                                                        Sse<double>,
                                                                                                        rootspow::RootOp<
                                                                                                            Sse<double>,
                                                                                                            rootspow::
                                                                                                                Root::Cbrt,
                                                                                                            rootspow::
                                                                                                                Acc::LA>)
    ZARN_VOR_KERNEL_d1(dCbrt, E7HAynn, kMode, Sse<double>, rootspow::RootOp<Sse<double>, rootspow::Root::Cbrt, rootspow::Acc::HA>) ZARN_VOR_KERNEL_s1(
        sCbrt, EXHAynn, kMode,
        Sse<float>,
        rootspow::RootOp<
            Sse<float>,
            rootspow::Root::
                Cbrt,
            rootspow::
                Acc::HA>) ZARN_VOR_KERNEL_s1(sCbrt, E2HAynn, kMode, Sse<float>,
                                             rootspow::RootOp<Sse<float>, rootspow::Root::Cbrt, rootspow::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sCbrt, E7LAynn, kMode, Sse<float>, rootspow::RootOp<Sse<float>, rootspow::Root::Cbrt, rootspow::Acc::LA>) ZARN_VOR_KERNEL_s1(
            sCbrt, E7HAynn,
            kMode, Sse<float>,
            rootspow::RootOp<
                Sse<float>,
                rootspow::Root::
                    Cbrt,
                rootspow::
                    Acc::HA>) ZARN_VOR_KERNEL_s1(sCbrt, E7EPnnn, kMode, Sse<float>,
                                                 rootspow::RootOp<Sse<float>, rootspow::Root::Cbrt, rootspow::Acc::EP>)
            ZARN_VOR_KERNEL_d1(
                dInvCbrt, EXHAynn,
                kMode, Sse<double>,
                rootspow::
                    RootOp<Sse<double>, rootspow::Root::InvCbrt,
                           rootspow::Acc::HA>) ZARN_VOR_KERNEL_d1(dInvCbrt, E2HAynn, kMode, Sse<double>,
                                                                  rootspow::RootOp<Sse<double>, rootspow::Root::InvCbrt, rootspow::Acc::HA>)
                ZARN_VOR_KERNEL_d1(
                    dInvCbrt, E7LAynn,
                    kMode, Sse<double>,
                    rootspow::
                        RootOp<Sse<double>, rootspow::Root::InvCbrt,
                               rootspow::Acc::LA>) ZARN_VOR_KERNEL_d1(dInvCbrt, E7HAynn, kMode, Sse<double>,
                                                                      rootspow::RootOp<Sse<double>, rootspow::Root::InvCbrt, rootspow::Acc::HA>)
                    ZARN_VOR_KERNEL_s1(sInvCbrt, EXHAynn, kMode, Sse<float>, rootspow::RootOp<Sse<float>, rootspow::Root::InvCbrt, rootspow::Acc::HA>) ZARN_VOR_KERNEL_s1(
                        sInvCbrt, E2HAynn,
                        kMode, Sse<float>,
                        rootspow::RootOp<Sse<float>, rootspow::Root::InvCbrt, rootspow::Acc::HA>)
                        ZARN_VOR_KERNEL_s1(sInvCbrt, E7LAynn, kMode, Sse<float>,
                                           rootspow::RootOp<Sse<float>, rootspow::Root::InvCbrt, rootspow::Acc::LA>)
                            ZARN_VOR_KERNEL_s1(sInvCbrt, E7HAynn, kMode, Sse<float>,
                                               rootspow::RootOp<Sse<float>, rootspow::Root::InvCbrt, rootspow::Acc::HA>)
                                ZARN_VOR_KERNEL_s1(
                                    sInvCbrt, E7EPnnn,
                                    kMode, Sse<float>,
                                    rootspow::RootOp<Sse<float>, rootspow::Root::InvCbrt, rootspow::Acc::EP>)
                                    ZARN_VOR_KERNEL_d1(
                                        dPow2o3, EXHAynn, kCaller,
                                        Sse<double>,
                                        rootspow::RootOp<Sse<double>, rootspow::Root::Pow2o3, rootspow::Acc::HA>)
                                        ZARN_VOR_KERNEL_d1(
                                            dPow2o3, E2HAynn, kCaller,
                                            Sse<double>,
                                            rootspow::RootOp<Sse<double>, rootspow::Root::Pow2o3, rootspow::Acc::HA>)
                                            ZARN_VOR_KERNEL_d1(
                                                dPow2o3, E7LAynn, kMode, Sse<double>,
                                                rootspow::
                                                    RootOp<Sse<double>, rootspow::Root::Pow2o3, rootspow::Acc::LA>)
                                                ZARN_VOR_KERNEL_d1(
                                                    dPow2o3, E7HAynn, kMode, Sse<double>,
                                                    rootspow::
                                                        RootOp<Sse<double>, rootspow::Root::Pow2o3, rootspow::Acc::HA>)
                                                    ZARN_VOR_KERNEL_d1(
                                                        dPow2o3, E7EPnnn, kMode, Sse<double>,
                                                        rootspow::
                                                            RootOp<Sse<double>, rootspow::Root::Pow2o3,
                                                                   rootspow::Acc::EP>)
                                                        ZARN_VOR_KERNEL_s1(
                                                            sPow2o3, EXHAynn, kCaller,
                                                            Sse<float>,
                                                            rootspow::
                                                                RootOp<Sse<float>, rootspow::Root::Pow2o3,
                                                                       rootspow::Acc::HA>)
                                                            ZARN_VOR_KERNEL_s1(
                                                                sPow2o3, E2HAynn, kCaller,
                                                                Sse<float>,
                                                                rootspow::
                                                                    RootOp<Sse<float>, rootspow::Root::Pow2o3,
                                                                           rootspow::Acc::HA>)
                                                                ZARN_VOR_KERNEL_s1(
                                                                    sPow2o3, E7LAynn, kMode, Sse<float>,
                                                                    rootspow::
                                                                        RootOp<Sse<float>, rootspow::Root::Pow2o3,
                                                                               rootspow::Acc::LA>)
                                                                    ZARN_VOR_KERNEL_s1(
                                                                        sPow2o3, E7HAynn, kMode, Sse<float>,
                                                                        rootspow::
                                                                            RootOp<Sse<float>, rootspow::Root::Pow2o3,
                                                                                   rootspow::Acc::HA>)
                                                                        ZARN_VOR_KERNEL_s1(
                                                                            sPow2o3, E7EPnnn, kMode, Sse<float>,
                                                                            rootspow::
                                                                                RootOp<Sse<float>,
                                                                                       rootspow::Root::
                                                                                           Pow2o3,
                                                                                       rootspow::Acc::EP>)
                                                                            ZARN_VOR_KERNEL_d1(
                                                                                dPow3o2, EXHAynn, kCaller,
                                                                                Sse<double>,
                                                                                rootspow::
                                                                                    RootOp<Sse<double>,
                                                                                           rootspow::Root::
                                                                                               Pow3o2,
                                                                                           rootspow::Acc::HA>)
                                                                                ZARN_VOR_KERNEL_d1(
                                                                                    dPow3o2, E2HAynn, kCaller,
                                                                                    Sse<double>,
                                                                                    rootspow::
                                                                                        RootOp<Sse<double>,
                                                                                               rootspow::Root::
                                                                                                   Pow3o2,
                                                                                               rootspow::Acc::HA>)
                                                                                    ZARN_VOR_KERNEL_d1(
                                                                                        dPow3o2, E7LAynn, kMode,
                                                                                        Sse<double>,
                                                                                        rootspow::
                                                                                            RootOp<Sse<double>,
                                                                                                   rootspow::Root::
                                                                                                       Pow3o2,
                                                                                                   rootspow::Acc::LA>)
                                                                                        ZARN_VOR_KERNEL_d1(
                                                                                            dPow3o2, E7HAynn, kMode,
                                                                                            Sse<double>,
                                                                                            rootspow::RootOp<
                                                                                                Sse<double>,
                                                                                                rootspow::Root::
                                                                                                    Pow3o2,
                                                                                                rootspow::Acc::
                                                                                                    HA>)
                                                                                            ZARN_VOR_KERNEL_d1(
                                                                                                dPow3o2, E7EPnnn, kMode,
                                                                                                Sse<double>,
                                                                                                rootspow::RootOp<
                                                                                                    Sse<double>,
                                                                                                    rootspow::Root::
                                                                                                        Pow3o2,
                                                                                                    rootspow::Acc::
                                                                                                        EP>)
                                                                                                ZARN_VOR_KERNEL_s1(
                                                                                                    sPow3o2, EXHAynn,
                                                                                                    kCaller, Sse<float>,
                                                                                                    rootspow::RootOp<
                                                                                                        Sse<float>,
                                                                                                        rootspow::Root::
                                                                                                            Pow3o2,
                                                                                                        rootspow::Acc::
                                                                                                            HA>)
                                                                                                    ZARN_VOR_KERNEL_s1(
                                                                                                        sPow3o2,
                                                                                                        E2HAynn,
                                                                                                        kCaller,
                                                                                                        Sse<float>,
                                                                                                        rootspow::RootOp<
                                                                                                            Sse<float>,
                                                                                                            rootspow::Root::
                                                                                                                Pow3o2,
                                                                                                            rootspow::
                                                                                                                Acc::HA>)
                                                                                                        ZARN_VOR_KERNEL_s1(
                                                                                                            sPow3o2,
                                                                                                            E7LAynn,
                                                                                                            kMode,
                                                                                                            Sse<float>,
                                                                                                            rootspow::RootOp<
                                                                                                                Sse<float>,
                                                                                                                rootspow::
                                                                                                                    Root::Pow3o2,
                                                                                                                rootspow::Acc::
                                                                                                                    LA>)
                                                                                                            ZARN_VOR_KERNEL_s1(
                                                                                                                sPow3o2,
                                                                                                                E7HAynn,
                                                                                                                kMode,
                                                                                                                Sse<float>,
                                                                                                                rootspow::RootOp<
                                                                                                                    Sse<float>,
                                                                                                                    rootspow::
                                                                                                                        Root::Pow3o2,
                                                                                                                    rootspow::Acc::
                                                                                                                        HA>)
                                                                                                                ZARN_VOR_KERNEL_s1(
                                                                                                                    sPow3o2,
                                                                                                                    E7EPnnn,
                                                                                                                    kMode,
                                                                                                                    Sse<float>,
                                                                                                                    rootspow::RootOp<
                                                                                                                        Sse<float>,
                                                                                                                        rootspow::
                                                                                                                            Root::
                                                                                                                                Pow3o2,
                                                                                                                        rootspow::Acc::
                                                                                                                            EP>)

                                                                                                                    ZARN_VOR_ISA_END
