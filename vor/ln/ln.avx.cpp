// Kernels of the logarithm for column E9 (AVX).
#include "vor/ln/ln_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sLn, E9LAynn, float, kMode, explog::LnS<Avx<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, E9HAynn, float, kMode, explog::LnS<Avx<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sLn, E9EPnnn, float, kMode, explog::LnS<Avx<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dLn, E9LAynn, double, kMode, explog::LnD<Avx<double>, explog::Acc::LA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLn, E9HAynn, double, kMode, explog::LnD<Avx<double>, explog::Acc::HA, false>)
ZARN_VOR_EXPLOG_KERNEL(dLn, E9EPnnn, double, kMode, explog::LnD<Avx<double>, explog::Acc::EP, false>)
