// Powx: the rare path's table in every class and column this processor
// runs, the exponent shortcuts with the reports of the delegated kernels
// under their own names, exact small powers, bit copies, and the six
// spellings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "special_util.h"
#include "vor/roots/rootspow_kernels.h"

namespace {

using zarn_accuracy::col_name;
using zarn_accuracy::column_runnable;
using zarn_accuracy::row_name;
using namespace zarn_special;

struct PowCase {
    double a, b;
    Want want;
    double value;
    int status;       // 0: no report
    const char *name; // reporting function without the precision prefix
};

const double kInf = INFINITY;
const double kNaNv = NAN;

// General exponents: the rare path of the power kernels themselves.
const PowCase kRare[] = {
    {kNaNv, 0.0, Want::kExact, 1.0, 0, ""},
    {kNaNv, -0.0, Want::kExact, 1.0, 0, ""},
    {kInf, 0.0, Want::kExact, 1.0, 0, ""},
    {1.0, kNaNv, Want::kExact, 1.0, 0, ""},
    {1.0, kInf, Want::kExact, 1.0, 0, ""},
    {1.0, -1e30, Want::kExact, 1.0, 0, ""},
    {1.0, 3e38, Want::kExact, 1.0, 0, ""},
    {1.0, 1e10, Want::kExact, 1.0, 0, ""},
    {1.0, -1e15, Want::kExact, 1.0, 0, ""},
    {1.0, 0x1p62, Want::kExact, 1.0, 0, ""},
    {1.0, 3.7, Want::kExact, 1.0, 0, ""},
    {kNaNv, 2.5, Want::kNaN, 0, 0, ""},
    {2.0, kNaNv, Want::kNaN, 0, 0, ""},
    {-1.0, kInf, Want::kExact, 1.0, 0, ""},
    {-1.0, -kInf, Want::kExact, 1.0, 0, ""},
    {-1.0, 7.0, Want::kExact, -1.0, 0, ""},
    {-1.0, 6.0, Want::kExact, 1.0, 0, ""},
    {-1.0, 1e30, Want::kExact, 1.0, 0, ""},
    {0.0, -2.5, Want::kExact, kInf, VOR_STATUS_ERRDOM, "Powx"},
    {-0.0, -2.5, Want::kExact, kInf, VOR_STATUS_ERRDOM, "Powx"},
    {-0.0, -7.0, Want::kExact, -kInf, VOR_STATUS_ERRDOM, "Powx"},
    {-0.0, 7.0, Want::kExact, -0.0, 0, ""},
    {-0.0, 2.5, Want::kExact, 0.0, 0, ""},
    {0.0, 2.5, Want::kExact, 0.0, 0, ""},
    {-4.0, 0.5000001, Want::kNegNaN, 0, VOR_STATUS_ERRDOM, "Powx"},
    {-2.0, 2.5, Want::kNegNaN, 0, VOR_STATUS_ERRDOM, "Powx"},
    {0.5, -kInf, Want::kExact, kInf, 0, ""},
    {0.5, kInf, Want::kExact, 0.0, 0, ""},
    {-0.5, kInf, Want::kExact, 0.0, 0, ""},
    {2.0, -kInf, Want::kExact, 0.0, 0, ""},
    {-2.0, kInf, Want::kExact, kInf, 0, ""},
    {kInf, -2.5, Want::kExact, 0.0, 0, ""},
    {kInf, 2.5, Want::kExact, kInf, 0, ""},
    {-kInf, -7.0, Want::kExact, -0.0, 0, ""},
    {-kInf, -2.5, Want::kExact, 0.0, 0, ""},
    {-kInf, 7.0, Want::kExact, -kInf, 0, ""},
    {-kInf, 2.5, Want::kExact, kInf, 0, ""},
    {-2.0, 7.0, Want::kExact, -128.0, 0, ""},
    {-2.0, -7.0, Want::kExact, -0.0078125, 0, ""},
    {10.0, 400.0, Want::kExact, kInf, 0, ""},
    {10.0, -400.0, Want::kExact, 0.0, 0, ""},
    {-10.0, 401.0, Want::kExact, -kInf, 0, ""},
    {3.0, 2.5, Want::kClose, 15.588457268119896, 0, ""},
};

// Shortcuts: the kernel of the target function reports under its name.
struct Delegated {
    double a, b;
    Want want;
    double value;
    int status;
    const char *name;
    bool limited_too; // also taken by the kernels with the short list
    bool ha_too;      // also taken by HA kernels
};
const Delegated kDelegated[] = {
    {0.0, -1.0, Want::kExact, kInf, VOR_STATUS_SING, "Inv", true, true},
    {-4.0, 0.5, Want::kNegNaN, 0, VOR_STATUS_ERRDOM, "Sqrt", true, true},
    {-0.0, 0.5, Want::kExact, -0.0, 0, "", true, true},
    {0.0, -0.5, Want::kExact, kInf, VOR_STATUS_SING, "InvSqrt", true, true},
    {-1.0, 1.5, Want::kNegNaN, 0, VOR_STATUS_ERRDOM, "Pow3o2", true, true},
    {0.0, -2.0, Want::kExact, kInf, VOR_STATUS_SING, "Inv", false, false},
    {-0.0, -3.0, Want::kExact, -kInf, VOR_STATUS_SING, "Inv", false, false},
    {-8.0, 3.0, Want::kExact, -512.0, 0, "", true, true},
    {-3.0, 4.0, Want::kExact, 81.0, 0, "", true, true},
    {-3.0, 2.0, Want::kExact, 9.0, 0, "", true, true},
};

template <class T> const void *const *powx_table() {
    return sizeof(T) == 4 ? reinterpret_cast<const void *const *>(zarn_vor_kernel_sPowx_ttab)
                          : reinterpret_cast<const void *const *>(zarn_vor_kernel_dPowx_ttab);
}

// The kernels with the short shortcut list.
bool limited(const void *k) {
    const void *lim[] = {reinterpret_cast<const void *>(&zarn_vor_kernel_sPowx_EXHAynn),
                         reinterpret_cast<const void *>(&zarn_vor_kernel_sPowx_E7HAynn),
                         reinterpret_cast<const void *>(&zarn_vor_kernel_sPowx_E7LAynn),
                         reinterpret_cast<const void *>(&zarn_vor_kernel_dPowx_EXHAynn),
                         reinterpret_cast<const void *>(&zarn_vor_kernel_dPowx_E2HAynn),
                         reinterpret_cast<const void *>(&zarn_vor_kernel_dPowx_E7HAynn)};
    for (const void *l : lim)
        if (l == k) return true;
    return false;
}

// The accuracy class of the kernel in a slot: the EX and E2 columns hold HA
// kernels in every row, and so does the single-precision E7 column.
template <class T> int kernel_row(int row, int col) {
    if (col == ZARN_VOR_COL_EX || col == ZARN_VOR_COL_E2) return ZARN_VOR_ROW_HA;
    if (sizeof(T) == 4 && col == ZARN_VOR_COL_E7) return ZARN_VOR_ROW_HA;
    return row;
}

// Runs one element at index 13 of a 19-element vector through slot (row,
// col); returns the element and checks the report.
template <class T>
T run_one(int row, int col, T a, T b, int status, const std::string &name, const std::string &where) {
    using Kernel = void (*)(int32_t, const T *, T *, T);
    const int n = 19, at = 13;
    std::vector<T> x(n, static_cast<T>(1.25)), y(n, -7);
    x[at] = a;
    vorClearErrStatus();
    g_seen = Seen{};
    reinterpret_cast<Kernel>(const_cast<void *>(powx_table<T>()[row * 10 + col]))(n, x.data(), y.data(), b);
    EXPECT_EQ(vorGetErrStatus(), status) << where;
    if (status != 0) {
        EXPECT_EQ(g_seen.calls, 1) << where;
        EXPECT_EQ(g_seen.index, at) << where;
        EXPECT_EQ(g_seen.name, name) << where;
    } else {
        EXPECT_EQ(g_seen.calls, 0) << where;
    }
    if (std::fabs(static_cast<double>(b)) <= 8)
        for (int i = 0; i < n; ++i)
            if (i != at) EXPECT_TRUE(std::isfinite(y[i]) && y[i] != -7) << where << " element " << i;
    return y[at];
}

class PowxSpecial : public ReportingTest {};

// One case (a table row with a, b, want, value, status and name) through
// slot (row, col).
template <class T, class C> void check_slot(int row, int col, const C &c) {
    const std::string p = sizeof(T) == 4 ? "vs" : "vd";
    char buf[160];
    snprintf(buf, sizeof buf, "%sPowx(%g, %g) %s %s", p.c_str(), c.a, c.b, row_name(row), col_name(col));
    const T y =
        run_one<T>(row, col, static_cast<T>(c.a), static_cast<T>(c.b), c.status, c.status ? p + c.name : "", buf);
    check_value<T>(y, c.want, c.value, buf);
}

template <class T> void rare_cases() {
    for (const PowCase &c : kRare) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 10; ++col) {
                if (!column_runnable(col)) continue;
                check_slot<T>(row, col, c);
            }
    }
}

TEST_F(PowxSpecial, RarePathTableEveryClassAndColumn) {
    rare_cases<float>();
    rare_cases<double>();
}

template <class T> void delegated_cases() {
    for (const Delegated &c : kDelegated) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 10; ++col) {
                if (!column_runnable(col)) continue;
                const bool lim = limited(powx_table<T>()[row * 10 + col]);
                if ((lim && !c.limited_too) || (kernel_row<T>(row, col) == ZARN_VOR_ROW_HA && !c.ha_too)) continue;
                check_slot<T>(row, col, c);
            }
    }
}

TEST_F(PowxSpecial, ShortcutsReportUnderTheDelegatedKernelsName) {
    delegated_cases<float>();
    delegated_cases<double>();
}

// b = -2 in HA has no shortcut: a zero goes through the rare path.
TEST_F(PowxSpecial, NegativeIntegerInHighAccuracyIsThePowersOwnReport) {
    for (int col = 0; col < 10; ++col) {
        if (!column_runnable(col)) continue;
        const double y = run_one<double>(ZARN_VOR_ROW_HA, col, 0.0, -2.0, VOR_STATUS_ERRDOM, "vdPowx", col_name(col));
        EXPECT_EQ(y, kInf);
    }
}

// The one-third exponents reach the cube-root kernels in EP only.
TEST_F(PowxSpecial, CubeRootShortcutsInEnhancedPerformance) {
    for (int col = 0; col < 10; ++col) {
        if (!column_runnable(col) || kernel_row<double>(ZARN_VOR_ROW_EP, col) != ZARN_VOR_ROW_EP) continue;
        const double yd = run_one<double>(ZARN_VOR_ROW_EP, col, -27.0, 1.0 / 3, 0, "", col_name(col));
        EXPECT_NEAR(yd, -3.0, 3.0 * 0x1p-26) << col_name(col);
        // In HA the general path: a negative base with a non-integer exponent.
        const double yh =
            run_one<double>(ZARN_VOR_ROW_HA, col, -27.0, 1.0 / 3, VOR_STATUS_ERRDOM, "vdPowx", col_name(col));
        EXPECT_TRUE(std::isnan(yh));
        if (kernel_row<float>(ZARN_VOR_ROW_EP, col) != ZARN_VOR_ROW_EP) continue;
        const float ys = run_one<float>(ZARN_VOR_ROW_EP, col, -27.0f, 1.0f / 3, 0, "", col_name(col));
        EXPECT_NEAR(ys, -3.0f, 3.0f * 0x1p-11f) << col_name(col);
    }
}

// b = 1 copies the bits (a signalling NaN stays signalling); b = 2 squares
// (the NaN comes out quiet); in place too.
TEST_F(PowxSpecial, ExponentOneCopiesBitsAndTwoSquares) {
    const uint32_t snan = 0x7FA00001u;
    float a[7] = {1.5f, -2.0f, 0, 0, 3.0f, -0.0f, 1e-40f};
    memcpy(&a[2], &snan, 4);
    float y[7];
    vsPowx(7, a, 1.0f, y);
    EXPECT_EQ(memcmp(a, y, sizeof a), 0);
    vsPowx(7, a, 2.0f, y);
    uint32_t bits;
    memcpy(&bits, &y[2], 4);
    EXPECT_TRUE(std::isnan(y[2]));
    EXPECT_NE(bits & 0x00400000u, 0u);
    EXPECT_EQ(y[1], 4.0f);
    float in_place[3] = {-8.0f, 2.0f, 0.5f};
    vsPowx(3, in_place, 3.0f, in_place);
    EXPECT_EQ(in_place[0], -512.0f);
    EXPECT_EQ(in_place[1], 8.0f);
    EXPECT_EQ(in_place[2], 0.125f);
    const uint64_t dsnan = 0x7FF4000000000001ull;
    double d[2] = {0, 2.5}, z[2];
    memcpy(&d[0], &dsnan, 8);
    vdPowx(2, d, 1.0, z);
    EXPECT_EQ(memcmp(d, z, sizeof d), 0);
    EXPECT_EQ(vorGetErrStatus(), 0);
}

// vsPowx(-8, 3) is -512 exactly in every class and column.
TEST_F(PowxSpecial, MinusEightCubedIsExact) {
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 10; ++col) {
            if (!column_runnable(col)) continue;
            EXPECT_EQ(run_one<float>(row, col, -8.0f, 3.0f, 0, "", col_name(col)), -512.0f)
                << row_name(row) << " " << col_name(col);
            EXPECT_EQ(run_one<double>(row, col, -8.0, 3.0, 0, "", col_name(col)), -512.0)
                << row_name(row) << " " << col_name(col);
        }
}

// Results beyond the range: the power's own overflow and underflow are not
// reported (general path, HA, and the kernels with the short shortcut
// list); in LA and EP b = -2, -3, -4 square or cube first and hand a^k to
// the reciprocal, which reports a zero a^k as a singularity under its own
// name.  Either way the callback sees the caller's element, not a^k or
// the reciprocal's result.
TEST_F(PowxSpecial, OverflowStatusesAndTheCallersElementInReports) {
    struct Over {
        double a;
        float af; // the single-precision counterpart
        double b;
        double want;     // the result: +-inf or +-0
        bool by_inverse; // a^k underflows to 0 and the reciprocal reports it
    } cases[] = {
        {1e-200, 1e-30f, -3.0, kInf, true},  {-1e-200, -1e-30f, -3.0, -kInf, true},
        {1e-200, 1e-30f, -2.0, kInf, true},  {-1e-100, -1e-12f, -4.0, kInf, true},
        {1e-200, 1e-30f, -2.5, kInf, false}, {1e-200, 1e-30f, -3.5, kInf, false},
        {1e200, 1e30f, 2.0, kInf, false},    {-1e200, -1e30f, 3.0, -kInf, false},
        {1e200, 1e30f, -3.0, 0.0, false},    {1e300, 1e30f, 1.5, kInf, false},
        {10.0, 10.0f, 400.0, kInf, false},   {1e-300, 1e-10f, 7.0, 0.0, false},
    };
    auto check = [](auto zero, const Over &c) {
        using T = decltype(zero);
        const T a = sizeof(T) == 4 ? static_cast<T>(c.af) : static_cast<T>(c.a);
        const std::string p = sizeof(T) == 4 ? "vs" : "vd";
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 10; ++col) {
                if (!column_runnable(col)) continue;
                const bool inverse = c.by_inverse && kernel_row<T>(row, col) != ZARN_VOR_ROW_HA &&
                                     !limited(powx_table<T>()[row * 10 + col]);
                char where[160];
                snprintf(where, sizeof where, "%sPowx(%g, %g) %s %s", p.c_str(), static_cast<double>(a), c.b,
                         row_name(row), col_name(col));
                const T y = run_one<T>(row, col, a, static_cast<T>(c.b), inverse ? VOR_STATUS_SING : 0,
                                       inverse ? p + "Inv" : "", where);
                check_value<T>(y, Want::kExact, c.want, where);
                if (inverse) {
                    EXPECT_EQ(g_seen.first_arg, static_cast<double>(a)) << where;
                    EXPECT_EQ(g_seen.second_arg, static_cast<double>(a)) << where;
                }
            }
    };
    for (const Over &c : cases) {
        check(0.0f, c);
        check(0.0, c);
    }
}

// The same report from a call split over four threads, out of place and in
// place: whole-vector index and the caller's element.
TEST_F(PowxSpecial, ReciprocalReportOfAThreadsPieceShowsTheCallersElement) {
    const int col = zarn_vor_serv_cpu_detect();
    if (kernel_row<double>(ZARN_VOR_ROW_LA, col) == ZARN_VOR_ROW_HA ||
        limited(powx_table<double>()[ZARN_VOR_ROW_LA * 10 + col]))
        GTEST_SKIP() << "no -3 shortcut in column " << col_name(col);
    zarn_serv_set_dynamic(0);
    zarn_serv_domain_set_num_threads(4, ZARN_DOMAIN_VOR);
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "out of place");
        std::vector<double> a(1000, 2.0), y(1000, -7);
        a[700] = -1e-200;
        g_seen = Seen{};
        vmdPowx(1000, a.data(), -3.0, in_place ? a.data() : y.data(), VOR_LA);
        const std::vector<double> &r = in_place ? a : y;
        EXPECT_EQ(r[700], -kInf);
        EXPECT_EQ(r[699], 0.125);
        EXPECT_EQ(vorGetErrStatus(), VOR_STATUS_SING);
        EXPECT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.index, 700);
        EXPECT_EQ(g_seen.name, "vdInv");
        EXPECT_EQ(g_seen.first_arg, -1e-200);
        EXPECT_EQ(g_seen.second_arg, -1e-200);
    }
    zarn_serv_domain_set_num_threads(0, ZARN_DOMAIN_VOR);
    vorSetMode(VOR_HA);
}

// The entry points: b by value (by pointer in the underscore spellings).
TEST_F(PowxSpecial, SixSpellings) {
    const int n = 23;
    std::vector<float> a(n), want(n), got(n);
    std::vector<double> da(n), dwant(n), dgot(n);
    for (int i = 0; i < n; ++i) {
        a[i] = 0.1f + 0.3f * static_cast<float>(i);
        da[i] = 0.1 + 0.3 * i;
    }
    const int col = zarn_vor_serv_cpu_detect();
    const float b = 2.5f;
    const double db = -1.7;
    zarn_vor_kernel_sPowx_ttab[ZARN_VOR_ROW_HA * 10 + col](n, a.data(), want.data(), b);
    zarn_vor_kernel_dPowx_ttab[ZARN_VOR_ROW_HA * 10 + col](n, da.data(), dwant.data(), db);
    auto same = [&](const char *s) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], want[i]) << s << " element " << i;
    };
    auto dsame = [&](const char *s) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(dgot[i], dwant[i]) << s << " element " << i;
    };
    vsPowx(n, a.data(), b, got.data());
    same("vsPowx");
    VSPOWX_(&n, a.data(), &b, got.data());
    same("VSPOWX_");
    vspowx_(&n, a.data(), &b, got.data());
    same("vspowx_");
    vdPowx(n, da.data(), db, dgot.data());
    dsame("vdPowx");
    VDPOWX_(&n, da.data(), &db, dgot.data());
    dsame("VDPOWX_");
    vdpowx_(&n, da.data(), &db, dgot.data());
    dsame("vdpowx_");
    zarn_vor_kernel_sPowx_ttab[ZARN_VOR_ROW_EP * 10 + col](n, a.data(), want.data(), b);
    zarn_vor_kernel_dPowx_ttab[ZARN_VOR_ROW_EP * 10 + col](n, da.data(), dwant.data(), db);
    const int ep = VOR_EP;
    vmsPowx(n, a.data(), b, got.data(), VOR_EP);
    same("vmsPowx");
    VMSPOWX_(&n, a.data(), &b, got.data(), &ep);
    same("VMSPOWX_");
    vmspowx_(&n, a.data(), &b, got.data(), &ep);
    same("vmspowx_");
    vmdPowx(n, da.data(), db, dgot.data(), VOR_EP);
    dsame("vmdPowx");
    VMDPOWX_(&n, da.data(), &db, dgot.data(), &ep);
    dsame("VMDPOWX_");
    vmdpowx_(&n, da.data(), &db, dgot.data(), &ep);
    dsame("vmdpowx_");
    EXPECT_EQ(vorGetMode() & 0xF, VOR_HA);
}

} // namespace
