/*
 * vor_internal.h - vocabulary shared by the vector-math front end (entry
 * points, per-thread state, threader) and the vector kernels.  Nothing here
 * is exported from libjzarn.
 *
 *  - mode word fields and status codes;
 *  - kernel-table columns (processor index) and rows (accuracy);
 *  - kernel pointer types, one per argument shape;
 *  - the kernel and cost tables of the 17 vector functions;
 *  - the per-thread state routines that kernels call (mode word, element
 *    error reports).
 */
#ifndef ZARN_VOR_INTERNAL_H
#define ZARN_VOR_INTERNAL_H

#include <stdint.h>

#ifndef ZARN_HIDDEN
#define ZARN_HIDDEN __attribute__((visibility("hidden")))
#endif

/* ------------------------------------------------------------------ */
/* Mode word (one 32-bit word per thread)                              */
/* ------------------------------------------------------------------ */
#define ZARN_VOR_ACC_MASK 0x0000000Fu /* accuracy field              */
#define ZARN_VOR_ACC_LA 0x1u
#define ZARN_VOR_ACC_HA 0x2u
#define ZARN_VOR_ACC_EP 0x3u
#define ZARN_VOR_FPU_MASK 0x000000F0u /* precision control (env only) */
#define ZARN_VOR_FPU_DEFAULT 0x00u
#define ZARN_VOR_FPU_FLOAT 0x10u
#define ZARN_VOR_FPU_DOUBLE 0x20u
#define ZARN_VOR_FPU_RESTORE 0x30u
#define ZARN_VOR_ERR_MASK 0x0000FF00u /* error handling field        */
#define ZARN_VOR_ERR_IGNORE 0x0100u
#define ZARN_VOR_ERR_ERRNO 0x0200u
#define ZARN_VOR_ERR_STDERR 0x0400u
#define ZARN_VOR_ERR_EXCEPT 0x0800u
#define ZARN_VOR_ERR_CALLBACK 0x1000u
#define ZARN_VOR_ERR_DEFAULT 0x1A00u     /* ERRNO | EXCEPT | CALLBACK    */
#define ZARN_VOR_FTZDAZ_MASK 0x003C0000u /* flush-to-zero field          */
#define ZARN_VOR_FTZDAZ_ON 0x00280000u
#define ZARN_VOR_FTZDAZ_OFF 0x00140000u
#define ZARN_VOR_MODE_DEFAULT 0x00001A02u /* HA | ERRMODE_DEFAULT         */

/* ------------------------------------------------------------------ */
/* Status codes                                                        */
/* ------------------------------------------------------------------ */
#ifndef VOR_STATUS_OK
#define VOR_STATUS_OK 0
#define VOR_STATUS_BADSIZE (-1)
#define VOR_STATUS_BADMEM (-2)
#define VOR_STATUS_ERRDOM 1
#define VOR_STATUS_SING 2
#define VOR_STATUS_OVERFLOW 3
#define VOR_STATUS_UNDERFLOW 4
#endif

/* ------------------------------------------------------------------ */
/* Kernel tables: row = accuracy, column = processor index             */
/* ------------------------------------------------------------------ */
/* Processor index = kernel-table column.  The instruction sets a column's
 * kernels may use (the override of the processor index must not name a
 * column the processor cannot run):
 *   EX, E2, E7  SSE2 (baseline x86-64)
 *   U8          SSSE3
 *   Y8          SSE4.1
 *   H8          SSE4.2
 *   E9          AVX
 *   L9          AVX2 + FMA
 *   Z0          AVX-512 F, DQ, BW, VL (+ AVX2, FMA)
 * Column 8 is unused (empty in every kernel table). */
enum zarn_vor_column {
    ZARN_VOR_COL_EX = 0,
    ZARN_VOR_COL_E2 = 1,
    ZARN_VOR_COL_E7 = 2,
    ZARN_VOR_COL_U8 = 3,
    ZARN_VOR_COL_Y8 = 4,
    ZARN_VOR_COL_H8 = 5,
    ZARN_VOR_COL_E9 = 6,
    ZARN_VOR_COL_L9 = 7,
    ZARN_VOR_COL_UNUSED = 8,
    ZARN_VOR_COL_Z0 = 9,
    ZARN_VOR_NCOLS = 10
};

/* Row = accuracy field - 1; table index = column + 10 * row. */
enum zarn_vor_row { ZARN_VOR_ROW_LA = 0, ZARN_VOR_ROW_HA = 1, ZARN_VOR_ROW_EP = 2, ZARN_VOR_NROWS = 3 };

/* Every kernel table and cost table has 32 entries; 30 and 31 are empty. */
#define ZARN_VOR_TABLE_SIZE 32

#if defined(__cplusplus)
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Kernel shapes.  n >= 1; unit-stride arrays; y may be an input array. */
/* ------------------------------------------------------------------ */
typedef void (*zarn_vor_s1_kernel)(int32_t n, const float *a, float *y);
typedef void (*zarn_vor_d1_kernel)(int32_t n, const double *a, double *y);
typedef void (*zarn_vor_s2_kernel)(int32_t n, const float *a, const float *b, float *y);
typedef void (*zarn_vor_d2_kernel)(int32_t n, const double *a, const double *b, double *y);
typedef void (*zarn_vor_sx_kernel)(int32_t n, const float *a, float *y, float b);
typedef void (*zarn_vor_dx_kernel)(int32_t n, const double *a, double *y, double b);

/* X(Func, shape): the 17 functions with a kernel table, shape 1 = one
 * input, 2 = two inputs, x = input and scalar. */
#define ZARN_VOR_FUNCTIONS(X)                                                                                          \
    X(Abs, 1)                                                                                                          \
    X(Add, 2) X(Sub, 2) X(Mul, 2) X(Div, 2) X(Inv, 1) X(Sqrt, 1) X(InvSqrt, 1) X(Cbrt, 1) X(InvCbrt, 1) X(Pow2o3, 1)   \
        X(Pow3o2, 1) X(Exp, 1) X(Ln, 1) X(Log1p, 1) X(Tanh, 1) X(Powx, x)

/* zarn_vor_kernel_<p><Func>_ttab (kernels) and _ctab (relative per-element
 * cost, steering the thread count), 32 entries each. */
#define ZARN_VOR_DECLARE_TABLES(F, shape)                                                                              \
    ZARN_HIDDEN extern const zarn_vor_s##shape##_kernel zarn_vor_kernel_s##F##_ttab[ZARN_VOR_TABLE_SIZE];              \
    ZARN_HIDDEN extern const float zarn_vor_kernel_s##F##_ctab[ZARN_VOR_TABLE_SIZE];                                   \
    ZARN_HIDDEN extern const zarn_vor_d##shape##_kernel zarn_vor_kernel_d##F##_ttab[ZARN_VOR_TABLE_SIZE];              \
    ZARN_HIDDEN extern const float zarn_vor_kernel_d##F##_ctab[ZARN_VOR_TABLE_SIZE];
ZARN_VOR_FUNCTIONS(ZARN_VOR_DECLARE_TABLES)
#undef ZARN_VOR_DECLARE_TABLES

/* ------------------------------------------------------------------ */
/* Per-thread state used by the kernels (implemented by the front end) */
/* ------------------------------------------------------------------ */

/* The calling thread's mode word (initialised on first read). */
ZARN_HIDDEN int zarn_vor_kernel_GetMode(void);

/* Complex elements as the complex reporting routines see them. */
typedef struct {
    float re, im;
} zarn_vor_complex8;
typedef struct {
    double re, im;
} zarn_vor_complex16;

/* Report one bad element: code (VOR_STATUS_*), i = the element's index
 * counted from the kernel's own first element, a and b the input arrays
 * (one-input kernels pass a twice), y and z the result arrays (one-output
 * kernels pass y twice), funcName the public function name ("vsDiv").
 * The routine stores the status, may call the thread's callback, set errno
 * or print, and may write a replacement result into y[i] (and z[i]); a
 * kernel reloads y[i] afterwards. */
ZARN_HIDDEN void zarn_vor_kernel_sError(int code, int i, const float *a, const float *b, float *y, float *z,
                                        const char *funcName);
ZARN_HIDDEN void zarn_vor_kernel_dError(int code, int i, const double *a, const double *b, double *y, double *z,
                                        const char *funcName);
/* The same with the element's arguments given (args[0] first, args[1]
 * second): a kernel whose y is one of its inputs has already stored the
 * result over the argument when it reports. */
ZARN_HIDDEN void zarn_vor_kernel_sErrorArgs(int code, int i, const float *a, const float *b, float *y,
                                            const float args[2], const char *funcName);
ZARN_HIDDEN void zarn_vor_kernel_dErrorArgs(int code, int i, const double *a, const double *b, double *y,
                                            const double args[2], const char *funcName);
ZARN_HIDDEN void zarn_vor_kernel_cError(int code, int i, const zarn_vor_complex8 *a, const zarn_vor_complex8 *b,
                                        zarn_vor_complex8 *y, zarn_vor_complex8 *z, const char *funcName);
ZARN_HIDDEN void zarn_vor_kernel_zError(int code, int i, const zarn_vor_complex16 *a, const zarn_vor_complex16 *b,
                                        zarn_vor_complex16 *y, zarn_vor_complex16 *z, const char *funcName);

/* A kernel run on an intermediate array instead of the caller's (the power
 * kernels' reciprocal of a^k, computed in their output) reports the
 * caller's elements: while a redirect is set on the thread, an element i of
 * the array `from` is reported with the argument values[i] (first and
 * second argument) and the index it has in the calling kernel's a, whose
 * first element is origin: from[0] stands for origin[offset].  Null ends
 * the redirect. */
typedef struct zarn_vor_report_redirect {
    const void *from;
    const void *values;
    const void *origin;
    int64_t offset;
} zarn_vor_report_redirect;
ZARN_HIDDEN void zarn_vor_kernel_SetReportRedirect(const zarn_vor_report_redirect *r);

#if defined(__cplusplus)
}
#endif
#endif
