// Kernel and cost tables of Ln, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/exp/explog_kernels.h"
#include "vor/tables/table_builder.h"

using namespace zarn::vor::tables;

namespace {
// Gives Ln a kernel and a cost for each of its 27 row and column pairs, separately for single and
// double precision, and feeds each list to the table macro. In single precision, row HA has a
// distinct kernel in each column. LA and EP each share one kernel between U8 and Y8, at different
// costs: 10.95 and 10.35 in LA. Costs from E7 on keep the ratios 0.85 for LA and 0.7 for EP
// against HA, which the double precision list does not.
constexpr Slot<zarn_vor_s1_kernel> slots_sLn[] = {
    {LA, EX, &zarn_vor_kernel_sLn_EXHAynn, 31.08f},
    {LA, E2, &zarn_vor_kernel_sLn_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sLn_E7LAynn, 16.18f},
    {LA, U8, &zarn_vor_kernel_sLn_U8LAynn, 10.95f},
    {LA, Y8, &zarn_vor_kernel_sLn_U8LAynn, 10.35f},
    {LA, H8, &zarn_vor_kernel_sLn_H8LAynn, 7.021f},
    {LA, E9, &zarn_vor_kernel_sLn_E9LAynn, 5.712f},
    {LA, L9, &zarn_vor_kernel_sLn_L9LAynn, 2.975f},
    {LA, Z0, &zarn_vor_kernel_sLn_Z0LAynn, 1.987f},
    {HA, EX, &zarn_vor_kernel_sLn_EXHAynn, 31.08f},
    {HA, E2, &zarn_vor_kernel_sLn_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sLn_E7HAynn, 19.04f},
    {HA, U8, &zarn_vor_kernel_sLn_U8HAynn, 12.88f},
    {HA, Y8, &zarn_vor_kernel_sLn_Y8HAynn, 12.18f},
    {HA, H8, &zarn_vor_kernel_sLn_H8HAynn, 8.26f},
    {HA, E9, &zarn_vor_kernel_sLn_E9HAynn, 6.72f},
    {HA, L9, &zarn_vor_kernel_sLn_L9HAynn, 3.5f},
    {HA, Z0, &zarn_vor_kernel_sLn_Z0HAynn, 2.338f},
    {EP, EX, &zarn_vor_kernel_sLn_EXHAynn, 31.08f},
    {EP, E2, &zarn_vor_kernel_sLn_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sLn_E7EPnnn, 13.33f},
    {EP, U8, &zarn_vor_kernel_sLn_U8EPnnn, 9.016f},
    {EP, Y8, &zarn_vor_kernel_sLn_U8EPnnn, 8.526f},
    {EP, H8, &zarn_vor_kernel_sLn_H8EPnnn, 5.782f},
    {EP, E9, &zarn_vor_kernel_sLn_E9EPnnn, 4.704f},
    {EP, L9, &zarn_vor_kernel_sLn_L9EPnnn, 2.45f},
    {EP, Z0, &zarn_vor_kernel_sLn_Z0EPnnn, 1.637f},
};
}  // namespace
// Works on slots_sLn alone, whose cost ratios should not be assumed for the list that follows.
ZARN_VOR_DEFINE_TABLES(sLn, zarn_vor_s1_kernel, slots_sLn)

namespace {
// LA and EP costs are twice their single precision values from E7 on, up to rounding, but the HA
// and EX costs are not: EX is 29.75 here against 31.08 there. As a result the cheapest row changes
// with the column. In U8, HA costs 17.7 and EP 18.03; in Y8, EP is lower with 17.05 against 17.54.
// LA also takes the E7HA kernel for E7, U8 and Y8, so that kernel fills seven slots.
constexpr Slot<zarn_vor_d1_kernel> slots_dLn[] = {
    {LA, EX, &zarn_vor_kernel_dLn_EXHAynn, 29.75f},
    {LA, E2, &zarn_vor_kernel_dLn_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dLn_E7HAynn, 32.37f},
    {LA, U8, &zarn_vor_kernel_dLn_E7HAynn, 21.9f},
    {LA, Y8, &zarn_vor_kernel_dLn_E7HAynn, 20.71f},
    {LA, H8, &zarn_vor_kernel_dLn_H8LAynn, 14.04f},
    {LA, E9, &zarn_vor_kernel_dLn_E9LAynn, 11.42f},
    {LA, L9, &zarn_vor_kernel_dLn_L9LAynn, 5.95f},
    {LA, Z0, &zarn_vor_kernel_dLn_Z0LAynn, 3.975f},
    {HA, EX, &zarn_vor_kernel_dLn_EXHAynn, 29.75f},
    {HA, E2, &zarn_vor_kernel_dLn_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dLn_E7HAynn, 30.29f},
    {HA, U8, &zarn_vor_kernel_dLn_E7HAynn, 17.7f},
    {HA, Y8, &zarn_vor_kernel_dLn_E7HAynn, 17.54f},
    {HA, H8, &zarn_vor_kernel_dLn_E7HAynn, 15.46f},
    {HA, E9, &zarn_vor_kernel_dLn_E9HAynn, 8.92f},
    {HA, L9, &zarn_vor_kernel_dLn_L9HAynn, 6.08f},
    {HA, Z0, &zarn_vor_kernel_dLn_Z0HAynn, 2.29f},
    {EP, EX, &zarn_vor_kernel_dLn_EXHAynn, 29.75f},
    {EP, E2, &zarn_vor_kernel_dLn_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dLn_E7EPnnn, 26.66f},
    {EP, U8, &zarn_vor_kernel_dLn_E7EPnnn, 18.03f},
    {EP, Y8, &zarn_vor_kernel_dLn_E7EPnnn, 17.05f},
    {EP, H8, &zarn_vor_kernel_dLn_E7EPnnn, 11.56f},
    {EP, E9, &zarn_vor_kernel_dLn_E9EPnnn, 9.408f},
    {EP, L9, &zarn_vor_kernel_dLn_L9EPnnn, 4.9f},
    {EP, Z0, &zarn_vor_kernel_dLn_Z0EPnnn, 3.273f},
};
}  // namespace
// Placed at global scope, outside the unnamed namespace, while the array it names stays local to
// this source file.
ZARN_VOR_DEFINE_TABLES(dLn, zarn_vor_d1_kernel, slots_dLn)
