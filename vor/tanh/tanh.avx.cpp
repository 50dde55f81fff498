// Kernels of the hyperbolic tangent for column E9 (AVX).
#include "vor/tanh/tanh_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Instantiates TanhOp on the AVX traits, once per accuracy class and precision, with the own-table
// option off. Only HA has a separate evaluation here: LA and EP of the same precision take the
// same path and table, so a change to that path alters both. Single lanes are evaluated in double
// and then narrowed.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dTanh, E9LAynn, kMode, Avx<double>, rootspow::TanhOp<Avx<double>, rootspow::Acc::LA, false>)
    ZARN_VOR_KERNEL_d1(dTanh, E9HAynn, kMode, Avx<double>, rootspow::TanhOp<Avx<double>, rootspow::Acc::HA, false>)
        ZARN_VOR_KERNEL_d1(dTanh, E9EPnnn, kMode, Avx<double>, rootspow::TanhOp<Avx<double>, rootspow::Acc::EP, false>)
            ZARN_VOR_KERNEL_s1(sTanh, E9LAynn, kMode, Avx<float>,
                               rootspow::TanhOp<Avx<float>, rootspow::Acc::LA, false>)
                ZARN_VOR_KERNEL_s1(sTanh, E9HAynn, kMode, Avx<float>,
                                   rootspow::TanhOp<Avx<float>, rootspow::Acc::HA, false>)
                    ZARN_VOR_KERNEL_s1(sTanh, E9EPnnn, kMode, Avx<float>,
                                       rootspow::TanhOp<Avx<float>, rootspow::Acc::EP, false>)

                        ZARN_VOR_ISA_END
