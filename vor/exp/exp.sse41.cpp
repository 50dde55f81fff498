// Kernels of the exponential for column Y8 (SSE4.1).
#include "vor/exp/exp_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dExp, Y8LAynn, kMode, Sse<double>, explog::ExpD<Sse<double>, explog::Acc::LA>)

    ZARN_VOR_ISA_END
