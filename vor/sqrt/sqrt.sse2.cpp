// Kernels of the square root and inverse square root for columns EX, E2 and E7 (SSE2).
#include "vor/sqrt/sqrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Instantiates the two root operations over the Sse traits for three columns. EX and E2 get HA
// kernels only, while E7 also has LA and EP ones, except that the double inverse root stops at LA
// and HA. Only E2 passes true for kExact; without fused multiply-add the HA branches are the same
// for both values, so the flag matters once the HA method changes. Double Sqrt LA and EP go
// through split_even, which turns x = 8 into m = 2 and scale = 1/2, so the estimate is taken of a
// number in [1, 4) whatever the exponent of x.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dSqrt, EXHAynn, kMode, Sse<double>,
                   rootspow::SqrtOp<Sse<double>, rootspow::Acc::HA,
                                    false>) ZARN_VOR_KERNEL_d1(dSqrt, E2HAynn, kMode, Sse<double>,
                                                               rootspow::SqrtOp<Sse<double>, rootspow::Acc::HA, true>)
    ZARN_VOR_KERNEL_d1(dSqrt, E7LAynn, kMode, Sse<double>, rootspow::SqrtOp<Sse<double>, rootspow::Acc::LA, false>)
        ZARN_VOR_KERNEL_d1(dSqrt, E7HAynn, kMode, Sse<double>, rootspow::SqrtOp<Sse<double>, rootspow::Acc::HA, false>)
            ZARN_VOR_KERNEL_d1(
                dSqrt, E7EPnnn, kMode, Sse<double>,
                rootspow::SqrtOp<Sse<double>, rootspow::Acc::EP,
                                 false>) ZARN_VOR_KERNEL_s1(sSqrt, EXHAynn, kMode, Sse<float>,
                                                            rootspow::SqrtOp<Sse<float>, rootspow::Acc::HA, false>)
                ZARN_VOR_KERNEL_s1(
                    sSqrt, E2HAynn, kMode, Sse<float>,
                    rootspow::SqrtOp<Sse<float>, rootspow::Acc::HA,
                                     true>) ZARN_VOR_KERNEL_s1(sSqrt, E7LAynn, kMode, Sse<float>,
                                                               rootspow::SqrtOp<Sse<float>, rootspow::Acc::LA, false>)
                    ZARN_VOR_KERNEL_s1(sSqrt, E7HAynn, kMode, Sse<float>,
                                       rootspow::SqrtOp<Sse<float>, rootspow::Acc::HA, false>)
                        ZARN_VOR_KERNEL_s1(sSqrt, E7EPnnn, kMode, Sse<float>,
                                           rootspow::SqrtOp<Sse<float>, rootspow::Acc::EP, false>)
                            ZARN_VOR_KERNEL_d1(dInvSqrt, EXHAynn, kMode, Sse<double>,
                                               rootspow::InvSqrtOp<Sse<double>, rootspow::Acc::HA, false>)
                                ZARN_VOR_KERNEL_d1(dInvSqrt, E2HAynn, kMode, Sse<double>,
                                                   rootspow::InvSqrtOp<Sse<double>, rootspow::Acc::HA, true>)
                                    ZARN_VOR_KERNEL_d1(dInvSqrt, E7LAynn, kMode, Sse<double>,
                                                       rootspow::InvSqrtOp<Sse<double>, rootspow::Acc::LA, false>)
                                        ZARN_VOR_KERNEL_d1(dInvSqrt, E7HAynn, kMode, Sse<double>,
                                                           rootspow::InvSqrtOp<Sse<double>, rootspow::Acc::HA, false>)
                                            ZARN_VOR_KERNEL_s1(
                                                sInvSqrt, EXHAynn,
                                                kMode, Sse<float>,
                                                rootspow::InvSqrtOp<Sse<float>, rootspow::Acc::HA, false>)
                                                ZARN_VOR_KERNEL_s1(
                                                    sInvSqrt, E2HAynn,
                                                    kMode, Sse<float>,
                                                    rootspow::InvSqrtOp<Sse<float>, rootspow::Acc::HA, true>)
                                                    ZARN_VOR_KERNEL_s1(
                                                        sInvSqrt, E7LAynn,
                                                        kMode, Sse<float>,
                                                        rootspow::InvSqrtOp<Sse<float>, rootspow::Acc::LA, false>)
                                                        ZARN_VOR_KERNEL_s1(
                                                            sInvSqrt, E7HAynn,
                                                            kMode, Sse<float>,
                                                            rootspow::InvSqrtOp<Sse<float>, rootspow::Acc::HA, false>)
                                                            ZARN_VOR_KERNEL_s1(
                                                                sInvSqrt, E7EPnnn,
                                                                kMode, Sse<float>,
                                                                rootspow::InvSqrtOp<Sse<float>, rootspow::Acc::EP,
                                                                                    false>)

                                                                ZARN_VOR_ISA_END
