// Kernels of the ln(1 + x) for column Y8 (SSE4.1).
#include "vor/log1p/log1p_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLog1p, Y8HAynn, float, kMode, explog::Log1pS<Sse<float>, explog::Acc::HA>)
