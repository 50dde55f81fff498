// Kernels of the exponential for column Z0 (AVX-512).
#include "vor/exp/exp_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Instantiates the exponential over 512-bit traits, in all three accuracy classes for both
// precisions. A whole 16-entry float table fits one register here, so the single HA method reads
// it with one permute, while the double methods gather from their larger tables. Rare lanes still
// run through the Sse<double> core.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sExp, Z0LAynn, kMode, Avx512<float>, explog::ExpS<Avx512<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sExp, Z0HAynn, kMode, Avx512<float>, explog::ExpS<Avx512<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sExp, Z0EPnnn, kMode, Avx512<float>, explog::ExpS<Avx512<float>, explog::Acc::EP>)
            ZARN_VOR_KERNEL_d1(dExp, Z0LAynn, kMode, Avx512<double>, explog::ExpD<Avx512<double>, explog::Acc::LA>)
                ZARN_VOR_KERNEL_d1(dExp, Z0HAynn, kMode, Avx512<double>, explog::ExpD<Avx512<double>, explog::Acc::HA>)
                    ZARN_VOR_KERNEL_d1(dExp, Z0EPnnn, kMode, Avx512<double>,
                                       explog::ExpD<Avx512<double>, explog::Acc::EP>)

                        ZARN_VOR_ISA_END
