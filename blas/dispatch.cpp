// Processor dispatch of the BLAS kernels.
//
// Every operation of ZARN_BLAS_DISPATCH_LIST gets one dispatcher
// zarn_blas_<op>.  Its private slot caches the kernel of the chosen set; the
// first call of each dispatcher resolves it from the processor type and,
// where two sets share a type, from the reproducibility branch.  Slots are
// relaxed atomics: every thread that resolves one stores the same pointer,
// and once set a call is one load and an indirect tail jump.  The sets and
// the rule that chooses among them come from blas/kernel_sets.h.
#include <atomic>

#include "blas/gemm_internal.h"

// The sets' descriptions, filled by field name from the set list.
#define ZARN_BLAS_OPTS_none(p) nullptr
#define ZARN_BLAS_OPTS_avx2(p) gemm_set_thread_opts_avx2_##p
#define ZARN_BLAS_OPTS_avx512(p) gemm_set_thread_opts_avx512_##p
#define ZARN_BLAS_RULES_none nullptr
#define ZARN_BLAS_RULES_avx2 &gemm_thread_rules_avx2
#define ZARN_BLAS_RULES_avx512 &gemm_thread_rules_avx512
#define ZARN_BLAS_SET_DESC(Z, set, isa, type, br, gm, opts, fl)                                                        \
    {.name = #set,                                                                                                     \
     .cpu_type = type,                                                                                                 \
     .branch = ZARN_BLAS_BRANCH_##br,                                                                                  \
     .gemm = ZARN_BLAS_GEMM_##gm,                                                                                      \
     .set_thread_opts_s = ZARN_BLAS_OPTS_##opts(s),                                                                    \
     .set_thread_opts_d = ZARN_BLAS_OPTS_##opts(d),                                                                    \
     .thread_rules = ZARN_BLAS_RULES_##opts,                                                                           \
     .flags = ZARN_BLAS_FLAG_##fl},
const zarn_blas_set_desc zarn_blas_set_table[ZARN_BLAS_SET_COUNT] = {ZARN_BLAS_SET_LIST(ZARN_BLAS_SET_DESC, ~)};
#undef ZARN_BLAS_SET_DESC

// The first set of the list made for this processor type and, where the set
// depends on it, the reproducibility branch; the branch is read only for a
// type that has such a set.
int zarn_blas_choose_set(void) {
    const int type = zarn_serv_cpu_detect();
    int off = -1; // branch OFF: -1 not read yet
    for (int s = 0; s < ZARN_BLAS_SET_COUNT; ++s) {
        const zarn_blas_set_desc &d = zarn_blas_set_table[s];
        if (d.cpu_type != type) continue;
        if (d.branch != ZARN_BLAS_BRANCH_ANY) {
            if (off < 0) off = zarn_serv_cbwr_get(1) == ZARN_CBWR_OFF;
            if ((d.branch == ZARN_BLAS_BRANCH_OFF) != (off == 1)) continue;
        }
        return s;
    }
    zarn_serv_print(0, 1213, 1, zarn_serv_cpu_detect());
    zarn_serv_exit(1);
}

// The set chooser's answer kept like a dispatcher's slot (-1 until the
// first call): the GEMM driver asks for the set's description on every
// call, and the answer cannot change once the slots hold its functions.
namespace {
std::atomic<int> g_set_in_use{-1};
}

int zarn_blas_set_in_use(void) {
    int s = g_set_in_use.load(std::memory_order_relaxed);
    if (__builtin_expect(s < 0, 0)) {
        s = zarn_blas_choose_set();
        g_set_in_use.store(s, std::memory_order_relaxed);
    }
    return s;
}

// The function of operation op in a set, for the per-operation tables.
#define ZARN_BLAS_SET_FN(op, set, ...) zarn_blas_##set##_##op,

// An empty slot holds the dispatcher's resolver, which chooses the set,
// stores its function and calls it; so a dispatcher is one load and an
// indirect tail jump, resolved or not.
#define ZARN_BLAS_DEFINE_DISPATCHER(ZC, ret, op, params, args)                                                         \
    namespace {                                                                                                        \
    typedef ret(*op##_fn) params;                                                                                      \
    ret op##_resolve params;                                                                                           \
    std::atomic<op##_fn> op##_slot{op##_resolve};                                                                      \
    __attribute__((noinline)) ret op##_resolve params {                                                                \
        static const op##_fn by_set[ZARN_BLAS_SET_COUNT] = {ZARN_BLAS_SET_LIST(ZARN_BLAS_SET_FN, op)};                 \
        op##_fn f = by_set[zarn_blas_choose_set()];                                                                    \
        op##_slot.store(f, std::memory_order_relaxed);                                                                 \
        return f args;                                                                                                 \
    }                                                                                                                  \
    }                                                                                                                  \
    extern "C" ret zarn_blas_##op params { return op##_slot.load(std::memory_order_relaxed) args; }

ZARN_BLAS_DISPATCH_LIST(ZARN_BLAS_DEFINE_DISPATCHER, ~)

// Test hooks: the function a dispatcher's slot holds (null while it is
// unresolved, that is while it holds the resolver), and forgetting every resolved slot.
#define ZARN_BLAS_SLOT_ENTRY(ZC, ret, op, params, args)                                                                \
    {#op, op##_slot.load() == op##_resolve ? nullptr : reinterpret_cast<void *>(op##_slot.load())},
extern "C" ZARN_HIDDEN void *zarn_blas_dispatch_slot(const char *op) {
    const struct {
        const char *name;
        void *fn;
    } slots[] = {ZARN_BLAS_DISPATCH_LIST(ZARN_BLAS_SLOT_ENTRY, ~)};
    for (const auto &s : slots)
        if (__builtin_strcmp(s.name, op) == 0) return s.fn;
    return nullptr;
}

#define ZARN_BLAS_RESET_SLOT(ZC, ret, op, params, args) op##_slot.store(op##_resolve, std::memory_order_relaxed);
extern "C" ZARN_HIDDEN void zarn_blas_dispatch_reset_for_tests(void) {
    ZARN_BLAS_DISPATCH_LIST(ZARN_BLAS_RESET_SLOT, ~)
    g_set_in_use.store(-1, std::memory_order_relaxed);
}
