/*
 * rootspow_common.h - helpers shared by the root, hyperbolic tangent and
 * power kernel methods: float lanes widened to double lanes and back,
 * reciprocal-square-root estimates, exact products, and small integers as
 * doubles.  Builds on the exponential family's helpers (table lookups,
 * exact sums, lane 0).  Include after vor/simd/simd_traits.h; everything
 * lives in the including unit's instruction-set namespace.
 */
#ifndef ZARN_VOR_ROOTSPOW_COMMON_H
#define ZARN_VOR_ROOTSPOW_COMMON_H

#include <stdint.h>
#include <string.h>
#include <type_traits>

#include "vor/common/explog_common.h"
#include "vor/gen/rootspow_tables.h"

ZARN_VOR_ISA_BEGIN
namespace rootspow {

using explog::Acc;
using explog::fast_two_sum;
using explog::from_u;
using explog::lane0;
using explog::lookup;
using explog::outside_bits;
using explog::to_u;
using explog::two_sum;

// The double traits of the same register width as the float traits Tr:
// Wide<Tr>::D, widen (lanes 0..W/2-1 into lo, the rest into hi) and narrow
// (each double rounded once to float).
template <class Tr> struct Wide;
template <> struct Wide<Sse<float>> {
    using D = Sse<double>;
    static ZARN_VOR_INLINE void widen(__m128 x, __m128d &lo, __m128d &hi) {
        lo = _mm_cvtps_pd(x);
        hi = _mm_cvtps_pd(_mm_movehl_ps(x, x));
    }
    static ZARN_VOR_INLINE __m128 narrow(__m128d lo, __m128d hi) {
        return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    }
};
#if defined(ZARN_VOR_HAVE_AVX)
template <> struct Wide<Avx<float>> {
    using D = Avx<double>;
    static ZARN_VOR_INLINE void widen(__m256 x, __m256d &lo, __m256d &hi) {
        lo = _mm256_cvtps_pd(_mm256_castps256_ps128(x));
        hi = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
    }
    static ZARN_VOR_INLINE __m256 narrow(__m256d lo, __m256d hi) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1);
    }
};
#endif
#if defined(ZARN_VOR_HAVE_AVX512)
template <> struct Wide<Avx512<float>> {
    using D = Avx512<double>;
    static ZARN_VOR_INLINE void widen(__m512 x, __m512d &lo, __m512d &hi) {
        lo = _mm512_cvtps_pd(_mm512_castps512_ps256(x));
        hi = _mm512_cvtps_pd(_mm512_extractf32x8_ps(x, 1));
    }
    static ZARN_VOR_INLINE __m512 narrow(__m512d lo, __m512d hi) {
        return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo)), _mm512_cvtpd_ps(hi), 1);
    }
};
#endif

// The processor's reciprocal-square-root estimate (12 bits; 14 bits on
// AVX-512).  Double lanes below AVX-512 go through the float estimate, so
// the argument must lie inside the float range.
template <class Tr> ZARN_VOR_INLINE typename Tr::V rsqrt_estimate(typename Tr::V x) {
    using V = typename Tr::V;
#if defined(ZARN_VOR_HAVE_AVX512)
    if constexpr (std::is_same<V, __m512>::value) {
        return _mm512_rsqrt14_ps(x);
    } else if constexpr (std::is_same<V, __m512d>::value) {
        return _mm512_rsqrt14_pd(x);
    } else
#endif
#if defined(ZARN_VOR_HAVE_AVX)
        if constexpr (std::is_same<V, __m256>::value) {
        return _mm256_rsqrt_ps(x);
    } else if constexpr (std::is_same<V, __m256d>::value) {
        return _mm256_cvtps_pd(_mm_rsqrt_ps(_mm256_cvtpd_ps(x)));
    } else
#endif
        if constexpr (std::is_same<V, __m128>::value) {
        return _mm_rsqrt_ps(x);
    } else {
        return _mm_cvtps_pd(_mm_rsqrt_ps(_mm_cvtpd_ps(x)));
    }
}

template <class Tr> ZARN_VOR_INLINE typename Tr::V neg(typename Tr::V x) {
    return Tr::bxor(x, Tr::from_bits(Tr::iset1(Elem<typename Tr::T>::kSign)));
}

// p + e = a * b exactly (barring underflow): the fused error where the set
// has a fused multiply-add, Dekker's splitting otherwise.
template <class Tr>
ZARN_VOR_INLINE void two_prod(typename Tr::V a, typename Tr::V b, typename Tr::V &p, typename Tr::V &e) {
    using V = typename Tr::V;
    p = Tr::mul(a, b);
    if constexpr (Tr::kFma) {
        e = Tr::fma(a, b, neg<Tr>(p));
    } else {
        const V split = Tr::set1(std::is_same<typename Tr::T, double>::value ? 134217729.0 : 4097.0);
        V t = Tr::mul(a, split);
        const V ah = Tr::sub(t, Tr::sub(t, a)), al = Tr::sub(a, ah);
        t = Tr::mul(b, split);
        const V bh = Tr::sub(t, Tr::sub(t, b)), bl = Tr::sub(b, bh);
        e = Tr::add(Tr::add(Tr::add(Tr::sub(Tr::mul(ah, bh), p), Tr::mul(ah, bl)), Tr::mul(al, bh)), Tr::mul(al, bl));
    }
}

// Non-negative integer lanes (below 2^31) as doubles.
template <class Tr> ZARN_VOR_INLINE typename Tr::V int_to_double(typename Tr::I i) {
    return Tr::sub(Tr::from_bits(Tr::ior(i, Tr::iset1(0x4330000000000000ull))), Tr::set1(0x1p52));
}

// Lanes of a, or of b where m is set: on integer vectors.
template <class Tr> ZARN_VOR_INLINE typename Tr::I iselect(typename Tr::M m, typename Tr::I b, typename Tr::I a) {
    return Tr::to_bits(Tr::select(m, Tr::from_bits(b), Tr::from_bits(a)));
}

// Every lane flagged (a comparison that holds for every value).
template <class Tr> ZARN_VOR_INLINE typename Tr::M all_lanes(typename Tr::V x) {
    return Tr::mor(Tr::unord(x, x), Tr::eq(x, x));
}
template <class Tr> ZARN_VOR_INLINE typename Tr::M no_lanes(typename Tr::V x) {
    return Tr::mand(Tr::unord(x, x), Tr::eq(x, x));
}

inline double pow2d(int n) { return from_u<double>(static_cast<uint64_t>(n + 1023) << 52); }
inline double qnan_d() { return from_u<double>(0xFFF8000000000000ull); }
inline float qnan_f() { return from_u<float>(0xFFC00000u); }

} // namespace rootspow
ZARN_VOR_ISA_END

#endif
