// Kernels of the ln(1 + x) for column E9 (AVX).
#include "vor/log1p/log1p_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Defines six log1p entry points, three accuracy classes in each precision, by binding the shared
// method to the 256-bit traits. The final false on the double versions leaves out the exact mode
// that the EX and E2 columns request, so the estimate-based reduction may be used.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLog1p, E9LAynn, kMode, Avx<float>, explog::Log1pS<Avx<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sLog1p, E9HAynn, kMode, Avx<float>, explog::Log1pS<Avx<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLog1p, E9EPnnn, kMode, Avx<float>, explog::Log1pS<Avx<float>, explog::Acc::EP>)
            ZARN_VOR_KERNEL_d1(dLog1p, E9LAynn, kMode, Avx<double>, explog::Log1pD<Avx<double>, explog::Acc::LA, false>)
                ZARN_VOR_KERNEL_d1(dLog1p, E9HAynn, kMode, Avx<double>,
                                   explog::Log1pD<Avx<double>, explog::Acc::HA, false>)
                    ZARN_VOR_KERNEL_d1(dLog1p, E9EPnnn, kMode, Avx<double>,
                                       explog::Log1pD<Avx<double>, explog::Acc::EP, false>)

                        ZARN_VOR_ISA_END
