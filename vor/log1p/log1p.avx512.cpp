// Kernels of the ln(1 + x) for column Z0 (AVX-512).
#include "vor/log1p/log1p_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Binds the log1p method to the 512-bit traits. With kExact false, the double versions form u = 1
// + x by a plain addition and replace the separate tests on x with one range test on the bits of
// u: x = -1 gives u = 0, below the lower limit 1, so that lane goes to the rare routine.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLog1p, Z0LAynn, kMode, Avx512<float>, explog::Log1pS<Avx512<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sLog1p, Z0HAynn, kMode, Avx512<float>, explog::Log1pS<Avx512<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLog1p, Z0EPnnn, kMode, Avx512<float>, explog::Log1pS<Avx512<float>, explog::Acc::EP>)
            ZARN_VOR_KERNEL_d1(dLog1p, Z0LAynn, kMode, Avx512<double>,
                               explog::Log1pD<Avx512<double>, explog::Acc::LA, false>)
                ZARN_VOR_KERNEL_d1(dLog1p, Z0HAynn, kMode, Avx512<double>,
                                   explog::Log1pD<Avx512<double>, explog::Acc::HA, false>)
                    ZARN_VOR_KERNEL_d1(dLog1p, Z0EPnnn, kMode, Avx512<double>,
                                       explog::Log1pD<Avx512<double>, explog::Acc::EP, false>)

                        ZARN_VOR_ISA_END
