// Kernels of the ln(1 + x) for column U8 (SSSE3).
#include "vor/log1p/log1p_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLog1p, U8LAynn, float, kMode, explog::Log1pS<Sse<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sLog1p, U8HAynn, float, kMode, explog::Log1pS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLog1p, U8EPnnn, float, kMode, explog::Log1pS<Sse<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, U8LAynn, double, kMode, explog::Log1pD<Sse<double>, explog::Acc::LA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, U8HAynn, double, kMode, explog::Log1pD<Sse<double>, explog::Acc::HA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, U8EPnnn, double, kMode, explog::Log1pD<Sse<double>, explog::Acc::EP, false>)
