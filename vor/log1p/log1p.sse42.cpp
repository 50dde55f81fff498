// Kernels of the ln(1 + x) for column H8 (SSE4.2).
#include "vor/log1p/log1p_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLog1p, H8LAynn, float, kMode, explog::Log1pS<Sse<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sLog1p, H8EPnnn, float, kMode, explog::Log1pS<Sse<float>, explog::Acc::EP>)
