// Interface of the quantization runtime libtrelk_rt, as libtrelk calls it.
//
// A = address, L = signed 64-bit integer, I = signed 32-bit integer,
// F = single-precision float.  Descriptor blocks are allocated by the caller
// (120 bytes, 56 for the convolution kernel-sum descriptor) and filled by
// the runtime, which owns them from the descriptor-init call on and releases
// them in FreeQuantizedTensor.  The runtime keeps the 64-bit words 0, 1, 3,
// 4, 5 and 8 of a descriptor at byte offsets 0, 8, 24, 32, 40 and 64; the
// caller reads them for MixPrecisionGEMM.  Array addresses are valid only
// for the duration of the call that receives them.
#ifndef TRELK_RT_H
#define TRELK_RT_H

#include <stdint.h>

#if defined(TRELK_RT_BUILD)
#define TRELK_RT_API __attribute__((visibility("default")))
#else
#define TRELK_RT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Byte sizes of the descriptor blocks.
#define TRELK_RT_DESC_BYTES 120
#define TRELK_RT_KSUM_DESC_BYTES 56

TRELK_RT_API int QuantizedConvKernelDescInit(void *desc, int64_t a, int64_t b, int64_t c, int64_t d);
TRELK_RT_API int QuantizedConvKernelInit(void *desc, void *src, int64_t a, int64_t b, int64_t c, int64_t d, float f,
                                         int32_t e);
TRELK_RT_API int QuantizedConvKernelLoadFromModel(void *desc, void *w, void *x, void *y, int64_t a, int64_t b,
                                                  int64_t c, int64_t d, float f, int32_t e);
TRELK_RT_API int QuantizedConvDataDescInit(void *desc, int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5,
                                           int64_t a6, int64_t a7, int64_t a8, int64_t a9, int64_t a10, int64_t a11,
                                           int64_t a12);
TRELK_RT_API int QuantizedConvDataInit(void *desc, void *src, int64_t a1, int64_t a2, int64_t a3, int64_t a4,
                                       int64_t a5, int64_t a6, int64_t a7, int64_t a8, int64_t a9, int64_t a10,
                                       int64_t a11, int64_t a12, float f, int32_t e);
TRELK_RT_API int QuantizedConvKernelSumDescInit(void *desc, int64_t a);
TRELK_RT_API int QuantizedConvKernelSumInit(void *desc, void *src, int64_t a, int64_t b, int64_t c, int64_t d);
TRELK_RT_API int QuantizedFCKernelDescInit(void *desc, int64_t a, int64_t b);
TRELK_RT_API int QuantizedFCKernelLoadFromModel(void *desc, void *w, void *x, void *y, int64_t a, int64_t b, float f,
                                                int32_t e);
TRELK_RT_API int QuantizedFCDataDescInit(void *desc, int64_t a, int64_t b);
TRELK_RT_API int QuantizedFCDataInit(void *desc, void *src, int64_t a, int64_t b, float f, int32_t e);

// Mixed-precision matrix multiply: kN and dN are the words N of the kernel
// and data descriptors; the result is written into out.
TRELK_RT_API int MixPrecisionGEMM(int32_t mode, int64_t k0, int64_t d0, void *out, int64_t k4, int64_t d4, int64_t d5,
                                  int64_t k3, int64_t d3, void *y, int64_t d1, void *z, int64_t a, int64_t b, int64_t c,
                                  int64_t d, int64_t k4_minus_k8, int64_t d4_minus_d8, float f);

// Releases what the descriptor owns; 0 is accepted and ignored.
TRELK_RT_API void FreeQuantizedTensor(void *desc);

// Loads a library the runtime depends on; returns the runtime's status.
TRELK_RT_API int ManualRuntimeLoadLib(const char *path);

#ifdef __cplusplus
}
#endif

#endif
