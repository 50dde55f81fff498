// Arithmetic kernels of the AVX2 + FMA column L9.
#include "vor/arith/arith_kernels.h"
#include "vor/arith/arith_ops.h"
#include "vor/common/kernel_defs.h"

ZARN_VOR_ISA_BEGIN
namespace arith {
using F = Avx<float>;
using D = Avx<double>;

// (x AND 0x7F..F) + 0 under the mode's flush-to-zero setting.
ZARN_VOR_KERNEL_s1(sAbs, L9HAynn, kMode, F, AbsOp<F, AbsMethod::kAndPlusZero>)
ZARN_VOR_KERNEL_d1(dAbs, L9HAynn, kMode, D, AbsOp<D, AbsMethod::kAndPlusZero>)

// The LA and EP slots computing the same exact result.
ZARN_VOR_KERNEL_s2(sAdd, L9HAynn, kMode, F, AddOp<F>)
ZARN_VOR_KERNEL_s2(sAdd, L9EPnnn, kMode, F, AddOp<F>)
ZARN_VOR_KERNEL_d2(dAdd, L9LAynn, kMode, D, AddOp<D>)
ZARN_VOR_KERNEL_d2(dAdd, L9HAynn, kMode, D, AddOp<D>)
ZARN_VOR_KERNEL_d2(dAdd, L9EPnnn, kMode, D, AddOp<D>)
ZARN_VOR_KERNEL_s2(sSub, L9LAynn, kMode, F, SubOp<F>)
ZARN_VOR_KERNEL_s2(sSub, L9HAynn, kMode, F, SubOp<F>)
ZARN_VOR_KERNEL_d2(dSub, L9HAynn, kMode, D, SubOp<D>)
ZARN_VOR_KERNEL_d2(dSub, L9EPnnn, kMode, D, SubOp<D>)
ZARN_VOR_KERNEL_s2(sMul, L9HAynn, kMode, F, MulOp<F>)
ZARN_VOR_KERNEL_d2(dMul, L9LAynn, kMode, D, MulOp<D>)
ZARN_VOR_KERNEL_d2(dMul, L9HAynn, kMode, D, MulOp<D>)

// Zero divisors found by a compare, whatever the dividend.
ZARN_VOR_KERNEL_s2(sDiv, L9LAynn, kMode, F, DivOp<F, DivMethod::kRcpLA, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s2(sDiv, L9HAynn, kMode, F, DivOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s2(sDiv, L9EPnnn, kMode, F, DivOp<F, DivMethod::kRcpEP, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d2(dDiv, L9LAynn, kMode, D, DivOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d2(dDiv, L9HAynn, kMode, D, DivOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d2(dDiv, L9EPnnn, kMode, D, DivOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s1(sInv, L9LAynn, kMode, F, InvOp<F, DivMethod::kRcpLA, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s1(sInv, L9HAynn, kMode, F, InvOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s1(sInv, L9EPnnn, kMode, F, InvOp<F, DivMethod::kRcpEP, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d1(dInv, L9LAynn, kMode, D, InvOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d1(dInv, L9HAynn, kMode, D, InvOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d1(dInv, L9EPnnn, kMode, D, InvOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)

}  // namespace arith
ZARN_VOR_ISA_END
