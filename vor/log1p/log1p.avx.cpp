// Kernels of the ln(1 + x) for column E9 (AVX).
#include "vor/log1p/log1p_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLog1p, E9LAynn, float, kMode, explog::Log1pS<Avx<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sLog1p, E9HAynn, float, kMode, explog::Log1pS<Avx<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLog1p, E9EPnnn, float, kMode, explog::Log1pS<Avx<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, E9LAynn, double, kMode, explog::Log1pD<Avx<double>, explog::Acc::LA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, E9HAynn, double, kMode, explog::Log1pD<Avx<double>, explog::Acc::HA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, E9EPnnn, double, kMode, explog::Log1pD<Avx<double>, explog::Acc::EP, false>)
