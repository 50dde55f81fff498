// Kernels of the ln(1 + x) for columns EX, E2 and E7 (SSE2).
// EX and E2 take the table index from a division (no estimate instruction),
// so that they give the same bits on every processor.
#include "vor/log1p/log1p_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLog1p, EXHAynn, float, kCaller, explog::Log1pS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLog1p, E2HAynn, float, kCaller, explog::Log1pS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLog1p, E7HAynn, float, kCaller, explog::Log1pS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, EXHAynn, double, kCaller, explog::Log1pD<Sse<double>, explog::Acc::HA, true>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, E2HAynn, double, kCaller, explog::Log1pD<Sse<double>, explog::Acc::HA, true>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, E7HAynn, double, kCaller, explog::Log1pD<Sse<double>, explog::Acc::HA, false>)
