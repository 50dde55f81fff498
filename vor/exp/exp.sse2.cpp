// Kernels of the exponential for columns EX, E2 and E7 (SSE2).
#include "vor/exp/exp_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sExp, EXHAynn, float, kMode, explog::ExpS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, E2HAynn, float, kMode, explog::ExpS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, E7HAynn, float, kMode, explog::ExpS<Sse<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, E7LAynn, float, kMode, explog::ExpS<Sse<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, E7EPnnn, float, kMode, explog::ExpS<Sse<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dExp, EXHAynn, double, kMode, explog::ExpD<Sse<double>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, E2HAynn, double, kMode, explog::ExpD<Sse<double>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, E7HAynn, double, kMode, explog::ExpD<Sse<double>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, E7LAynn, double, kMode, explog::ExpD<Sse<double>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, E7EPnnn, double, kMode, explog::ExpD<Sse<double>, explog::Acc::EP>)
