// Kernels of the power with a scalar exponent for columns EX, E2 and E7 (SSE2).
#include "vor/powx/powx_kernel.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Builds the baseline power kernels, where the flags differ from one line to the next and must be
// kept per variant. Those with limited set to true shortcut just -1, 0.5, -0.5 and 1.5, so b = 2
// runs the general path in double E7HA but one multiplication in double E7LA. Single E7LA takes
// its root targets from row LA, yet -1 still goes to the HA Inv kernel. Columns EX and E2 also
// select the division-based reciprocal, which matters in their single versions.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_POWX_KERNEL_d(EXHAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_EX, true, ZARN_VOR_ROW_HA, kMode, Sse<double>)
    ZARN_VOR_POWX_KERNEL_d(E2HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_E2, true, ZARN_VOR_ROW_HA, kMode, Sse<double>)
        ZARN_VOR_POWX_KERNEL_d(E7LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_E7, false, ZARN_VOR_ROW_HA, kMode, Sse<double>)
            ZARN_VOR_POWX_KERNEL_d(E7HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_E7, true, ZARN_VOR_ROW_HA, kMode, Sse<double>)
                ZARN_VOR_POWX_KERNEL_d(E7EPnnn, ZARN_VOR_ROW_EP, ZARN_VOR_COL_E7, false, ZARN_VOR_ROW_HA, kCaller,
                                       Sse<double>) ZARN_VOR_POWX_KERNEL_s(EXHAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_EX,
                                                                           true, ZARN_VOR_ROW_HA, kMode, Sse<float>)
                    ZARN_VOR_POWX_KERNEL_s(E2HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_E2, false, ZARN_VOR_ROW_HA, kMode,
                                           Sse<float>) ZARN_VOR_POWX_KERNEL_s(E7LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_E7,
                                                                              true, ZARN_VOR_ROW_LA, kMode, Sse<float>)
                        ZARN_VOR_POWX_KERNEL_s(E7HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_E7, true, ZARN_VOR_ROW_HA, kMode,
                                               Sse<float>)

                            ZARN_VOR_ISA_END
