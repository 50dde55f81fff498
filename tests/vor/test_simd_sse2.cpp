// SIMD traits of SSE2 (the baseline columns EX, E2, E7),
// lane by lane against scalar definitions.  This program is compiled for
// that instruction set and skips on processors without it.
#include "test_simd_checks.h"

TEST(VorSimd, Sse2Traits) {
    if (!(true)) GTEST_SKIP() << "instruction set not available";
    using namespace zarn::vor::ZARN_VOR_ISA;
    simd_checks::check_all<Sse<float>>();
    simd_checks::check_all<Sse<double>>();
}
