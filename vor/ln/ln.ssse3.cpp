// Kernels of the logarithm for column U8 (SSSE3).
#include "vor/ln/ln_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLn, U8LAynn, float, kMode, explog::LnS<Sse<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, U8HAynn, float, kMode, explog::LnS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, U8EPnnn, float, kMode, explog::LnS<Sse<float>, explog::Acc::EP>)
