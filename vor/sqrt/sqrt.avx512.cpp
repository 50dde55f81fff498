// Kernels of the square root and inverse square root for column Z0 (AVX-512).
#include "vor/sqrt/sqrt_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Builds the AVX-512 square root and inverse square root by instantiating SqrtOp and InvSqrtOp for
// double and float in the classes LA, HA and EP. The last template argument, kExact, is false in
// each kernel, so the methods start from the reciprocal square root estimate and refine it. The
// class is a compile-time choice inside compute(), which also marks the lanes that rare() must
// handle. In single LA, for example, x = 4 with an estimate of 0.4999 gives s = 1.9996, residual
// 0.00159984 and y = 1.99999988. A new kernel belongs between the BEGIN and END macros, as the
// method templates do.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dSqrt, Z0LAynn, kMode, Avx512<double>, rootspow::SqrtOp<Avx512<double>, rootspow::Acc::LA, false>)
    ZARN_VOR_KERNEL_d1(dSqrt, Z0HAynn, kMode, Avx512<double>,
                       rootspow::SqrtOp<Avx512<double>, rootspow::Acc::HA, false>)
        ZARN_VOR_KERNEL_d1(dSqrt, Z0EPnnn, kMode, Avx512<double>,
                           rootspow::SqrtOp<Avx512<double>, rootspow::Acc::EP, false>)
            ZARN_VOR_KERNEL_s1(sSqrt, Z0LAynn, kMode, Avx512<float>,
                               rootspow::SqrtOp<Avx512<float>, rootspow::Acc::LA, false>)
                ZARN_VOR_KERNEL_s1(sSqrt, Z0HAynn, kMode, Avx512<float>,
                                   rootspow::SqrtOp<Avx512<float>, rootspow::Acc::HA, false>)
                    ZARN_VOR_KERNEL_s1(sSqrt, Z0EPnnn, kMode, Avx512<float>,
                                       rootspow::SqrtOp<Avx512<float>, rootspow::Acc::EP, false>)
                        ZARN_VOR_KERNEL_d1(dInvSqrt, Z0LAynn, kMode, Avx512<double>,
                                           rootspow::InvSqrtOp<Avx512<double>, rootspow::Acc::LA, false>)
                            ZARN_VOR_KERNEL_d1(dInvSqrt, Z0HAynn, kMode, Avx512<double>,
                                               rootspow::InvSqrtOp<Avx512<double>, rootspow::Acc::HA, false>)
                                ZARN_VOR_KERNEL_d1(dInvSqrt, Z0EPnnn, kMode, Avx512<double>,
                                                   rootspow::InvSqrtOp<Avx512<double>, rootspow::Acc::EP, false>)
                                    ZARN_VOR_KERNEL_s1(sInvSqrt, Z0LAynn, kMode, Avx512<float>,
                                                       rootspow::InvSqrtOp<Avx512<float>, rootspow::Acc::LA, false>)
                                        ZARN_VOR_KERNEL_s1(sInvSqrt, Z0HAynn, kMode, Avx512<float>,
                                                           rootspow::InvSqrtOp<Avx512<float>, rootspow::Acc::HA, false>)
                                            ZARN_VOR_KERNEL_s1(
                                                sInvSqrt, Z0EPnnn, kMode, Avx512<float>,
                                                rootspow::InvSqrtOp<Avx512<float>, rootspow::Acc::EP, false>)

                                                ZARN_VOR_ISA_END
