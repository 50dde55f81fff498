// Kernel and cost tables of Exp, single and double precision: one line per
// slot (row, column, kernel, cost).

#include "vor/exp/explog_kernels.h"
#include "vor/tables/table_builder.h"

using namespace zarn::vor::tables;

namespace {
// Sets out the kernel and cost choices for Exp in two constant lists, single precision first, each
// followed by the macro call that receives it. Every row has an entry for every column, 27 in all
// per list. The LA costs here are not a fixed share of the HA ones: in column Y8 they are 6.09 and
// 6.1, in H8 4.6 and 5.68. A changed cost therefore can't be carried to another row by scaling.
// LA/E7 takes the HA kernel at the same 10.65, though U8 and Y8 in that row use E7LA.
constexpr Slot<zarn_vor_s1_kernel> slots_sExp[] = {
    {LA, EX, &zarn_vor_kernel_sExp_EXHAynn, 9.25f},
    {LA, E2, &zarn_vor_kernel_sExp_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_sExp_E7HAynn, 10.65f},
    {LA, U8, &zarn_vor_kernel_sExp_E7LAynn, 6.69f},
    {LA, Y8, &zarn_vor_kernel_sExp_E7LAynn, 6.09f},
    {LA, H8, &zarn_vor_kernel_sExp_H8LAynn, 4.6f},
    {LA, E9, &zarn_vor_kernel_sExp_E9LAynn, 3.92f},
    {LA, L9, &zarn_vor_kernel_sExp_L9LAynn, 1.096f},
    {LA, Z0, &zarn_vor_kernel_sExp_Z0LAynn, 0.577f},
    {HA, EX, &zarn_vor_kernel_sExp_EXHAynn, 9.25f},
    {HA, E2, &zarn_vor_kernel_sExp_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_sExp_E7HAynn, 10.65f},
    {HA, U8, &zarn_vor_kernel_sExp_E7HAynn, 6.92f},
    {HA, Y8, &zarn_vor_kernel_sExp_E7HAynn, 6.1f},
    {HA, H8, &zarn_vor_kernel_sExp_E7HAynn, 5.68f},
    {HA, E9, &zarn_vor_kernel_sExp_E9HAynn, 4.27f},
    {HA, L9, &zarn_vor_kernel_sExp_L9HAynn, 1.292f},
    {HA, Z0, &zarn_vor_kernel_sExp_Z0HAynn, 0.61f},
    {EP, EX, &zarn_vor_kernel_sExp_EXHAynn, 9.25f},
    {EP, E2, &zarn_vor_kernel_sExp_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_sExp_E7EPnnn, 7.22f},
    {EP, U8, &zarn_vor_kernel_sExp_E7EPnnn, 4.41f},
    {EP, Y8, &zarn_vor_kernel_sExp_E7EPnnn, 4.35f},
    {EP, H8, &zarn_vor_kernel_sExp_H8EPnnn, 3.3f},
    {EP, E9, &zarn_vor_kernel_sExp_E9EPnnn, 1.92f},
    {EP, L9, &zarn_vor_kernel_sExp_L9EPnnn, 0.794f},
    {EP, Z0, &zarn_vor_kernel_sExp_Z0EPnnn, 0.495f},
};
}  // namespace
// Passes on the single precision list only; the double precision one has its own call, so an edit
// to one leaves the other as it was.
ZARN_VOR_DEFINE_TABLES(sExp, zarn_vor_s1_kernel, slots_sExp)

namespace {
// Row order says nothing about cost here. HA is cheaper than LA in column U8, 13.8 against 18.77,
// but dearer in H8, 12.2 against 12.04, and in Z0 it is the cheapest of the three at 1.338. Code
// that compares costs must read the slot itself. Row EP has its own kernels from E7 on except in
// E9, where it takes the E9LA kernel with a cost of 8.064 instead of the 9.792 in row LA.
constexpr Slot<zarn_vor_d1_kernel> slots_dExp[] = {
    {LA, EX, &zarn_vor_kernel_dExp_EXHAynn, 20.19f},
    {LA, E2, &zarn_vor_kernel_dExp_E2HAynn, 3.0f},
    {LA, E7, &zarn_vor_kernel_dExp_E7LAynn, 27.74f},
    {LA, U8, &zarn_vor_kernel_dExp_E7LAynn, 18.77f},
    {LA, Y8, &zarn_vor_kernel_dExp_Y8LAynn, 17.75f},
    {LA, H8, &zarn_vor_kernel_dExp_H8LAynn, 12.04f},
    {LA, E9, &zarn_vor_kernel_dExp_E9LAynn, 9.792f},
    {LA, L9, &zarn_vor_kernel_dExp_L9LAynn, 5.1f},
    {LA, Z0, &zarn_vor_kernel_dExp_Z0LAynn, 3.407f},
    {HA, EX, &zarn_vor_kernel_dExp_EXHAynn, 20.19f},
    {HA, E2, &zarn_vor_kernel_dExp_E2HAynn, 3.0f},
    {HA, E7, &zarn_vor_kernel_dExp_E7HAynn, 23.8f},
    {HA, U8, &zarn_vor_kernel_dExp_E7HAynn, 13.8f},
    {HA, Y8, &zarn_vor_kernel_dExp_E7HAynn, 13.69f},
    {HA, H8, &zarn_vor_kernel_dExp_E7HAynn, 12.2f},
    {HA, E9, &zarn_vor_kernel_dExp_E9HAynn, 8.9f},
    {HA, L9, &zarn_vor_kernel_dExp_L9HAynn, 5.02f},
    {HA, Z0, &zarn_vor_kernel_dExp_Z0HAynn, 1.338f},
    {EP, EX, &zarn_vor_kernel_dExp_EXHAynn, 20.19f},
    {EP, E2, &zarn_vor_kernel_dExp_E2HAynn, 3.0f},
    {EP, E7, &zarn_vor_kernel_dExp_E7EPnnn, 22.85f},
    {EP, U8, &zarn_vor_kernel_dExp_E7EPnnn, 15.46f},
    {EP, Y8, &zarn_vor_kernel_dExp_E7EPnnn, 14.62f},
    {EP, H8, &zarn_vor_kernel_dExp_H8EPnnn, 9.912f},
    {EP, E9, &zarn_vor_kernel_dExp_E9LAynn, 8.064f},
    {EP, L9, &zarn_vor_kernel_dExp_L9EPnnn, 4.2f},
    {EP, Z0, &zarn_vor_kernel_dExp_Z0EPnnn, 2.806f},
};
}  // namespace
// Comes after slots_dExp because the array name has to be in scope when the macro is expanded.
ZARN_VOR_DEFINE_TABLES(dExp, zarn_vor_d1_kernel, slots_dExp)
