/*
 * powx_kernel.h - the body of every power kernel: the exponent shortcuts,
 * then the general path in the kernel frame.
 *
 * b is compared by its bit pattern (so -0 is not 0; 1/3 and 2/3 are the
 * nearest numbers of the precision):
 *   b      classes    result
 *   1      all        y = a copied bit for bit (NaN payloads kept)
 *   2      all        y = a a
 *   3, 4   LA, EP     y = a (a a), (a a)(a a)
 *   -1     all        the Inv kernel of the same table slot
 *   -2..-4 LA, EP     a^2, a^3 or a^4 as above, then the HA Inv kernel of
 *                     the same column on y in place (its reports show the
 *                     caller's a[i], see inverse_power)
 *   0.5    all        the Sqrt kernel of the same slot
 *   -0.5   all        the InvSqrt kernel of the same slot
 *   1/3, -1/3, 2/3    EP: the Cbrt, InvCbrt, Pow2o3 kernel of the same slot
 *   1.5    all        the Pow3o2 kernel of the same slot
 * The same slot is the entry of the target's table with the power kernel's
 * own accuracy row and column; the target applies its own frame, special
 * values and reports (under its own name).  Limited kernels (kLimited)
 * take only -1 (the HA Inv kernel of their column) and 0.5, -0.5, 1.5 (the
 * kernels of row kLimRow of their column).
 */
#ifndef ZARN_VOR_POWX_KERNEL_H
#define ZARN_VOR_POWX_KERNEL_H

#include <string.h>

#include "vor/powx/powx_method.h"

ZARN_VOR_ISA_BEGIN
namespace rootspow {

template <class T> struct PowTargets;
template <> struct PowTargets<float> {
    using K = zarn_vor_s1_kernel;
    static K inv(int k) { return zarn_vor_kernel_sInv_ttab[k]; }
    static K sqrt(int k) { return zarn_vor_kernel_sSqrt_ttab[k]; }
    static K invsqrt(int k) { return zarn_vor_kernel_sInvSqrt_ttab[k]; }
    static K cbrt(int k) { return zarn_vor_kernel_sCbrt_ttab[k]; }
    static K invcbrt(int k) { return zarn_vor_kernel_sInvCbrt_ttab[k]; }
    static K pow2o3(int k) { return zarn_vor_kernel_sPow2o3_ttab[k]; }
    static K pow3o2(int k) { return zarn_vor_kernel_sPow3o2_ttab[k]; }
};
template <> struct PowTargets<double> {
    using K = zarn_vor_d1_kernel;
    static K inv(int k) { return zarn_vor_kernel_dInv_ttab[k]; }
    static K sqrt(int k) { return zarn_vor_kernel_dSqrt_ttab[k]; }
    static K invsqrt(int k) { return zarn_vor_kernel_dInvSqrt_ttab[k]; }
    static K cbrt(int k) { return zarn_vor_kernel_dCbrt_ttab[k]; }
    static K invcbrt(int k) { return zarn_vor_kernel_dInvCbrt_ttab[k]; }
    static K pow2o3(int k) { return zarn_vor_kernel_dPow2o3_ttab[k]; }
    static K pow3o2(int k) { return zarn_vor_kernel_dPow3o2_ttab[k]; }
};

template <class T> ZARN_VOR_INLINE bool is(T b, double c) { return to_u<T>(b) == to_u<T>(static_cast<T>(c)); }

// y = a^-k for k = 2, 3, 4: a^k, then the reciprocal kernel inv on it in
// place.  The reciprocal's reports (a zero a^k) show the caller's element
// a[i] and its whole-vector index, not the intermediate: piece by piece,
// with the piece's arguments kept aside when y is a (a^k overwrites them).
template <class Tr, FpEnv kEnv, class Inv>
ZARN_VOR_INLINE void inverse_power(int32_t n, const typename Tr::T *a, typename Tr::T *y, int k, Inv inv) {
    using T = typename Tr::T;
    constexpr int32_t kPiece = 512;
    alignas(64) T kept[kPiece];
    for (int32_t at = 0; at < n; at += kPiece) {
        const int32_t len = n - at < kPiece ? n - at : kPiece;
        const T *args = a + at;
        if (y == a) {
            memcpy(kept, a + at, static_cast<size_t>(len) * sizeof(T));
            args = kept;
        }
        if (k == 2) Frame<Tr, PowIntOp<Tr, 2>, kEnv>::run(len, a + at, nullptr, y + at, PowIntOp<Tr, 2>{});
        if (k == 3) Frame<Tr, PowIntOp<Tr, 3>, kEnv>::run(len, a + at, nullptr, y + at, PowIntOp<Tr, 3>{});
        if (k == 4) Frame<Tr, PowIntOp<Tr, 4>, kEnv>::run(len, a + at, nullptr, y + at, PowIntOp<Tr, 4>{});
        const zarn_vor_report_redirect redirect = {y + at, args, a, at};
        zarn_vor_kernel_SetReportRedirect(&redirect);
        inv(len, y + at, y + at);
        zarn_vor_kernel_SetReportRedirect(nullptr);
    }
}

template <class Tr, int kRow, int kCol, bool kLimited, int kLimRow, FpEnv kEnv>
ZARN_VOR_INLINE void powx_kernel(int32_t n, const typename Tr::T *a, typename Tr::T *y, typename Tr::T b) {
    using T = typename Tr::T;
    using P = PowTargets<T>;
    if (n <= 0) return;
    constexpr int slot = kRow * ZARN_VOR_NCOLS + kCol;
    constexpr int ha_slot = ZARN_VOR_ROW_HA * ZARN_VOR_NCOLS + kCol;
    constexpr bool kFast = kRow != ZARN_VOR_ROW_HA;
    if constexpr (kLimited) {
        constexpr int lim = kLimRow * ZARN_VOR_NCOLS + kCol;
        if (is(b, -1.0)) return P::inv(ha_slot)(n, a, y);
        if (is(b, 0.5)) return P::sqrt(lim)(n, a, y);
        if (is(b, -0.5)) return P::invsqrt(lim)(n, a, y);
        if (is(b, 1.5)) return P::pow3o2(lim)(n, a, y);
    } else {
        if (is(b, 1.0)) {
            if (y != a) memmove(y, a, static_cast<size_t>(n) * sizeof(T));
            return;
        }
        if (is(b, 2.0)) return Frame<Tr, PowIntOp<Tr, 2>, kEnv>::run(n, a, nullptr, y, PowIntOp<Tr, 2>{});
        if (kFast && is(b, 3.0)) return Frame<Tr, PowIntOp<Tr, 3>, kEnv>::run(n, a, nullptr, y, PowIntOp<Tr, 3>{});
        if (kFast && is(b, 4.0)) return Frame<Tr, PowIntOp<Tr, 4>, kEnv>::run(n, a, nullptr, y, PowIntOp<Tr, 4>{});
        if (is(b, -1.0)) return P::inv(slot)(n, a, y);
        if (kFast && (is(b, -2.0) || is(b, -3.0) || is(b, -4.0)))
            return inverse_power<Tr, kEnv>(n, a, y, is(b, -2.0) ? 2 : is(b, -3.0) ? 3 : 4, P::inv(ha_slot));
        if (is(b, 0.5)) return P::sqrt(slot)(n, a, y);
        if (is(b, -0.5)) return P::invsqrt(slot)(n, a, y);
        if (kRow == ZARN_VOR_ROW_EP) {
            if (is(b, 1.0 / 3)) return P::cbrt(slot)(n, a, y);
            if (is(b, -1.0 / 3)) return P::invcbrt(slot)(n, a, y);
            if (is(b, 2.0 / 3)) return P::pow2o3(slot)(n, a, y);
        }
        if (is(b, 1.5)) return P::pow3o2(slot)(n, a, y);
    }
    constexpr bool kExactRcp = kCol == ZARN_VOR_COL_EX || kCol == ZARN_VOR_COL_E2;
    using Op = PowxOp<Tr, kRow == ZARN_VOR_ROW_EP, kExactRcp>;
    Frame<Tr, Op, kEnv>::run(n, a, nullptr, y, Op(b));
}

} // namespace rootspow
ZARN_VOR_ISA_END

// One power kernel: variant (column, class, flags), its table row and
// column, limited shortcuts and the row of their targets, floating-point
// environment (kMode or kCaller, as for ZARN_VOR_KERNEL_*), traits.
#define ZARN_VOR_POWX_KERNEL_s(variant, row, col, limited, limrow, env, Tr)                                            \
    extern "C" void zarn_vor_kernel_sPowx_##variant(int32_t n, const float *a, float *y, float b) {                    \
        rootspow::powx_kernel<Tr, row, col, limited, limrow, FpEnv::env>(n, a, y, b);                                  \
    }
#define ZARN_VOR_POWX_KERNEL_d(variant, row, col, limited, limrow, env, Tr)                                            \
    extern "C" void zarn_vor_kernel_dPowx_##variant(int32_t n, const double *a, double *y, double b) {                 \
        rootspow::powx_kernel<Tr, row, col, limited, limrow, FpEnv::env>(n, a, y, b);                                  \
    }

#endif
