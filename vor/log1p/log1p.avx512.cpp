// Kernels of the ln(1 + x) for column Z0 (AVX-512).
#include "vor/log1p/log1p_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLog1p, Z0LAynn, float, kMode, explog::Log1pS<Avx512<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sLog1p, Z0HAynn, float, kMode, explog::Log1pS<Avx512<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLog1p, Z0EPnnn, float, kMode, explog::Log1pS<Avx512<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, Z0LAynn, double, kMode, explog::Log1pD<Avx512<double>, explog::Acc::LA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, Z0HAynn, double, kMode, explog::Log1pD<Avx512<double>, explog::Acc::HA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLog1p, Z0EPnnn, double, kMode, explog::Log1pD<Avx512<double>, explog::Acc::EP, false>)
