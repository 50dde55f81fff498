// The threader family: every member is one instantiation of run_threader,
// which either calls the kernel once on the whole vector in the calling
// thread or opens an OpenMP parallel region in which each thread runs the
// kernel on one contiguous piece.
#include "vor/front/vor_front.h"
#include "zarn_serv.h"

#include <omp.h>
#include <xmmintrin.h>

// Topology of the cost model: computed once; known is set after the weight.
float zarn_vor_serv_weight = 0.0f;
int zarn_vor_serv_weight_known = 0;

extern "C" __attribute__((noinline)) float zarn_vor_serv_topology_weight_first(void) {
    int P = zarn_serv_get_ncpus();
    int C = P * zarn_serv_get_ncorespercpu();
    int H = zarn_serv_get_nlogicalcores();
    float A = zarn_vor_serv_topology_weight(P, C, H);
    // Every thread computes the same value; the weight is published first.
    __atomic_store(&zarn_vor_serv_weight, &A, __ATOMIC_RELAXED);
    __atomic_store_n(&zarn_vor_serv_weight_known, 1, __ATOMIC_RELEASE);
    return A;
}

namespace {

// Thread count the cost model allows for n elements of the given cost, at
// most T (at least 1).
inline int cost_model_threads(int T, int n, float cost) {
    float work = zarn_vor_serv_cost_work(n, cost);
    // Truncation; a product beyond the int range (or NaN) is capped first.
    int c = work >= static_cast<float>(T) ? T : static_cast<int>(work);
    if (c < 1) c = 1;
    if (c > T) c = T;
    return c;
}

// A piece of an argument: arrays move by the element index (each by its own
// element width), scalars are passed unchanged.
template <class T> inline T *piece(T *p, int64_t at) { return p + at; }
template <class T> inline const T *piece(const T *p, int64_t at) { return p + at; }
template <class T> inline T piece(T v, int64_t) { return v; }

template <class First, class... Rest> inline const void *first_array(First a, Rest...) { return a; }

// The parallel part of the generic threader: a team of T threads, each on
// its piece.  Kept out of run_threader so that the calls that stay on the
// calling thread never touch the OpenMP runtime (a function holding a
// parallel region asks the runtime for the thread's id on entry).
template <class... Args>
__attribute__((noinline)) void run_team(void (*kernel)(int, Args...), int n, int T, Args... args) {
    // Every piece runs under the caller's state: its whole mode word (the
    // word itself, not merged into the worker's, which may still hold a
    // field an earlier caller's call left there), its callback and its
    // MXCSR; a clear status, and the base of the caller's first input for
    // whole-vector indexes in the reports.
    zarn_vor_thread_state caller;
    caller.mode = static_cast<uint32_t>(zarn_vor_kernel_GetMode());
    caller.status = 0;
    caller.callback = zarn_vor_kernel_GetErrorCallBack();
    caller.input = first_array(args...);
    caller.mxcsr = _mm_getcsr();
    int shared_status = 0;

    // The runtime forks a team of T threads, or runs the region serialized
    // as a team of one inside an outer parallel region; the pieces are cut
    // from the team size actually delivered.
#pragma omp parallel num_threads(T)
    {
        // A worker's own state is exactly as before once the piece is done.
        zarn_vor_thread_state own;
        zarn_vor_serv_state_save(&own);
        zarn_vor_serv_state_load(&caller);

        int t = omp_get_thread_num(), m = omp_get_num_threads();
        int q = n / m, r = n % m;
        // Longer pieces (q + 1) go to the lower-numbered threads.
        if (t < r) {
            int64_t at = static_cast<int64_t>(t) * (q + 1);
            kernel(q + 1, piece(args, at)...);
        } else if (q > 0) {
            int64_t at = static_cast<int64_t>(t) * q + r;
            kernel(q, piece(args, at)...);
        }
        int s = zarn_vor_kernel_GetErrStatus();
        if (s != 0) __atomic_store_n(&shared_status, s, __ATOMIC_RELAXED);
        zarn_vor_serv_state_load(&own);
    }

    zarn_vor_kernel_SetInterfInputVectorPointer(nullptr);
    zarn_vor_kernel_SetErrStatus(shared_status);
}

// The calls the first test of the threader does not keep on the calling
// thread: with dynamic adjustment on the team is min(cost-model count,
// domain count), else the domain count.
template <class... Args>
__attribute__((noinline)) void run_shared(void (*kernel)(int, Args...), int n, float cost, Args... args) {
    int T = zarn_serv_domain_get_max_threads(ZARN_DOMAIN_VOR);
    if (zarn_serv_get_dynamic() != 0) T = cost_model_threads(T, n, cost);
    if (T <= 1) {
        kernel(n, args...);
        return;
    }
    run_team(kernel, n, T, args...);
}

// The generic threader.  args are the kernel's arguments after the count,
// the first input array first.
template <class... Args> void run_threader(void (*kernel)(int, Args...), int n, float cost, Args... args) {
    if (zarn_vor_serv_on_calling_thread(n, cost)) {
        kernel(n, args...);
        return;
    }
    run_shared(kernel, n, cost, args...);
}

} // namespace

extern "C" float zarn_vor_serv_topology_weight(int P, int C, int H) {
    // Unknown counts (0 or less) or one logical processor: no parallelism
    // is ever justified by the cost model.
    if (P <= 0 || C <= 0 || H <= 1) return 0.0f;
    double hp = H / P, hc = H / C, cp = C / P;
    float f1 = static_cast<float>(hp * (P - 1) / (H - 1));
    float f2 = static_cast<float>((cp - 1) * hc / (H - 1));
    float f3 = static_cast<float>((hc - 1) / (H - 1));
    float denom = 9000.0f * f1 + 60000.0f * f2 + 500000.0f * f3;
    if (!(denom > 0.0f)) return 0.0f;
    return 2.0f / denom;
}

extern "C" int zarn_vor_serv_GetMinN(int *nthreads, int n, float cost) {
    *nthreads = cost_model_threads(*nthreads, n, cost);
    return *nthreads;
}

// ------------------------------------------------------------ the family

#define ZARN_VOR_THREADER(name, fn_t, params, args)                                                                    \
    extern "C" void zarn_vor_serv_threader_##name(fn_t k, int n, ZARN_VOR_UNPAREN params, float cost) {                \
        run_threader(k, n, cost, ZARN_VOR_UNPAREN args);                                                               \
    }
#define ZARN_VOR_UNPAREN(...) __VA_ARGS__

ZARN_VOR_THREADER(s_1i_1o, zarn_vor_s_1i_1o_fn, (const float *a, float *y), (a, y))
ZARN_VOR_THREADER(d_1i_1o, zarn_vor_d_1i_1o_fn, (const double *a, double *y), (a, y))
ZARN_VOR_THREADER(s_2i_1o, zarn_vor_s_2i_1o_fn, (const float *a, const float *b, float *y), (a, b, y))
ZARN_VOR_THREADER(d_2i_1o, zarn_vor_d_2i_1o_fn, (const double *a, const double *b, double *y), (a, b, y))
ZARN_VOR_THREADER(s_cs_2i_s_1o, zarn_vor_s_cs_2i_s_1o_fn, (const float *a, float *y, float b), (a, y, b))
ZARN_VOR_THREADER(d_cd_2i_d_1o, zarn_vor_d_cd_2i_d_1o_fn, (const double *a, double *y, double b), (a, y, b))
ZARN_VOR_THREADER(s_1i_2o, zarn_vor_s_1i_2o_fn, (const float *a, float *y, float *z), (a, y, z))
ZARN_VOR_THREADER(d_1i_2o, zarn_vor_d_1i_2o_fn, (const double *a, double *y, double *z), (a, y, z))
ZARN_VOR_THREADER(c_1i_1o, zarn_vor_c_1i_1o_fn, (const zarn_vor_c8 *a, zarn_vor_c8 *y), (a, y))
ZARN_VOR_THREADER(z_1i_1o, zarn_vor_z_1i_1o_fn, (const zarn_vor_c16 *a, zarn_vor_c16 *y), (a, y))
ZARN_VOR_THREADER(c_2i_1o, zarn_vor_c_2i_1o_fn, (const zarn_vor_c8 *a, const zarn_vor_c8 *b, zarn_vor_c8 *y), (a, b, y))
ZARN_VOR_THREADER(z_2i_1o, zarn_vor_z_2i_1o_fn, (const zarn_vor_c16 *a, const zarn_vor_c16 *b, zarn_vor_c16 *y),
                  (a, b, y))
ZARN_VOR_THREADER(c_1i_2o, zarn_vor_c_1i_2o_fn, (const zarn_vor_c8 *a, zarn_vor_c8 *y, zarn_vor_c8 *z), (a, y, z))
ZARN_VOR_THREADER(z_1i_2o, zarn_vor_z_1i_2o_fn, (const zarn_vor_c16 *a, zarn_vor_c16 *y, zarn_vor_c16 *z), (a, y, z))
ZARN_VOR_THREADER(c_cc_2i_c_1o, zarn_vor_c_cc_2i_c_1o_fn, (const zarn_vor_c8 *a, zarn_vor_c8 *y, zarn_vor_c8 b),
                  (a, y, b))
ZARN_VOR_THREADER(z_cz_2i_z_1o, zarn_vor_z_cz_2i_z_1o_fn, (const zarn_vor_c16 *a, zarn_vor_c16 *y, zarn_vor_c16 b),
                  (a, y, b))
ZARN_VOR_THREADER(c_1i_s_1o, zarn_vor_c_1i_s_1o_fn, (const zarn_vor_c8 *a, float *y), (a, y))
ZARN_VOR_THREADER(z_1i_d_1o, zarn_vor_z_1i_d_1o_fn, (const zarn_vor_c16 *a, double *y), (a, y))
ZARN_VOR_THREADER(s_1i_c_1o, zarn_vor_s_1i_c_1o_fn, (const float *a, zarn_vor_c8 *y), (a, y))
ZARN_VOR_THREADER(d_1i_z_1o, zarn_vor_d_1i_z_1o_fn, (const double *a, zarn_vor_c16 *y), (a, y))
ZARN_VOR_THREADER(s_6i_1o, zarn_vor_s_6i_1o_fn,
                  (const float *a, const float *b, float *y, float c1, float c2, float c3, float c4),
                  (a, b, y, c1, c2, c3, c4))
ZARN_VOR_THREADER(d_6i_1o, zarn_vor_d_6i_1o_fn,
                  (const double *a, const double *b, double *y, double c1, double c2, double c3, double c4),
                  (a, b, y, c1, c2, c3, c4))
