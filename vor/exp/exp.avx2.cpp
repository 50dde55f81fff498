// Kernels of the exponential for column L9 (AVX2 with FMA).
#include "vor/exp/exp_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/exp/explog_kernels.h"

// Builds the L9 kernels from the same Avx traits and method templates as column E9. What changes
// is the table access: with __AVX2__ defined, lookup gathers by index and lookup16 joins two
// eight-entry permutes, choosing between them by bit 3 of the index.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_s1(sExp, L9LAynn, kMode, Avx<float>, explog::ExpS<Avx<float>, explog::Acc::LA>)
    ZARN_VOR_KERNEL_s1(sExp, L9HAynn, kMode, Avx<float>, explog::ExpS<Avx<float>, explog::Acc::HA>)
        ZARN_VOR_KERNEL_s1(sExp, L9EPnnn, kMode, Avx<float>, explog::ExpS<Avx<float>, explog::Acc::EP>)
            ZARN_VOR_KERNEL_d1(dExp, L9LAynn, kMode, Avx<double>, explog::ExpD<Avx<double>, explog::Acc::LA>)
                ZARN_VOR_KERNEL_d1(dExp, L9HAynn, kMode, Avx<double>, explog::ExpD<Avx<double>, explog::Acc::HA>)
                    ZARN_VOR_KERNEL_d1(dExp, L9EPnnn, kMode, Avx<double>, explog::ExpD<Avx<double>, explog::Acc::EP>)

                        ZARN_VOR_ISA_END
