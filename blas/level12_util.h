// Helpers of the level-1 and level-2 drivers (baseline code only).
#ifndef ZARN_LEVEL12_UTIL_H
#define ZARN_LEVEL12_UTIL_H

#include "blas/blas_internal.h"

namespace zarn_l12 {

// Piece i of n elements among a threads: the first r = n - a*c pieces have
// c + 1 elements, the others c, with c = max(1, n div a); a piece that
// starts at or beyond n is empty and one that runs past n is cut.
inline void piece(zint n, zint a, zint i, zint *start, zint *len) {
    zint c = n / a > 1 ? n / a : 1;
    zint r = n - a * c > 0 ? n - a * c : 0;
    zint s = i < r ? i * (c + 1) : r + i * c;
    zint l = i < r ? c + 1 : c;
    if (s >= n)
        l = 0;
    else if (s + l > n)
        l = n - s;
    *start = s;
    *len = l;
}

// Address of the part [start, start + len) of a vector of total elements
// with increment inc: a vector with inc < 0 is stored backwards.
template <typename T> inline T *piece_ptr(T *base, zint start, zint len, zint total, zint inc) {
    return inc >= 0 ? base + start * inc : base + (start + len - total) * inc;
}

// Test hooks: what the calling thread's last driver call did (team size,
// level-2 plan).  Written by every call, so inline: one store each
// (initial-exec, no call into the dynamic linker).
extern __thread int last_team __attribute__((tls_model("initial-exec"), visibility("hidden")));
extern __thread int last_plan __attribute__((tls_model("initial-exec"), visibility("hidden")));
inline void set_last_team(int team) { last_team = team; }
inline void set_last_plan(int plan) { last_plan = plan; }

// The drivers' common gate: threads only on a processor with a kernel set
// (type 2 or above) and a BLAS thread maximum of at least two; returns
// that maximum, or 1.
int gate_threads();

} // namespace zarn_l12

#endif
