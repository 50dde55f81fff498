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

// The first pass looks at m = |x| - 1 as an integer of the element's width
// (zero wraps to all ones), through 32-bit lanes: all of them for float, the
// upper halves of the 64-bit elements for double.  A denormal is an m whose
// lane is at most kDenormalTop (unsigned); a NaN one whose lane is at least
// kNaNBottom (signed, so that zero's all-ones lane stays below).  For double
// the upper half alone also flags |x| = 2^-1022, the smallest normal, whose
// rerun gives the same result.

// Bounds of the m lanes met so far: unsigned minimum, signed maximum.
struct SignBounds {
    __m256i lo = _mm256_set1_epi32(-1);
    __m256i hi = _mm256_set1_epi32(INT32_MIN);
    ZARN_VOR_INLINE void add(__m256i lanes) {
        lo = _mm256_min_epu32(lo, lanes);
        hi = _mm256_max_epi32(hi, lanes);
    }
};

template <class T> struct SignPass;
template <> struct SignPass<float> {
    static __m256i magnitude(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi32(0x7FFFFFFF)); }
    static __m256i minus_one(__m256i b) { return _mm256_sub_epi32(b, _mm256_set1_epi32(1)); }
    // The m of two blocks (the same block twice for one).
    static void bound(SignBounds &s, __m256i m0, __m256i m1) {
        s.add(m0);
        s.add(m1);
    }
    static constexpr int32_t kDenormalTop = 0x007FFFFE;
    static constexpr int32_t kNaNBottom = 0x7F800000;
};
template <> struct SignPass<double> {
    static __m256i magnitude(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL)); }
    static __m256i minus_one(__m256i b) { return _mm256_sub_epi64(b, _mm256_set1_epi64x(1)); }
    // The upper halves of two blocks gathered by one shuffle into one
    // register, halving the minimum and maximum operations.
    static void bound(SignBounds &s, __m256i m0, __m256i m1) {
        s.add(_mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(m0), _mm256_castsi256_ps(m1), _MM_SHUFFLE(3, 1, 3, 1))));
    }
    static constexpr int32_t kDenormalTop = 0x000FFFFF;
    static constexpr int32_t kNaNBottom = 0x7FF00000;
};

// y = a with sign bits cleared; true when a holds a denormal or a NaN.
//
// Every block is loaded, cleared and stored at once; blocks may overlap, and
// in place a block then reads values already cleared, which give the same
// bits and the same bounds.  So the first block is stored as it comes and the
// following ones start at the first 32-byte boundary of y (a store across a
// cache line costs two), four a round, two pairs on two sets of bounds to
// keep the minimum and maximum chains short; the last block ends at n.
template <class T> ZARN_VOR_INLINE bool clear_sign_pass(int64_t n, const T *a, T *y) {
    using P = SignPass<T>;
    constexpr int64_t W = 32 / sizeof(T);
    SignBounds s0, s1;
    // Clears and stores the block at i; its m.
    auto block = [a, y](int64_t i) {
        const __m256i b = P::magnitude(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(y + i), b);
        return P::minus_one(b);
    };
    if (n >= W) {
        const __m256i head = block(0);
        P::bound(s0, head, head);
        const uintptr_t p = reinterpret_cast<uintptr_t>(y);
        int64_t i = p % sizeof(T) == 0 ? W - static_cast<int64_t>(p % 32 / sizeof(T)) : W;
        for (; i + 4 * W <= n; i += 4 * W) {
            P::bound(s0, block(i), block(i + W));
            P::bound(s1, block(i + 2 * W), block(i + 3 * W));
        }
        for (; i + W <= n; i += W) {
            const __m256i m = block(i);
            P::bound(s0, m, m);
        }
        if (i < n) {
            const __m256i tail = block(n - W);
            P::bound(s1, tail, tail);
        }
        s0.lo = _mm256_min_epu32(s0.lo, s1.lo);
        s0.hi = _mm256_max_epi32(s0.hi, s1.hi);
    } else {
        // Lanes past n load as +0, which is neither denormal nor NaN.
        const __m256i m = sizeof(T) == 4 ? _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)),
                                                              _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))
                                         : _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_setr_epi64x(0, 1, 2, 3));
        const __m256i b = P::magnitude(_mm256_maskload_epi32(reinterpret_cast<const int *>(a), m));
        _mm256_maskstore_epi32(reinterpret_cast<int *>(y), m, b);
        const __m256i mb = P::minus_one(b);
        P::bound(s0, mb, mb);
    }
    const __m256i denormal = _mm256_cmpeq_epi32(_mm256_min_epu32(s0.lo, _mm256_set1_epi32(P::kDenormalTop)), s0.lo);
    const __m256i nan = _mm256_cmpgt_epi32(s0.hi, _mm256_set1_epi32(P::kNaNBottom - 1));
    return !_mm256_testz_si256(_mm256_or_si256(denormal, nan), _mm256_set1_epi32(-1));
}

template <class Tr> ZARN_VOR_INLINE void abs_of_mode(int32_t n, const typename Tr::T *a, typename Tr::T *y) {
    if (n <= 0) return;
    if (__builtin_expect(!clear_sign_pass(n, a, y), 1)) return;
    using Op = AbsOp<Tr, AbsMethod::kAndPlusZero>;
    Frame<Tr, Op, FpEnv::kMode>::run(n, a, nullptr, y, Op{});
}
} // namespace

extern "C" void zarn_vor_kernel_sAbs_L9HAynn(int32_t n, const float *a, float *y) { abs_of_mode<F>(n, a, y); }
extern "C" void zarn_vor_kernel_dAbs_L9HAynn(int32_t n, const double *a, double *y) { abs_of_mode<D>(n, a, y); }

// The LA and EP slots computing the same exact result.
ZARN_VOR_KERNEL_s2(sAdd, L9HAynn, kMode, F, AddOp<F>) ZARN_VOR_KERNEL_s2(sAdd, L9EPnnn, kMode, F, AddOp<F>)
    ZARN_VOR_KERNEL_d2(dAdd, L9LAynn, kMode, D, AddOp<D>) ZARN_VOR_KERNEL_d2(dAdd, L9HAynn, kMode, D, AddOp<D>)
        ZARN_VOR_KERNEL_d2(dAdd, L9EPnnn, kMode, D, AddOp<D>) ZARN_VOR_KERNEL_s2(sSub, L9LAynn, kMode, F, SubOp<F>)
            ZARN_VOR_KERNEL_s2(sSub, L9HAynn, kMode, F, SubOp<F>) ZARN_VOR_KERNEL_d2(dSub, L9HAynn, kMode, D, SubOp<D>)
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
                                ZARN_VOR_KERNEL_s1(sInv, L9HAynn, kMode, F,
                                                   InvOp<F, DivMethod::kHardware, ZeroTest::kCompare>)
                                    ZARN_VOR_KERNEL_s1(sInv, L9EPnnn, kMode, F,
                                                       InvOp<F, DivMethod::kRcpEP, ZeroTest::kCompare>)
                                        ZARN_VOR_KERNEL_d1(dInv, L9LAynn, kMode, D,
                                                           InvOp<D, DivMethod::kRcpLA, ZeroTest::kCompare>)
                                            ZARN_VOR_KERNEL_d1(dInv, L9HAynn, kMode, D,
                                                               InvOp<D, DivMethod::kHardware, ZeroTest::kCompare>)
                                                ZARN_VOR_KERNEL_d1(dInv, L9EPnnn, kMode, D,
                                                                   InvOp<D, DivMethod::kRcpEP, ZeroTest::kCompare>)

} // namespace arith
ZARN_VOR_ISA_END
