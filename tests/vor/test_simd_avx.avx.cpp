// SIMD traits of AVX without AVX2 (integer lanes on 128-bit halves; the E9 column),
// lane by lane against scalar definitions.  This program is compiled for
// that instruction set and skips on processors without it.
#include "test_simd_checks.h"

TEST(VorSimd, AvxTraits) {
    if (!(__builtin_cpu_supports("avx"))) GTEST_SKIP() << "instruction set not available";
    using namespace zarn::vor::ZARN_VOR_ISA;
    simd_checks::check_all<Avx<float>>();
    simd_checks::check_all<Avx<double>>();
}
