// Older-generation GEMM driver: the processor class and the thread
// heuristic (gemm_v1_parts.h lists the other pieces).
#include "blas/gemm_v1_parts.h"

using namespace gemm_v1;

namespace {
// Last-level cache above which a type-2 processor counts as the larger class.
constexpr long LARGE_LLC_BYTES = 3145728; // 3 MiB
} // namespace

/* ------------------------------------------------------------------ */
/* Processor class and thread heuristic                                 */
/* ------------------------------------------------------------------ */
int gemm_v1_cpu_class(void) {
    const int cls = get(forced.cls);
    if (cls >= 0) return cls;
    // Every processor counts as one the tuned paths are built for (the
    // vendor test always passes), so the classes of other vendors' processors
    // come only from a caller that forces them.
    switch (zarn_serv_cpu_detect()) {
    case ZARN_CPU_SSSE3:
        if (!zarn_serv_cpuhasjub()) return GEMM_V1_CLASS_SSSE3_NO_SSE41;
        return zarn_serv_get_cache_size(2) > LARGE_LLC_BYTES ? GEMM_V1_CLASS_SSSE3_LARGE_LLC
                                                             : GEMM_V1_CLASS_SSSE3_SMALL_LLC;
    case ZARN_CPU_SSE42:
        return GEMM_V1_CLASS_SSE42;
    case ZARN_CPU_AVX:
        return GEMM_V1_CLASS_AVX;
    default:
        return GEMM_V1_CLASS_OTHER;
    }
}

int gemm_v1_go_parallel(int is_double, int64_t T, int64_t m, int64_t n, int64_t k) {
    // products of three dimensions exceed 64 bits for the largest calls
    typedef __int128 wide;
    int64_t h = imax(1, T / 2), nh = n / h, mh = m / 2;
    bool par;
    if (is_double) {
        par = (36 / h) < (wide)k * mh * nh / 512 || (48 / h) < ((wide)(mh + nh) * k + (wide)mh * nh) / 128 ||
              (512 / h) < k;
        if (T <= 8) return nh > 0 && par;
    } else {
        if (k < 5 || mh < 5 || (nh < 2 && (n < 6 || nh != 1 || k < 256 || m < 256))) return 0;
        par = (wide)k * mh * nh / 512 >= 19 || ((wide)(mh + nh) * k + (wide)mh * nh) / 256 >= 25 || k > 256;
        if (T <= 8) return par;
    }
    if (!par) return 0;
    // more than 8 threads: refine
    if (m < (wide)n * T || n > 100) {
        if ((wide)T * m <= n) {
            nh = n / T;
            h = T;
            mh = m;
        }
        if (m / T < 4 && n / T == 0) return 0;
        if (h > 1 && nh < 2 && m < 301 && (wide)k * mh < 2450) return 0;
    } else {
        const int64_t mt = m / T;
        if (mt < 9 && n < 4) return 0;
        if ((wide)k * (mt + n) < 225) return 0;
        if (mt < 4 && n / T == 0) return 0;
    }
    return 1;
}
