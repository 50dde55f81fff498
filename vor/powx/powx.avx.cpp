// Kernels of the power with a scalar exponent for column E9 (AVX).
#include "vor/powx/powx_kernel.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Defines the scalar-exponent power in both precisions and three classes, with the full list of
// exponent shortcuts. The row and column arguments must agree with the variant name, because they
// form the index into the other functions' kernel tables: a wrong column would send b = 0.5 to
// another column's Sqrt kernel.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_POWX_KERNEL_d(E9LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_E9, false, ZARN_VOR_ROW_HA, kMode, Avx<double>)
    ZARN_VOR_POWX_KERNEL_d(E9HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_E9, false, ZARN_VOR_ROW_HA, kMode, Avx<double>)
        ZARN_VOR_POWX_KERNEL_d(E9EPnnn, ZARN_VOR_ROW_EP, ZARN_VOR_COL_E9, false, ZARN_VOR_ROW_HA, kMode, Avx<double>)
            ZARN_VOR_POWX_KERNEL_s(E9LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_E9, false, ZARN_VOR_ROW_HA, kMode, Avx<float>)
                ZARN_VOR_POWX_KERNEL_s(E9HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_E9, false, ZARN_VOR_ROW_HA, kMode,
                                       Avx<float>) ZARN_VOR_POWX_KERNEL_s(E9EPnnn, ZARN_VOR_ROW_EP, ZARN_VOR_COL_E9,
                                                                          false, ZARN_VOR_ROW_HA, kMode, Avx<float>)

                    ZARN_VOR_ISA_END
