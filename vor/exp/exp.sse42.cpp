// Kernels of the exponential for column H8 (SSE4.2).
#include "vor/exp/exp_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sExp, H8LAynn, float, kMode, explog::ExpS<Sse<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, H8EPnnn, float, kMode, explog::ExpS<Sse<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dExp, H8LAynn, double, kMode, explog::ExpD<Sse<double>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, H8EPnnn, double, kMode, explog::ExpD<Sse<double>, explog::Acc::EP>)
