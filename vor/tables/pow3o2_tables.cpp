// Kernel and cost tables of Pow3o2, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/roots/rootspow_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Describes Pow3o2 to the table macro through two lists of slots, one per precision, each naming a
// kernel and a cost for three rows by nine columns. In single precision each row has its own E7
// kernel and then shares a U8 kernel over a different span: through H8 in LA, Y8 in HA and E9 in
// EP. Within such a span only the cost changes, as in EP, where it drops from 6.44 to 3.36. Adding
// a kernel for one column means editing that slot alone.
constexpr Slot<zarn_vor_s1_kernel> slots_sPow3o2[] = {
    {LA, EX, &zarn_vor_kernel_sPow3o2_EXHAynn, 22.2f},
    {LA, E2, &zarn_vor_kernel_sPow3o2_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sPow3o2_E7LAynn, 11.56f},
    {LA, U8, &zarn_vor_kernel_sPow3o2_U8LAynn, 7.82f},
    {LA, Y8, &zarn_vor_kernel_sPow3o2_U8LAynn, 7.395f},
    {LA, H8, &zarn_vor_kernel_sPow3o2_U8LAynn, 5.015f},
    {LA, E9, &zarn_vor_kernel_sPow3o2_E9LAynn, 4.08f},
    {LA, L9, &zarn_vor_kernel_sPow3o2_L9LAynn, 2.125f},
    {LA, Z0, &zarn_vor_kernel_sPow3o2_Z0LAynn, 1.419f},
    {HA, EX, &zarn_vor_kernel_sPow3o2_EXHAynn, 22.2f},
    {HA, E2, &zarn_vor_kernel_sPow3o2_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sPow3o2_E7HAynn, 13.6f},
    {HA, U8, &zarn_vor_kernel_sPow3o2_U8HAynn, 9.2f},
    {HA, Y8, &zarn_vor_kernel_sPow3o2_U8HAynn, 8.7f},
    {HA, H8, &zarn_vor_kernel_sPow3o2_H8HAynn, 5.9f},
    {HA, E9, &zarn_vor_kernel_sPow3o2_E9HAynn, 4.8f},
    {HA, L9, &zarn_vor_kernel_sPow3o2_L9HAynn, 2.5f},
    {HA, Z0, &zarn_vor_kernel_sPow3o2_Z0HAynn, 1.67f},
    {EP, EX, &zarn_vor_kernel_sPow3o2_EXHAynn, 22.2f},
    {EP, E2, &zarn_vor_kernel_sPow3o2_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sPow3o2_E7EPnnn, 9.52f},
    {EP, U8, &zarn_vor_kernel_sPow3o2_U8EPnnn, 6.44f},
    {EP, Y8, &zarn_vor_kernel_sPow3o2_U8EPnnn, 6.09f},
    {EP, H8, &zarn_vor_kernel_sPow3o2_U8EPnnn, 4.13f},
    {EP, E9, &zarn_vor_kernel_sPow3o2_U8EPnnn, 3.36f},
    {EP, L9, &zarn_vor_kernel_sPow3o2_L9EPnnn, 1.75f},
    {EP, Z0, &zarn_vor_kernel_sPow3o2_Z0EPnnn, 1.169f},
};
}  // namespace
// Has to follow the closing brace above, so that what the macro defines is not placed inside the
// unnamed namespace.
ZARN_VOR_DEFINE_TABLES(sPow3o2, zarn_vor_s1_kernel, slots_sPow3o2)

namespace {
// Sharing is arranged differently here: LA uses its E7 kernel through H8, EP uses its own for E7
// and U8 only, and HA has a separate kernel in each column. The costs carry over from single
// precision by doubling, except for the flat 3.0 in E2: HA/U8 goes from 9.2 to 18.4. LA and EP
// then follow as 0.85 and 0.7 of that, 15.64 and 12.88. Keep both relations in mind when changing
// a single cost.
constexpr Slot<zarn_vor_d1_kernel> slots_dPow3o2[] = {
    {LA, EX, &zarn_vor_kernel_dPow3o2_EXHAynn, 44.4f},
    {LA, E2, &zarn_vor_kernel_dPow3o2_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dPow3o2_E7LAynn, 23.12f},
    {LA, U8, &zarn_vor_kernel_dPow3o2_E7LAynn, 15.64f},
    {LA, Y8, &zarn_vor_kernel_dPow3o2_E7LAynn, 14.79f},
    {LA, H8, &zarn_vor_kernel_dPow3o2_E7LAynn, 10.03f},
    {LA, E9, &zarn_vor_kernel_dPow3o2_E9LAynn, 8.16f},
    {LA, L9, &zarn_vor_kernel_dPow3o2_L9LAynn, 4.25f},
    {LA, Z0, &zarn_vor_kernel_dPow3o2_Z0LAynn, 2.839f},
    {HA, EX, &zarn_vor_kernel_dPow3o2_EXHAynn, 44.4f},
    {HA, E2, &zarn_vor_kernel_dPow3o2_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dPow3o2_E7HAynn, 27.2f},
    {HA, U8, &zarn_vor_kernel_dPow3o2_U8HAynn, 18.4f},
    {HA, Y8, &zarn_vor_kernel_dPow3o2_Y8HAynn, 17.4f},
    {HA, H8, &zarn_vor_kernel_dPow3o2_H8HAynn, 11.8f},
    {HA, E9, &zarn_vor_kernel_dPow3o2_E9HAynn, 9.6f},
    {HA, L9, &zarn_vor_kernel_dPow3o2_L9HAynn, 5.0f},
    {HA, Z0, &zarn_vor_kernel_dPow3o2_Z0HAynn, 3.34f},
    {EP, EX, &zarn_vor_kernel_dPow3o2_EXHAynn, 44.4f},
    {EP, E2, &zarn_vor_kernel_dPow3o2_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dPow3o2_E7EPnnn, 19.04f},
    {EP, U8, &zarn_vor_kernel_dPow3o2_E7EPnnn, 12.88f},
    {EP, Y8, &zarn_vor_kernel_dPow3o2_Y8EPnnn, 12.18f},
    {EP, H8, &zarn_vor_kernel_dPow3o2_H8EPnnn, 8.26f},
    {EP, E9, &zarn_vor_kernel_dPow3o2_E9EPnnn, 6.72f},
    {EP, L9, &zarn_vor_kernel_dPow3o2_L9EPnnn, 3.5f},
    {EP, Z0, &zarn_vor_kernel_dPow3o2_Z0EPnnn, 2.338f},
};
}  // namespace
// Repeats the pattern of the first call with the d1 type and the double precision array; name,
// type and array have to be changed as a set.
ZARN_VOR_DEFINE_TABLES(dPow3o2, zarn_vor_d1_kernel, slots_dPow3o2)
