// Kernel and cost tables of Log1p, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/exp/explog_kernels.h"
#include "vor/tables/table_builder.h"

using namespace zarn::vor::tables;

namespace {
// Records which kernel serves each row and column of Log1p and at what cost, in a single and a
// double precision list that each go to the table macro. In both lists the three rows share the
// E7HA kernel in column E7. The single precision costs there are 18.5, 136.5 and 15.23, so the
// kernel alone does not determine the cost. HA costs follow no fixed ratio to the other rows: HA
// is dearer than LA in U8, 12.95 against 12.51, but cheaper in Y8, 11.23 against 11.83.
constexpr Slot<zarn_vor_s1_kernel> slots_sLog1p[] = {
    {LA, EX, &zarn_vor_kernel_sLog1p_EXHAynn, 153.2f},
    {LA, E2, &zarn_vor_kernel_sLog1p_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sLog1p_E7HAynn, 18.5f},
    {LA, U8, &zarn_vor_kernel_sLog1p_U8LAynn, 12.51f},
    {LA, Y8, &zarn_vor_kernel_sLog1p_U8LAynn, 11.83f},
    {LA, H8, &zarn_vor_kernel_sLog1p_H8LAynn, 8.024f},
    {LA, E9, &zarn_vor_kernel_sLog1p_E9LAynn, 6.528f},
    {LA, L9, &zarn_vor_kernel_sLog1p_L9LAynn, 3.4f},
    {LA, Z0, &zarn_vor_kernel_sLog1p_Z0LAynn, 2.271f},
    {HA, EX, &zarn_vor_kernel_sLog1p_EXHAynn, 153.2f},
    {HA, E2, &zarn_vor_kernel_sLog1p_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sLog1p_E7HAynn, 136.5f},
    {HA, U8, &zarn_vor_kernel_sLog1p_U8HAynn, 12.95f},
    {HA, Y8, &zarn_vor_kernel_sLog1p_U8HAynn, 11.23f},
    {HA, H8, &zarn_vor_kernel_sLog1p_Y8HAynn, 9.08f},
    {HA, E9, &zarn_vor_kernel_sLog1p_E9HAynn, 5.71f},
    {HA, L9, &zarn_vor_kernel_sLog1p_L9HAynn, 4.843f},
    {HA, Z0, &zarn_vor_kernel_sLog1p_Z0HAynn, 1.535f},
    {EP, EX, &zarn_vor_kernel_sLog1p_EXHAynn, 153.2f},
    {EP, E2, &zarn_vor_kernel_sLog1p_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sLog1p_E7HAynn, 15.23f},
    {EP, U8, &zarn_vor_kernel_sLog1p_U8EPnnn, 10.3f},
    {EP, Y8, &zarn_vor_kernel_sLog1p_U8EPnnn, 9.744f},
    {EP, H8, &zarn_vor_kernel_sLog1p_H8EPnnn, 6.608f},
    {EP, E9, &zarn_vor_kernel_sLog1p_E9EPnnn, 5.376f},
    {EP, L9, &zarn_vor_kernel_sLog1p_L9EPnnn, 2.8f},
    {EP, Z0, &zarn_vor_kernel_sLog1p_Z0EPnnn, 1.87f},
};
}  // namespace
// Ties the s1 kernel type to the single precision slots. Any later edit to their costs needs no
// change here as long as the array keeps its name.
ZARN_VOR_DEFINE_TABLES(sLog1p, zarn_vor_s1_kernel, slots_sLog1p)

namespace {
// Costs are regular again in this list: from E7 on, LA is 0.85 and EP 0.7 of HA, so 43.52 in
// column E7 gives 36.99 and 30.46. Each row starts a kernel of its own at U8 and keeps it through
// H8, one column further than the single precision rows do. Don't derive EX from single precision
// by doubling: it is 71.04 here and 153.2 there.
constexpr Slot<zarn_vor_d1_kernel> slots_dLog1p[] = {
    {LA, EX, &zarn_vor_kernel_dLog1p_EXHAynn, 71.04f},
    {LA, E2, &zarn_vor_kernel_dLog1p_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dLog1p_E7HAynn, 36.99f},
    {LA, U8, &zarn_vor_kernel_dLog1p_U8LAynn, 25.02f},
    {LA, Y8, &zarn_vor_kernel_dLog1p_U8LAynn, 23.66f},
    {LA, H8, &zarn_vor_kernel_dLog1p_U8LAynn, 16.05f},
    {LA, E9, &zarn_vor_kernel_dLog1p_E9LAynn, 13.06f},
    {LA, L9, &zarn_vor_kernel_dLog1p_L9LAynn, 6.8f},
    {LA, Z0, &zarn_vor_kernel_dLog1p_Z0LAynn, 4.542f},
    {HA, EX, &zarn_vor_kernel_dLog1p_EXHAynn, 71.04f},
    {HA, E2, &zarn_vor_kernel_dLog1p_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dLog1p_E7HAynn, 43.52f},
    {HA, U8, &zarn_vor_kernel_dLog1p_U8HAynn, 29.44f},
    {HA, Y8, &zarn_vor_kernel_dLog1p_U8HAynn, 27.84f},
    {HA, H8, &zarn_vor_kernel_dLog1p_U8HAynn, 18.88f},
    {HA, E9, &zarn_vor_kernel_dLog1p_E9HAynn, 15.36f},
    {HA, L9, &zarn_vor_kernel_dLog1p_L9HAynn, 8.0f},
    {HA, Z0, &zarn_vor_kernel_dLog1p_Z0HAynn, 5.344f},
    {EP, EX, &zarn_vor_kernel_dLog1p_EXHAynn, 71.04f},
    {EP, E2, &zarn_vor_kernel_dLog1p_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dLog1p_E7HAynn, 30.46f},
    {EP, U8, &zarn_vor_kernel_dLog1p_U8EPnnn, 20.61f},
    {EP, Y8, &zarn_vor_kernel_dLog1p_U8EPnnn, 19.49f},
    {EP, H8, &zarn_vor_kernel_dLog1p_U8EPnnn, 13.22f},
    {EP, E9, &zarn_vor_kernel_dLog1p_E9EPnnn, 10.75f},
    {EP, L9, &zarn_vor_kernel_dLog1p_L9EPnnn, 5.6f},
    {EP, Z0, &zarn_vor_kernel_dLog1p_Z0EPnnn, 3.741f},
};
}  // namespace
// Expects slots in the d1 type. The single precision array uses s1, so the two calls can't swap
// their arguments.
ZARN_VOR_DEFINE_TABLES(dLog1p, zarn_vor_d1_kernel, slots_dLog1p)
