/*
 * zarn_vor.h - element-wise vector math of libjzarn.
 *
 * Eleven operations in single (vs) and double (vd) precision, each in six
 * spellings: vsAdd(n, a, b, y), vmsAdd(n, a, b, y, mode) and the Fortran
 * style VSADD_, VMSADD_, vsadd_, vmsadd_ that take n (and mode) by pointer.
 * Arrays are contiguous; y may be one of the inputs.  Bad arguments are
 * reported through the BLAS error handler and the per-thread status; bad
 * elements through the per-thread status, callback, errno or a message,
 * as the thread's mode word says.
 *
 * All 132 entry points are declared here.  Add, Sub, Mul, Div and Abs are
 * provided by this version of the library; Sqrt, Exp, Ln, Tanh, Log1p and
 * Powx are provided together with their kernels.
 */
#ifndef ZARN_VOR_H
#define ZARN_VOR_H

#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

#ifndef ZARN_API
#define ZARN_API __attribute__((visibility("default")))
#endif

/* ------------------------------------------------------------------ */
/* Mode word                                                           */
/* ------------------------------------------------------------------ */
/* accuracy (bits 0-3) */
#define VOR_LA 0x00000001
#define VOR_HA 0x00000002
#define VOR_EP 0x00000003
#define VOR_ACCURACY_MASK 0x0000000F
/* floating-point precision control (bits 4-7), only read from the
 * environment */
#define VOR_DEFAULT_PRECISION 0x00000000
#define VOR_FLOAT_CONSISTENT 0x00000010
#define VOR_DOUBLE_CONSISTEN 0x00000020
#define VOR_RESTORE 0x00000030
#define VOR_FPUMODE_MASK 0x000000F0
/* error handling (bits 8-15) */
#define VOR_ERRMODE_IGNORE 0x00000100
#define VOR_ERRMODE_ERRNO 0x00000200
#define VOR_ERRMODE_STDERR 0x00000400
#define VOR_ERRMODE_EXCEPT 0x00000800
#define VOR_ERRMODE_CALLBACK 0x00001000
#define VOR_ERRMODE_DEFAULT 0x00001A00
#define VOR_ERRMODE_MASK 0x0000FF00
/* flush-to-zero and denormals-are-zero (bits 18-21) */
#define VOR_FTZDAZ_ON 0x00280000
#define VOR_FTZDAZ_OFF 0x00140000
#define VOR_FTZDAZ_MASK 0x003C0000

/* ------------------------------------------------------------------ */
/* Status codes                                                        */
/* ------------------------------------------------------------------ */
#define VOR_STATUS_OK 0
#define VOR_STATUS_BADSIZE (-1)
#define VOR_STATUS_BADMEM (-2)
#define VOR_STATUS_ERRDOM 1
#define VOR_STATUS_SING 2
#define VOR_STATUS_OVERFLOW 3
#define VOR_STATUS_UNDERFLOW 4

/* ------------------------------------------------------------------ */
/* Error context given to the callback, one per reported element        */
/* ------------------------------------------------------------------ */
typedef struct zarn_vor_error_context {
    int code;          /* status code                                  */
    int index;         /* index in the caller's whole vector           */
    double firstArg;   /* a[index]                                     */
    double secondArg;  /* b[index] (a[index] for one-input functions)  */
    double firstRes;   /* y[index] as computed                         */
    double secondRes;  /* z[index] (y[index] for one-output functions) */
    char funcName[64]; /* public name; not terminated at 64 characters */
    int funcNameLen;
    double firstArgIm; /* imaginary parts (complex functions only)     */
    double secondArgIm;
    double firstResIm;
    double secondResIm;
} zarn_vor_error_context;

/* Returns non-zero to suppress errno, the message and the write-back of
 * firstRes/secondRes; 0 lets them happen (a changed firstRes is stored). */
typedef int (*zarn_vor_callback_t)(zarn_vor_error_context *context);

/* ------------------------------------------------------------------ */
/* Mode, status and callback of the calling thread                     */
/* ------------------------------------------------------------------ */
ZARN_API int vorSetMode(int mode);
ZARN_API int VORSETMODE_(const int *mode);
ZARN_API int vorsetmode_(const int *mode);
ZARN_API int vorGetMode(void);
ZARN_API int VORGETMODE_(void);
ZARN_API int vorgetmode_(void);
ZARN_API int vorSetErrStatus(int status);
ZARN_API int VORSETERRSTATUS_(const int *status);
ZARN_API int vorseterrstatus_(const int *status);
ZARN_API int vorGetErrStatus(void);
ZARN_API int VORGETERRSTATUS_(void);
ZARN_API int vorgeterrstatus_(void);
ZARN_API int vorClearErrStatus(void);
ZARN_API int VORCLEARERRSTATUS_(void);
ZARN_API int vorclearerrstatus_(void);
ZARN_API zarn_vor_callback_t vorSetErrorCallBack(zarn_vor_callback_t callback);
ZARN_API zarn_vor_callback_t VORSETERRORCALLBACK_(zarn_vor_callback_t callback);
ZARN_API zarn_vor_callback_t vorseterrorcallback_(zarn_vor_callback_t callback);
ZARN_API zarn_vor_callback_t vorGetErrorCallBack(void);
ZARN_API zarn_vor_callback_t VORGETERRORCALLBACK_(void);
ZARN_API zarn_vor_callback_t vorgeterrorcallback_(void);
ZARN_API zarn_vor_callback_t vorClearErrorCallBack(void);
ZARN_API zarn_vor_callback_t VORCLEARERRORCALLBACK_(void);
ZARN_API zarn_vor_callback_t vorclearerrorcallback_(void);

/* ------------------------------------------------------------------ */
/* Kernel column                                                       */
/* ------------------------------------------------------------------ */
/* The processor index that selects the vector kernels of this process,
 * detected once (ZARN_VOR_PROCESSOR_IDX overrides it): 0 EX (SSE2),
 * 1 E2 (SSE2), 2 E7 (SSSE3), 3 U8 (SSE4.1), 4 Y8 (SSE4.1), 5 H8 (SSE4.2),
 * 6 E9 (AVX), 7 L9 (AVX2 + FMA), 9 Z0 (AVX-512); 8 is never used.  The
 * accuracy a function reaches in each class can depend on the column (the
 * AVX-512 division of the HA class, for one, is within 1 ulp instead of
 * correctly rounded). */
ZARN_API int zarn_vor_serv_cpu_detect(void);

/* ------------------------------------------------------------------ */
/* Vector functions                                                    */
/* ------------------------------------------------------------------ */
/* The mode spellings (vmsExp(n, a, y, mode), VMSEXP_, vmsexp_, ...) run
 * the call under the fields of mode that are not 0 (accuracy, error
 * handling, flush-to-zero; the others are ignored), set in the calling
 * thread's mode word as vorSetMode does.  After the call the thread's old
 * word is set back the same way, so only its non-zero fields return: a
 * field that was 0 in the thread's word keeps the value the call gave it.
 * In the default word (0x1A02) that is the flush-to-zero field: after
 *     vmsExp(n, a, y, VOR_HA | VOR_FTZDAZ_ON);
 * the thread's word holds VOR_FTZDAZ_ON (0x281A02), and every later call
 * of this thread, plain spellings included, treats denormal arguments and
 * results as zero until vorSetMode(VOR_FTZDAZ_OFF) (or a mode call with
 * VOR_FTZDAZ_OFF) switches it off.  A thread whose field is already set
 * (vorSetMode(VOR_FTZDAZ_OFF) once) gets it back after every mode call.
 * No other thread is affected: when a call is split across threads, every
 * piece runs under exactly the calling thread's word, and the helper
 * threads keep their own. */
/* Single precision */
ZARN_API void vsAbs(int n, const float *a, float *y);
ZARN_API void vmsAbs(int n, const float *a, float *y, int64_t mode);
ZARN_API void VSABS_(const int *n, const float *a, float *y);
ZARN_API void VMSABS_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vsabs_(const int *n, const float *a, float *y);
ZARN_API void vmsabs_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vsSqrt(int n, const float *a, float *y);
ZARN_API void vmsSqrt(int n, const float *a, float *y, int64_t mode);
ZARN_API void VSSQRT_(const int *n, const float *a, float *y);
ZARN_API void VMSSQRT_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vssqrt_(const int *n, const float *a, float *y);
ZARN_API void vmssqrt_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vsExp(int n, const float *a, float *y);
ZARN_API void vmsExp(int n, const float *a, float *y, int64_t mode);
ZARN_API void VSEXP_(const int *n, const float *a, float *y);
ZARN_API void VMSEXP_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vsexp_(const int *n, const float *a, float *y);
ZARN_API void vmsexp_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vsLn(int n, const float *a, float *y);
ZARN_API void vmsLn(int n, const float *a, float *y, int64_t mode);
ZARN_API void VSLN_(const int *n, const float *a, float *y);
ZARN_API void VMSLN_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vsln_(const int *n, const float *a, float *y);
ZARN_API void vmsln_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vsTanh(int n, const float *a, float *y);
ZARN_API void vmsTanh(int n, const float *a, float *y, int64_t mode);
ZARN_API void VSTANH_(const int *n, const float *a, float *y);
ZARN_API void VMSTANH_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vstanh_(const int *n, const float *a, float *y);
ZARN_API void vmstanh_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vsLog1p(int n, const float *a, float *y);
ZARN_API void vmsLog1p(int n, const float *a, float *y, int64_t mode);
ZARN_API void VSLOG1P_(const int *n, const float *a, float *y);
ZARN_API void VMSLOG1P_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vslog1p_(const int *n, const float *a, float *y);
ZARN_API void vmslog1p_(const int *n, const float *a, float *y, const int *mode);
ZARN_API void vsAdd(int n, const float *a, const float *b, float *y);
ZARN_API void vmsAdd(int n, const float *a, const float *b, float *y, int64_t mode);
ZARN_API void VSADD_(const int *n, const float *a, const float *b, float *y);
ZARN_API void VMSADD_(const int *n, const float *a, const float *b, float *y, const int *mode);
ZARN_API void vsadd_(const int *n, const float *a, const float *b, float *y);
ZARN_API void vmsadd_(const int *n, const float *a, const float *b, float *y, const int *mode);
ZARN_API void vsSub(int n, const float *a, const float *b, float *y);
ZARN_API void vmsSub(int n, const float *a, const float *b, float *y, int64_t mode);
ZARN_API void VSSUB_(const int *n, const float *a, const float *b, float *y);
ZARN_API void VMSSUB_(const int *n, const float *a, const float *b, float *y, const int *mode);
ZARN_API void vssub_(const int *n, const float *a, const float *b, float *y);
ZARN_API void vmssub_(const int *n, const float *a, const float *b, float *y, const int *mode);
ZARN_API void vsMul(int n, const float *a, const float *b, float *y);
ZARN_API void vmsMul(int n, const float *a, const float *b, float *y, int64_t mode);
ZARN_API void VSMUL_(const int *n, const float *a, const float *b, float *y);
ZARN_API void VMSMUL_(const int *n, const float *a, const float *b, float *y, const int *mode);
ZARN_API void vsmul_(const int *n, const float *a, const float *b, float *y);
ZARN_API void vmsmul_(const int *n, const float *a, const float *b, float *y, const int *mode);
ZARN_API void vsDiv(int n, const float *a, const float *b, float *y);
ZARN_API void vmsDiv(int n, const float *a, const float *b, float *y, int64_t mode);
ZARN_API void VSDIV_(const int *n, const float *a, const float *b, float *y);
ZARN_API void VMSDIV_(const int *n, const float *a, const float *b, float *y, const int *mode);
ZARN_API void vsdiv_(const int *n, const float *a, const float *b, float *y);
ZARN_API void vmsdiv_(const int *n, const float *a, const float *b, float *y, const int *mode);
ZARN_API void vsPowx(int n, const float *a, float b, float *y);
ZARN_API void vmsPowx(int n, const float *a, float b, float *y, int64_t mode);
ZARN_API void VSPOWX_(const int *n, const float *a, const float *b, float *y);
ZARN_API void VMSPOWX_(const int *n, const float *a, const float *b, float *y, const int *mode);
ZARN_API void vspowx_(const int *n, const float *a, const float *b, float *y);
ZARN_API void vmspowx_(const int *n, const float *a, const float *b, float *y, const int *mode);

/* Double precision */
ZARN_API void vdAbs(int n, const double *a, double *y);
ZARN_API void vmdAbs(int n, const double *a, double *y, int64_t mode);
ZARN_API void VDABS_(const int *n, const double *a, double *y);
ZARN_API void VMDABS_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdabs_(const int *n, const double *a, double *y);
ZARN_API void vmdabs_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdSqrt(int n, const double *a, double *y);
ZARN_API void vmdSqrt(int n, const double *a, double *y, int64_t mode);
ZARN_API void VDSQRT_(const int *n, const double *a, double *y);
ZARN_API void VMDSQRT_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdsqrt_(const int *n, const double *a, double *y);
ZARN_API void vmdsqrt_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdExp(int n, const double *a, double *y);
ZARN_API void vmdExp(int n, const double *a, double *y, int64_t mode);
ZARN_API void VDEXP_(const int *n, const double *a, double *y);
ZARN_API void VMDEXP_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdexp_(const int *n, const double *a, double *y);
ZARN_API void vmdexp_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdLn(int n, const double *a, double *y);
ZARN_API void vmdLn(int n, const double *a, double *y, int64_t mode);
ZARN_API void VDLN_(const int *n, const double *a, double *y);
ZARN_API void VMDLN_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdln_(const int *n, const double *a, double *y);
ZARN_API void vmdln_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdTanh(int n, const double *a, double *y);
ZARN_API void vmdTanh(int n, const double *a, double *y, int64_t mode);
ZARN_API void VDTANH_(const int *n, const double *a, double *y);
ZARN_API void VMDTANH_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdtanh_(const int *n, const double *a, double *y);
ZARN_API void vmdtanh_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdLog1p(int n, const double *a, double *y);
ZARN_API void vmdLog1p(int n, const double *a, double *y, int64_t mode);
ZARN_API void VDLOG1P_(const int *n, const double *a, double *y);
ZARN_API void VMDLOG1P_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdlog1p_(const int *n, const double *a, double *y);
ZARN_API void vmdlog1p_(const int *n, const double *a, double *y, const int *mode);
ZARN_API void vdAdd(int n, const double *a, const double *b, double *y);
ZARN_API void vmdAdd(int n, const double *a, const double *b, double *y, int64_t mode);
ZARN_API void VDADD_(const int *n, const double *a, const double *b, double *y);
ZARN_API void VMDADD_(const int *n, const double *a, const double *b, double *y, const int *mode);
ZARN_API void vdadd_(const int *n, const double *a, const double *b, double *y);
ZARN_API void vmdadd_(const int *n, const double *a, const double *b, double *y, const int *mode);
ZARN_API void vdSub(int n, const double *a, const double *b, double *y);
ZARN_API void vmdSub(int n, const double *a, const double *b, double *y, int64_t mode);
ZARN_API void VDSUB_(const int *n, const double *a, const double *b, double *y);
ZARN_API void VMDSUB_(const int *n, const double *a, const double *b, double *y, const int *mode);
ZARN_API void vdsub_(const int *n, const double *a, const double *b, double *y);
ZARN_API void vmdsub_(const int *n, const double *a, const double *b, double *y, const int *mode);
ZARN_API void vdMul(int n, const double *a, const double *b, double *y);
ZARN_API void vmdMul(int n, const double *a, const double *b, double *y, int64_t mode);
ZARN_API void VDMUL_(const int *n, const double *a, const double *b, double *y);
ZARN_API void VMDMUL_(const int *n, const double *a, const double *b, double *y, const int *mode);
ZARN_API void vdmul_(const int *n, const double *a, const double *b, double *y);
ZARN_API void vmdmul_(const int *n, const double *a, const double *b, double *y, const int *mode);
ZARN_API void vdDiv(int n, const double *a, const double *b, double *y);
ZARN_API void vmdDiv(int n, const double *a, const double *b, double *y, int64_t mode);
ZARN_API void VDDIV_(const int *n, const double *a, const double *b, double *y);
ZARN_API void VMDDIV_(const int *n, const double *a, const double *b, double *y, const int *mode);
ZARN_API void vddiv_(const int *n, const double *a, const double *b, double *y);
ZARN_API void vmddiv_(const int *n, const double *a, const double *b, double *y, const int *mode);
ZARN_API void vdPowx(int n, const double *a, double b, double *y);
ZARN_API void vmdPowx(int n, const double *a, double b, double *y, int64_t mode);
ZARN_API void VDPOWX_(const int *n, const double *a, const double *b, double *y);
ZARN_API void VMDPOWX_(const int *n, const double *a, const double *b, double *y, const int *mode);
ZARN_API void vdpowx_(const int *n, const double *a, const double *b, double *y);
ZARN_API void vmdpowx_(const int *n, const double *a, const double *b, double *y, const int *mode);
#if defined(__cplusplus)
}
#endif
#endif /* ZARN_VOR_H */
