// Kernel and cost tables of InvCbrt, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/roots/rootspow_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Maps each row and column of InvCbrt to a kernel and a cost, first in single and then in double
// precision, with one macro call per list. Rows differ in how far they stretch their E7 kernel: LA
// uses it through E9, HA through H8 and EP through L9. Replacing E7EP therefore touches six slots,
// replacing E7HA four. Columns EX and E2 are the same in all rows, so a change to either has to be
// made three times per list.
constexpr Slot<zarn_vor_s1_kernel> slots_sInvCbrt[] = {
    {LA, EX, &zarn_vor_kernel_sInvCbrt_EXHAynn, 21.09f},
    {LA, E2, &zarn_vor_kernel_sInvCbrt_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sInvCbrt_E7LAynn, 10.98f},
    {LA, U8, &zarn_vor_kernel_sInvCbrt_E7LAynn, 7.429f},
    {LA, Y8, &zarn_vor_kernel_sInvCbrt_E7LAynn, 7.025f},
    {LA, H8, &zarn_vor_kernel_sInvCbrt_E7LAynn, 4.764f},
    {LA, E9, &zarn_vor_kernel_sInvCbrt_E7LAynn, 3.876f},
    {LA, L9, &zarn_vor_kernel_sInvCbrt_L9LAynn, 2.019f},
    {LA, Z0, &zarn_vor_kernel_sInvCbrt_Z0LAynn, 1.349f},
    {HA, EX, &zarn_vor_kernel_sInvCbrt_EXHAynn, 21.09f},
    {HA, E2, &zarn_vor_kernel_sInvCbrt_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sInvCbrt_E7HAynn, 12.92f},
    {HA, U8, &zarn_vor_kernel_sInvCbrt_E7HAynn, 8.74f},
    {HA, Y8, &zarn_vor_kernel_sInvCbrt_E7HAynn, 8.265f},
    {HA, H8, &zarn_vor_kernel_sInvCbrt_E7HAynn, 5.605f},
    {HA, E9, &zarn_vor_kernel_sInvCbrt_E9HAynn, 4.56f},
    {HA, L9, &zarn_vor_kernel_sInvCbrt_L9HAynn, 2.375f},
    {HA, Z0, &zarn_vor_kernel_sInvCbrt_Z0HAynn, 1.587f},
    {EP, EX, &zarn_vor_kernel_sInvCbrt_EXHAynn, 21.09f},
    {EP, E2, &zarn_vor_kernel_sInvCbrt_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sInvCbrt_E7EPnnn, 9.044f},
    {EP, U8, &zarn_vor_kernel_sInvCbrt_E7EPnnn, 6.118f},
    {EP, Y8, &zarn_vor_kernel_sInvCbrt_E7EPnnn, 5.785f},
    {EP, H8, &zarn_vor_kernel_sInvCbrt_E7EPnnn, 3.923f},
    {EP, E9, &zarn_vor_kernel_sInvCbrt_E7EPnnn, 3.192f},
    {EP, L9, &zarn_vor_kernel_sInvCbrt_E7EPnnn, 1.662f},
    {EP, Z0, &zarn_vor_kernel_sInvCbrt_Z0EPnnn, 1.111f},
};
}  // namespace
// Keeps to the single precision array and its s1 type. Both have to agree with the declaration
// above if the list is ever renamed or retyped.
ZARN_VOR_DEFINE_TABLES(sInvCbrt, zarn_vor_s1_kernel, slots_sInvCbrt)

namespace {
// Row EP has no E7 kernel of its own here, unlike in single precision: E7 through H8 point to
// E7LA, and EP kernels begin at E9. Changing E7LA thus affects eight slots, four in LA and four in
// EP. The costs still differ by row, 21.96 against 18.09 in column E7, because they are 0.85 and
// 0.7 of the 25.84 in row HA. Values are rounded to about four digits, so 21.964 is written as
// 21.96.
constexpr Slot<zarn_vor_d1_kernel> slots_dInvCbrt[] = {
    {LA, EX, &zarn_vor_kernel_dInvCbrt_EXHAynn, 42.18f},
    {LA, E2, &zarn_vor_kernel_dInvCbrt_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dInvCbrt_E7LAynn, 21.96f},
    {LA, U8, &zarn_vor_kernel_dInvCbrt_E7LAynn, 14.86f},
    {LA, Y8, &zarn_vor_kernel_dInvCbrt_E7LAynn, 14.05f},
    {LA, H8, &zarn_vor_kernel_dInvCbrt_E7LAynn, 9.528f},
    {LA, E9, &zarn_vor_kernel_dInvCbrt_E9LAynn, 7.752f},
    {LA, L9, &zarn_vor_kernel_dInvCbrt_L9LAynn, 4.037f},
    {LA, Z0, &zarn_vor_kernel_dInvCbrt_Z0LAynn, 2.697f},
    {HA, EX, &zarn_vor_kernel_dInvCbrt_EXHAynn, 42.18f},
    {HA, E2, &zarn_vor_kernel_dInvCbrt_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dInvCbrt_E7HAynn, 25.84f},
    {HA, U8, &zarn_vor_kernel_dInvCbrt_E7HAynn, 17.48f},
    {HA, Y8, &zarn_vor_kernel_dInvCbrt_E7HAynn, 16.53f},
    {HA, H8, &zarn_vor_kernel_dInvCbrt_EXHAynn, 11.21f},
    {HA, E9, &zarn_vor_kernel_dInvCbrt_E9HAynn, 9.12f},
    {HA, L9, &zarn_vor_kernel_dInvCbrt_L9HAynn, 4.75f},
    {HA, Z0, &zarn_vor_kernel_dInvCbrt_Z0HAynn, 3.173f},
    {EP, EX, &zarn_vor_kernel_dInvCbrt_EXHAynn, 42.18f},
    {EP, E2, &zarn_vor_kernel_dInvCbrt_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dInvCbrt_E7LAynn, 18.09f},
    {EP, U8, &zarn_vor_kernel_dInvCbrt_E7LAynn, 12.24f},
    {EP, Y8, &zarn_vor_kernel_dInvCbrt_E7LAynn, 11.57f},
    {EP, H8, &zarn_vor_kernel_dInvCbrt_E7LAynn, 7.847f},
    {EP, E9, &zarn_vor_kernel_dInvCbrt_E9EPnnn, 6.384f},
    {EP, L9, &zarn_vor_kernel_dInvCbrt_L9EPnnn, 3.325f},
    {EP, Z0, &zarn_vor_kernel_dInvCbrt_Z0EPnnn, 2.221f},
};
}  // namespace
// The only use of slots_dInvCbrt in this source file, so a slot edited above takes effect through
// this call.
ZARN_VOR_DEFINE_TABLES(dInvCbrt, zarn_vor_d1_kernel, slots_dInvCbrt)
