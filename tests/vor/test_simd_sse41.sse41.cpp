// SIMD traits of SSE4.1 (blend-based select; the Y8 and H8 columns),
// lane by lane against scalar definitions.  This program is compiled for
// that instruction set and skips on processors without it.
#include "test_simd_checks.h"

TEST(VorSimd, Sse41Traits) {
    if (!(__builtin_cpu_supports("sse4.1"))) GTEST_SKIP() << "instruction set not available";
    using namespace zarn::vor::ZARN_VOR_ISA;
    simd_checks::check_all<Sse<float>>();
    simd_checks::check_all<Sse<double>>();
}
