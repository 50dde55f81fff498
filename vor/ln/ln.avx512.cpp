// Kernels of the logarithm for column Z0 (AVX-512).
#include "vor/ln/ln_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLn, Z0LAynn, float, kMode, explog::LnS<Avx512<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, Z0HAynn, float, kMode, explog::LnS<Avx512<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, Z0EPnnn, float, kMode, explog::LnS<Avx512<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dLn, Z0LAynn, double, kMode, explog::LnD<Avx512<double>, explog::Acc::LA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLn, Z0HAynn, double, kMode, explog::LnD<Avx512<double>, explog::Acc::HA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLn, Z0EPnnn, double, kMode, explog::LnD<Avx512<double>, explog::Acc::EP, false>)
