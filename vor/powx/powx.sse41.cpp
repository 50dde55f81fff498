// Kernels of the power with a scalar exponent for column Y8 (SSE4.1).
#include "vor/powx/powx_kernel.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

ZARN_VOR_ISA_BEGIN

ZARN_VOR_POWX_KERNEL_d(Y8LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_Y8, false, ZARN_VOR_ROW_HA, kMode, Sse<double>)
    ZARN_VOR_POWX_KERNEL_s(Y8LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_Y8, false, ZARN_VOR_ROW_HA, kMode, Sse<float>)

        ZARN_VOR_ISA_END
