// Kernels of the power with a scalar exponent for column L9 (AVX2 with FMA).
#include "vor/powx/powx_kernel.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Builds the L9 power kernels on the same Avx traits as E9, so the column argument is what steers
// their shortcuts to L9 targets. The row decides which shortcuts apply: b = 3 is two
// multiplications in LA and EP but takes the general path in HA, and b = 1/3 reaches Cbrt in EP
// alone.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_POWX_KERNEL_d(L9LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_L9, false, ZARN_VOR_ROW_HA, kMode, Avx<double>)
    ZARN_VOR_POWX_KERNEL_d(L9HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_L9, false, ZARN_VOR_ROW_HA, kMode, Avx<double>)
        ZARN_VOR_POWX_KERNEL_d(L9EPnnn, ZARN_VOR_ROW_EP, ZARN_VOR_COL_L9, false, ZARN_VOR_ROW_HA, kMode, Avx<double>)
            ZARN_VOR_POWX_KERNEL_s(L9LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_L9, false, ZARN_VOR_ROW_HA, kMode, Avx<float>)
                ZARN_VOR_POWX_KERNEL_s(L9HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_L9, false, ZARN_VOR_ROW_HA, kMode,
                                       Avx<float>) ZARN_VOR_POWX_KERNEL_s(L9EPnnn, ZARN_VOR_ROW_EP, ZARN_VOR_COL_L9,
                                                                          false, ZARN_VOR_ROW_HA, kMode, Avx<float>)

                    ZARN_VOR_ISA_END
