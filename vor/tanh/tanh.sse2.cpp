// Kernels of the hyperbolic tangent for columns EX, E2 and E7 (SSE2).
#include "vor/tanh/tanh_method.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Instantiates TanhOp on the SSE traits; EX, E2 and E7 differ in name, class and table, not in
// register width. The last template argument turns on a separate table in two kernels: double
// E7LAynn goes to tanh_d_sse_la, and single E7EPnnn to tanh_s_float, which stays in single
// precision instead of widening. That choice is made before the accuracy class is looked at, so
// setting it on an HA kernel would bypass the HA evaluation. There is no double E7 EP kernel, as
// the double table puts E7LAynn there.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_KERNEL_d1(dTanh, EXHAynn, kMode, Sse<double>, rootspow::TanhOp<Sse<double>, rootspow::Acc::HA, false>)
    ZARN_VOR_KERNEL_d1(dTanh, E2HAynn, kMode, Sse<double>, rootspow::TanhOp<Sse<double>, rootspow::Acc::HA, false>)
        ZARN_VOR_KERNEL_d1(dTanh, E7LAynn, kMode, Sse<double>, rootspow::TanhOp<Sse<double>, rootspow::Acc::LA, true>)
            ZARN_VOR_KERNEL_d1(dTanh, E7HAynn, kMode, Sse<double>,
                               rootspow::TanhOp<Sse<double>, rootspow::Acc::HA, false>)
                ZARN_VOR_KERNEL_s1(sTanh, EXHAynn, kMode, Sse<float>,
                                   rootspow::TanhOp<Sse<float>, rootspow::Acc::HA, false>)
                    ZARN_VOR_KERNEL_s1(sTanh, E2HAynn, kMode, Sse<float>,
                                       rootspow::TanhOp<Sse<float>, rootspow::Acc::HA, false>)
                        ZARN_VOR_KERNEL_s1(sTanh, E7LAynn, kMode, Sse<float>,
                                           rootspow::TanhOp<Sse<float>, rootspow::Acc::LA, false>)
                            ZARN_VOR_KERNEL_s1(sTanh, E7HAynn, kMode, Sse<float>,
                                               rootspow::TanhOp<Sse<float>, rootspow::Acc::HA, false>)
                                ZARN_VOR_KERNEL_s1(sTanh, E7EPnnn, kMode, Sse<float>,
                                                   rootspow::TanhOp<Sse<float>, rootspow::Acc::EP, true>)

                                    ZARN_VOR_ISA_END
