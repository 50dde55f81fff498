// Kernel and cost tables of Sqrt, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/tables/table_builder.h"
#include "vor/roots/rootspow_kernels.h"

using namespace zarn::vor::tables;

namespace {
// Feeds the Sqrt slot lists to the table builder, which turns each into one array of kernel
// pointers and one of costs, indexed alike. Slower columns often borrow a kernel from another
// column, yet keep a cost of their own: the single E7LAynn kernel serves E7, U8 and Y8 of row LA
// at 3.468, 2.346 and 2.218. A change to a shared kernel therefore reaches every slot that names
// it.
constexpr Slot<zarn_vor_s1_kernel> slots_sSqrt[] = {
    {LA, EX, &zarn_vor_kernel_sSqrt_EXHAynn, 6.66f},
    {LA, E2, &zarn_vor_kernel_sSqrt_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sSqrt_E7LAynn, 3.468f},
    {LA, U8, &zarn_vor_kernel_sSqrt_E7LAynn, 2.346f},
    {LA, Y8, &zarn_vor_kernel_sSqrt_E7LAynn, 2.218f},
    {LA, H8, &zarn_vor_kernel_sSqrt_H8LAynn, 1.504f},
    {LA, E9, &zarn_vor_kernel_sSqrt_E9LAynn, 1.224f},
    {LA, L9, &zarn_vor_kernel_sSqrt_L9LAynn, 0.6375f},
    {LA, Z0, &zarn_vor_kernel_sSqrt_Z0LAynn, 0.4259f},
    {HA, EX, &zarn_vor_kernel_sSqrt_EXHAynn, 6.66f},
    {HA, E2, &zarn_vor_kernel_sSqrt_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sSqrt_E7HAynn, 4.08f},
    {HA, U8, &zarn_vor_kernel_sSqrt_E7HAynn, 2.76f},
    {HA, Y8, &zarn_vor_kernel_sSqrt_Y8HAynn, 2.61f},
    {HA, H8, &zarn_vor_kernel_sSqrt_H8HAynn, 1.77f},
    {HA, E9, &zarn_vor_kernel_sSqrt_E9HAynn, 1.44f},
    {HA, L9, &zarn_vor_kernel_sSqrt_L9HAynn, 0.75f},
    {HA, Z0, &zarn_vor_kernel_sSqrt_Z0HAynn, 0.501f},
    {EP, EX, &zarn_vor_kernel_sSqrt_EXHAynn, 6.66f},
    {EP, E2, &zarn_vor_kernel_sSqrt_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sSqrt_E7EPnnn, 2.856f},
    {EP, U8, &zarn_vor_kernel_sSqrt_E7EPnnn, 1.932f},
    {EP, Y8, &zarn_vor_kernel_sSqrt_E7EPnnn, 1.827f},
    {EP, H8, &zarn_vor_kernel_sSqrt_H8EPnnn, 1.239f},
    {EP, E9, &zarn_vor_kernel_sSqrt_E9EPnnn, 1.008f},
    {EP, L9, &zarn_vor_kernel_sSqrt_L9EPnnn, 0.525f},
    {EP, Z0, &zarn_vor_kernel_sSqrt_Z0EPnnn, 0.3507f},
};
}  // namespace
// An entry's index is row * ZARN_VOR_NCOLS + col. The 27 listed slots leave five of the 32 entries
// to the builder: 8, 18 and 28, the unused column of each row, get a null kernel and cost 1111,
// and 30 and 31 get a null kernel and cost 0.
ZARN_VOR_DEFINE_TABLES(sSqrt, zarn_vor_s1_kernel, slots_sSqrt)

namespace {
// Y8HAynn fills column Y8 in all three rows, so it has to keep to the HA accuracy even though the
// LA and EP rows use it too. Row EP takes E7EPnnn for E7, U8 and H8 but not for Y8, so the
// borrowing does not run over adjacent columns.
constexpr Slot<zarn_vor_d1_kernel> slots_dSqrt[] = {
    {LA, EX, &zarn_vor_kernel_dSqrt_EXHAynn, 13.32f},
    {LA, E2, &zarn_vor_kernel_dSqrt_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dSqrt_E7LAynn, 6.936f},
    {LA, U8, &zarn_vor_kernel_dSqrt_E7LAynn, 4.692f},
    {LA, Y8, &zarn_vor_kernel_dSqrt_Y8HAynn, 4.437f},
    {LA, H8, &zarn_vor_kernel_dSqrt_H8LAynn, 3.009f},
    {LA, E9, &zarn_vor_kernel_dSqrt_E9LAynn, 2.448f},
    {LA, L9, &zarn_vor_kernel_dSqrt_L9LAynn, 1.275f},
    {LA, Z0, &zarn_vor_kernel_dSqrt_Z0LAynn, 0.8517f},
    {HA, EX, &zarn_vor_kernel_dSqrt_EXHAynn, 13.32f},
    {HA, E2, &zarn_vor_kernel_dSqrt_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dSqrt_E7HAynn, 8.16f},
    {HA, U8, &zarn_vor_kernel_dSqrt_E7HAynn, 5.52f},
    {HA, Y8, &zarn_vor_kernel_dSqrt_Y8HAynn, 5.22f},
    {HA, H8, &zarn_vor_kernel_dSqrt_H8HAynn, 3.54f},
    {HA, E9, &zarn_vor_kernel_dSqrt_E9HAynn, 2.88f},
    {HA, L9, &zarn_vor_kernel_dSqrt_L9HAynn, 1.5f},
    {HA, Z0, &zarn_vor_kernel_dSqrt_Z0HAynn, 1.002f},
    {EP, EX, &zarn_vor_kernel_dSqrt_EXHAynn, 13.32f},
    {EP, E2, &zarn_vor_kernel_dSqrt_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dSqrt_E7EPnnn, 5.712f},
    {EP, U8, &zarn_vor_kernel_dSqrt_E7EPnnn, 3.864f},
    {EP, Y8, &zarn_vor_kernel_dSqrt_Y8HAynn, 3.654f},
    {EP, H8, &zarn_vor_kernel_dSqrt_E7EPnnn, 2.478f},
    {EP, E9, &zarn_vor_kernel_dSqrt_E9EPnnn, 2.016f},
    {EP, L9, &zarn_vor_kernel_dSqrt_L9EPnnn, 1.05f},
    {EP, Z0, &zarn_vor_kernel_dSqrt_Z0EPnnn, 0.7014f},
};
}  // namespace
// The extern in the macro matters: a const array at namespace scope has internal linkage in C++ by
// default, and other sources could not link to it by name.
ZARN_VOR_DEFINE_TABLES(dSqrt, zarn_vor_d1_kernel, slots_dSqrt)
