// Kernels of the logarithm for columns EX, E2 and E7 (SSE2).
// EX and E2 take the table index from a division (no estimate instruction),
// so that they give the same bits on every processor.
#include "vor/ln/ln_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLn, EXHAynn, float, kMode, explog::LnS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, E2HAynn, float, kMode, explog::LnS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, E7LAynn, float, kMode, explog::LnS<Sse<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, E7HAynn, float, kMode, explog::LnS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, E7EPnnn, float, kMode, explog::LnS<Sse<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dLn, EXHAynn, double, kMode, explog::LnD<Sse<double>, explog::Acc::HA, true>)
ZARN_VOR_EXPLOG_KERNEL(dLn, E2HAynn, double, kMode, explog::LnD<Sse<double>, explog::Acc::HA, true>)
ZARN_VOR_EXPLOG_KERNEL(dLn, E7HAynn, double, kMode, explog::LnD<Sse<double>, explog::Acc::HA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLn, E7EPnnn, double, kCaller, explog::LnD<Sse<double>, explog::Acc::EP, false>)
