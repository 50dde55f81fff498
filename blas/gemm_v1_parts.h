/*
 * gemm_v1_parts.h - what the pieces of the older-generation GEMM driver
 * share.  The driver is split along its seams:
 *   gemm_v1_sets.cpp        the kernel sets' operation tables, the set in
 *                           use, and the test hooks
 *   gemm_v1_heuristics.cpp  the processor class and the thread heuristic
 *   gemm_v1_plans.cpp       the eight per-thread work plans
 *   gemm_v1_chooser.cpp     the strategy chooser (the prototype)
 *   gemm_v1_driver.cpp      the driver: shortcuts, beta pass, main region
 * Internal to those files; generic code (no set's instructions).
 */
#ifndef ZARN_GEMM_V1_PARTS_H
#define ZARN_GEMM_V1_PARTS_H

#include <atomic>

#include "blas/gemm_internal.h"
#include "blas/gemm_v1.h"

namespace gemm_v1 {

// Test hooks, all in one place.  What a test forces is read by every
// thread of a region, hence atomics (relaxed: a test sets them between
// calls); what the driver and the planners did last is per thread.
struct forced_choices {
    std::atomic<int> set{-1};      // the older driver's set number (gemm_v1_force_set)
    std::atomic<int> cls{-1};      // processor class
    std::atomic<int> strategy{-1}; // work plan, with its grid
    std::atomic<int64_t> rows{1}, cols{1};
};
extern forced_choices forced;
template <class V> V get(const std::atomic<V> &a) { return a.load(std::memory_order_relaxed); }
template <class V> void put(std::atomic<V> &a, V v) { a.store(v, std::memory_order_relaxed); }

struct last_done {
    int path = 0;      // planner path (zarn_blas_v1_last_path)
    int strategy = -1; // work plan, or -1 sequential, -2 row panels, -3 gemv, -4 beta only
    int team = 0;      // team size of the main region
};
extern thread_local last_done last;

inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t rup(int64_t v, int64_t u) { return u > 1 ? (v + u - 1) / u * u : v; }

// The GEMM operations of the set in use (or the one a test forced).
template <class T> const gemm_v1_ops<T> *ops_of();
template <> const gemm_v1_ops<double> *ops_of<double>();
template <> const gemm_v1_ops<float> *ops_of<float>();

template <class T> struct prec;
template <> struct prec<double> {
    static constexpr bool is_double = true;
    static constexpr const char *name = "DGEMM";
};
template <> struct prec<float> {
    static constexpr bool is_double = false;
    static constexpr const char *name = "SGEMM";
};

// One product as the work plans see it.
template <class T> struct ctx {
    const gemm_v1_ops<T> *ops;
    const char *transa, *transb;
    int64_t m, n, k;
    T alpha;
    const T *a;
    int64_t lda;
    const T *b;
    int64_t ldb;
    T beta;
    T *c;
    int64_t ldc;
    const gemm_kernel_desc *desc;
    gemm_v1_prototype *proto;
    bool ta, tb;
};

// Runs work plan id (gemm_v1_strategy_id) for thread tid of the region.
template <class T> void run_strategy(int id, const ctx<T> &x, int tid);

// A work plan forced by a test, with the kernel version and blocking that
// the chooser gives it.
template <class T>
void force(const gemm_v1_ops<T> *o, int64_t m, int64_t n, int64_t k, gemm_kernel_desc *desc, gemm_v1_prototype *p);

} // namespace gemm_v1

#endif /* ZARN_GEMM_V1_PARTS_H */
