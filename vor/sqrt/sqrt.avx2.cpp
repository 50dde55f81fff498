// Kernels of the square root and inverse square root for column L9 (AVX2 with FMA).
#include "vor/sqrt/sqrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Instantiates the square root and inverse square root kernels by handing an operation template to
// a kernel macro, with no arithmetic written here. The d1 macro is paired with Avx<double> and the
// s1 macro with Avx<float>, and the vector type repeated inside the operation has to agree with
// the one before it. The LA, HA or EP in each tag matches the Acc argument, so L9EPnnn goes with
// Acc::EP; change both together. Coverage is uneven: square root has all three levels in both
// precisions, while inverse square root has HA and EP for double but LA and HA for float.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dSqrt, L9LAynn, kMode, Avx<double>, rootspow::SqrtOp<Avx<double>, rootspow::Acc::LA, false>)
    ZARN_VOR_KERNEL_d1(dSqrt, L9HAynn, kMode, Avx<double>, rootspow::SqrtOp<Avx<double>, rootspow::Acc::HA, false>)
        ZARN_VOR_KERNEL_d1(dSqrt, L9EPnnn, kMode, Avx<double>, rootspow::SqrtOp<Avx<double>, rootspow::Acc::EP, false>)
            ZARN_VOR_KERNEL_s1(sSqrt, L9LAynn, kMode, Avx<float>,
                               rootspow::SqrtOp<Avx<float>, rootspow::Acc::LA, false>)
                ZARN_VOR_KERNEL_s1(sSqrt, L9HAynn, kMode, Avx<float>,
                                   rootspow::SqrtOp<Avx<float>, rootspow::Acc::HA, false>)
                    ZARN_VOR_KERNEL_s1(sSqrt, L9EPnnn, kMode, Avx<float>,
                                       rootspow::SqrtOp<Avx<float>, rootspow::Acc::EP, false>)
                        ZARN_VOR_KERNEL_d1(dInvSqrt, L9HAynn, kMode, Avx<double>,
                                           rootspow::InvSqrtOp<Avx<double>, rootspow::Acc::HA, false>)
                            ZARN_VOR_KERNEL_d1(dInvSqrt, L9EPnnn, kMode, Avx<double>,
                                               rootspow::InvSqrtOp<Avx<double>, rootspow::Acc::EP, false>)
                                ZARN_VOR_KERNEL_s1(sInvSqrt, L9LAynn, kMode, Avx<float>,
                                                   rootspow::InvSqrtOp<Avx<float>, rootspow::Acc::LA, false>)
                                    ZARN_VOR_KERNEL_s1(sInvSqrt, L9HAynn, kMode, Avx<float>,
                                                       rootspow::InvSqrtOp<Avx<float>, rootspow::Acc::HA, false>)

                                        ZARN_VOR_ISA_END
