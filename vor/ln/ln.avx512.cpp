// Kernels of the logarithm for column Z0 (AVX-512).
#include "vor/ln/ln_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Runs the single kernels through the common ln_s_core, while the double ones leave ln_d_core.
// With Tr::kAvx512 set and kExact false, ln_d_fast picks ln_d_core_reg; passing true would bring
// back the division and the larger tables. For x = 1, m = c = 1 and r = 0.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLn, Z0LAynn, kMode, Avx512<float>, explog::LnS<Avx512<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sLn, Z0HAynn, kMode, Avx512<float>, explog::LnS<Avx512<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLn, Z0EPnnn, kMode, Avx512<float>, explog::LnS<Avx512<float>, explog::Acc::EP>)
            ZARN_VOR_KERNEL_d1(dLn, Z0LAynn, kMode, Avx512<double>, explog::LnD<Avx512<double>, explog::Acc::LA, false>)
                ZARN_VOR_KERNEL_d1(dLn, Z0HAynn, kMode, Avx512<double>,
                                   explog::LnD<Avx512<double>, explog::Acc::HA, false>)
                    ZARN_VOR_KERNEL_d1(dLn, Z0EPnnn, kMode, Avx512<double>,
                                       explog::LnD<Avx512<double>, explog::Acc::EP, false>)

                        ZARN_VOR_ISA_END
