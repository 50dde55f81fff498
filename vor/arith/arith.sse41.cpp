// Arithmetic kernels of the SSE4.1 column Y8.
#include "vor/arith/arith_kernels.h"
#include "vor/arith/arith_ops.h"
#include "vor/common/kernel_defs.h"

ZARN_VOR_ISA_BEGIN
namespace arith {
using F = Sse<float>;
using D = Sse<double>;

ZARN_VOR_KERNEL_s2(sAdd, Y8HAynn, kMode, F, AddOp<F>) ZARN_VOR_KERNEL_s2(sSub, Y8HAynn, kMode, F, SubOp<F>)
    ZARN_VOR_KERNEL_s2(sMul, Y8HAynn, kMode, F, MulOp<F>)

    // Zero divisors found by a compare, whatever the dividend.
    ZARN_VOR_KERNEL_d2(dDiv, Y8HAynn, kMode, D, DivOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
        ZARN_VOR_KERNEL_s1(sInv, Y8HAynn, kMode, F, InvOp<F, DivMethod::kHardware, ZeroTest::kCompare>)

} // namespace arith
ZARN_VOR_ISA_END
