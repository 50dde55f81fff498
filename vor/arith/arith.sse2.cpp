// Arithmetic kernels of the baseline columns EX and E2 and of the SSE
// column E7 (which also serves U8, Y8 and H8 where those have no kernel of
// their own).  SSE2 only.
#include "vor/arith/arith_kernels.h"
#include "vor/arith/arith_ops.h"
#include "vor/common/kernel_defs.h"

ZARN_VOR_ISA_BEGIN
namespace arith {
using F = Sse<float>;
using D = Sse<double>;

// Abs: EX and E2 clear the sign bit, E7 multiplies by the signed one; none
// of them touches MXCSR.
ZARN_VOR_KERNEL_s1(sAbs, EXHAynn, kCaller, F, AbsOp<F, AbsMethod::kClearSign>)
    ZARN_VOR_KERNEL_s1(sAbs, E2HAynn, kCaller, F, AbsOp<F, AbsMethod::kClearSign>)
        ZARN_VOR_KERNEL_s1(sAbs, E7HAynn, kCaller, F, AbsOp<F, AbsMethod::kMulSignedOne>)
            ZARN_VOR_KERNEL_d1(dAbs, EXHAynn, kCaller, D, AbsOp<D, AbsMethod::kClearSign>)
                ZARN_VOR_KERNEL_d1(dAbs, E2HAynn, kCaller, D, AbsOp<D, AbsMethod::kClearSign>)
                    ZARN_VOR_KERNEL_d1(dAbs, E7HAynn, kCaller, D, AbsOp<D, AbsMethod::kMulSignedOne>)

    // Add, Sub, Mul: the double EX kernels (and Sub E2) run under the caller's
    // MXCSR, all others apply the mode.
    ZARN_VOR_KERNEL_s2(sAdd, EXHAynn, kMode, F, AddOp<F>) ZARN_VOR_KERNEL_s2(sAdd, E2HAynn, kMode, F, AddOp<F>)
        ZARN_VOR_KERNEL_s2(sAdd, E7HAynn, kMode, F, AddOp<F>) ZARN_VOR_KERNEL_d2(dAdd, EXHAynn, kCaller, D, AddOp<D>)
            ZARN_VOR_KERNEL_d2(dAdd, E2HAynn, kMode, D, AddOp<D>) ZARN_VOR_KERNEL_d2(dAdd, E7HAynn, kMode, D, AddOp<D>)
                ZARN_VOR_KERNEL_s2(sSub, EXHAynn, kMode, F, SubOp<F>)
                    ZARN_VOR_KERNEL_s2(sSub, E2HAynn, kMode, F, SubOp<F>)
                        ZARN_VOR_KERNEL_s2(sSub, E7HAynn, kMode, F, SubOp<F>)
                            ZARN_VOR_KERNEL_d2(dSub, EXHAynn, kCaller, D, SubOp<D>)
                                ZARN_VOR_KERNEL_d2(dSub, E2HAynn, kCaller, D, SubOp<D>)
                                    ZARN_VOR_KERNEL_d2(dSub, E7HAynn, kMode, D, SubOp<D>)
                                        ZARN_VOR_KERNEL_s2(sMul, EXHAynn, kMode, F, MulOp<F>)
                                            ZARN_VOR_KERNEL_s2(sMul, E2HAynn, kMode, F, MulOp<F>)
                                                ZARN_VOR_KERNEL_s2(sMul, E7HAynn, kMode, F, MulOp<F>)
                                                    ZARN_VOR_KERNEL_d2(dMul, EXHAynn, kCaller, D, MulOp<D>)
                                                        ZARN_VOR_KERNEL_d2(dMul, E2HAynn, kMode, D, MulOp<D>)
                                                            ZARN_VOR_KERNEL_d2(dMul, E7HAynn, kMode, D, MulOp<D>)

    // Div, Inv.  Baseline: hardware division under the caller's MXCSR, zero
    // divisors found by their bits and reported only for a finite dividend.
    ZARN_VOR_KERNEL_s2(sDiv, EXHAynn, kCaller, F, DivOp<F, DivMethod::kHardware, ZeroTest::kBitsFinite>)
        ZARN_VOR_KERNEL_s2(sDiv, E2HAynn, kCaller, F, DivOp<F, DivMethod::kHardware, ZeroTest::kBitsFinite>)
            ZARN_VOR_KERNEL_d2(dDiv, EXHAynn, kCaller, D, DivOp<D, DivMethod::kHardware, ZeroTest::kBitsFinite>)
                ZARN_VOR_KERNEL_d2(dDiv, E2HAynn, kCaller, D, DivOp<D, DivMethod::kHardware, ZeroTest::kBitsFinite>)
                    ZARN_VOR_KERNEL_s1(sInv, EXHAynn, kCaller, F, InvOp<F, DivMethod::kHardware, ZeroTest::kBitsFinite>)
                        ZARN_VOR_KERNEL_s1(sInv, E2HAynn, kCaller, F,
                                           InvOp<F, DivMethod::kHardware, ZeroTest::kBitsFinite>)
                            ZARN_VOR_KERNEL_d1(dInv, EXHAynn, kCaller, D,
                                               InvOp<D, DivMethod::kHardware, ZeroTest::kBitsFinite>)
                                ZARN_VOR_KERNEL_d1(dInv, E2HAynn, kCaller, D,
                                                   InvOp<D, DivMethod::kHardware, ZeroTest::kBitsFinite>)

    // E7 single: HA compares the divisor, LA and EP test its bits; all three
    // skip a NaN dividend.
    ZARN_VOR_KERNEL_s2(sDiv, E7HAynn, kMode, F, DivOp<F, DivMethod::kHardware, ZeroTest::kCompareNotNaN>)
        ZARN_VOR_KERNEL_s2(sDiv, E7LAynn, kMode, F, DivOp<F, DivMethod::kRcpLA, ZeroTest::kBitsNotNaN>)
            ZARN_VOR_KERNEL_s2(sDiv, E7EPnnn, kMode, F, DivOp<F, DivMethod::kRcpEP, ZeroTest::kBitsNotNaN>)
                ZARN_VOR_KERNEL_s1(sInv, E7HAynn, kMode, F, InvOp<F, DivMethod::kHardware, ZeroTest::kCompareNotNaN>)
                    ZARN_VOR_KERNEL_s1(sInv, E7LAynn, kMode, F, InvOp<F, DivMethod::kRcpLA, ZeroTest::kBitsNotNaN>)
                        ZARN_VOR_KERNEL_s1(sInv, E7EPnnn, kMode, F, InvOp<F, DivMethod::kRcpEP, ZeroTest::kBitsNotNaN>)

    // E7 double: HA tests the bits with a finite dividend, LA and EP compare.
    ZARN_VOR_KERNEL_d2(dDiv, E7HAynn, kMode, D, DivOp<D, DivMethod::kHardware, ZeroTest::kBitsFinite>)
        ZARN_VOR_KERNEL_d2(dDiv, E7LAynn, kMode, D, DivOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
            ZARN_VOR_KERNEL_d2(dDiv, E7EPnnn, kMode, D, DivOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)
                ZARN_VOR_KERNEL_d1(dInv, E7HAynn, kMode, D, InvOp<D, DivMethod::kHardware, ZeroTest::kBitsFinite>)
                    ZARN_VOR_KERNEL_d1(dInv, E7LAynn, kMode, D, InvOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
                        ZARN_VOR_KERNEL_d1(dInv, E7EPnnn, kMode, D, InvOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)

} // namespace arith
ZARN_VOR_ISA_END
