// Processor dispatch of the level-1/level-2 operations: which kernel set the
// dispatchers' slots reach for a processor type and reproducibility branch.
// The environment runs (dispatch_env.cmake) set ZARN_DEBUG_CPU_TYPE and
// ZARN_CBWR and name the expected set in ZARN_TEST_EXPECT_SET.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "blas/blas_internal.h"
#include "testutil.h"

namespace {

#define SET_NAME(set) #set,
const char *const kSets[ZARN_BLAS_SET_COUNT] = {ZARN_BLAS_SETS(SET_NAME)};

struct op_targets {
    const char *op;
    void *fn[ZARN_BLAS_SET_COUNT];
};
#define SET_FN(op, set, ...) (void *)zarn_blas_##set##_##op,
#define TARGETS(ZC, ret, op, params, args) {#op, {ZARN_BLAS_SET_LIST(SET_FN, op)}},
const op_targets kTargets[] = {ZARN_BLAS_L12_OPS(TARGETS, ~)};

// Calls every level-1/level-2 dispatcher once with empty work.
void call_every_dispatcher() {
    zint z = 0, one = 1;
    float fs = 1, fv[1] = {0};
    double ds = 1, dv[1] = {0};
    zarn_blas_xsaxpy(&z, &fs, fv, &one, fv, &one);
    zarn_blas_xdaxpy(&z, &ds, dv, &one, dv, &one);
    zarn_blas_xscopy(&z, fv, &one, fv, &one);
    zarn_blas_xdcopy(&z, dv, &one, dv, &one);
    (void)zarn_blas_xsdot(&z, fv, &one, fv, &one);
    (void)zarn_blas_xddot(&z, dv, &one, dv, &one);
    zarn_blas_xsscal(&z, &fs, fv, &one);
    zarn_blas_xdscal(&z, &ds, dv, &one);
    zarn_blas_xsgemv("N", &z, &z, &fs, fv, &one, fv, &one, &fs, fv, &one, 1);
    zarn_blas_xdgemv("N", &z, &z, &ds, dv, &one, dv, &one, &ds, dv, &one, 1);
    zarn_blas_xsger(&z, &z, &fs, fv, &one, fv, &one, fv, &one);
    zarn_blas_xdger(&z, &z, &ds, dv, &one, dv, &one, dv, &one);
    zarn_blas_xsgemmger("N", "N", &z, &z, &fs, fv, &one, fv, &one, &fs, fv, &one);
    zarn_blas_xdgemmger("N", "N", &z, &z, &ds, dv, &one, dv, &one, &ds, dv, &one);
}

int set_index(const std::string &name) {
    for (int k = 0; k < ZARN_BLAS_SET_COUNT; ++k)
        if (name == kSets[k]) return k;
    return -1;
}

void expect_all_slots(int set) {
    for (const op_targets &t : kTargets)
        EXPECT_EQ(zarn_blas_dispatch_slot(t.op), t.fn[set]) << t.op << " should reach " << kSets[set];
}

// Every slot starts empty, is resolved by its own first call, and then
// holds the set that the processor type (and, on type 2, the branch) names.
TEST(Dispatch, SlotsFollowProcessorType) {
    const int type = zarn_serv_cpu_detect();
    int set = type == 2   ? (zarn_serv_cbwr_get(1) == 1 ? 0 : 5)
              : type == 3 ? 1
              : type == 4 ? 2
              : type == 5 ? 3
              : type == 7 ? 4
                          : -1;
    ASSERT_GE(set, 0) << "processor type " << type;
    zarn_blas_dispatch_reset_for_tests();
    for (const op_targets &t : kTargets) EXPECT_EQ(zarn_blas_dispatch_slot(t.op), nullptr) << t.op;
    zint z = 0, one = 1;
    double d = 0;
    (void)zarn_blas_xddot(&z, &d, &one, &d, &one);
    EXPECT_EQ(zarn_blas_dispatch_slot("xddot"), kTargets[5].fn[set]);
    EXPECT_EQ(zarn_blas_dispatch_slot("xsdot"), nullptr) << "slots resolve independently";
    if (set == ZARN_BLAS_SET_avx512 && !zarn_test_has_avx512()) GTEST_SKIP() << "AVX-512 set on a processor without it";
    call_every_dispatcher();
    expect_all_slots(set);
    // A resolved slot stays as it is.
    call_every_dispatcher();
    expect_all_slots(set);
}

// Threads that find the slots empty at the same time all resolve them to
// the same functions and all compute with them.
TEST(Dispatch, ConcurrentFirstCalls) {
    zarn_blas_dispatch_reset_for_tests();
    std::vector<std::thread> threads;
    std::vector<double> results(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &results] {
            std::vector<double> x(100, 0.5), y(100, 2.0);
            zint n = 100, one = 1;
            results[t] = zarn_blas_xddot(&n, x.data(), &one, y.data(), &one);
            call_every_dispatcher();
        });
    for (auto &th : threads) th.join();
    for (double r : results) EXPECT_EQ(r, 100.0);
    void *first = zarn_blas_dispatch_slot("xddot");
    EXPECT_NE(first, nullptr);
    for (const op_targets &t : kTargets) {
        void *fn = zarn_blas_dispatch_slot(t.op);
        bool known = false;
        for (void *k : t.fn) known = known || k == fn;
        EXPECT_TRUE(known) << t.op;
    }
}

// Run in fresh processes by dispatch_env.cmake.
TEST(DispatchEnv, SlotsReachExpectedSet) {
    const char *want = getenv("ZARN_TEST_EXPECT_SET");
    if (want == nullptr) GTEST_SKIP() << "run by the environment tests only";
    int set = set_index(want);
    ASSERT_GE(set, 0) << want;
    call_every_dispatcher();
    expect_all_slots(set);
}

TEST(DispatchEnv, CallDispatcher) {
    if (getenv("ZARN_TEST_CALL_DISPATCHER") == nullptr) GTEST_SKIP() << "run by the environment tests only";
    zint n = 1, one = 1;
    double d = 1;
    (void)zarn_blas_xddot(&n, &d, &one, &d, &one);
    ADD_FAILURE() << "the dispatcher returned for an unsupported processor type";
}

} // namespace
