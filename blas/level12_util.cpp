// Shared state of the level-1 and level-2 drivers: the test hooks that
// record, per calling thread, what the last driver call did.
#include "blas/level12_util.h"

namespace zarn_l12 {

__thread int last_team = 1;
__thread int last_plan = 0;

int gate_threads() {
    if (zarn_serv_cpu_detect() < ZARN_CPU_SSSE3) return 1;
    int t = zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS);
    return t >= 2 ? t : 1;
}

} // namespace zarn_l12

extern "C" int zarn_blas_l12_last_team(void) { return zarn_l12::last_team; }
extern "C" int zarn_blas_l12_last_plan(void) { return zarn_l12::last_plan; }
