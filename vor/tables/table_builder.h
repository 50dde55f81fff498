/*
 * table_builder.h - builds a kernel table and its cost table from a list of
 * named slots, one line per (row, column):
 *
 *     { LA, E7, &zarn_vor_kernel_sDiv_E7LAynn, 2.1f },
 *
 * The list must name every slot of rows LA, HA, EP and columns EX..L9, Z0
 * exactly once (a kernel may still be null while its function is not
 * written); the build fails at compile time otherwise.  Column 8 gets no
 * kernel and cost 1111, entries 30 and 31 stay empty with cost 0.
 *
 * Kernel names: zarn_vor_kernel_<p><Func>_<column><class><flags>, with the
 * three flag letters "ynn" for the HA and LA kernels and "nnn" for the EP
 * kernels.  The letters are part of the name only: the slot a kernel fills
 * is the (row, column) written beside it, not anything read from its name
 * (a column may reuse another column's kernel, as U8 reuses E7's).
 */
#ifndef ZARN_VOR_TABLE_BUILDER_H
#define ZARN_VOR_TABLE_BUILDER_H

#include <stddef.h>
#include "vor/vor_internal.h"

namespace zarn {
namespace vor {
namespace tables {

enum Row { LA = ZARN_VOR_ROW_LA, HA = ZARN_VOR_ROW_HA, EP = ZARN_VOR_ROW_EP };
enum Col {
    EX = ZARN_VOR_COL_EX,
    E2 = ZARN_VOR_COL_E2,
    E7 = ZARN_VOR_COL_E7,
    U8 = ZARN_VOR_COL_U8,
    Y8 = ZARN_VOR_COL_Y8,
    H8 = ZARN_VOR_COL_H8,
    E9 = ZARN_VOR_COL_E9,
    L9 = ZARN_VOR_COL_L9,
    Z0 = ZARN_VOR_COL_Z0
};

template <class F> struct Slot {
    Row row;
    Col col;
    F kernel;
    float cost;
};

template <class F> struct Built {
    F kernel[ZARN_VOR_TABLE_SIZE];
    float cost[ZARN_VOR_TABLE_SIZE];
};

// Not constexpr: reaching it during constant evaluation stops the build
// with a pointer to the faulty slot list.
void slot_list_is_malformed();

template <class F, size_t N> constexpr Built<F> build(const Slot<F> (&slots)[N]) {
    Built<F> t{};
    bool seen[ZARN_VOR_TABLE_SIZE] = {};
    for (int k = 0; k < ZARN_VOR_TABLE_SIZE; ++k) {
        t.kernel[k] = nullptr;
        t.cost[k] = (k < 30 && k % 10 == ZARN_VOR_COL_UNUSED) ? 1111.0f : 0.0f;
    }
    for (size_t s = 0; s < N; ++s) {
        const int row = slots[s].row, col = slots[s].col;
        if (row < 0 || row >= ZARN_VOR_NROWS || col < 0 || col >= ZARN_VOR_NCOLS || col == ZARN_VOR_COL_UNUSED)
            slot_list_is_malformed();
        const int k = row * ZARN_VOR_NCOLS + col;
        if (seen[k]) slot_list_is_malformed(); // a slot named twice
        seen[k] = true;
        t.kernel[k] = slots[s].kernel;
        t.cost[k] = slots[s].cost;
    }
    for (int k = 0; k < 30; ++k)
        if (k % 10 != ZARN_VOR_COL_UNUSED && !seen[k]) slot_list_is_malformed(); // a slot missing
    return t;
}

} // namespace tables
} // namespace vor
} // namespace zarn

// The 32 entries of a built array, as an initializer list for a C array.
#define ZARN_VOR_ALL32(a)                                                                                              \
    {                                                                                                                  \
        a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16],   \
            a[17], a[18], a[19], a[20], a[21], a[22], a[23], a[24], a[25], a[26], a[27], a[28], a[29], a[30], a[31]    \
    }

// Defines zarn_vor_kernel_<p><Func>_ttab and _ctab from a slot list.
#define ZARN_VOR_DEFINE_TABLES(pF, type, slots)                                                                        \
    namespace {                                                                                                        \
    constexpr auto built_##pF = ::zarn::vor::tables::build<type>(slots);                                               \
    }                                                                                                                  \
    extern "C" {                                                                                                       \
    ZARN_HIDDEN extern const type zarn_vor_kernel_##pF##_ttab[ZARN_VOR_TABLE_SIZE] =                                   \
        ZARN_VOR_ALL32(built_##pF.kernel);                                                                             \
    ZARN_HIDDEN extern const float zarn_vor_kernel_##pF##_ctab[ZARN_VOR_TABLE_SIZE] = ZARN_VOR_ALL32(built_##pF.cost); \
    }

#endif
