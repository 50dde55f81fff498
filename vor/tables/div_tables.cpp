// Kernel and cost tables of Div, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/arith/arith_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Pairs each row and column of Div with a kernel and a cost, once per precision, and passes each
// finished list to the table macro. The slots use the s2 and d2 kernel types, where the
// one-operand tables use s1 and d1, so lines can't simply be copied over from those. Each list
// covers three rows by nine columns without gaps or duplicates. In single precision, LA and EP
// reuse their E7 kernel for U8 and Y8, while HA reuses its U8 kernel for Y8 and H8.
constexpr Slot<zarn_vor_s2_kernel> slots_sDiv[] = {
    {LA, EX, &zarn_vor_kernel_sDiv_EXHAynn, 5.55f},
    {LA, E2, &zarn_vor_kernel_sDiv_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sDiv_E7LAynn, 2.89f},
    {LA, U8, &zarn_vor_kernel_sDiv_E7LAynn, 1.955f},
    {LA, Y8, &zarn_vor_kernel_sDiv_E7LAynn, 1.849f},
    {LA, H8, &zarn_vor_kernel_sDiv_H8LAynn, 1.254f},
    {LA, E9, &zarn_vor_kernel_sDiv_E9LAynn, 1.02f},
    {LA, L9, &zarn_vor_kernel_sDiv_L9LAynn, 0.5312f},
    {LA, Z0, &zarn_vor_kernel_sDiv_Z0LAynn, 0.3549f},
    {HA, EX, &zarn_vor_kernel_sDiv_EXHAynn, 5.55f},
    {HA, E2, &zarn_vor_kernel_sDiv_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sDiv_E7HAynn, 3.4f},
    {HA, U8, &zarn_vor_kernel_sDiv_U8HAynn, 2.3f},
    {HA, Y8, &zarn_vor_kernel_sDiv_U8HAynn, 2.175f},
    {HA, H8, &zarn_vor_kernel_sDiv_U8HAynn, 1.475f},
    {HA, E9, &zarn_vor_kernel_sDiv_E9HAynn, 1.2f},
    {HA, L9, &zarn_vor_kernel_sDiv_L9HAynn, 0.625f},
    {HA, Z0, &zarn_vor_kernel_sDiv_Z0HAynn, 0.4175f},
    {EP, EX, &zarn_vor_kernel_sDiv_EXHAynn, 5.55f},
    {EP, E2, &zarn_vor_kernel_sDiv_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sDiv_E7EPnnn, 2.38f},
    {EP, U8, &zarn_vor_kernel_sDiv_E7EPnnn, 1.61f},
    {EP, Y8, &zarn_vor_kernel_sDiv_E7EPnnn, 1.522f},
    {EP, H8, &zarn_vor_kernel_sDiv_H8EPnnn, 1.032f},
    {EP, E9, &zarn_vor_kernel_sDiv_E9EPnnn, 0.84f},
    {EP, L9, &zarn_vor_kernel_sDiv_L9EPnnn, 0.4375f},
    {EP, Z0, &zarn_vor_kernel_sDiv_Z0EPnnn, 0.2923f},
};
}  // namespace
// Takes the name, the kernel type and the array, in that order. The array must already be declared
// at this point.
ZARN_VOR_DEFINE_TABLES(sDiv, zarn_vor_s2_kernel, slots_sDiv)

namespace {
// Sharing differs from the single precision list, so a kernel change there can't be mirrored line
// by line. Here LA and EP start a new kernel at U8 and keep it for Y8, while HA keeps its E7
// kernel for U8 and has separate ones from Y8 on. Costs still follow one scheme from E7 on: LA is
// 0.85 and EP 0.7 of HA, for example 6.8, 5.78 and 4.76 in column E7.
constexpr Slot<zarn_vor_d2_kernel> slots_dDiv[] = {
    {LA, EX, &zarn_vor_kernel_dDiv_EXHAynn, 11.1f},
    {LA, E2, &zarn_vor_kernel_dDiv_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dDiv_E7LAynn, 5.78f},
    {LA, U8, &zarn_vor_kernel_dDiv_U8LAynn, 3.91f},
    {LA, Y8, &zarn_vor_kernel_dDiv_U8LAynn, 3.697f},
    {LA, H8, &zarn_vor_kernel_dDiv_H8LAynn, 2.507f},
    {LA, E9, &zarn_vor_kernel_dDiv_E9LAynn, 2.04f},
    {LA, L9, &zarn_vor_kernel_dDiv_L9LAynn, 1.062f},
    {LA, Z0, &zarn_vor_kernel_dDiv_Z0LAynn, 0.7097f},
    {HA, EX, &zarn_vor_kernel_dDiv_EXHAynn, 11.1f},
    {HA, E2, &zarn_vor_kernel_dDiv_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dDiv_E7HAynn, 6.8f},
    {HA, U8, &zarn_vor_kernel_dDiv_E7HAynn, 4.6f},
    {HA, Y8, &zarn_vor_kernel_dDiv_Y8HAynn, 4.35f},
    {HA, H8, &zarn_vor_kernel_dDiv_H8HAynn, 2.95f},
    {HA, E9, &zarn_vor_kernel_dDiv_E9HAynn, 2.4f},
    {HA, L9, &zarn_vor_kernel_dDiv_L9HAynn, 1.25f},
    {HA, Z0, &zarn_vor_kernel_dDiv_Z0HAynn, 0.835f},
    {EP, EX, &zarn_vor_kernel_dDiv_EXHAynn, 11.1f},
    {EP, E2, &zarn_vor_kernel_dDiv_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dDiv_E7EPnnn, 4.76f},
    {EP, U8, &zarn_vor_kernel_dDiv_U8EPnnn, 3.22f},
    {EP, Y8, &zarn_vor_kernel_dDiv_U8EPnnn, 3.045f},
    {EP, H8, &zarn_vor_kernel_dDiv_H8EPnnn, 2.065f},
    {EP, E9, &zarn_vor_kernel_dDiv_E9EPnnn, 1.68f},
    {EP, L9, &zarn_vor_kernel_dDiv_L9EPnnn, 0.875f},
    {EP, Z0, &zarn_vor_kernel_dDiv_Z0EPnnn, 0.5845f},
};
}  // namespace
// Uses the d2 type, as slots_dDiv does; the s2 type belongs to the list above.
ZARN_VOR_DEFINE_TABLES(dDiv, zarn_vor_d2_kernel, slots_dDiv)
