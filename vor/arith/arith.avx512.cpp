// Arithmetic kernels of the AVX-512 column Z0.
#include "vor/arith/arith_kernels.h"
#include "vor/arith/arith_ops.h"
#include "vor/common/kernel_defs.h"

ZARN_VOR_ISA_BEGIN
namespace arith {
using F = Avx512<float>;
using D = Avx512<double>;

// (x AND 0x7F..F) + 0 under the mode's flush-to-zero setting.
ZARN_VOR_KERNEL_s1(sAbs, Z0HAynn, kMode, F, AbsOp<F, AbsMethod::kAndPlusZero>)
    ZARN_VOR_KERNEL_d1(dAbs, Z0HAynn, kMode, D, AbsOp<D, AbsMethod::kAndPlusZero>)

    // The LA and EP slots computing the same exact result.
    ZARN_VOR_KERNEL_s2(sAdd, Z0LAynn, kMode, F, AddOp<F>) ZARN_VOR_KERNEL_s2(sAdd, Z0HAynn, kMode, F, AddOp<F>)
        ZARN_VOR_KERNEL_d2(dAdd, Z0HAynn, kMode, D, AddOp<D>) ZARN_VOR_KERNEL_s2(sSub, Z0LAynn, kMode, F, SubOp<F>)
            ZARN_VOR_KERNEL_s2(sSub, Z0HAynn, kMode, F, SubOp<F>) ZARN_VOR_KERNEL_d2(dSub, Z0HAynn, kMode, D, SubOp<D>)
                ZARN_VOR_KERNEL_s2(sMul, Z0HAynn, kMode, F, MulOp<F>)
                    ZARN_VOR_KERNEL_d2(dMul, Z0HAynn, kMode, D, MulOp<D>)
                        ZARN_VOR_KERNEL_d2(dMul, Z0EPnnn, kMode, D, MulOp<D>)

    // Zero divisors found by a compare, whatever the dividend.  Every class
    // divides with the division instruction (correctly rounded, so within every
    // class's bound): on the AVX-512 processor measured (AMD Zen 5, n = 1,000)
    // it runs at about 1.6 times the rate of the mantissa method of HA
    // (arith_ops.h) and 1.3 times that of the reciprocal-estimate methods of
    // LA and EP, which stay available for processors where it is slow.
    ZARN_VOR_KERNEL_s2(sDiv, Z0LAynn, kMode, F, DivOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
        ZARN_VOR_KERNEL_s2(sDiv, Z0HAynn, kMode, F, DivOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
            ZARN_VOR_KERNEL_s2(sDiv, Z0EPnnn, kMode, F, DivOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
                ZARN_VOR_KERNEL_d2(dDiv, Z0LAynn, kMode, D, DivOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
                    ZARN_VOR_KERNEL_d2(dDiv, Z0HAynn, kMode, D, DivOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
                        ZARN_VOR_KERNEL_d2(dDiv, Z0EPnnn, kMode, D, DivOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
                            ZARN_VOR_KERNEL_s1(sInv, Z0HAynn, kMode, F,
                                               InvOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
                                ZARN_VOR_KERNEL_s1(sInv, Z0EPnnn, kMode, F,
                                                   InvOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
                                    ZARN_VOR_KERNEL_d1(dInv, Z0HAynn, kMode, D,
                                                       InvOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
                                        ZARN_VOR_KERNEL_d1(dInv, Z0EPnnn, kMode, D,
                                                           InvOp<D, DivMethod::kHardware, ZeroTest::kCompare>)

} // namespace arith
ZARN_VOR_ISA_END
