// Processor dispatch of the BLAS kernels.
//
// Every operation of ZARN_BLAS_DISPATCH_LIST gets one dispatcher
// zarn_blas_<op>.  Its private slot caches the kernel of the chosen set; the
// first call of each dispatcher resolves it from the processor type and, on
// type 2 only, from the reproducibility branch.  Slots are relaxed atomics:
// every thread that resolves one stores the same pointer, and once set a
// call is one load and an indirect tail jump.
#include <atomic>

#include "blas/blas_internal.h"

namespace {

// Which kernel set a processor type and branch select: the index of the set
// in ZARN_BLAS_SETS order, or -1 for a type without a set.
enum zarn_blas_set_index { SET_MC, SET_MC3, SET_AVX, SET_AVX2, SET_AVX512, SET_CNR_DEF };

int choose_set(void)
{
    switch (zarn_serv_cpu_detect()) {
    case ZARN_CPU_SSSE3:
        return zarn_serv_cbwr_get(1) == ZARN_CBWR_OFF ? SET_MC : SET_CNR_DEF;
    case ZARN_CPU_SSE42: return SET_MC3;
    case ZARN_CPU_AVX: return SET_AVX;
    case ZARN_CPU_AVX2: return SET_AVX2;
    case ZARN_CPU_AVX512: return SET_AVX512;
    default: break;
    }
    zarn_serv_print(0, 1213, 1, zarn_serv_cpu_detect());
    zarn_serv_exit(1);
}

template <typename Fn>
Fn pick(Fn mc, Fn mc3, Fn avx, Fn avx2, Fn avx512, Fn cnr_def)
{
    switch (choose_set()) {
    case SET_MC: return mc;
    case SET_MC3: return mc3;
    case SET_AVX: return avx;
    case SET_AVX2: return avx2;
    case SET_AVX512: return avx512;
    default: return cnr_def;
    }
}

}  // namespace

// An empty slot holds the dispatcher's resolver, which chooses the set,
// stores its function and calls it; so a dispatcher is one load and an
// indirect tail jump, resolved or not.
#define ZARN_BLAS_DEFINE_DISPATCHER(ZC, ret, op, params, args)                            \
    namespace {                                                                           \
    typedef ret(*op##_fn) params;                                                         \
    ret op##_resolve params;                                                              \
    std::atomic<op##_fn> op##_slot{op##_resolve};                                         \
    __attribute__((noinline)) ret op##_resolve params                                     \
    {                                                                                     \
        op##_fn f = pick<op##_fn>(zarn_blas_mc_##op, zarn_blas_mc3_##op, zarn_blas_avx_##op, \
                                  zarn_blas_avx2_##op, zarn_blas_avx512_##op,             \
                                  zarn_blas_cnr_def_##op);                                \
        op##_slot.store(f, std::memory_order_relaxed);                                    \
        return f args;                                                                    \
    }                                                                                     \
    }                                                                                     \
    extern "C" ret zarn_blas_##op params { return op##_slot.load(std::memory_order_relaxed) args; }

ZARN_BLAS_DISPATCH_LIST(ZARN_BLAS_DEFINE_DISPATCHER, ~)

// Test hooks: the function a dispatcher's slot holds (null while it is
// unresolved, that is while it holds the resolver), and forgetting every resolved slot.
#define ZARN_BLAS_SLOT_ENTRY(ZC, ret, op, params, args) \
    {#op, op##_slot.load() == op##_resolve ? nullptr : reinterpret_cast<void *>(op##_slot.load())},
extern "C" ZARN_HIDDEN void *zarn_blas_dispatch_slot(const char *op)
{
    const struct {
        const char *name;
        void *fn;
    } slots[] = {ZARN_BLAS_DISPATCH_LIST(ZARN_BLAS_SLOT_ENTRY, ~)};
    for (const auto &s : slots)
        if (__builtin_strcmp(s.name, op) == 0) return s.fn;
    return nullptr;
}

#define ZARN_BLAS_RESET_SLOT(ZC, ret, op, params, args) op##_slot.store(op##_resolve, std::memory_order_relaxed);
extern "C" ZARN_HIDDEN void zarn_blas_dispatch_reset_for_tests(void)
{
    ZARN_BLAS_DISPATCH_LIST(ZARN_BLAS_RESET_SLOT, ~)
}
