// Kernel and cost tables of InvSqrt, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/roots/rootspow_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Holds the kernel and cost choices for InvSqrt as two constant lists, each passed to the table
// macro as soon as it is complete. Function addresses and float literals are constant expressions,
// so the constexpr arrays are built by the compiler and need no start-up code. Rows LA and EP
// stretch their E7 kernel through H8, while HA stops at Y8 and has an H8 kernel. EP/L9 takes the
// L9LA kernel, so that kernel sits in two rows, with costs of 0.68 and 0.56.
constexpr Slot<zarn_vor_s1_kernel> slots_sInvSqrt[] = {
    {LA, EX, &zarn_vor_kernel_sInvSqrt_EXHAynn, 7.104f},
    {LA, E2, &zarn_vor_kernel_sInvSqrt_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sInvSqrt_E7LAynn, 3.699f},
    {LA, U8, &zarn_vor_kernel_sInvSqrt_E7LAynn, 2.502f},
    {LA, Y8, &zarn_vor_kernel_sInvSqrt_E7LAynn, 2.366f},
    {LA, H8, &zarn_vor_kernel_sInvSqrt_E7LAynn, 1.605f},
    {LA, E9, &zarn_vor_kernel_sInvSqrt_E9LAynn, 1.306f},
    {LA, L9, &zarn_vor_kernel_sInvSqrt_L9LAynn, 0.68f},
    {LA, Z0, &zarn_vor_kernel_sInvSqrt_Z0LAynn, 0.4542f},
    {HA, EX, &zarn_vor_kernel_sInvSqrt_EXHAynn, 7.104f},
    {HA, E2, &zarn_vor_kernel_sInvSqrt_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sInvSqrt_E7HAynn, 4.352f},
    {HA, U8, &zarn_vor_kernel_sInvSqrt_E7HAynn, 2.944f},
    {HA, Y8, &zarn_vor_kernel_sInvSqrt_E7HAynn, 2.784f},
    {HA, H8, &zarn_vor_kernel_sInvSqrt_H8HAynn, 1.888f},
    {HA, E9, &zarn_vor_kernel_sInvSqrt_E9HAynn, 1.536f},
    {HA, L9, &zarn_vor_kernel_sInvSqrt_L9HAynn, 0.8f},
    {HA, Z0, &zarn_vor_kernel_sInvSqrt_Z0HAynn, 0.5344f},
    {EP, EX, &zarn_vor_kernel_sInvSqrt_EXHAynn, 7.104f},
    {EP, E2, &zarn_vor_kernel_sInvSqrt_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sInvSqrt_E7EPnnn, 3.046f},
    {EP, U8, &zarn_vor_kernel_sInvSqrt_E7EPnnn, 2.061f},
    {EP, Y8, &zarn_vor_kernel_sInvSqrt_E7EPnnn, 1.949f},
    {EP, H8, &zarn_vor_kernel_sInvSqrt_E7EPnnn, 1.322f},
    {EP, E9, &zarn_vor_kernel_sInvSqrt_E9EPnnn, 1.075f},
    {EP, L9, &zarn_vor_kernel_sInvSqrt_L9LAynn, 0.56f},
    {EP, Z0, &zarn_vor_kernel_sInvSqrt_Z0EPnnn, 0.3741f},
};
}  // namespace
// Needs the complete array: a row and column pair left out above would be absent from the list the
// macro receives.
ZARN_VOR_DEFINE_TABLES(sInvSqrt, zarn_vor_s1_kernel, slots_sInvSqrt)

namespace {
// Row borrowing runs in two directions. LA takes an HA kernel in column L9, and EP takes the E7LA
// kernel for E7 through H8, so edits to a kernel named for one row can change another. Costs stay
// on the row scheme regardless: L9HA is listed at 1.36 under LA and 1.6 under HA, and 0.85 times
// 1.6 is 1.36. EP/L9 follows with 0.7 times 1.6, or 1.12, on a kernel of its own.
constexpr Slot<zarn_vor_d1_kernel> slots_dInvSqrt[] = {
    {LA, EX, &zarn_vor_kernel_dInvSqrt_EXHAynn, 14.21f},
    {LA, E2, &zarn_vor_kernel_dInvSqrt_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dInvSqrt_E7LAynn, 7.398f},
    {LA, U8, &zarn_vor_kernel_dInvSqrt_E7LAynn, 5.005f},
    {LA, Y8, &zarn_vor_kernel_dInvSqrt_E7LAynn, 4.733f},
    {LA, H8, &zarn_vor_kernel_dInvSqrt_E7LAynn, 3.21f},
    {LA, E9, &zarn_vor_kernel_dInvSqrt_E9LAynn, 2.611f},
    {LA, L9, &zarn_vor_kernel_dInvSqrt_L9HAynn, 1.36f},
    {LA, Z0, &zarn_vor_kernel_dInvSqrt_Z0LAynn, 0.9085f},
    {HA, EX, &zarn_vor_kernel_dInvSqrt_EXHAynn, 14.21f},
    {HA, E2, &zarn_vor_kernel_dInvSqrt_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dInvSqrt_E7HAynn, 8.704f},
    {HA, U8, &zarn_vor_kernel_dInvSqrt_E7HAynn, 5.888f},
    {HA, Y8, &zarn_vor_kernel_dInvSqrt_E7HAynn, 5.568f},
    {HA, H8, &zarn_vor_kernel_dInvSqrt_E7HAynn, 3.776f},
    {HA, E9, &zarn_vor_kernel_dInvSqrt_E9HAynn, 3.072f},
    {HA, L9, &zarn_vor_kernel_dInvSqrt_L9HAynn, 1.6f},
    {HA, Z0, &zarn_vor_kernel_dInvSqrt_Z0HAynn, 1.069f},
    {EP, EX, &zarn_vor_kernel_dInvSqrt_EXHAynn, 14.21f},
    {EP, E2, &zarn_vor_kernel_dInvSqrt_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dInvSqrt_E7LAynn, 6.093f},
    {EP, U8, &zarn_vor_kernel_dInvSqrt_E7LAynn, 4.122f},
    {EP, Y8, &zarn_vor_kernel_dInvSqrt_E7LAynn, 3.898f},
    {EP, H8, &zarn_vor_kernel_dInvSqrt_E7LAynn, 2.643f},
    {EP, E9, &zarn_vor_kernel_dInvSqrt_E9EPnnn, 2.15f},
    {EP, L9, &zarn_vor_kernel_dInvSqrt_L9EPnnn, 1.12f},
    {EP, Z0, &zarn_vor_kernel_dInvSqrt_Z0EPnnn, 0.7482f},
};
}  // namespace
// Written without a semicolon, like the other calls of this macro; the kernel type must stay the
// one used for slots_dInvSqrt.
ZARN_VOR_DEFINE_TABLES(dInvSqrt, zarn_vor_d1_kernel, slots_dInvSqrt)
