// Kernels of the exponential for column Z0 (AVX-512).
#include "vor/exp/exp_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sExp, Z0LAynn, float, kMode, explog::ExpS<Avx512<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, Z0HAynn, float, kMode, explog::ExpS<Avx512<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, Z0EPnnn, float, kMode, explog::ExpS<Avx512<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dExp, Z0LAynn, double, kMode, explog::ExpD<Avx512<double>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, Z0HAynn, double, kMode, explog::ExpD<Avx512<double>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, Z0EPnnn, double, kMode, explog::ExpD<Avx512<double>, explog::Acc::EP>)
