// Shared helpers of the native tests.
#ifndef ZARN_TESTUTIL_H
#define ZARN_TESTUTIL_H

// What this processor can run: AVX-512 as the library's AVX-512 code needs
// it (F, DQ, BW and VL), and AVX2 with FMA.
inline bool zarn_test_has_avx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}
inline bool zarn_test_has_avx2_fma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

#endif
