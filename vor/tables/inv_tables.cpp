// Kernel and cost tables of Inv, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/arith/arith_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Assigns Inv its kernels and costs for three rows and nine columns, in one list per precision,
// each handed to the table macro right after it. A slot may name a kernel labelled for another
// column or row, so the label alone doesn't tell where a kernel is used. In row HA, for instance,
// E7, U8 and Y8 share the E7HA kernel and H8 takes Y8HA. In row LA, column Z0 takes Z0HA. Before
// dropping a kernel, search the whole list for it.
constexpr Slot<zarn_vor_s1_kernel> slots_sInv[] = {
    {LA, EX, &zarn_vor_kernel_sInv_EXHAynn, 4.884f},
    {LA, E2, &zarn_vor_kernel_sInv_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sInv_E7LAynn, 2.543f},
    {LA, U8, &zarn_vor_kernel_sInv_E7LAynn, 1.72f},
    {LA, Y8, &zarn_vor_kernel_sInv_E7LAynn, 1.627f},
    {LA, H8, &zarn_vor_kernel_sInv_H8LAynn, 1.103f},
    {LA, E9, &zarn_vor_kernel_sInv_E9LAynn, 0.8976f},
    {LA, L9, &zarn_vor_kernel_sInv_L9LAynn, 0.4675f},
    {LA, Z0, &zarn_vor_kernel_sInv_Z0HAynn, 0.3123f},
    {HA, EX, &zarn_vor_kernel_sInv_EXHAynn, 4.884f},
    {HA, E2, &zarn_vor_kernel_sInv_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sInv_E7HAynn, 2.992f},
    {HA, U8, &zarn_vor_kernel_sInv_E7HAynn, 2.024f},
    {HA, Y8, &zarn_vor_kernel_sInv_E7HAynn, 1.914f},
    {HA, H8, &zarn_vor_kernel_sInv_Y8HAynn, 1.298f},
    {HA, E9, &zarn_vor_kernel_sInv_E9HAynn, 1.056f},
    {HA, L9, &zarn_vor_kernel_sInv_L9HAynn, 0.55f},
    {HA, Z0, &zarn_vor_kernel_sInv_Z0HAynn, 0.3674f},
    {EP, EX, &zarn_vor_kernel_sInv_EXHAynn, 4.884f},
    {EP, E2, &zarn_vor_kernel_sInv_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sInv_E7EPnnn, 2.094f},
    {EP, U8, &zarn_vor_kernel_sInv_E7EPnnn, 1.417f},
    {EP, Y8, &zarn_vor_kernel_sInv_E7EPnnn, 1.34f},
    {EP, H8, &zarn_vor_kernel_sInv_H8EPnnn, 0.9086f},
    {EP, E9, &zarn_vor_kernel_sInv_E9EPnnn, 0.7392f},
    {EP, L9, &zarn_vor_kernel_sInv_L9EPnnn, 0.385f},
    {EP, Z0, &zarn_vor_kernel_sInv_Z0EPnnn, 0.2572f},
};
}  // namespace
// Closes the single precision half. The unnamed namespace is reopened below for the next array,
// which keeps both arrays private to this source file.
ZARN_VOR_DEFINE_TABLES(sInv, zarn_vor_s1_kernel, slots_sInv)

namespace {
constexpr Slot<zarn_vor_d1_kernel> slots_dInv[] = {
    {LA, EX, &zarn_vor_kernel_dInv_EXHAynn, 9.768f},
    {LA, E2, &zarn_vor_kernel_dInv_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dInv_E7LAynn, 5.086f},
    {LA, U8, &zarn_vor_kernel_dInv_E7LAynn, 3.441f},
    {LA, Y8, &zarn_vor_kernel_dInv_E7LAynn, 3.254f},
    {LA, H8, &zarn_vor_kernel_dInv_H8LAynn, 2.207f},
    {LA, E9, &zarn_vor_kernel_dInv_E9LAynn, 1.795f},
    {LA, L9, &zarn_vor_kernel_dInv_L9LAynn, 0.935f},
    {LA, Z0, &zarn_vor_kernel_dInv_Z0HAynn, 0.6246f},
    {HA, EX, &zarn_vor_kernel_dInv_EXHAynn, 9.768f},
    {HA, E2, &zarn_vor_kernel_dInv_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dInv_E7HAynn, 5.984f},
    {HA, U8, &zarn_vor_kernel_dInv_E7HAynn, 4.048f},
    {HA, Y8, &zarn_vor_kernel_dInv_E7HAynn, 3.828f},
    {HA, H8, &zarn_vor_kernel_dInv_H8HAynn, 2.596f},
    {HA, E9, &zarn_vor_kernel_dInv_E9HAynn, 2.112f},
    {HA, L9, &zarn_vor_kernel_dInv_L9HAynn, 1.1f},
    {HA, Z0, &zarn_vor_kernel_dInv_Z0HAynn, 0.7348f},
    {EP, EX, &zarn_vor_kernel_dInv_EXHAynn, 9.768f},
    {EP, E2, &zarn_vor_kernel_dInv_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dInv_E7EPnnn, 4.189f},
    {EP, U8, &zarn_vor_kernel_dInv_E7EPnnn, 2.834f},
    {EP, Y8, &zarn_vor_kernel_dInv_E7EPnnn, 2.68f},
    {EP, H8, &zarn_vor_kernel_dInv_H8EPnnn, 1.817f},
    {EP, E9, &zarn_vor_kernel_dInv_E9EPnnn, 1.478f},
    {EP, L9, &zarn_vor_kernel_dInv_L9EPnnn, 0.77f},
    {EP, Z0, &zarn_vor_kernel_dInv_Z0EPnnn, 0.5144f},
};
}  // namespace
// The first argument matches the dInv part of the kernel names above, and the second the type the
// array was declared with.
ZARN_VOR_DEFINE_TABLES(dInv, zarn_vor_d1_kernel, slots_dInv)
