/*
 * vor_front.h - internals of the vector math front end: the per-thread
 * state behind the public mode/status/callback functions, the reporting
 * routines the kernels call for a bad element, the processor index, and
 * the threader family.  Nothing here is exported from libjzarn.
 */
#ifndef ZARN_VOR_FRONT_H
#define ZARN_VOR_FRONT_H

#include <stdint.h>
#include "zarn_vor.h"
#include "vor/vor_internal.h"
#include "zarn_serv.h"

#define ZARN_VOR_HIDDEN __attribute__((visibility("hidden")))

#if defined(__cplusplus)
extern "C" {
#endif

/* Complex elements of the complex threaders and reporting routines. */
typedef zarn_vor_complex8 zarn_vor_c8;
typedef zarn_vor_complex16 zarn_vor_c16;

/* ---- per-thread state (each function works on the calling thread) ---- */
ZARN_VOR_HIDDEN int zarn_vor_kernel_SetMode(int mode);
ZARN_VOR_HIDDEN int zarn_vor_kernel_SetErrStatus(int status);
ZARN_VOR_HIDDEN int zarn_vor_kernel_GetErrStatus(void);
ZARN_VOR_HIDDEN int zarn_vor_kernel_ClearErrStatus(void);
ZARN_VOR_HIDDEN zarn_vor_callback_t zarn_vor_kernel_SetErrorCallBack(zarn_vor_callback_t cb);
ZARN_VOR_HIDDEN zarn_vor_callback_t zarn_vor_kernel_GetErrorCallBack(void);
ZARN_VOR_HIDDEN zarn_vor_callback_t zarn_vor_kernel_ClearErrorCallBack(void);
ZARN_VOR_HIDDEN const void *zarn_vor_kernel_SetInterfInputVectorPointer(const void *address);
ZARN_VOR_HIDDEN const void *zarn_vor_kernel_GetInterfInputVectorPointer(void);
ZARN_VOR_HIDDEN int zarn_vor_kernel_GetTTableIndex(int cpu_index);
ZARN_VOR_HIDDEN int zarn_vor_kernel_GetTTableIndexM(int cpu_index, int mode);
ZARN_VOR_HIDDEN int64_t zarn_vor_kernel_ReadEnvVarMode(void);

/* Per-thread copies every call reads with one thread-local access: the
 * addresses of the thread's four slots (null until first use, cleared when
 * the thread's slot is freed) and the mode word as last read or written
 * through its slot (0 while unknown: the next read goes through the slot,
 * which reads the mode variable again while the word is 0). */
typedef struct zarn_vor_thread_cache {
    uint32_t mode;
    void *mode_slot, *status_slot, *callback_slot, *input_slot;
} zarn_vor_thread_cache;
/* Initial-exec: every vector call reads the word (the entry point for the
 * accuracy row, the kernel for MXCSR), and the general dynamic model would
 * make each read a call into the dynamic linker.  The 40 bytes come from
 * the static TLS space the C library keeps for libraries loaded later. */
extern __thread zarn_vor_thread_cache zarn_vor_t_cache ZARN_VOR_HIDDEN __attribute__((tls_model("initial-exec")));

/* Everything of a thread that decides how a vector kernel computes and
 * reports: the mode word as stored (0 while not yet initialised), status,
 * callback, the base of the current parallel call's first input, and
 * MXCSR.  A worker of the threader saves its own, loads the caller's for
 * the caller's piece, and loads its own back afterwards. */
typedef struct zarn_vor_thread_state {
    uint32_t mode;
    int32_t status;
    zarn_vor_callback_t callback;
    const void *input;
    uint32_t mxcsr;
} zarn_vor_thread_state;
ZARN_VOR_HIDDEN void zarn_vor_serv_state_save(zarn_vor_thread_state *s);
ZARN_VOR_HIDDEN void zarn_vor_serv_state_load(const zarn_vor_thread_state *s);

/* Kernel-table index of column cpu_index in the accuracy row of a mode word.
 * An accuracy outside LA/HA/EP (0 from a mode variable naming none, or 4..15
 * set explicitly) selects the HA row: no empty entry is reachable. */
static inline int zarn_vor_table_index(int cpu_index, uint32_t mode) {
    uint32_t acc = mode & VOR_ACCURACY_MASK;
    if (acc - 1u > 2u) acc = 2;
    return cpu_index + 10 * (int)acc - 10;
}

/* The calling thread's mode word. */
static inline uint32_t zarn_vor_thread_mode(void) {
    const uint32_t m = zarn_vor_t_cache.mode;
    return __builtin_expect(m != 0, 1) ? m : (uint32_t)zarn_vor_kernel_GetMode();
}

/* Parses a mode variable value (at most 255 characters); the word or -1. */
ZARN_VOR_HIDDEN int64_t zarn_vor_serv_parse_mode(const char *value);

/* The reporting routines zarn_vor_kernel_sError, dError, cError and zError
 * are declared in vor/vor_internal.h. */

/* ---- processor index ---- */
/* Column 0..9 (never 8) for this process, detected once: zarn_vor_serv_cpu_detect,
 * exported and declared in zarn_vor.h. */
/* Parses an override value (the variable's text); 0..9 but 8, or -1. */
ZARN_VOR_HIDDEN int zarn_vor_serv_parse_processor_override(const char *value, int length);
/* 1 when this processor has the instruction sets of column idx. */
ZARN_VOR_HIDDEN int zarn_vor_serv_column_supported(int idx);
/* The column the features and the reproducibility branch give, without
 * the override and without caching (tests run it on simulated processors). */
ZARN_VOR_HIDDEN int zarn_vor_serv_detect_from_features(void);
ZARN_VOR_HIDDEN int zarn_vor_serv_CPUisPTZ(void);
ZARN_VOR_HIDDEN int zarn_vor_serv_CPUisGFO(void);
ZARN_VOR_HIDDEN int zarn_vor_serv_CPUisDRIM(void);
ZARN_VOR_HIDDEN int zarn_vor_serv_CPUisSSE42(void);
ZARN_VOR_HIDDEN int zarn_vor_serv_CPUisSSE41(void);
ZARN_VOR_HIDDEN int zarn_vor_serv_CPUisSSE4(void);

/* ---- threader ---- */
/* Vectors shorter than this never pay for a parallel region. */
#define ZARN_VOR_MIN_PARALLEL_N 100

/* Topology weight A of the cost model, published once computed (known set
 * after weight); zarn_vor_serv_topology_weight_first computes it. */
extern float zarn_vor_serv_weight ZARN_VOR_HIDDEN;
extern int zarn_vor_serv_weight_known ZARN_VOR_HIDDEN;
ZARN_VOR_HIDDEN float zarn_vor_serv_topology_weight_first(void);

static inline float zarn_vor_serv_cost_weight(void) {
    if (__builtin_expect(__atomic_load_n(&zarn_vor_serv_weight_known, __ATOMIC_ACQUIRE) != 0, 1)) {
        float A;
        __atomic_load(&zarn_vor_serv_weight, &A, __ATOMIC_RELAXED);
        return A;
    }
    return zarn_vor_serv_topology_weight_first();
}

/* Work of n elements of the given cost in the units of the cost model: the
 * model allows floor(work) threads (at least one). */
static inline float zarn_vor_serv_cost_work(int n, float cost) {
    return (cost * (float)n) * zarn_vor_serv_cost_weight();
}

/* True when a call of n elements stays on the calling thread whatever the
 * thread counts: n below the parallel minimum, or dynamic adjustment on and
 * the cost model allowing one thread.  Each threader starts with this test;
 * the entry points make it themselves before handing the call on. */
static inline int zarn_vor_serv_on_calling_thread(int n, float cost) {
    if (n < ZARN_VOR_MIN_PARALLEL_N) return 1;
    if (zarn_serv_get_dynamic() == 0) return 0;
    return !(zarn_vor_serv_cost_work(n, cost) >= 2.0f);
}

/* Thread count the cost model allows for n elements of the given cost,
 * at most *nthreads; stored through nthreads and returned. */
ZARN_VOR_HIDDEN int zarn_vor_serv_GetMinN(int *nthreads, int n, float cost);
/* Topology weight A of the cost model for P packages, C cores and H
 * logical processors in all (0 when H is 1 or the counts make no sense). */
ZARN_VOR_HIDDEN float zarn_vor_serv_topology_weight(int P, int C, int H);

typedef void (*zarn_vor_s_1i_1o_fn)(int, const float *, float *);
typedef void (*zarn_vor_d_1i_1o_fn)(int, const double *, double *);
typedef void (*zarn_vor_s_2i_1o_fn)(int, const float *, const float *, float *);
typedef void (*zarn_vor_d_2i_1o_fn)(int, const double *, const double *, double *);
typedef void (*zarn_vor_s_cs_2i_s_1o_fn)(int, const float *, float *, float);
typedef void (*zarn_vor_d_cd_2i_d_1o_fn)(int, const double *, double *, double);
typedef void (*zarn_vor_s_1i_2o_fn)(int, const float *, float *, float *);
typedef void (*zarn_vor_d_1i_2o_fn)(int, const double *, double *, double *);
typedef void (*zarn_vor_c_1i_1o_fn)(int, const zarn_vor_c8 *, zarn_vor_c8 *);
typedef void (*zarn_vor_z_1i_1o_fn)(int, const zarn_vor_c16 *, zarn_vor_c16 *);
typedef void (*zarn_vor_c_2i_1o_fn)(int, const zarn_vor_c8 *, const zarn_vor_c8 *, zarn_vor_c8 *);
typedef void (*zarn_vor_z_2i_1o_fn)(int, const zarn_vor_c16 *, const zarn_vor_c16 *, zarn_vor_c16 *);
typedef void (*zarn_vor_c_1i_2o_fn)(int, const zarn_vor_c8 *, zarn_vor_c8 *, zarn_vor_c8 *);
typedef void (*zarn_vor_z_1i_2o_fn)(int, const zarn_vor_c16 *, zarn_vor_c16 *, zarn_vor_c16 *);
typedef void (*zarn_vor_c_cc_2i_c_1o_fn)(int, const zarn_vor_c8 *, zarn_vor_c8 *, zarn_vor_c8);
typedef void (*zarn_vor_z_cz_2i_z_1o_fn)(int, const zarn_vor_c16 *, zarn_vor_c16 *, zarn_vor_c16);
typedef void (*zarn_vor_c_1i_s_1o_fn)(int, const zarn_vor_c8 *, float *);
typedef void (*zarn_vor_z_1i_d_1o_fn)(int, const zarn_vor_c16 *, double *);
typedef void (*zarn_vor_s_1i_c_1o_fn)(int, const float *, zarn_vor_c8 *);
typedef void (*zarn_vor_d_1i_z_1o_fn)(int, const double *, zarn_vor_c16 *);
typedef void (*zarn_vor_s_6i_1o_fn)(int, const float *, const float *, float *, float, float, float, float);
typedef void (*zarn_vor_d_6i_1o_fn)(int, const double *, const double *, double *, double, double, double, double);

ZARN_VOR_HIDDEN void zarn_vor_serv_threader_s_1i_1o(zarn_vor_s_1i_1o_fn k, int n, const float *a, float *y, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_d_1i_1o(zarn_vor_d_1i_1o_fn k, int n, const double *a, double *y,
                                                    float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_s_2i_1o(zarn_vor_s_2i_1o_fn k, int n, const float *a, const float *b,
                                                    float *y, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_d_2i_1o(zarn_vor_d_2i_1o_fn k, int n, const double *a, const double *b,
                                                    double *y, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_s_cs_2i_s_1o(zarn_vor_s_cs_2i_s_1o_fn k, int n, const float *a, float *y,
                                                         float b, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_d_cd_2i_d_1o(zarn_vor_d_cd_2i_d_1o_fn k, int n, const double *a, double *y,
                                                         double b, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_s_1i_2o(zarn_vor_s_1i_2o_fn k, int n, const float *a, float *y, float *z,
                                                    float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_d_1i_2o(zarn_vor_d_1i_2o_fn k, int n, const double *a, double *y, double *z,
                                                    float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_c_1i_1o(zarn_vor_c_1i_1o_fn k, int n, const zarn_vor_c8 *a, zarn_vor_c8 *y,
                                                    float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_z_1i_1o(zarn_vor_z_1i_1o_fn k, int n, const zarn_vor_c16 *a,
                                                    zarn_vor_c16 *y, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_c_2i_1o(zarn_vor_c_2i_1o_fn k, int n, const zarn_vor_c8 *a,
                                                    const zarn_vor_c8 *b, zarn_vor_c8 *y, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_z_2i_1o(zarn_vor_z_2i_1o_fn k, int n, const zarn_vor_c16 *a,
                                                    const zarn_vor_c16 *b, zarn_vor_c16 *y, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_c_1i_2o(zarn_vor_c_1i_2o_fn k, int n, const zarn_vor_c8 *a, zarn_vor_c8 *y,
                                                    zarn_vor_c8 *z, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_z_1i_2o(zarn_vor_z_1i_2o_fn k, int n, const zarn_vor_c16 *a,
                                                    zarn_vor_c16 *y, zarn_vor_c16 *z, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_c_cc_2i_c_1o(zarn_vor_c_cc_2i_c_1o_fn k, int n, const zarn_vor_c8 *a,
                                                         zarn_vor_c8 *y, zarn_vor_c8 b, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_z_cz_2i_z_1o(zarn_vor_z_cz_2i_z_1o_fn k, int n, const zarn_vor_c16 *a,
                                                         zarn_vor_c16 *y, zarn_vor_c16 b, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_c_1i_s_1o(zarn_vor_c_1i_s_1o_fn k, int n, const zarn_vor_c8 *a, float *y,
                                                      float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_z_1i_d_1o(zarn_vor_z_1i_d_1o_fn k, int n, const zarn_vor_c16 *a, double *y,
                                                      float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_s_1i_c_1o(zarn_vor_s_1i_c_1o_fn k, int n, const float *a, zarn_vor_c8 *y,
                                                      float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_d_1i_z_1o(zarn_vor_d_1i_z_1o_fn k, int n, const double *a, zarn_vor_c16 *y,
                                                      float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_s_6i_1o(zarn_vor_s_6i_1o_fn k, int n, const float *a, const float *b,
                                                    float *y, float c1, float c2, float c3, float c4, float cost);
ZARN_VOR_HIDDEN void zarn_vor_serv_threader_d_6i_1o(zarn_vor_d_6i_1o_fn k, int n, const double *a, const double *b,
                                                    double *y, double c1, double c2, double c3, double c4, float cost);

#if defined(__cplusplus)
}
#endif
#endif /* ZARN_VOR_FRONT_H */
