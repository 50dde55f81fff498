// Kernels of the logarithm for column L9 (AVX2 with FMA).
#include "vor/ln/ln_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Builds the same six method and accuracy pairs as column E9, from the same Avx traits. Where
// Tr::kFma holds, ln_d_core gets c L - 1 in one fused step and rlo stays zero; otherwise it splits
// L and renormalises with a two-sum.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLn, L9LAynn, kMode, Avx<float>, explog::LnS<Avx<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sLn, L9HAynn, kMode, Avx<float>, explog::LnS<Avx<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLn, L9EPnnn, kMode, Avx<float>, explog::LnS<Avx<float>, explog::Acc::EP>)
            ZARN_VOR_KERNEL_d1(dLn, L9LAynn, kMode, Avx<double>, explog::LnD<Avx<double>, explog::Acc::LA, false>)
                ZARN_VOR_KERNEL_d1(dLn, L9HAynn, kMode, Avx<double>, explog::LnD<Avx<double>, explog::Acc::HA, false>)
                    ZARN_VOR_KERNEL_d1(dLn, L9EPnnn, kMode, Avx<double>,
                                       explog::LnD<Avx<double>, explog::Acc::EP, false>)

                        ZARN_VOR_ISA_END
