// Kernel and cost tables of Powx, single and double precision: one line per
// slot (row, column, kernel, cost).  Column Z0 has AVX-512 kernels of its
// own in every row: the same methods as L9 on twice as many lanes (the AVX2
// kernels there ran at half the speed of the AVX-512 peers).

#include "vor/tables/table_builder.h"
#include "vor/roots/rootspow_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Supplies the compile-time data for the Powx kernel and cost arrays. Each slot list passes
// through build(), which works out an entry's index from its row and column, so the order of the
// lines is free, while a slot left out or named twice stops the build. A cost belongs to the slot
// and not to the kernel: zarn_vor_kernel_sPowx_E7HAynn stands at 52.02, 61.2, 41.4 and 42.84 in
// four different slots.
constexpr Slot<zarn_vor_sx_kernel> slots_sPowx[] = {
    {LA, EX, &zarn_vor_kernel_sPowx_EXHAynn, 99.9f},
    {LA, E2, &zarn_vor_kernel_sPowx_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sPowx_E7HAynn, 52.02f},
    {LA, U8, &zarn_vor_kernel_sPowx_E7LAynn, 35.19f},
    {LA, Y8, &zarn_vor_kernel_sPowx_Y8LAynn, 33.28f},
    {LA, H8, &zarn_vor_kernel_sPowx_H8LAynn, 22.57f},
    {LA, E9, &zarn_vor_kernel_sPowx_E9LAynn, 18.36f},
    {LA, L9, &zarn_vor_kernel_sPowx_L9LAynn, 9.562f},
    {LA, Z0, &zarn_vor_kernel_sPowx_Z0LAynn, 6.388f},
    {HA, EX, &zarn_vor_kernel_sPowx_EXHAynn, 99.9f},
    {HA, E2, &zarn_vor_kernel_sPowx_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sPowx_E7HAynn, 61.2f},
    {HA, U8, &zarn_vor_kernel_sPowx_E7HAynn, 41.4f},
    {HA, Y8, &zarn_vor_kernel_sPowx_U8HAynn, 39.15f},
    {HA, H8, &zarn_vor_kernel_sPowx_H8HAynn, 26.55f},
    {HA, E9, &zarn_vor_kernel_sPowx_E9HAynn, 21.6f},
    {HA, L9, &zarn_vor_kernel_sPowx_L9HAynn, 11.25f},
    {HA, Z0, &zarn_vor_kernel_sPowx_Z0HAynn, 7.515f},
    {EP, EX, &zarn_vor_kernel_sPowx_EXHAynn, 99.9f},
    {EP, E2, &zarn_vor_kernel_sPowx_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sPowx_E7HAynn, 42.84f},
    {EP, U8, &zarn_vor_kernel_sPowx_U8EPnnn, 28.98f},
    {EP, Y8, &zarn_vor_kernel_sPowx_U8EPnnn, 27.4f},
    {EP, H8, &zarn_vor_kernel_sPowx_H8EPnnn, 18.58f},
    {EP, E9, &zarn_vor_kernel_sPowx_E9EPnnn, 15.12f},
    {EP, L9, &zarn_vor_kernel_sPowx_L9EPnnn, 7.875f},
    {EP, Z0, &zarn_vor_kernel_sPowx_Z0EPnnn, 5.261f},
};
}  // namespace
// Must stay outside the unnamed namespace: the macro opens one of its own for built_sPowx, then
// defines the two arrays with C linkage. Both arrays come from the same build() result, so one
// index means the same slot in each.
ZARN_VOR_DEFINE_TABLES(sPowx, zarn_vor_sx_kernel, slots_sPowx)

namespace {
constexpr Slot<zarn_vor_dx_kernel> slots_dPowx[] = {
    {LA, EX, &zarn_vor_kernel_dPowx_EXHAynn, 99.26f},
    {LA, E2, &zarn_vor_kernel_dPowx_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dPowx_E7LAynn, 104.0f},
    {LA, U8, &zarn_vor_kernel_dPowx_U8LAynn, 70.38f},
    {LA, Y8, &zarn_vor_kernel_dPowx_Y8LAynn, 66.55f},
    {LA, H8, &zarn_vor_kernel_dPowx_H8LAynn, 45.13f},
    {LA, E9, &zarn_vor_kernel_dPowx_E9LAynn, 36.72f},
    {LA, L9, &zarn_vor_kernel_dPowx_L9LAynn, 19.12f},
    {LA, Z0, &zarn_vor_kernel_dPowx_Z0LAynn, 12.78f},
    {HA, EX, &zarn_vor_kernel_dPowx_EXHAynn, 99.26f},
    {HA, E2, &zarn_vor_kernel_dPowx_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dPowx_E7HAynn, 96.89f},
    {HA, U8, &zarn_vor_kernel_dPowx_U8HAynn, 46.08f},
    {HA, Y8, &zarn_vor_kernel_dPowx_U8HAynn, 42.49f},
    {HA, H8, &zarn_vor_kernel_dPowx_H8HAynn, 34.62f},
    {HA, E9, &zarn_vor_kernel_dPowx_E9HAynn, 24.7f},
    {HA, L9, &zarn_vor_kernel_dPowx_L9HAynn, 18.87f},
    {HA, Z0, &zarn_vor_kernel_dPowx_Z0HAynn, 15.13f},
    {EP, EX, &zarn_vor_kernel_dPowx_EXHAynn, 99.26f},
    {EP, E2, &zarn_vor_kernel_dPowx_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dPowx_E7EPnnn, 85.68f},
    {EP, U8, &zarn_vor_kernel_dPowx_U8EPnnn, 57.96f},
    {EP, Y8, &zarn_vor_kernel_dPowx_U8EPnnn, 54.81f},
    {EP, H8, &zarn_vor_kernel_dPowx_H8EPnnn, 37.17f},
    {EP, E9, &zarn_vor_kernel_dPowx_E9EPnnn, 30.24f},
    {EP, L9, &zarn_vor_kernel_dPowx_L9EPnnn, 15.75f},
    {EP, Z0, &zarn_vor_kernel_dPowx_Z0EPnnn, 10.52f},
};
}  // namespace
// The type argument has to be the one the list was declared with, because build<type>() accepts
// only an array of Slot<type>.
ZARN_VOR_DEFINE_TABLES(dPowx, zarn_vor_dx_kernel, slots_dPowx)
