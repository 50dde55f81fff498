// Arithmetic kernels of the SSE4.2 column H8.
#include "vor/arith/arith_kernels.h"
#include "vor/arith/arith_ops.h"
#include "vor/common/kernel_defs.h"

// Pairs the 128-bit SSE vector types with the shared operation templates, one macro line per
// kernel. Each line binds a name and variant to a floating-point control policy, a vector type and
// an operation; the loop and the arithmetic come from the macro and the template. LA and EP divide
// through reciprocal methods, HA with the division instruction. Every kernel named here has a row
// of the same name and shape in arith_kernels.h, so the two must change together.
ZARN_VOR_ISA_BEGIN
namespace arith {
using F = Sse<float>;
using D = Sse<double>;

// Signed-one multiply under the caller's MXCSR.
ZARN_VOR_KERNEL_d1(dAbs, H8HAynn, kCaller, D, AbsOp<D, AbsMethod::kMulSignedOne>)

    ZARN_VOR_KERNEL_s2(sAdd, H8HAynn, kMode, F, AddOp<F>) ZARN_VOR_KERNEL_d2(dAdd, H8HAynn, kMode, D, AddOp<D>)
        ZARN_VOR_KERNEL_s2(sSub, H8HAynn, kMode, F, SubOp<F>) ZARN_VOR_KERNEL_d2(dSub, H8HAynn, kMode, D, SubOp<D>)
            ZARN_VOR_KERNEL_s2(sMul, H8HAynn, kMode, F, MulOp<F>) ZARN_VOR_KERNEL_d2(dMul, H8HAynn, kMode, D, MulOp<D>)

    // Single LA and EP test the divisor's bits and skip a NaN dividend.
    ZARN_VOR_KERNEL_s2(sDiv, H8LAynn, kMode, F, DivOp<F, DivMethod::kRcpLA, ZeroTest::kBitsNotNaN>)
        ZARN_VOR_KERNEL_s2(sDiv, H8EPnnn, kMode, F, DivOp<F, DivMethod::kRcpEP, ZeroTest::kBitsNotNaN>)
            ZARN_VOR_KERNEL_s1(sInv, H8LAynn, kMode, F, InvOp<F, DivMethod::kRcpLA, ZeroTest::kBitsNotNaN>)
                ZARN_VOR_KERNEL_s1(sInv, H8EPnnn, kMode, F, InvOp<F, DivMethod::kRcpEP, ZeroTest::kBitsNotNaN>)

    // Double kernels compare, whatever the dividend.
    ZARN_VOR_KERNEL_d2(dDiv, H8LAynn, kMode, D, DivOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
        ZARN_VOR_KERNEL_d2(dDiv, H8HAynn, kMode, D, DivOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
            ZARN_VOR_KERNEL_d2(dDiv, H8EPnnn, kMode, D, DivOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)
                ZARN_VOR_KERNEL_d1(dInv, H8LAynn, kMode, D, InvOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
                    ZARN_VOR_KERNEL_d1(dInv, H8HAynn, kMode, D, InvOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
                        ZARN_VOR_KERNEL_d1(dInv, H8EPnnn, kMode, D, InvOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)

} // namespace arith
// Single Abs and the HA class of single Div and Inv have no H8 instance above and no H8 row in the
// kernel list; the E7 kernels serve this column there.
ZARN_VOR_ISA_END
