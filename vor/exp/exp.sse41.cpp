// Kernels of the exponential for column Y8 (SSE4.1).
#include "vor/exp/exp_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(dExp, Y8LAynn, double, kMode, explog::ExpD<Sse<double>, explog::Acc::LA>)
