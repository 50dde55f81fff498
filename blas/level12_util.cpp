// Shared state of the level-1 and level-2 drivers: the test hooks that
// record, per calling thread, what the last driver call did.
#include "blas/level12_util.h"

namespace {
// Written by every driver call: initial-exec keeps each write one store
// (the general dynamic model calls into the dynamic linker every time).
__thread int last_team __attribute__((tls_model("initial-exec"))) = 1;
__thread int last_plan __attribute__((tls_model("initial-exec"))) = 0;
} // namespace

namespace zarn_l12 {

void set_last_team(int team) { last_team = team; }
void set_last_plan(int plan) { last_plan = plan; }

int gate_threads() {
    if (zarn_serv_cpu_detect() < ZARN_CPU_SSSE3) return 1;
    int t = zarn_serv_domain_get_max_threads(ZARN_DOMAIN_BLAS);
    return t >= 2 ? t : 1;
}

} // namespace zarn_l12

extern "C" int zarn_blas_l12_last_team(void) { return last_team; }
extern "C" int zarn_blas_l12_last_plan(void) { return last_plan; }
