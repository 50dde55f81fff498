// Kernels of the power with a scalar exponent for column Z0 (AVX-512).
#include "vor/powx/powx_kernel.h"
#include "vor/common/kernel_defs.h"
#include "vor/roots/rootspow_kernels.h"

// Builds the power kernels on 512-bit vectors, where the double tables are read through the
// AVX-512 branches of the lookup helpers. HA and LA share one general path per precision and
// differ in shortcuts and target slots. In single precision that path widens each vector to two of
// doubles, while EP stays on float lanes.
ZARN_VOR_ISA_BEGIN

ZARN_VOR_POWX_KERNEL_d(Z0LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_Z0, false, ZARN_VOR_ROW_HA, kMode, Avx512<double>)
    ZARN_VOR_POWX_KERNEL_d(Z0HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_Z0, false, ZARN_VOR_ROW_HA, kMode, Avx512<double>)
        ZARN_VOR_POWX_KERNEL_d(Z0EPnnn, ZARN_VOR_ROW_EP, ZARN_VOR_COL_Z0, false, ZARN_VOR_ROW_HA, kMode, Avx512<double>)
            ZARN_VOR_POWX_KERNEL_s(Z0LAynn, ZARN_VOR_ROW_LA, ZARN_VOR_COL_Z0, false, ZARN_VOR_ROW_HA, kMode,
                                   Avx512<float>) ZARN_VOR_POWX_KERNEL_s(Z0HAynn, ZARN_VOR_ROW_HA, ZARN_VOR_COL_Z0,
                                                                         false, ZARN_VOR_ROW_HA, kMode, Avx512<float>)
                ZARN_VOR_POWX_KERNEL_s(Z0EPnnn, ZARN_VOR_ROW_EP, ZARN_VOR_COL_Z0, false, ZARN_VOR_ROW_HA, kMode,
                                       Avx512<float>)

                    ZARN_VOR_ISA_END
