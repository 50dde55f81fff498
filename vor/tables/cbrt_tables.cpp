// Kernel and cost tables of Cbrt, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/roots/rootspow_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Lists, for both precisions of Cbrt, which kernel and which cost belong to each pairing of three
// rows with nine columns, then hands each list to the table macro. A list holds 27 slots, one per
// pair, so a new row or column needs a line in both. Columns EX and E2 carry the same HA kernel
// and cost in all three rows. Elsewhere kernels are shared across columns: in row LA, the E7LA
// kernel fills E7 through L9 while its cost falls from 10.4 to 1.912, so a cost belongs to the
// slot and not to the kernel.
constexpr Slot<zarn_vor_s1_kernel> slots_sCbrt[] = {
    {LA, EX, &zarn_vor_kernel_sCbrt_EXHAynn, 19.98f},
    {LA, E2, &zarn_vor_kernel_sCbrt_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sCbrt_E7LAynn, 10.4f},
    {LA, U8, &zarn_vor_kernel_sCbrt_E7LAynn, 7.038f},
    {LA, Y8, &zarn_vor_kernel_sCbrt_E7LAynn, 6.655f},
    {LA, H8, &zarn_vor_kernel_sCbrt_E7LAynn, 4.513f},
    {LA, E9, &zarn_vor_kernel_sCbrt_E7LAynn, 3.672f},
    {LA, L9, &zarn_vor_kernel_sCbrt_E7LAynn, 1.912f},
    {LA, Z0, &zarn_vor_kernel_sCbrt_Z0LAynn, 1.278f},
    {HA, EX, &zarn_vor_kernel_sCbrt_EXHAynn, 19.98f},
    {HA, E2, &zarn_vor_kernel_sCbrt_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sCbrt_E7HAynn, 12.24f},
    {HA, U8, &zarn_vor_kernel_sCbrt_U8HAynn, 8.28f},
    {HA, Y8, &zarn_vor_kernel_sCbrt_U8HAynn, 7.83f},
    {HA, H8, &zarn_vor_kernel_sCbrt_U8HAynn, 5.31f},
    {HA, E9, &zarn_vor_kernel_sCbrt_E9HAynn, 4.32f},
    {HA, L9, &zarn_vor_kernel_sCbrt_L9HAynn, 2.25f},
    {HA, Z0, &zarn_vor_kernel_sCbrt_Z0HAynn, 1.503f},
    {EP, EX, &zarn_vor_kernel_sCbrt_EXHAynn, 19.98f},
    {EP, E2, &zarn_vor_kernel_sCbrt_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sCbrt_E7EPnnn, 8.568f},
    {EP, U8, &zarn_vor_kernel_sCbrt_E7EPnnn, 5.796f},
    {EP, Y8, &zarn_vor_kernel_sCbrt_E7EPnnn, 5.481f},
    {EP, H8, &zarn_vor_kernel_sCbrt_E7EPnnn, 3.717f},
    {EP, E9, &zarn_vor_kernel_sCbrt_E7EPnnn, 3.024f},
    {EP, L9, &zarn_vor_kernel_sCbrt_E7EPnnn, 1.575f},
    {EP, Z0, &zarn_vor_kernel_sCbrt_Z0EPnnn, 1.052f},
};
}  // namespace
// Stands after the unnamed namespace closes but in the same source file, because slots_sCbrt has
// internal linkage and can't be named from another one.
ZARN_VOR_DEFINE_TABLES(sCbrt, zarn_vor_s1_kernel, slots_sCbrt)

namespace {
// Outside column E2, which stays at 3.0, costs are twice the single precision ones, up to
// rounding: HA/E7 is 24.48 against 12.24. From E7 on, LA is 0.85 and EP 0.7 of the HA cost, so
// 24.48 gives 20.81 and 17.14. A change to one HA cost therefore leaves two other rows to adjust.
// Row EP borrows the E7LA kernel for E7 through H8 and has EP kernels from E9 on.
constexpr Slot<zarn_vor_d1_kernel> slots_dCbrt[] = {
    {LA, EX, &zarn_vor_kernel_dCbrt_EXHAynn, 39.96f},
    {LA, E2, &zarn_vor_kernel_dCbrt_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dCbrt_E7LAynn, 20.81f},
    {LA, U8, &zarn_vor_kernel_dCbrt_E7LAynn, 14.08f},
    {LA, Y8, &zarn_vor_kernel_dCbrt_E7LAynn, 13.31f},
    {LA, H8, &zarn_vor_kernel_dCbrt_E7LAynn, 9.027f},
    {LA, E9, &zarn_vor_kernel_dCbrt_E9LAynn, 7.344f},
    {LA, L9, &zarn_vor_kernel_dCbrt_L9LAynn, 3.825f},
    {LA, Z0, &zarn_vor_kernel_dCbrt_Z0LAynn, 2.555f},
    {HA, EX, &zarn_vor_kernel_dCbrt_EXHAynn, 39.96f},
    {HA, E2, &zarn_vor_kernel_dCbrt_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dCbrt_E7HAynn, 24.48f},
    {HA, U8, &zarn_vor_kernel_dCbrt_U8HAynn, 16.56f},
    {HA, Y8, &zarn_vor_kernel_dCbrt_U8HAynn, 15.66f},
    {HA, H8, &zarn_vor_kernel_dCbrt_U8HAynn, 10.62f},
    {HA, E9, &zarn_vor_kernel_dCbrt_E9HAynn, 8.64f},
    {HA, L9, &zarn_vor_kernel_dCbrt_L9HAynn, 4.5f},
    {HA, Z0, &zarn_vor_kernel_dCbrt_Z0HAynn, 3.006f},
    {EP, EX, &zarn_vor_kernel_dCbrt_EXHAynn, 39.96f},
    {EP, E2, &zarn_vor_kernel_dCbrt_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dCbrt_E7LAynn, 17.14f},
    {EP, U8, &zarn_vor_kernel_dCbrt_E7LAynn, 11.59f},
    {EP, Y8, &zarn_vor_kernel_dCbrt_E7LAynn, 10.96f},
    {EP, H8, &zarn_vor_kernel_dCbrt_E7LAynn, 7.434f},
    {EP, E9, &zarn_vor_kernel_dCbrt_E9EPnnn, 6.048f},
    {EP, L9, &zarn_vor_kernel_dCbrt_L9EPnnn, 3.15f},
    {EP, Z0, &zarn_vor_kernel_dCbrt_Z0EPnnn, 2.104f},
};
}  // namespace
// The kernel type given here matches the Slot argument of slots_dCbrt; change the two together.
ZARN_VOR_DEFINE_TABLES(dCbrt, zarn_vor_d1_kernel, slots_dCbrt)
