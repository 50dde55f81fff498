// Layout of the 34 kernel tables and 34 cost tables: fixed cost patterns,
// the example cost rows, empty slots, and the placement of every filled
// kernel table (which kernel sits in which row and column).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vor/arith/arith_kernels.h"
#include "vor/vor_internal.h"
#include "vor/exp/explog_kernels.h"
#include "vor/roots/rootspow_kernels.h"

namespace {

// Pins the layout of the kernel and cost tables, so that a change to a cost, an empty slot or a
// kernel's position has to be made here as well. The function list is expanded into kTables, one
// entry per function and precision, and the tests either walk that array or look tables up by
// name. Slots are addressed as row * 10 + column, with two spare slots after the three rows.
// Kernel pointers are type-erased and compared by address, not called. The placement test joins
// two sources: compact text cells, turned into full kernel names, and a map from such names to
// addresses.
struct TableRef {
    const char *name;
    const void *const *kernels;  // 32 function pointers
    const float *costs;          // 32 costs
};

// Makes two entries from one function name, with prefixes s and d. Kernels of different argument
// shapes are cast to one pointer type so that they fit the same struct, which is why shape goes
// unused.
#define ZARN_TEST_TABLE_REFS(F, shape)                                                     \
    {"s" #F, reinterpret_cast<const void *const *>(zarn_vor_kernel_s##F##_ttab),           \
     zarn_vor_kernel_s##F##_ctab},                                                         \
    {"d" #F, reinterpret_cast<const void *const *>(zarn_vor_kernel_d##F##_ttab),           \
     zarn_vor_kernel_d##F##_ctab},
// Grows with the function list, so a function added there is covered by the pattern checks without
// further work here, while the expected count of 34 has to be raised.
const TableRef kTables[] = {ZARN_VOR_FUNCTIONS(ZARN_TEST_TABLE_REFS)};
#undef ZARN_TEST_TABLE_REFS

// Matches the full name with its precision prefix, such as "sExp", and returns null when there is
// none. The tests assert on that before they use the pointer.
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
            // Checked in the three accuracy rows alike, so these costs do not depend on the class.
            EXPECT_EQ(t.costs[row * 10 + ZARN_VOR_COL_E2], 3.0f);
            // The unused column pairs a fixed cost of 1111 with a null kernel, and the two must
            // stay together in each row.
            EXPECT_EQ(t.costs[row * 10 + ZARN_VOR_COL_UNUSED], 1111.0f);
            EXPECT_EQ(t.kernels[row * 10 + ZARN_VOR_COL_UNUSED], nullptr);
            // Compares with the EX cost of row 0, so the value may differ between tables but not
            // between the rows of one table.
            EXPECT_EQ(t.costs[row * 10 + ZARN_VOR_COL_EX], t.costs[ZARN_VOR_COL_EX]);
            for (int col = 0; col < 10; ++col) EXPECT_GE(t.costs[row * 10 + col], 0.0f);
        }
        // Slots 30 and 31 lie past the three rows of ten and must stay empty, with cost 0 rather
        // than the 1111 of the unused column.
        for (int k = 30; k < 32; ++k) {
            EXPECT_EQ(t.costs[k], 0.0f);
            EXPECT_EQ(t.kernels[k], nullptr);
        }
    }
}

TEST(VorTables, ExampleCostRows) {
    // The nine costs leave out the unused column, so a position in the array is not yet a column
    // number; cols below translates it.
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
    // Skips column 8, the unused one. The ninth cost, for instance 0.61 in the sExp HA row, is
    // therefore looked up in column 9.
    const int cols[9] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
    for (const Row &r : rows) {
        // The fatal assertion matters here, since a misspelt table name gives null and the loop
        // below would dereference it.
        const TableRef *t = find_table(r.table);
        ASSERT_NE(t, nullptr) << r.table;
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(t->costs[r.row * 10 + cols[c]], r.costs[c]) << r.table << " column " << cols[c];
    }
}

// Which kernel fills each slot of the filled tables: cells name the
// kernel's column and accuracy class (columns EX E2 E7 U8 Y8 H8 E9 L9 Z0).
// Powx has AVX-512 kernels in column Z0 (same methods and classes as L9).
struct Placement {
    // The cells string holds nine entries separated by spaces, in column order without the unused
    // one. An entry is two characters of column tag followed by two of accuracy class.
    const char *table, *row, *cells;
};
// A cell names the kernel that fills a slot, which need not be built for that slot's column or
// class. In the sAbs rows the U8, Y8 and H8 columns reuse E7HA, and dAdd puts EXHA in column Y8.
// In sPow3o2 EP the E9 column holds U8EP. Replacing a kernel in a table means changing the
// matching cell here.
const Placement kPlacement[] = {
    {"sAbs", "LA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"sAbs", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"sAbs", "EP", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"dAbs", "LA", "EXHA E2HA E7HA E7HA E7HA H8HA E9HA L9HA Z0HA"},
    {"dAbs", "HA", "EXHA E2HA E7HA E7HA E7HA H8HA E9HA L9HA Z0HA"},
    {"dAbs", "EP", "EXHA E2HA E7HA E7HA E7HA H8HA E9HA L9HA Z0HA"},
    {"sAdd", "LA", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9HA Z0LA"},
    {"sAdd", "HA", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"sAdd", "EP", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9EP Z0LA"},
    {"dAdd", "LA", "EXHA E2HA E7HA U8HA EXHA H8HA E9HA L9LA Z0HA"},
    {"dAdd", "HA", "EXHA E2HA E7HA U8HA EXHA H8HA E9HA L9HA Z0HA"},
    {"dAdd", "EP", "EXHA E2HA E7HA U8HA EXHA H8HA E9HA L9EP Z0HA"},
    {"sSub", "LA", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9LA Z0LA"},
    {"sSub", "HA", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"sSub", "EP", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9LA Z0LA"},
    {"dSub", "LA", "EXHA E2HA E7HA U8HA EXHA H8HA E9HA L9HA Z0HA"},
    {"dSub", "HA", "EXHA E2HA E7HA U8HA EXHA H8HA E9HA L9HA Z0HA"},
    {"dSub", "EP", "EXHA E2HA E7HA U8HA EXHA H8HA E9HA L9EP Z0HA"},
    {"sMul", "LA", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"sMul", "HA", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"sMul", "EP", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"dMul", "LA", "EXHA E2HA E7HA U8HA EXHA H8HA E9HA L9LA Z0HA"},
    {"dMul", "HA", "EXHA E2HA E7HA U8HA EXHA H8HA E9HA L9HA Z0HA"},
    {"dMul", "EP", "EXHA E2HA E7HA U8HA EXHA H8HA E9HA L9LA Z0EP"},
    {"sDiv", "LA", "EXHA E2HA E7LA E7LA E7LA H8LA E9LA L9LA Z0LA"},
    {"sDiv", "HA", "EXHA E2HA E7HA U8HA U8HA U8HA E9HA L9HA Z0HA"},
    {"sDiv", "EP", "EXHA E2HA E7EP E7EP E7EP H8EP E9EP L9EP Z0EP"},
    {"dDiv", "LA", "EXHA E2HA E7LA U8LA U8LA H8LA E9LA L9LA Z0LA"},
    {"dDiv", "HA", "EXHA E2HA E7HA E7HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"dDiv", "EP", "EXHA E2HA E7EP U8EP U8EP H8EP E9EP L9EP Z0EP"},
    {"sInv", "LA", "EXHA E2HA E7LA E7LA E7LA H8LA E9LA L9LA Z0HA"},
    {"sInv", "HA", "EXHA E2HA E7HA E7HA E7HA Y8HA E9HA L9HA Z0HA"},
    {"sInv", "EP", "EXHA E2HA E7EP E7EP E7EP H8EP E9EP L9EP Z0EP"},
    {"dInv", "LA", "EXHA E2HA E7LA E7LA E7LA H8LA E9LA L9LA Z0HA"},
    {"dInv", "HA", "EXHA E2HA E7HA E7HA E7HA H8HA E9HA L9HA Z0HA"},
    {"dInv", "EP", "EXHA E2HA E7EP E7EP E7EP H8EP E9EP L9EP Z0EP"},
    {"sExp", "LA", "EXHA E2HA E7HA E7LA E7LA H8LA E9LA L9LA Z0LA"},
    {"sExp", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"sExp", "EP", "EXHA E2HA E7EP E7EP E7EP H8EP E9EP L9EP Z0EP"},
    {"dExp", "LA", "EXHA E2HA E7LA E7LA Y8LA H8LA E9LA L9LA Z0LA"},
    {"dExp", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"dExp", "EP", "EXHA E2HA E7EP E7EP E7EP H8EP E9LA L9EP Z0EP"},
    {"sLn", "LA", "EXHA E2HA E7LA U8LA U8LA H8LA E9LA L9LA Z0LA"},
    {"sLn", "HA", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"sLn", "EP", "EXHA E2HA E7EP U8EP U8EP H8EP E9EP L9EP Z0EP"},
    {"dLn", "LA", "EXHA E2HA E7HA E7HA E7HA H8LA E9LA L9LA Z0LA"},
    {"dLn", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"dLn", "EP", "EXHA E2HA E7EP E7EP E7EP E7EP E9EP L9EP Z0EP"},
    {"sLog1p", "LA", "EXHA E2HA E7HA U8LA U8LA H8LA E9LA L9LA Z0LA"},
    {"sLog1p", "HA", "EXHA E2HA E7HA U8HA U8HA Y8HA E9HA L9HA Z0HA"},
    {"sLog1p", "EP", "EXHA E2HA E7HA U8EP U8EP H8EP E9EP L9EP Z0EP"},
    {"dLog1p", "LA", "EXHA E2HA E7HA U8LA U8LA U8LA E9LA L9LA Z0LA"},
    {"dLog1p", "HA", "EXHA E2HA E7HA U8HA U8HA U8HA E9HA L9HA Z0HA"},
    {"dLog1p", "EP", "EXHA E2HA E7HA U8EP U8EP U8EP E9EP L9EP Z0EP"},
    {"sSqrt", "LA", "EXHA E2HA E7LA E7LA E7LA H8LA E9LA L9LA Z0LA"},
    {"sSqrt", "HA", "EXHA E2HA E7HA E7HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"sSqrt", "EP", "EXHA E2HA E7EP E7EP E7EP H8EP E9EP L9EP Z0EP"},
    {"dSqrt", "LA", "EXHA E2HA E7LA E7LA Y8HA H8LA E9LA L9LA Z0LA"},
    {"dSqrt", "HA", "EXHA E2HA E7HA E7HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"dSqrt", "EP", "EXHA E2HA E7EP E7EP Y8HA E7EP E9EP L9EP Z0EP"},
    {"sInvSqrt", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E9LA L9LA Z0LA"},
    {"sInvSqrt", "HA", "EXHA E2HA E7HA E7HA E7HA H8HA E9HA L9HA Z0HA"},
    {"sInvSqrt", "EP", "EXHA E2HA E7EP E7EP E7EP E7EP E9EP L9LA Z0EP"},
    {"dInvSqrt", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E9LA L9HA Z0LA"},
    {"dInvSqrt", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"dInvSqrt", "EP", "EXHA E2HA E7LA E7LA E7LA E7LA E9EP L9EP Z0EP"},
    {"sCbrt", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E7LA E7LA Z0LA"},
    {"sCbrt", "HA", "EXHA E2HA E7HA U8HA U8HA U8HA E9HA L9HA Z0HA"},
    {"sCbrt", "EP", "EXHA E2HA E7EP E7EP E7EP E7EP E7EP E7EP Z0EP"},
    {"dCbrt", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E9LA L9LA Z0LA"},
    {"dCbrt", "HA", "EXHA E2HA E7HA U8HA U8HA U8HA E9HA L9HA Z0HA"},
    {"dCbrt", "EP", "EXHA E2HA E7LA E7LA E7LA E7LA E9EP L9EP Z0EP"},
    {"sInvCbrt", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E7LA L9LA Z0LA"},
    {"sInvCbrt", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"sInvCbrt", "EP", "EXHA E2HA E7EP E7EP E7EP E7EP E7EP E7EP Z0EP"},
    {"dInvCbrt", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E9LA L9LA Z0LA"},
    {"dInvCbrt", "HA", "EXHA E2HA E7HA E7HA E7HA EXHA E9HA L9HA Z0HA"},
    {"dInvCbrt", "EP", "EXHA E2HA E7LA E7LA E7LA E7LA E9EP L9EP Z0EP"},
    {"sPow2o3", "LA", "EXHA E2HA E7LA E7LA E7LA H8LA E9LA L9LA Z0LA"},
    {"sPow2o3", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"sPow2o3", "EP", "EXHA E2HA E7EP E7EP E7EP E7EP E9EP L9EP Z0EP"},
    {"dPow2o3", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E9LA L9LA Z0LA"},
    {"dPow2o3", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"dPow2o3", "EP", "EXHA E2HA E7EP E7EP E7EP E7EP E9EP L9EP Z0EP"},
    {"sPow3o2", "LA", "EXHA E2HA E7LA U8LA U8LA U8LA E9LA L9LA Z0LA"},
    {"sPow3o2", "HA", "EXHA E2HA E7HA U8HA U8HA H8HA E9HA L9HA Z0HA"},
    {"sPow3o2", "EP", "EXHA E2HA E7EP U8EP U8EP U8EP U8EP L9EP Z0EP"},
    {"dPow3o2", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E9LA L9LA Z0LA"},
    {"dPow3o2", "HA", "EXHA E2HA E7HA U8HA Y8HA H8HA E9HA L9HA Z0HA"},
    {"dPow3o2", "EP", "EXHA E2HA E7EP E7EP Y8EP H8EP E9EP L9EP Z0EP"},
    {"sTanh", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E9LA L9LA Z0LA"},
    {"sTanh", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"sTanh", "EP", "EXHA E2HA E7EP E7EP E7EP E7EP E9EP L9EP Z0EP"},
    {"dTanh", "LA", "EXHA E2HA E7LA E7LA E7LA E7LA E9LA L9LA Z0LA"},
    {"dTanh", "HA", "EXHA E2HA E7HA E7HA E7HA E7HA E9HA L9HA Z0HA"},
    {"dTanh", "EP", "EXHA E2HA E7LA E7LA E7LA E7LA E9EP L9LA Z0EP"},
    {"sPowx", "LA", "EXHA E2HA E7HA E7LA Y8LA H8LA E9LA L9LA Z0LA"},
    {"sPowx", "HA", "EXHA E2HA E7HA E7HA U8HA H8HA E9HA L9HA Z0HA"},
    {"sPowx", "EP", "EXHA E2HA E7HA U8EP U8EP H8EP E9EP L9EP Z0EP"},
    {"dPowx", "LA", "EXHA E2HA E7LA U8LA Y8LA H8LA E9LA L9LA Z0LA"},
    {"dPowx", "HA", "EXHA E2HA E7HA U8HA U8HA H8HA E9HA L9HA Z0HA"},
    {"dPowx", "EP", "EXHA E2HA E7EP U8EP U8EP H8EP E9EP L9EP Z0EP"},
};

// Every kernel of the arithmetic family by its full name.
std::map<std::string, const void *> arith_kernels_by_name() {
    // Collects three kernel lists, arithmetic, exp and log, and roots and powers, into one map, so
    // that the placement test can look up a kernel whatever its family.
    std::map<std::string, const void *> m;
// The key is spelled from the same tokens as the symbol, so name and address cannot drift apart:
// sAdd and E7HAynn give "zarn_vor_kernel_sAdd_E7HAynn". The macros after this one do the same and
// differ in the arguments their lists pass.
#define ZARN_TEST_KERNEL_NAME(pF, variant, shape) \
    m["zarn_vor_kernel_" #pF "_" #variant] = reinterpret_cast<const void *>(&zarn_vor_kernel_##pF##_##variant);
    ZARN_VOR_ARITH_KERNELS(ZARN_TEST_KERNEL_NAME)
#undef ZARN_TEST_KERNEL_NAME
#define ZARN_TEST_EXPLOG_NAME(pF, variant, T) \
    m["zarn_vor_kernel_" #pF "_" #variant] = reinterpret_cast<const void *>(&zarn_vor_kernel_##pF##_##variant);
    ZARN_VOR_EXPLOG_KERNELS(ZARN_TEST_EXPLOG_NAME)
#undef ZARN_TEST_EXPLOG_NAME
#define ZARN_TEST_ROOTSPOW_NAME(pF, variant, T, shape) \
    m["zarn_vor_kernel_" #pF "_" #variant] = reinterpret_cast<const void *>(&zarn_vor_kernel_##pF##_##variant);
    ZARN_VOR_ROOTSPOW_KERNELS(ZARN_TEST_ROOTSPOW_NAME)
#undef ZARN_TEST_ROOTSPOW_NAME
    return m;
}

// Rebuilds the full name of the kernel expected in a slot, finds its address in the map and
// compares that with the table's pointer. A name that is in no list fails as a typing error in the
// placement, separately from a wrong slot.
TEST(VorTables, FilledTablesFollowThePlacement) {
    const std::map<std::string, const void *> kernels = arith_kernels_by_name();
    const int cols[9] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
    // The order is the row order of the tables, as the position found here is used directly as the
    // row number.
    const std::string rows[3] = {"LA", "HA", "EP"};
    for (const Placement &p : kPlacement) {
        const TableRef *t = find_table(p.table);
        ASSERT_NE(t, nullptr) << p.table;
        // The label must be one of the three; another one would give row 3 and point at slots from
        // 30 on.
        const int row = static_cast<int>(std::find(rows, rows + 3, std::string(p.row)) - rows);
        std::istringstream cells(p.cells);
        for (int c = 0; c < 9; ++c) {
            // Nine cells must be present. A missing one would leave the string empty, and
            // substr(2) throws on that.
            std::string cell;
            cells >> cell;
            // The suffix follows from the class of the kernel, not from the row it serves: an LA
            // or HA kernel placed in an EP row still ends in ynn.
            const std::string flags = cell.substr(2) == "EP" ? "nnn" : "ynn";
            // For the sDiv EP row, the third cell E7EP gives "zarn_vor_kernel_sDiv_E7EPnnn",
            // expected at slot 2 * 10 + 2 = 22.
            const std::string name = std::string("zarn_vor_kernel_") + p.table + "_" + cell + flags;
            const auto k = kernels.find(name);
            // Stops the test before k->second is read, which is not allowed on the end iterator.
            ASSERT_NE(k, kernels.end()) << name << " is not a kernel";
            EXPECT_EQ(t->kernels[row * 10 + cols[c]], k->second)
                << p.table << " " << p.row << " column " << cols[c] << " should hold " << name;
        }
    }
}

// Tables whose kernels are not written yet stay empty, so an entry point
// never meets a half-filled table.
TEST(VorTables, UnfilledTablesAreEmpty) {
    // Tables named here are passed over by the loop, because the placement test checks them slot
    // by slot. Names carry the precision prefix and must match exactly.
    const char *filled[] = {"sAbs", "dAbs", "sAdd", "dAdd", "sSub", "dSub",
                            "sMul", "dMul", "sDiv", "dDiv", "sInv", "dInv", "sExp", "dExp",
                            "sLn",  "dLn",  "sLog1p", "dLog1p", "sSqrt", "dSqrt", "sInvSqrt", "dInvSqrt",
                            "sCbrt", "dCbrt", "sInvCbrt", "dInvCbrt", "sPow2o3", "dPow2o3", "sPow3o2", "dPow3o2",
                            "sTanh", "dTanh", "sPowx", "dPowx"};
    for (const TableRef &t : kTables) {
        if (std::find_if(std::begin(filled), std::end(filled),
                         [&](const char *f) { return std::string(f) == t.name; }) != std::end(filled))
            continue;
        // Two running flags tell three states apart: empty, full and mixed.
        bool all_null = true, any_null = false;
        for (int k = 0; k < 30; ++k) {
            // This column is null even in a full table, so counting it would make such a table
            // look partly filled.
            if (k % 10 == ZARN_VOR_COL_UNUSED) continue;
            all_null = all_null && t.kernels[k] == nullptr;
            any_null = any_null || t.kernels[k] == nullptr;
        }
        // Passes when the 27 used slots are all null or all set. A single kernel among them makes
        // all_null false while any_null stays true, and the check fails.
        EXPECT_TRUE(all_null || !any_null) << t.name << " is partly filled";
    }
}

}  // namespace
