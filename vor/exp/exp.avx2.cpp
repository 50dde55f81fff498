// Kernels of the exponential for column L9 (AVX2 with FMA).
#include "vor/exp/exp_method.h"
#include "vor/exp/explog_kernels.h"

ZARN_VOR_EXPLOG_KERNEL(sExp, L9LAynn, float, kMode, explog::ExpS<Avx<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, L9HAynn, float, kMode, explog::ExpS<Avx<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, L9EPnnn, float, kMode, explog::ExpS<Avx<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dExp, L9LAynn, double, kMode, explog::ExpD<Avx<double>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, L9HAynn, double, kMode, explog::ExpD<Avx<double>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, L9EPnnn, double, kMode, explog::ExpD<Avx<double>, explog::Acc::EP>)
