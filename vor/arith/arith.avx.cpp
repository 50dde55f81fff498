// Arithmetic kernels of the AVX column E9.
#include "vor/arith/arith_kernels.h"
#include "vor/arith/arith_ops.h"
#include "vor/common/kernel_defs.h"

// Defines the single- and double-precision absolute value, add, subtract, multiply, divide and
// inverse kernels of this column by instantiation alone: each macro line joins a kernel name, a
// slot, a floating-point environment, a vector type (F or D) and an operation type. Absolute
// value, add, subtract and multiply fill just the HA slot. Divide and inverse fill three, and
// there the slot must agree with the method: LA with kRcpLA, HA with kHardware, EP with kRcpEP.
// Absolute value is the one operation run under kCaller; the others take kMode, so the two are not
// interchangeable when a line is copied.
ZARN_VOR_ISA_BEGIN
namespace arith {
using F = Avx<float>;
using D = Avx<double>;

// Signed-one multiply under the caller's MXCSR.
ZARN_VOR_KERNEL_s1(sAbs, E9HAynn, kCaller, F, AbsOp<F, AbsMethod::kMulSignedOne>)
    ZARN_VOR_KERNEL_d1(dAbs, E9HAynn, kCaller, D, AbsOp<D, AbsMethod::kMulSignedOne>)

        ZARN_VOR_KERNEL_s2(sAdd, E9HAynn, kMode, F, AddOp<F>) ZARN_VOR_KERNEL_d2(dAdd, E9HAynn, kMode, D, AddOp<D>)
            ZARN_VOR_KERNEL_s2(sSub, E9HAynn, kMode, F, SubOp<F>) ZARN_VOR_KERNEL_d2(dSub, E9HAynn, kMode, D, SubOp<D>)
                ZARN_VOR_KERNEL_s2(sMul, E9HAynn, kMode, F, MulOp<F>)
                    ZARN_VOR_KERNEL_d2(dMul, E9HAynn, kMode, D, MulOp<D>)

    // Zero divisors found by a compare, whatever the dividend.
    ZARN_VOR_KERNEL_s2(sDiv, E9LAynn, kMode, F, DivOp<F, DivMethod::kRcpLA, ZeroTest::kCompare>)
        ZARN_VOR_KERNEL_s2(sDiv, E9HAynn, kMode, F, DivOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
            ZARN_VOR_KERNEL_s2(sDiv, E9EPnnn, kMode, F, DivOp<F, DivMethod::kRcpEP, ZeroTest::kCompare>)
                ZARN_VOR_KERNEL_d2(dDiv, E9LAynn, kMode, D, DivOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
                    ZARN_VOR_KERNEL_d2(dDiv, E9HAynn, kMode, D, DivOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
                        ZARN_VOR_KERNEL_d2(dDiv, E9EPnnn, kMode, D, DivOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)
                            ZARN_VOR_KERNEL_s1(sInv, E9LAynn, kMode, F, InvOp<F, DivMethod::kRcpLA, ZeroTest::kCompare>)
                                ZARN_VOR_KERNEL_s1(sInv, E9HAynn, kMode, F,
                                                   InvOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
                                    ZARN_VOR_KERNEL_s1(sInv, E9EPnnn, kMode, F,
                                                       InvOp<F, DivMethod::kRcpEP, ZeroTest::kCompare>)
                                        ZARN_VOR_KERNEL_d1(dInv, E9LAynn, kMode, D,
                                                           InvOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
                                            ZARN_VOR_KERNEL_d1(dInv, E9HAynn, kMode, D,
                                                               InvOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
                                                ZARN_VOR_KERNEL_d1(dInv, E9EPnnn, kMode, D,
                                                                   InvOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)

} // namespace arith
// Pairs with ZARN_VOR_ISA_BEGIN and, like it, stands outside namespace arith, so the aliases and
// the kernels all lie between the two. A kernel added to this column goes above the closing brace,
// where F and D are still visible.
ZARN_VOR_ISA_END
