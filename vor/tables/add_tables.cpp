// Kernel and cost tables of Add, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/arith/arith_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Fills the slot arrays of Add for both precisions and passes each to the table macro. A slot may
// name a kernel of a stricter class than its row, never a looser one: here Z0 uses its LA kernel
// for the LA and EP rows, and L9 its HA kernel for LA but its own EP kernel for EP. HA rows
// therefore hold HA kernels only, a rule to keep when a slot is redirected. Costs fall by row from
// E7 on, so 1.36 in HA becomes 1.156 in LA and 0.952 in EP.
constexpr Slot<zarn_vor_s2_kernel> slots_sAdd[] = {
    {LA, EX, &zarn_vor_kernel_sAdd_EXHAynn, 0.74f},
    {LA, E2, &zarn_vor_kernel_sAdd_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sAdd_E7HAynn, 1.156f},
    {LA, U8, &zarn_vor_kernel_sAdd_U8HAynn, 0.782f},
    {LA, Y8, &zarn_vor_kernel_sAdd_Y8HAynn, 0.7395f},
    {LA, H8, &zarn_vor_kernel_sAdd_H8HAynn, 0.5015f},
    {LA, E9, &zarn_vor_kernel_sAdd_E9HAynn, 0.408f},
    {LA, L9, &zarn_vor_kernel_sAdd_L9HAynn, 0.2125f},
    {LA, Z0, &zarn_vor_kernel_sAdd_Z0LAynn, 0.1419f},
    {HA, EX, &zarn_vor_kernel_sAdd_EXHAynn, 0.74f},
    {HA, E2, &zarn_vor_kernel_sAdd_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sAdd_E7HAynn, 1.36f},
    {HA, U8, &zarn_vor_kernel_sAdd_U8HAynn, 0.92f},
    {HA, Y8, &zarn_vor_kernel_sAdd_Y8HAynn, 0.87f},
    {HA, H8, &zarn_vor_kernel_sAdd_H8HAynn, 0.59f},
    {HA, E9, &zarn_vor_kernel_sAdd_E9HAynn, 0.48f},
    {HA, L9, &zarn_vor_kernel_sAdd_L9HAynn, 0.25f},
    {HA, Z0, &zarn_vor_kernel_sAdd_Z0HAynn, 0.167f},
    {EP, EX, &zarn_vor_kernel_sAdd_EXHAynn, 0.74f},
    {EP, E2, &zarn_vor_kernel_sAdd_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sAdd_E7HAynn, 0.952f},
    {EP, U8, &zarn_vor_kernel_sAdd_U8HAynn, 0.644f},
    {EP, Y8, &zarn_vor_kernel_sAdd_Y8HAynn, 0.609f},
    {EP, H8, &zarn_vor_kernel_sAdd_H8HAynn, 0.413f},
    {EP, E9, &zarn_vor_kernel_sAdd_E9HAynn, 0.336f},
    {EP, L9, &zarn_vor_kernel_sAdd_L9EPnnn, 0.175f},
    {EP, Z0, &zarn_vor_kernel_sAdd_Z0LAynn, 0.1169f},
};
}  // namespace
// Add takes two inputs, hence the s2 kernel type, which must match the element type of the array.
ZARN_VOR_DEFINE_TABLES(sAdd, zarn_vor_s2_kernel, slots_sAdd)

namespace {
// Y8 points to the EX kernel in each row but keeps its own cost, 1.74 against 4.44 in HA, so a
// cost goes with the column and not with the kernel. L9 has a separate kernel for each class,
// while Z0 uses its HA kernel throughout, the reverse of the single-precision choice.
constexpr Slot<zarn_vor_d2_kernel> slots_dAdd[] = {
    {LA, EX, &zarn_vor_kernel_dAdd_EXHAynn, 4.44f},
    {LA, E2, &zarn_vor_kernel_dAdd_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dAdd_E7HAynn, 2.312f},
    {LA, U8, &zarn_vor_kernel_dAdd_U8HAynn, 1.564f},
    {LA, Y8, &zarn_vor_kernel_dAdd_EXHAynn, 1.479f},
    {LA, H8, &zarn_vor_kernel_dAdd_H8HAynn, 1.003f},
    {LA, E9, &zarn_vor_kernel_dAdd_E9HAynn, 0.816f},
    {LA, L9, &zarn_vor_kernel_dAdd_L9LAynn, 0.425f},
    {LA, Z0, &zarn_vor_kernel_dAdd_Z0HAynn, 0.2839f},
    {HA, EX, &zarn_vor_kernel_dAdd_EXHAynn, 4.44f},
    {HA, E2, &zarn_vor_kernel_dAdd_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dAdd_E7HAynn, 2.72f},
    {HA, U8, &zarn_vor_kernel_dAdd_U8HAynn, 1.84f},
    {HA, Y8, &zarn_vor_kernel_dAdd_EXHAynn, 1.74f},
    {HA, H8, &zarn_vor_kernel_dAdd_H8HAynn, 1.18f},
    {HA, E9, &zarn_vor_kernel_dAdd_E9HAynn, 0.96f},
    {HA, L9, &zarn_vor_kernel_dAdd_L9HAynn, 0.5f},
    {HA, Z0, &zarn_vor_kernel_dAdd_Z0HAynn, 0.334f},
    {EP, EX, &zarn_vor_kernel_dAdd_EXHAynn, 4.44f},
    {EP, E2, &zarn_vor_kernel_dAdd_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dAdd_E7HAynn, 1.904f},
    {EP, U8, &zarn_vor_kernel_dAdd_U8HAynn, 1.288f},
    {EP, Y8, &zarn_vor_kernel_dAdd_EXHAynn, 1.218f},
    {EP, H8, &zarn_vor_kernel_dAdd_H8HAynn, 0.826f},
    {EP, E9, &zarn_vor_kernel_dAdd_E9HAynn, 0.672f},
    {EP, L9, &zarn_vor_kernel_dAdd_L9EPnnn, 0.35f},
    {EP, Z0, &zarn_vor_kernel_dAdd_Z0HAynn, 0.2338f},
};
}  // namespace
// Uses the d2 kernel type of the array above; a kernel of another signature would not fit its
// slots.
ZARN_VOR_DEFINE_TABLES(dAdd, zarn_vor_d2_kernel, slots_dAdd)
