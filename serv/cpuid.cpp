// CPUID and XGETBV access, replaceable by tests.
#include "serv/serv_internal.h"
#include <cpuid.h>

namespace {
// A null hook selects the real instruction. Both pointers are read and written without atomics, so
// install them before other threads query the processor.
zarn_cpuid_hook_t g_cpuid_hook = nullptr;
zarn_xgetbv_hook_t g_xgetbv_hook = nullptr;
}

extern "C" void zarn_serv_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    if (g_cpuid_hook) {
        g_cpuid_hook(leaf, subleaf, regs);
        return;
    }
    unsigned a, b, c, d;
    // The count form also loads ECX, because some leaves, such as 7, choose their data by subleaf.
    __cpuid_count(leaf, subleaf, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

extern "C" uint64_t zarn_serv_xgetbv(uint32_t xcr) {
    if (g_xgetbv_hook) return g_xgetbv_hook(xcr);
    uint32_t lo, hi;
    // XGETBV faults unless the operating system has enabled XSAVE, so callers must check the
    // OSXSAVE bit of CPUID leaf 1 first.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(xcr));
    return ((uint64_t)hi << 32) | lo;
}

extern "C" void zarn_serv_cpuid_set_hook(zarn_cpuid_hook_t cpuid, zarn_xgetbv_hook_t xgetbv) {
    g_cpuid_hook = cpuid;
    g_xgetbv_hook = xgetbv;
}
