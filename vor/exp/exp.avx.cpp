// Kernels of the exponential for column E9 (AVX).
#include "vor/exp/exp_method.h"
#include "vor/exp/explog_kernels.h"

// Instantiates the ExpS and ExpD methods over the 256-bit Avx traits, one kernel per precision and
// accuracy class. The class stands both in the variant name and in the Acc argument, so the two
// must agree.
ZARN_VOR_EXPLOG_KERNEL(sExp, E9LAynn, float, kMode, explog::ExpS<Avx<float>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, E9HAynn, float, kMode, explog::ExpS<Avx<float>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(sExp, E9EPnnn, float, kMode, explog::ExpS<Avx<float>, explog::Acc::EP>)
ZARN_VOR_EXPLOG_KERNEL(dExp, E9LAynn, double, kMode, explog::ExpD<Avx<double>, explog::Acc::LA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, E9HAynn, double, kMode, explog::ExpD<Avx<double>, explog::Acc::HA>)
ZARN_VOR_EXPLOG_KERNEL(dExp, E9EPnnn, double, kMode, explog::ExpD<Avx<double>, explog::Acc::EP>)
