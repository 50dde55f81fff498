// Arithmetic kernels of the AVX2 + FMA column L9.
#include "vor/arith/arith_kernels.h"
#include "vor/arith/arith_ops.h"
#include "vor/common/kernel_defs.h"

ZARN_VOR_ISA_BEGIN
namespace arith {
using F = Avx<float>;
using D = Avx<double>;

// (x AND 0x7F..F) + 0 under the mode's flush-to-zero setting.
//
// The sum equals the cleared-sign argument bit for bit, and raises no flag,
// unless the argument is a denormal (flushed under DAZ, denormal flag
// without it) or a NaN (quieted; invalid flag for a signalling one).  So a
// first pass clears the sign bits with no floating-point operation, neither
// reading the mode nor touching MXCSR, and only when it met such an argument
// does the whole vector run again through the frame with the mode's
// environment.  In place (y == a) that second pass reads the cleared-sign
// values, which give the same sums and flags as the original arguments.
namespace {
ZARN_VOR_INLINE __m256i clear_sign_block(__m256i b, __m256i &lo, __m256i &hi) {
    b = _mm256_and_si256(b, _mm256_set1_epi32(0x7FFFFFFF));
    // Denormals are the only bits with bits - 1 below 0x7FFFFF (zero wraps
    // to the top); NaNs the only ones above 0x7F800000.
    lo = _mm256_min_epu32(lo, _mm256_sub_epi32(b, _mm256_set1_epi32(1)));
    hi = _mm256_max_epu32(hi, b);
    return b;
}

// y = a with sign bits cleared; true when a holds a denormal or a NaN.
ZARN_VOR_INLINE bool clear_sign_pass(int64_t n, const float *a, float *y) {
    __m256i lo = _mm256_set1_epi32(-1), hi = _mm256_setzero_si256();
    auto ld = [a](int64_t i) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i)); };
    auto st = [y](int64_t i, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(y + i), v); };
    if (n >= 8) {
        // The last block overlaps the full ones; it is loaded before and
        // stored after them (an element cleared twice gets the same bits).
        const __m256i last = clear_sign_block(ld(n - 8), lo, hi);
        int64_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const __m256i b0 = clear_sign_block(ld(i), lo, hi);
            const __m256i b1 = clear_sign_block(ld(i + 8), lo, hi);
            st(i, b0);
            st(i + 8, b1);
        }
        if (i + 8 <= n) st(i, clear_sign_block(ld(i), lo, hi));
        st(n - 8, last);
    } else {
        const __m256i m = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        // Lanes past n load as +0, which is neither denormal nor NaN.
        const __m256i b = clear_sign_block(_mm256_maskload_epi32(reinterpret_cast<const int *>(a), m), lo, hi);
        _mm256_maskstore_epi32(reinterpret_cast<int *>(y), m, b);
    }
    const __m256i lo_ok = _mm256_cmpeq_epi32(_mm256_max_epu32(lo, _mm256_set1_epi32(0x7FFFFF)), lo);
    const __m256i hi_ok = _mm256_cmpeq_epi32(_mm256_min_epu32(hi, _mm256_set1_epi32(0x7F800000)), hi);
    return _mm256_movemask_epi8(_mm256_and_si256(lo_ok, hi_ok)) != -1;
}
}  // namespace

extern "C" void zarn_vor_kernel_sAbs_L9HAynn(int32_t n, const float *a, float *y) {
    if (n <= 0) return;
    if (__builtin_expect(!clear_sign_pass(n, a, y), 1)) return;
    Frame<F, AbsOp<F, AbsMethod::kAndPlusZero>, FpEnv::kMode>::run(n, a, nullptr, y,
                                                                   AbsOp<F, AbsMethod::kAndPlusZero>{});
}
ZARN_VOR_KERNEL_d1(dAbs, L9HAynn, kMode, D, AbsOp<D, AbsMethod::kAndPlusZero>)

// The LA and EP slots computing the same exact result.
ZARN_VOR_KERNEL_s2(sAdd, L9HAynn, kMode, F, AddOp<F>)
ZARN_VOR_KERNEL_s2(sAdd, L9EPnnn, kMode, F, AddOp<F>)
ZARN_VOR_KERNEL_d2(dAdd, L9LAynn, kMode, D, AddOp<D>)
ZARN_VOR_KERNEL_d2(dAdd, L9HAynn, kMode, D, AddOp<D>)
ZARN_VOR_KERNEL_d2(dAdd, L9EPnnn, kMode, D, AddOp<D>)
ZARN_VOR_KERNEL_s2(sSub, L9LAynn, kMode, F, SubOp<F>)
ZARN_VOR_KERNEL_s2(sSub, L9HAynn, kMode, F, SubOp<F>)
ZARN_VOR_KERNEL_d2(dSub, L9HAynn, kMode, D, SubOp<D>)
ZARN_VOR_KERNEL_d2(dSub, L9EPnnn, kMode, D, SubOp<D>)
ZARN_VOR_KERNEL_s2(sMul, L9HAynn, kMode, F, MulOp<F>)
ZARN_VOR_KERNEL_d2(dMul, L9LAynn, kMode, D, MulOp<D>)
ZARN_VOR_KERNEL_d2(dMul, L9HAynn, kMode, D, MulOp<D>)

// Zero divisors found by a compare, whatever the dividend.
ZARN_VOR_KERNEL_s2(sDiv, L9LAynn, kMode, F, DivOp<F, DivMethod::kRcpLA, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s2(sDiv, L9HAynn, kMode, F, DivOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s2(sDiv, L9EPnnn, kMode, F, DivOp<F, DivMethod::kRcpEP, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d2(dDiv, L9LAynn, kMode, D, DivOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d2(dDiv, L9HAynn, kMode, D, DivOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d2(dDiv, L9EPnnn, kMode, D, DivOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s1(sInv, L9LAynn, kMode, F, InvOp<F, DivMethod::kRcpLA, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s1(sInv, L9HAynn, kMode, F, InvOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_s1(sInv, L9EPnnn, kMode, F, InvOp<F, DivMethod::kRcpEP, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d1(dInv, L9LAynn, kMode, D, InvOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d1(dInv, L9HAynn, kMode, D, InvOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
ZARN_VOR_KERNEL_d1(dInv, L9EPnnn, kMode, D, InvOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)

}  // namespace arith
ZARN_VOR_ISA_END
