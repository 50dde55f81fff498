// Kernel and cost tables of Tanh, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/roots/rootspow_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Lists which Tanh kernel and cost go into each slot, for the builder to check and lay out as
// arrays at compile time. Within a row, columns E7, U8, Y8 and H8 share one SSE2 kernel, and only
// their costs differ, for example 17.68, 11.96, 11.31 and 7.67 in the single HA row. Columns EX
// and E2 hold their HA kernel in every row, which also meets the looser LA and EP bounds.
constexpr Slot<zarn_vor_s1_kernel> slots_sTanh[] = {
    {LA, EX, &zarn_vor_kernel_sTanh_EXHAynn, 28.86f},
    {LA, E2, &zarn_vor_kernel_sTanh_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sTanh_E7LAynn, 15.03f},
    {LA, U8, &zarn_vor_kernel_sTanh_E7LAynn, 10.17f},
    {LA, Y8, &zarn_vor_kernel_sTanh_E7LAynn, 9.614f},
    {LA, H8, &zarn_vor_kernel_sTanh_E7LAynn, 6.519f},
    {LA, E9, &zarn_vor_kernel_sTanh_E9LAynn, 5.304f},
    {LA, L9, &zarn_vor_kernel_sTanh_L9LAynn, 2.762f},
    {LA, Z0, &zarn_vor_kernel_sTanh_Z0LAynn, 1.845f},
    {HA, EX, &zarn_vor_kernel_sTanh_EXHAynn, 28.86f},
    {HA, E2, &zarn_vor_kernel_sTanh_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sTanh_E7HAynn, 17.68f},
    {HA, U8, &zarn_vor_kernel_sTanh_E7HAynn, 11.96f},
    {HA, Y8, &zarn_vor_kernel_sTanh_E7HAynn, 11.31f},
    {HA, H8, &zarn_vor_kernel_sTanh_E7HAynn, 7.67f},
    {HA, E9, &zarn_vor_kernel_sTanh_E9HAynn, 6.24f},
    {HA, L9, &zarn_vor_kernel_sTanh_L9HAynn, 3.25f},
    {HA, Z0, &zarn_vor_kernel_sTanh_Z0HAynn, 2.171f},
    {EP, EX, &zarn_vor_kernel_sTanh_EXHAynn, 28.86f},
    {EP, E2, &zarn_vor_kernel_sTanh_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sTanh_E7EPnnn, 12.38f},
    {EP, U8, &zarn_vor_kernel_sTanh_E7EPnnn, 8.372f},
    {EP, Y8, &zarn_vor_kernel_sTanh_E7EPnnn, 7.917f},
    {EP, H8, &zarn_vor_kernel_sTanh_E7EPnnn, 5.369f},
    {EP, E9, &zarn_vor_kernel_sTanh_E9EPnnn, 4.368f},
    {EP, L9, &zarn_vor_kernel_sTanh_L9EPnnn, 2.275f},
    {EP, Z0, &zarn_vor_kernel_sTanh_Z0EPnnn, 1.52f},
};
}  // namespace
// A null kernel would pass the builder, since it marks a slot as seen by its position and never
// looks at the pointer. Only a missing, repeated or out-of-range slot stops compilation.
ZARN_VOR_DEFINE_TABLES(sTanh, zarn_vor_s1_kernel, slots_sTanh)

namespace {
// Row EP uses LA kernels in E7, U8, Y8, H8 and L9, while E9 and Z0 have EP kernels of their own.
// E7LAynn thus fills eight slots, four in each of rows LA and EP, and a loss of accuracy in it
// would show in both.
constexpr Slot<zarn_vor_d1_kernel> slots_dTanh[] = {
    {LA, EX, &zarn_vor_kernel_dTanh_EXHAynn, 57.72f},
    {LA, E2, &zarn_vor_kernel_dTanh_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dTanh_E7LAynn, 30.06f},
    {LA, U8, &zarn_vor_kernel_dTanh_E7LAynn, 20.33f},
    {LA, Y8, &zarn_vor_kernel_dTanh_E7LAynn, 19.23f},
    {LA, H8, &zarn_vor_kernel_dTanh_E7LAynn, 13.04f},
    {LA, E9, &zarn_vor_kernel_dTanh_E9LAynn, 10.61f},
    {LA, L9, &zarn_vor_kernel_dTanh_L9LAynn, 5.525f},
    {LA, Z0, &zarn_vor_kernel_dTanh_Z0LAynn, 3.691f},
    {HA, EX, &zarn_vor_kernel_dTanh_EXHAynn, 57.72f},
    {HA, E2, &zarn_vor_kernel_dTanh_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dTanh_E7HAynn, 35.36f},
    {HA, U8, &zarn_vor_kernel_dTanh_E7HAynn, 23.92f},
    {HA, Y8, &zarn_vor_kernel_dTanh_E7HAynn, 22.62f},
    {HA, H8, &zarn_vor_kernel_dTanh_E7HAynn, 15.34f},
    {HA, E9, &zarn_vor_kernel_dTanh_E9HAynn, 12.48f},
    {HA, L9, &zarn_vor_kernel_dTanh_L9HAynn, 6.5f},
    {HA, Z0, &zarn_vor_kernel_dTanh_Z0HAynn, 4.342f},
    {EP, EX, &zarn_vor_kernel_dTanh_EXHAynn, 57.72f},
    {EP, E2, &zarn_vor_kernel_dTanh_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dTanh_E7LAynn, 24.75f},
    {EP, U8, &zarn_vor_kernel_dTanh_E7LAynn, 16.74f},
    {EP, Y8, &zarn_vor_kernel_dTanh_E7LAynn, 15.83f},
    {EP, H8, &zarn_vor_kernel_dTanh_E7LAynn, 10.74f},
    {EP, E9, &zarn_vor_kernel_dTanh_E9EPnnn, 8.736f},
    {EP, L9, &zarn_vor_kernel_dTanh_L9LAynn, 4.55f},
    {EP, Z0, &zarn_vor_kernel_dTanh_Z0EPnnn, 3.039f},
};
}  // namespace
// The list and the built result are constexpr, so the arrays are filled during compilation and do
// not depend on the order in which static objects are initialized.
ZARN_VOR_DEFINE_TABLES(dTanh, zarn_vor_d1_kernel, slots_dTanh)
