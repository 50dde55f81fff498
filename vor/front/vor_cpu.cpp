// Processor index of the vector functions: the kernel-table column this
// process uses, from the processor's features, capped by the
// reproducibility branch, or forced by ZARN_VOR_PROCESSOR_IDX.  Detected
// once; every processor with the instruction sets of a column gets it,
// whatever its vendor.  The features are those of the service layer's
// feature word (CPUID and XGETBV decoded once, there).
#include "vor/front/vor_front.h"
#include "serv/cpu_internal.h"
#include "zarn_serv.h"

#include <string.h>

namespace {

// -1 until detected.  Concurrent first calls all detect and store the same
// value with one aligned store.
int g_cpu_index = -1;

// The instruction-set groups of the columns, as feature-word bits.  Every
// bit that needs operating-system support (AVX and above) is set only when
// XCR0 enables the registers it uses.
constexpr uint64_t FEAT_DRIM = ZARN_FEAT_AVX;
constexpr uint64_t FEAT_GFO =
    ZARN_FEAT_AVX | ZARN_FEAT_FMA | ZARN_FEAT_MOVBE | ZARN_FEAT_BMI | ZARN_FEAT_LZCNT | ZARN_FEAT_AVX2;
constexpr uint64_t FEAT_PTZ = ZARN_FEAT_AVX | ZARN_FEAT_MASK_AVX512;

bool has(uint64_t mask) { return (zarn_serv_features() & mask) == mask; }

} // namespace

extern "C" int zarn_vor_serv_CPUisPTZ(void) { return has(FEAT_PTZ); }
extern "C" int zarn_vor_serv_CPUisGFO(void) { return has(FEAT_GFO); }
extern "C" int zarn_vor_serv_CPUisDRIM(void) { return has(FEAT_DRIM); }
extern "C" int zarn_vor_serv_CPUisSSE42(void) { return has(ZARN_FEAT_SSE4_2); }
extern "C" int zarn_vor_serv_CPUisSSE41(void) { return has(ZARN_FEAT_SSE4_1); }
extern "C" int zarn_vor_serv_CPUisSSE4(void) { return has(ZARN_FEAT_SSSE3); }

extern "C" int zarn_vor_serv_column_supported(int idx) {
    switch (idx) {
    case ZARN_VOR_COL_EX:
    case ZARN_VOR_COL_E2:
    case ZARN_VOR_COL_E7:
        return has(ZARN_FEAT_SSE2);
    case ZARN_VOR_COL_U8:
        return zarn_vor_serv_CPUisSSE4();
    case ZARN_VOR_COL_Y8:
        return zarn_vor_serv_CPUisSSE4() && zarn_vor_serv_CPUisSSE41();
    case ZARN_VOR_COL_H8:
        return zarn_vor_serv_CPUisSSE4() && zarn_vor_serv_CPUisSSE41() && zarn_vor_serv_CPUisSSE42();
    case ZARN_VOR_COL_E9:
        return zarn_vor_serv_CPUisSSE42() && zarn_vor_serv_CPUisDRIM();
    case ZARN_VOR_COL_L9:
        return zarn_vor_serv_CPUisSSE42() && zarn_vor_serv_CPUisGFO();
    case ZARN_VOR_COL_Z0:
        return zarn_vor_serv_CPUisGFO() && zarn_vor_serv_CPUisPTZ();
    default:
        return 0;
    }
}

extern "C" int zarn_vor_serv_detect_from_features(void) {
    // The highest column a reproducibility branch allows; -1 for none.
    int cap = -1;
    int c = zarn_serv_cbwr_get_nolock(1);
    if (c != ZARN_CBWR_OFF) {
        switch (c & ZARN_CBWR_CODE_MASK) {
        case ZARN_CBWR_COMPATIBLE:
            cap = ZARN_VOR_COL_E2;
            break;
        case ZARN_CBWR_SSE2:
        case 5:
            cap = ZARN_VOR_COL_EX;
            break; // 5 is no branch; kept with SSE2
        case ZARN_CBWR_SSSE3:
            cap = ZARN_VOR_COL_U8;
            break;
        case ZARN_CBWR_SSE4_1:
            cap = ZARN_VOR_COL_Y8;
            break;
        case ZARN_CBWR_SSE4_2:
            cap = ZARN_VOR_COL_H8;
            break;
        case ZARN_CBWR_AVX:
            cap = ZARN_VOR_COL_E9;
            break;
        case ZARN_CBWR_AVX2:
            cap = ZARN_VOR_COL_L9;
            break;
        case ZARN_CBWR_AVX512:
            cap = ZARN_VOR_COL_Z0;
            break;
        default:
            break;
        }
    }

    int idx;
    if (zarn_vor_serv_CPUisPTZ() && zarn_serv_is_avx512_enabled())
        idx = ZARN_VOR_COL_Z0;
    else if (zarn_vor_serv_CPUisGFO() && zarn_serv_is_avx2_enabled())
        idx = ZARN_VOR_COL_L9;
    else if (zarn_vor_serv_CPUisDRIM() && zarn_serv_is_avx_enabled())
        idx = ZARN_VOR_COL_E9;
    else if (zarn_vor_serv_CPUisSSE42() && zarn_serv_is_sse4_2_enabled())
        idx = ZARN_VOR_COL_H8;
    else if (zarn_vor_serv_CPUisSSE41())
        idx = ZARN_VOR_COL_Y8;
    else if (zarn_vor_serv_CPUisSSE4())
        idx = ZARN_VOR_COL_U8;
    else
        // Baseline; a cap of E2 (COMPATIBLE) still selects E2.
        return cap == ZARN_VOR_COL_EX || cap == ZARN_VOR_COL_E2 ? cap : ZARN_VOR_COL_EX;
    return cap >= 0 && cap < idx ? cap : idx;
}

extern "C" int zarn_vor_serv_cpu_detect(void) {
    int cached = __atomic_load_n(&g_cpu_index, __ATOMIC_ACQUIRE);
    if (cached != -1) return cached;

    int idx = -1;
    char buf[32];
    int len = zarn_serv_getenv("ZARN_VOR_PROCESSOR_IDX", buf, sizeof buf);
    if (len > 0) {
        idx = zarn_vor_serv_parse_processor_override(buf, len);
        // A column whose instruction sets this processor lacks would end the
        // process with an illegal instruction: ignore it like a bad value.
        if (idx >= 0 && !zarn_vor_serv_column_supported(idx)) idx = -1;
    }
    if (idx < 0) idx = zarn_vor_serv_detect_from_features();
    __atomic_store_n(&g_cpu_index, idx, __ATOMIC_RELEASE);
    return idx;
}
