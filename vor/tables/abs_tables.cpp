// Kernel and cost tables of Abs, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/arith/arith_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Assigns a kernel and a cost to each pair of accuracy row and column for Abs, then hands each
// slot array to the macro that defines the tables. Each array has 27 entries, three rows by nine
// columns. The LA and EP rows point to the HA kernels too, so the row changes the cost but not the
// code that runs. From E7 on, LA costs 0.85 and EP 0.7 of the HA figure: 1.088 gives 0.9248 and
// 0.7616. EX and E2 keep one cost in all rows. Here U8, Y8 and H8 share the E7 kernel.
constexpr Slot<zarn_vor_s1_kernel> slots_sAbs[] = {
    {LA, EX, &zarn_vor_kernel_sAbs_EXHAynn, 1.776f},
    {LA, E2, &zarn_vor_kernel_sAbs_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sAbs_E7HAynn, 0.9248f},
    {LA, U8, &zarn_vor_kernel_sAbs_E7HAynn, 0.6256f},
    {LA, Y8, &zarn_vor_kernel_sAbs_E7HAynn, 0.5916f},
    {LA, H8, &zarn_vor_kernel_sAbs_E7HAynn, 0.4012f},
    {LA, E9, &zarn_vor_kernel_sAbs_E9HAynn, 0.3264f},
    {LA, L9, &zarn_vor_kernel_sAbs_L9HAynn, 0.17f},
    {LA, Z0, &zarn_vor_kernel_sAbs_Z0HAynn, 0.1136f},
    {HA, EX, &zarn_vor_kernel_sAbs_EXHAynn, 1.776f},
    {HA, E2, &zarn_vor_kernel_sAbs_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sAbs_E7HAynn, 1.088f},
    {HA, U8, &zarn_vor_kernel_sAbs_E7HAynn, 0.736f},
    {HA, Y8, &zarn_vor_kernel_sAbs_E7HAynn, 0.696f},
    {HA, H8, &zarn_vor_kernel_sAbs_E7HAynn, 0.472f},
    {HA, E9, &zarn_vor_kernel_sAbs_E9HAynn, 0.384f},
    {HA, L9, &zarn_vor_kernel_sAbs_L9HAynn, 0.2f},
    {HA, Z0, &zarn_vor_kernel_sAbs_Z0HAynn, 0.1336f},
    {EP, EX, &zarn_vor_kernel_sAbs_EXHAynn, 1.776f},
    {EP, E2, &zarn_vor_kernel_sAbs_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sAbs_E7HAynn, 0.7616f},
    {EP, U8, &zarn_vor_kernel_sAbs_E7HAynn, 0.5152f},
    {EP, Y8, &zarn_vor_kernel_sAbs_E7HAynn, 0.4872f},
    {EP, H8, &zarn_vor_kernel_sAbs_E7HAynn, 0.3304f},
    {EP, E9, &zarn_vor_kernel_sAbs_E9HAynn, 0.2688f},
    {EP, L9, &zarn_vor_kernel_sAbs_L9HAynn, 0.14f},
    {EP, Z0, &zarn_vor_kernel_sAbs_Z0HAynn, 0.09352f},
};
}  // namespace
// The kernel type given here must be the one the Slot array was declared with, and the array must
// come first, since the macro names it.
ZARN_VOR_DEFINE_TABLES(sAbs, zarn_vor_s1_kernel, slots_sAbs)

namespace {
// Unlike the single-precision array, H8 has a kernel of its own here; U8 and Y8 still borrow that
// of E7. Costs are twice the single-precision ones up to rounding, as with 1.088 and 2.176 for E7
// in HA, but E2 stays at 3.0.
constexpr Slot<zarn_vor_d1_kernel> slots_dAbs[] = {
    {LA, EX, &zarn_vor_kernel_dAbs_EXHAynn, 3.552f},
    {LA, E2, &zarn_vor_kernel_dAbs_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dAbs_E7HAynn, 1.85f},
    {LA, U8, &zarn_vor_kernel_dAbs_E7HAynn, 1.251f},
    {LA, Y8, &zarn_vor_kernel_dAbs_E7HAynn, 1.183f},
    {LA, H8, &zarn_vor_kernel_dAbs_H8HAynn, 0.8024f},
    {LA, E9, &zarn_vor_kernel_dAbs_E9HAynn, 0.6528f},
    {LA, L9, &zarn_vor_kernel_dAbs_L9HAynn, 0.34f},
    {LA, Z0, &zarn_vor_kernel_dAbs_Z0HAynn, 0.2271f},
    {HA, EX, &zarn_vor_kernel_dAbs_EXHAynn, 3.552f},
    {HA, E2, &zarn_vor_kernel_dAbs_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dAbs_E7HAynn, 2.176f},
    {HA, U8, &zarn_vor_kernel_dAbs_E7HAynn, 1.472f},
    {HA, Y8, &zarn_vor_kernel_dAbs_E7HAynn, 1.392f},
    {HA, H8, &zarn_vor_kernel_dAbs_H8HAynn, 0.944f},
    {HA, E9, &zarn_vor_kernel_dAbs_E9HAynn, 0.768f},
    {HA, L9, &zarn_vor_kernel_dAbs_L9HAynn, 0.4f},
    {HA, Z0, &zarn_vor_kernel_dAbs_Z0HAynn, 0.2672f},
    {EP, EX, &zarn_vor_kernel_dAbs_EXHAynn, 3.552f},
    {EP, E2, &zarn_vor_kernel_dAbs_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dAbs_E7HAynn, 1.523f},
    {EP, U8, &zarn_vor_kernel_dAbs_E7HAynn, 1.03f},
    {EP, Y8, &zarn_vor_kernel_dAbs_E7HAynn, 0.9744f},
    {EP, H8, &zarn_vor_kernel_dAbs_H8HAynn, 0.6608f},
    {EP, E9, &zarn_vor_kernel_dAbs_E9HAynn, 0.5376f},
    {EP, L9, &zarn_vor_kernel_dAbs_L9HAynn, 0.28f},
    {EP, Z0, &zarn_vor_kernel_dAbs_Z0HAynn, 0.187f},
};
}  // namespace
// The name, the d1 kernel type and the double array belong together; change them as a set.
ZARN_VOR_DEFINE_TABLES(dAbs, zarn_vor_d1_kernel, slots_dAbs)
