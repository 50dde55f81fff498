// SIMD traits of AVX2 with FMA (fused fma; the L9 column),
// lane by lane against scalar definitions.  This program is compiled for
// that instruction set and skips on processors without it.
#include "test_simd_checks.h"

TEST(VorSimd, Avx2Traits) {
    if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")))
        GTEST_SKIP() << "instruction set not available";
    using namespace zarn::vor::ZARN_VOR_ISA;
    simd_checks::check_all<Avx<float>>();
    simd_checks::check_all<Avx<double>>();
    simd_checks::check_all<Sse<float>>();
    simd_checks::check_all<Sse<double>>();
}
