// Kernels of the logarithm for column E9 (AVX).
#include "vor/ln/ln_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Instantiates LnS and LnD in all three accuracy classes over the Avx traits. The final false of
// LnD rounds c from the reciprocal estimate instead of a division, so the last bits of double
// results may depend on the processor's estimate.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLn, E9LAynn, kMode, Avx<float>, explog::LnS<Avx<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sLn, E9HAynn, kMode, Avx<float>, explog::LnS<Avx<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLn, E9EPnnn, kMode, Avx<float>, explog::LnS<Avx<float>, explog::Acc::EP>)
            ZARN_VOR_KERNEL_d1(dLn, E9LAynn, kMode, Avx<double>, explog::LnD<Avx<double>, explog::Acc::LA, false>)
                ZARN_VOR_KERNEL_d1(dLn, E9HAynn, kMode, Avx<double>, explog::LnD<Avx<double>, explog::Acc::HA, false>)
                    ZARN_VOR_KERNEL_d1(dLn, E9EPnnn, kMode, Avx<double>,
                                       explog::LnD<Avx<double>, explog::Acc::EP, false>)

                        ZARN_VOR_ISA_END
