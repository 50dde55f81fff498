// Arithmetic kernels of the SSSE3 column U8.
#include "vor/arith/arith_kernels.h"
#include "vor/arith/arith_ops.h"
#include "vor/common/kernel_defs.h"

ZARN_VOR_ISA_BEGIN
namespace arith {
using F = Sse<float>;
using D = Sse<double>;

ZARN_VOR_KERNEL_s2(sAdd, U8HAynn, kMode, F, AddOp<F>) ZARN_VOR_KERNEL_d2(dAdd, U8HAynn, kMode, D, AddOp<D>)
    ZARN_VOR_KERNEL_s2(sSub, U8HAynn, kMode, F, SubOp<F>) ZARN_VOR_KERNEL_d2(dSub, U8HAynn, kMode, D, SubOp<D>)
        ZARN_VOR_KERNEL_s2(sMul, U8HAynn, kMode, F, MulOp<F>) ZARN_VOR_KERNEL_d2(dMul, U8HAynn, kMode, D, MulOp<D>)

    // Zero divisors found by a compare, whatever the dividend.
    ZARN_VOR_KERNEL_s2(sDiv, U8HAynn, kMode, F, DivOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
        ZARN_VOR_KERNEL_d2(dDiv, U8LAynn, kMode, D, DivOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
            ZARN_VOR_KERNEL_d2(dDiv, U8EPnnn, kMode, D, DivOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)

} // namespace arith
ZARN_VOR_ISA_END
