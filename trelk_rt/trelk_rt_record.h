// Inspection interface of the stand-in quantization runtime.
//
// Every runtime function records the arguments of its last call in a record
// that belongs to the calling thread, so that concurrent callers each see
// their own calls.  Tests use it to prove what a caller forwarded.
#ifndef TRELK_RT_RECORD_H
#define TRELK_RT_RECORD_H

#include <stdint.h>

#include "trelk_rt.h"

#ifdef __cplusplus
extern "C" {
#endif

// The runtime functions, as indices into the per-thread record.
enum trelk_rt_fn {
    TRELK_RT_CONV_KERNEL_DESC_INIT = 0,
    TRELK_RT_CONV_KERNEL_INIT,
    TRELK_RT_CONV_KERNEL_LOAD_FROM_MODEL,
    TRELK_RT_CONV_DATA_DESC_INIT,
    TRELK_RT_CONV_DATA_INIT,
    TRELK_RT_CONV_KERNEL_SUM_DESC_INIT,
    TRELK_RT_CONV_KERNEL_SUM_INIT,
    TRELK_RT_FC_KERNEL_DESC_INIT,
    TRELK_RT_FC_KERNEL_LOAD_FROM_MODEL,
    TRELK_RT_FC_DATA_DESC_INIT,
    TRELK_RT_FC_DATA_INIT,
    TRELK_RT_MIX_PRECISION_GEMM,
    TRELK_RT_FREE_QUANTIZED_TENSOR,
    TRELK_RT_MANUAL_RUNTIME_LOAD_LIB,
    TRELK_RT_FN_COUNT
};

#define TRELK_RT_MAX_LONGS 16
#define TRELK_RT_MAX_ARRAYS 3
#define TRELK_RT_MAX_PATH 512

// Arguments of one call.  Integers of 64-bit width are kept in parameter
// order in `longs`; the single 32-bit integer (`e`, or the GEMM mode) in
// `int32`; addresses of arrays in parameter order in `arrays`, together with
// the first 32-bit word found at each address on entry.
typedef struct trelk_rt_call {
    int64_t count; // calls of this function on this thread since the last reset
    void *desc;
    int32_t nlongs;
    int64_t longs[TRELK_RT_MAX_LONGS];
    int32_t int32;
    float f;
    int32_t narrays;
    void *arrays[TRELK_RT_MAX_ARRAYS];
    uint32_t first_word[TRELK_RT_MAX_ARRAYS];
    int32_t path_len; // bytes of path (without the terminator), -1 for a null path
    char path[TRELK_RT_MAX_PATH];
    int32_t result;
} trelk_rt_call;

// Copies the calling thread's record of function fn into *out; returns 0, or
// -1 for an unknown fn.
TRELK_RT_API int trelk_rt_last_call(int fn, trelk_rt_call *out);

// Forgets the calling thread's records and disarms the stamp.
TRELK_RT_API void trelk_rt_reset(void);

// While armed on a thread, every call of that thread that receives arrays
// writes `value` into the first 32-bit word of each of them (after recording
// what it found there), inputs included: it makes the copy-back of every
// array visible to the caller.
TRELK_RT_API void trelk_rt_set_stamp(int armed, uint32_t value);

// Number of descriptors created by the descriptor-init functions and not yet
// released, over all threads.
TRELK_RT_API int64_t trelk_rt_live_descriptors(void);

#ifdef __cplusplus
}
#endif

#endif
