// MXCSR set-up of the AVX-512 kernels (see fpenv.h): the four bits a kernel
// depends on are seen through arithmetic instead of read with stmxcsr.
//
// stmxcsr is a slow read (about 30 cycles a read when back to back on the
// processors measured), paid on every call: a probe of this kind in its
// place took a 16-element Add from 16.9 to 13.4 ns on an AVX2 processor.  The
// probe below is five instructions that neither raise a flag nor trap,
// whatever the caller's exception masks:
//   rounding  vroundps of 1.5 and -1.5 in the current direction with the
//             precision exception suppressed: (2, -2) nearest, (1, -2)
//             downward, (2, -1) upward, (1, -1) toward zero;
//   DAZ       2^-149 + 2^-126 with {sae}: 2^-126 when the denormal is read
//             as zero, 2^-126 + 2^-149 otherwise;
//   FTZ       1.5 * 2^-126 - 2^-126 with {sae}: the exact denormal 2^-127,
//             or +0 when flushed.  Suppress-all-exceptions acts as if every
//             exception were masked, so FTZ applies and no flag is set.
// Whether this processor flushes and reads denormals under {sae} as the
// manuals say is checked once per process against stmxcsr for all sixteen
// settings of the bits, with exceptions masked and unmasked; should any
// differ, every call reads MXCSR.
#include <immintrin.h>

#include "vor/common/fpenv.h"
#include "vor/front/vor_front.h"

namespace {

alignas(16) const float k_round_in[4] = {1.5f, -1.5f, 0.0f, 0.0f};
const uint32_t k_denorm = 0x00000001u, k_min = 0x00800000u, k_min_15 = 0x00C00000u, k_neg_min = 0x80800000u;

inline __m128 scalar(uint32_t bits) { return _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(bits))); }

// RC, FTZ and DAZ of MXCSR as the probe sees them (other bits 0).
inline uint32_t seen_bits() {
    __m128 r = _mm_load_ps(k_round_in);
    __m128 d = scalar(k_denorm), m = scalar(k_min), f = scalar(k_min_15), g = scalar(k_neg_min);
    // Opaque to the compiler: computed here, after any MXCSR write before
    // this point, never folded.
    __asm__ volatile("" : "+v"(r), "+v"(d), "+v"(f) : : "memory");
    r = _mm_round_ps(r, _MM_FROUND_CUR_DIRECTION | _MM_FROUND_NO_EXC);
    d = _mm_add_round_ss(d, m, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    f = _mm_add_round_ss(f, g, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __asm__ volatile("" : "+v"(r), "+v"(d), "+v"(f));
    const __m128i ri = _mm_castps_si128(r);
    const uint32_t up = _mm_cvtsi128_si32(ri), down = _mm_extract_epi32(ri, 1);
    uint32_t bits = 0;
    if (up == 0x3F800000u) bits |= 0x2000u;   // 1.5 -> 1: downward or toward zero
    if (down == 0xBF800000u) bits |= 0x4000u; // -1.5 -> -1: upward or toward zero
    if (static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(d))) == k_min) bits |= ZARN_VOR_MXCSR_DAZ;
    if (_mm_cvtsi128_si32(_mm_castps_si128(f)) == 0) bits |= ZARN_VOR_MXCSR_FTZ;
    return bits;
}

// 1 when the probe agrees with stmxcsr here, 0 when not, -1 before the check.
int g_probe_trusted = -1;

__attribute__((noinline, cold)) int check_probe() {
    const uint32_t saved = _mm_getcsr();
    int ok = 1;
    // Every setting of the bits, with the caller's exceptions all masked and
    // all unmasked: whether FTZ still flushes under {sae} while underflow is
    // unmasked is where implementations may part (an emulator does not).
    for (uint32_t k = 0; k < 32 && ok; ++k) {
        const uint32_t bits =
            ((k & 3u) << 13) | ((k & 4u) ? ZARN_VOR_MXCSR_DAZ : 0u) | ((k & 8u) ? ZARN_VOR_MXCSR_FTZ : 0u);
        const uint32_t masks = (k & 16u) ? 0u : 0x1F80u;
        _mm_setcsr(masks | bits);
        const uint32_t seen = seen_bits();
        const uint32_t real = _mm_getcsr() & ZARN_VOR_MXCSR_KERNEL_BITS;
        if (seen != real) ok = 0;
    }
    _mm_setcsr(saved);
    __atomic_store_n(&g_probe_trusted, ok, __ATOMIC_RELAXED);
    return ok;
}

} // namespace

extern "C" void zarn_vor_fpenv_probe_set(int trusted) { __atomic_store_n(&g_probe_trusted, trusted, __ATOMIC_RELAXED); }

extern "C" int zarn_vor_fpenv_probe_trusted(void) {
    const int ok = __atomic_load_n(&g_probe_trusted, __ATOMIC_RELAXED);
    return __builtin_expect(ok >= 0, 1) ? ok : check_probe();
}

extern "C" __attribute__((noinline)) uint32_t zarn_vor_fpenv_enter_avx512(void) {
    // The bits the mode wants are those enter would write over an MXCSR of 0.
    if (__builtin_expect(zarn_vor_fpenv_probe_trusted(), 1) &&
        __builtin_expect(seen_bits() == zarn_vor_fpenv_wanted(0, zarn_vor_thread_mode()), 1))
        return 0;
    return zarn_vor_fpenv_enter();
}
