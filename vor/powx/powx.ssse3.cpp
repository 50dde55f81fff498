// Kernels of the power with a scalar exponent for column U8 (SSSE3).
#include "vor/powx/powx_kernel.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Builds the U8 power kernels on 128-bit vectors. LA and EP depend on the HA row of their column
// too: for b = -3 they cube each piece of up to 512 elements, then run the HA Inv kernel over it
// in place.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_POWX_KERNEL_d(U8LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_U8, false, ZARN_VOR_ROW_HA, kMode, Sse<double>)
    ZARN_VOR_POWX_KERNEL_d(U8HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_U8, false, ZARN_VOR_ROW_HA, kMode, Sse<double>)
        ZARN_VOR_POWX_KERNEL_d(U8EPnnn, ZARN_VOR_ROW_EP, ZARN_VOR_COL_U8, false, ZARN_VOR_ROW_HA, kMode, Sse<double>)
            ZARN_VOR_POWX_KERNEL_s(U8HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_U8, false, ZARN_VOR_ROW_HA, kMode, Sse<float>)
                ZARN_VOR_POWX_KERNEL_s(U8EPnnn, ZARN_VOR_ROW_EP, ZARN_VOR_COL_U8, false, ZARN_VOR_ROW_HA, kMode,
                                       Sse<float>)

                    ZARN_VOR_ISA_END
