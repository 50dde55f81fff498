// Kernels of the logarithm for column U8 (SSSE3).
#include "vor/ln/ln_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Instantiates only single-precision kernels, whose reduction is integer arithmetic on the bits,
// so neither a table nor a reciprocal estimate affects their results.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLn, U8LAynn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sLn, U8HAynn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sLn, U8EPnnn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::EP>)

            ZARN_VOR_ISA_END
