// Kernels of the hyperbolic tangent for column Z0 (AVX-512).
#include "vor/tanh/tanh_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Instantiates TanhOp on the AVX-512 traits, where compute() returns early through tanh_z_s or
// tanh_z_d. Single HA and LA share one table, LA leaving out the low part of c0, while the double
// classes have a table each. For t = 1 the single index is (0x3F800000 - 0x3D400000) >> 21 = 18,
// and the double index is 6.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dTanh, Z0LAynn, kMode, Avx512<double>, rootspow::TanhOp<Avx512<double>, rootspow::Acc::LA, false>)
    ZARN_VOR_KERNEL_d1(dTanh, Z0HAynn, kMode, Avx512<double>,
                       rootspow::TanhOp<Avx512<double>, rootspow::Acc::HA, false>)
        ZARN_VOR_KERNEL_d1(dTanh, Z0EPnnn, kMode, Avx512<double>,
                           rootspow::TanhOp<Avx512<double>, rootspow::Acc::EP, false>)
            ZARN_VOR_KERNEL_s1(sTanh, Z0LAynn, kMode, Avx512<float>,
                               rootspow::TanhOp<Avx512<float>, rootspow::Acc::LA, false>)
                ZARN_VOR_KERNEL_s1(sTanh, Z0HAynn, kMode, Avx512<float>,
                                   rootspow::TanhOp<Avx512<float>, rootspow::Acc::HA, false>)
                    ZARN_VOR_KERNEL_s1(sTanh, Z0EPnnn, kMode, Avx512<float>,
                                       rootspow::TanhOp<Avx512<float>, rootspow::Acc::EP, false>)

                        ZARN_VOR_ISA_END
