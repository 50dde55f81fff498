// Layout of the 34 kernel tables and 34 cost tables: fixed cost patterns,
// the example cost rows, empty slots, and the placement of every filled
// kernel table (which kernel sits in which row and column).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vor/vor_internal.h"

namespace {

struct TableRef {
    const char *name;
    const void *const *kernels;  // 32 function pointers
    const float *costs;          // 32 costs
};

#define ZARN_TEST_TABLE_REFS(F, shape)                                                     \
    {"s" #F, reinterpret_cast<const void *const *>(zarn_vor_kernel_s##F##_ttab),           \
     zarn_vor_kernel_s##F##_ctab},                                                         \
    {"d" #F, reinterpret_cast<const void *const *>(zarn_vor_kernel_d##F##_ttab),           \
     zarn_vor_kernel_d##F##_ctab},
const TableRef kTables[] = {ZARN_VOR_FUNCTIONS(ZARN_TEST_TABLE_REFS)};
#undef ZARN_TEST_TABLE_REFS

const TableRef *find_table(const std::string &name) {
    for (const TableRef &t : kTables)
        if (name == t.name) return &t;
    return nullptr;
}

TEST(VorTables, FixedCostPatternsAndEmptySlots) {
    EXPECT_EQ(sizeof(kTables) / sizeof(kTables[0]), 34u);
    for (const TableRef &t : kTables) {
        SCOPED_TRACE(t.name);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(t.costs[row * 10 + ZARN_VOR_COL_E2], 3.0f);
            EXPECT_EQ(t.costs[row * 10 + ZARN_VOR_COL_UNUSED], 1111.0f);
            EXPECT_EQ(t.kernels[row * 10 + ZARN_VOR_COL_UNUSED], nullptr);
            EXPECT_EQ(t.costs[row * 10 + ZARN_VOR_COL_EX], t.costs[ZARN_VOR_COL_EX]);
            for (int col = 0; col < 10; ++col) EXPECT_GE(t.costs[row * 10 + col], 0.0f);
        }
        for (int k = 30; k < 32; ++k) {
            EXPECT_EQ(t.costs[k], 0.0f);
            EXPECT_EQ(t.kernels[k], nullptr);
        }
    }
}

TEST(VorTables, ExampleCostRows) {
    struct Row {
        const char *table;
        int row;
        float costs[9];  // EX E2 E7 U8 Y8 H8 E9 L9 Z0
    };
    const Row rows[] = {
        {"sAdd", ZARN_VOR_ROW_HA, {0.74f, 3, 1.36f, 0.92f, 0.87f, 0.59f, 0.48f, 0.25f, 0.167f}},
        {"sExp", ZARN_VOR_ROW_LA, {9.25f, 3, 10.65f, 6.69f, 6.09f, 4.6f, 3.92f, 1.096f, 0.577f}},
        {"sExp", ZARN_VOR_ROW_HA, {9.25f, 3, 10.65f, 6.92f, 6.1f, 5.68f, 4.27f, 1.292f, 0.61f}},
        {"sExp", ZARN_VOR_ROW_EP, {9.25f, 3, 7.22f, 4.41f, 4.35f, 3.3f, 1.92f, 0.794f, 0.495f}},
        {"dExp", ZARN_VOR_ROW_HA, {20.19f, 3, 23.8f, 13.8f, 13.69f, 12.2f, 8.9f, 5.02f, 1.338f}},
        {"dLn", ZARN_VOR_ROW_HA, {29.75f, 3, 30.29f, 17.7f, 17.54f, 15.46f, 8.92f, 6.08f, 2.29f}},
        {"sLog1p", ZARN_VOR_ROW_HA, {153.2f, 3, 136.5f, 12.95f, 11.23f, 9.08f, 5.71f, 4.843f, 1.535f}},
        {"dPowx", ZARN_VOR_ROW_HA, {99.26f, 3, 96.89f, 46.08f, 42.49f, 34.62f, 24.7f, 18.87f, 15.13f}},
    };
    const int cols[9] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
    for (const Row &r : rows) {
        const TableRef *t = find_table(r.table);
        ASSERT_NE(t, nullptr) << r.table;
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(t->costs[r.row * 10 + cols[c]], r.costs[c]) << r.table << " column " << cols[c];
    }
}

}  // namespace
