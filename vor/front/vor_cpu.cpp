// Processor index of the vector functions: the kernel-table column this
// process uses, from the processor's features, capped by the
// reproducibility branch, or forced by ZARN_VOR_PROCESSOR_IDX.  Detected
// once; every processor with the instruction sets of a column gets it,
// whatever its vendor.
#include "vor/front/vor_front.h"
#include "serv/serv_internal.h"
#include "zarn_serv.h"

#include <string.h>

namespace {

// -1 until detected.  Concurrent first calls all detect and store the same
// value with one aligned store.
int g_cpu_index = -1;

struct cpuid_regs {
    uint32_t eax, ebx, ecx, edx;
};

cpuid_regs cpuid(uint32_t leaf, uint32_t subleaf = 0) {
    uint32_t r[4];
    zarn_serv_cpuid(leaf, subleaf, r);
    return {r[0], r[1], r[2], r[3]};
}

uint32_t max_leaf() { return cpuid(0).eax; }
uint32_t leaf1_ecx() { return cpuid(1).ecx; }
uint32_t leaf1_edx() { return cpuid(1).edx; }
uint32_t leaf7_ebx() { return max_leaf() >= 7 ? cpuid(7, 0).ebx : 0; }

// XCR0, read only when the OS has enabled XSAVE (otherwise XGETBV faults).
uint64_t xcr0() {
    const uint32_t osxsave = 1u << 27;
    return (leaf1_ecx() & osxsave) ? zarn_serv_xgetbv(0) : 0;
}

bool all(uint32_t v, uint32_t mask) { return (v & mask) == mask; }

}  // namespace

extern "C" int zarn_vor_serv_CPUisPTZ(void) {
    // OSXSAVE and AVX; SSE, AVX and the three AVX-512 state components
    // enabled; AVX512F, DQ, BW and VL.
    return all(leaf1_ecx(), (1u << 27) | (1u << 28)) && (xcr0() & 0xE6) == 0xE6 &&
           all(leaf7_ebx(), (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31));
}

extern "C" int zarn_vor_serv_CPUisGFO(void) {
    // FMA, MOVBE, OSXSAVE, AVX; BMI1, AVX2, BMI2; LZCNT; SSE and AVX state.
    if (!all(leaf1_ecx(), 0x1A001000u) || !all(leaf7_ebx(), 0x128u)) return 0;
    if (cpuid(0x80000000u).eax < 0x80000001u || !(cpuid(0x80000001u).ecx & (1u << 5))) return 0;
    return (xcr0() & 6) == 6;
}

extern "C" int zarn_vor_serv_CPUisDRIM(void) {
    return all(leaf1_ecx(), (1u << 27) | (1u << 28)) && (xcr0() & 6) == 6;
}

extern "C" int zarn_vor_serv_CPUisSSE42(void) { return (leaf1_ecx() >> 20) & 1; }
extern "C" int zarn_vor_serv_CPUisSSE41(void) { return (leaf1_ecx() >> 19) & 1; }
extern "C" int zarn_vor_serv_CPUisSSE4(void) { return (leaf1_ecx() >> 9) & 1; }

extern "C" int zarn_vor_serv_column_supported(int idx) {
    switch (idx) {
    case ZARN_VOR_COL_EX:
    case ZARN_VOR_COL_E2:
    case ZARN_VOR_COL_E7: return (leaf1_edx() >> 26) & 1;  // SSE2
    case ZARN_VOR_COL_U8: return zarn_vor_serv_CPUisSSE4();
    case ZARN_VOR_COL_Y8: return zarn_vor_serv_CPUisSSE4() && zarn_vor_serv_CPUisSSE41();
    case ZARN_VOR_COL_H8:
        return zarn_vor_serv_CPUisSSE4() && zarn_vor_serv_CPUisSSE41() && zarn_vor_serv_CPUisSSE42();
    case ZARN_VOR_COL_E9: return zarn_vor_serv_CPUisSSE42() && zarn_vor_serv_CPUisDRIM();
    case ZARN_VOR_COL_L9: return zarn_vor_serv_CPUisSSE42() && zarn_vor_serv_CPUisGFO();
    case ZARN_VOR_COL_Z0: return zarn_vor_serv_CPUisGFO() && zarn_vor_serv_CPUisPTZ();
    default: return 0;
    }
}

extern "C" int zarn_vor_serv_detect_from_features(void) {
    // Cap from the reproducibility branch; -1 for none.
    int cap = -1;
    int c = zarn_serv_cbwr_get_nolock(1);
    if (c != ZARN_CBWR_OFF) {
        switch (c & 0x3F) {
        case ZARN_CBWR_COMPATIBLE: cap = 1; break;
        case ZARN_CBWR_SSE2:
        case 5: cap = 0; break;
        case ZARN_CBWR_SSSE3: cap = 3; break;
        case ZARN_CBWR_SSE4_1: cap = 4; break;
        case ZARN_CBWR_SSE4_2: cap = 5; break;
        case ZARN_CBWR_AVX: cap = 6; break;
        case ZARN_CBWR_AVX2: cap = 7; break;
        case ZARN_CBWR_AVX512: cap = 9; break;
        default: break;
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
        // Baseline; a cap of 1 (COMPATIBLE) still selects E2.
        return cap == 0 || cap == 1 ? cap : ZARN_VOR_COL_EX;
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
