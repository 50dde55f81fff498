// Kernels of the logarithm for column Y8 (SSE4.1).
#include "vor/ln/ln_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sLn, Y8HAynn, kMode, Sse<float>, explog::LnS<Sse<float>, explog::Acc::HA>)

    ZARN_VOR_ISA_END
