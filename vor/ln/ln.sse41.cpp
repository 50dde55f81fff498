// Kernels of the logarithm for column Y8 (SSE4.1).
#include "vor/ln/ln_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLn, Y8HAynn, float, kMode, explog::LnS<Sse<float>, explog::Acc::HA>)
