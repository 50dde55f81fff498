// Kernels of the logarithm for column H8 (SSE4.2).
#include "vor/ln/ln_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLn, H8LAynn, float, kMode, explog::LnS<Sse<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, H8HAynn, float, kMode, explog::LnS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, H8EPnnn, float, kMode, explog::LnS<Sse<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dLn, H8LAynn, double, kMode, explog::LnD<Sse<double>, explog::Acc::LA, false>)
