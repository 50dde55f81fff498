// zarn-info: the library's view of this machine.
//
// The report is a list of sections, each a function that prints one block;
// the last one demonstrates the vector math and BLAS interfaces and checks
// their results (exit code 1 when a check fails).
#include <dlfcn.h>
#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zarn_serv.h"
#include "zarn_vor.h"

// Runs a table of report sections and turns the outcome into an exit code. main matches the
// command-line words against the names in kSections and calls the chosen functions through their
// pointers, in table order. The sections query the library, turn numeric codes into text with
// small lookup functions and print to stdout. Only the demo hands a result back: run_demo stores
// its failure count in g_demo_failed, which main reads after the loop.
int section_demo(); // zarn_info_demo.cpp

namespace {

// Stays 0 when the demo section is not run, so a report without it exits with 0. run_demo adapts
// section_demo, which returns a count, to the void signature that Section::run needs.
int g_demo_failed;
void run_demo() { g_demo_failed = section_demo(); }

void heading(const char *title) { std::printf("\n== %s\n", title); }

void section_version() {
    heading("Version");
    char line[512];
    zarn_serv_get_version_string_c(line, sizeof line);
    std::printf("%s\n", line);
    zarn_version v;
    zarn_serv_get_version(&v);
    std::printf("processor level:  %s\n", v.processor);
}

// Names of the bits of the feature word, by bit number.
struct FeatureBit {
    int bit;
    const char *name;
};
// Bits 0, 25 and 26 have no entry, so section_features shows them only in the hexadecimal word.
const FeatureBit kFeatureBits[] = {
    {1, "x87"},
    {2, "CMOV"},
    {3, "MMX"},
    {4, "FXSAVE"},
    {5, "SSE"},
    {6, "SSE2"},
    {7, "SSE3"},
    {8, "SSSE3"},
    {9, "SSE4.1"},
    {10, "SSE4.2"},
    {11, "MOVBE"},
    {12, "POPCNT"},
    {13, "PCLMULQDQ"},
    {14, "AES"},
    {15, "F16C"},
    {16, "AVX"},
    {17, "RDRAND"},
    {18, "FMA"},
    {19, "BMI1+BMI2"},
    {20, "LZCNT"},
    {21, "HLE"},
    {22, "RTM"},
    {23, "AVX2"},
    {24, "AVX512DQ"},
    {27, "AVX512F"},
    {28, "ADX"},
    {29, "RDSEED"},
    {30, "AVX512IFMA"},
    {31, "low-power-core"},
    {32, "AVX512ER"},
    {33, "AVX512PF"},
    {34, "AVX512CD"},
    {35, "SHA"},
    {36, "MPX"},
    {37, "AVX512BW"},
    {38, "AVX512VL"},
    {39, "AVX512VBMI"},
};

void section_features() {
    heading("Processor features");
    // The init call has to come before the read, because the word is copied into w once and the
    // rest of the function uses that copy.
    __velgo_zarn_features_init_x();
    uint64_t w = __velgo_zarn_feature_indicator_x;
    std::printf("feature word:     0x%016llx\n", (unsigned long long)w);
    std::printf("features:        ");
    // The label is 17 characters wide, and continuation lines are indented to the same column.
    int col = 17;
    for (const FeatureBit &f : kFeatureBits) {
        // The shift binds tighter than &, so this tests (w >> bit) & 1. The table goes up to bit
        // 39, which is why w must be 64 bits wide.
        if (!(w >> f.bit & 1)) continue;
        int len = (int)std::strlen(f.name) + 1;
        // len includes the leading space. At column 70, AVX2 takes 5 and ends at 75, but AVX512DQ
        // takes 9, would reach 79 and so starts a new line.
        if (col + len > 78) {
            std::printf("\n                 ");
            col = 17;
        }
        std::printf(" %s", f.name);
        col += len;
    }
    std::printf("\n");
}

const char *kernel_set_name(int type) {
    switch (type) {
    case 2:
        return "mc (SSSE3)";
    case 3:
        return "mc3 (SSE4.2)";
    case 4:
        return "avx";
    case 5:
        return "avx2 (AVX2 + FMA)";
    case 7:
        return "avx512 (AVX-512 F/DQ/BW/VL)";
    default:
        return "none";
    }
}

// The code is the index into the table, so 10 gives AVX2. Codes 0 and 5, and anything outside 0 to
// 13, give "?".
const char *branch_name(int code) {
    static const char *const names[] = {"?",    "OFF",        "AUTO",   "COMPATIBLE",   "SSE2",
                                        "?",    "SSSE3",      "SSE4_1", "SSE4_2",       "AVX",
                                        "AVX2", "AVX512_TRV", "AVX512", "AVX512_TRV_E1"};
    return code >= 0 && code < (int)(sizeof names / sizeof names[0]) ? names[code] : "?";
}

// Indexed directly like branch_name, with 0 to 9 in range and a gap at 8. Entries must keep their
// positions.
const char *vector_column_name(int idx) {
    static const char *const names[] = {"EX (SSE2)",   "E2 (SSE2)", "E7 (SSSE3)",      "U8 (SSE4.1)", "Y8 (SSE4.1)",
                                        "H8 (SSE4.2)", "E9 (AVX)",  "L9 (AVX2 + FMA)", "?",           "Z0 (AVX-512)"};
    return idx >= 0 && idx < (int)(sizeof names / sizeof names[0]) ? names[idx] : "?";
}

void section_processor() {
    heading("Processor type and reproducibility");
    int type = zarn_serv_cpu_detect();
    std::printf("processor type:   %d, kernel set %s\n", type, kernel_set_name(type));
    int column = zarn_vor_serv_cpu_detect();
    std::printf("vector column:    %d, %s\n", column, vector_column_name(column));
    int branch = zarn_serv_cbwr_get(1);
    std::printf("reproducibility:  %s (%d); AUTO means %s here\n", branch_name(branch), branch,
                branch_name(zarn_serv_cbwr_get_auto_branch()));
}

void section_caches() {
    heading("Data caches");
    // c[0] is used as the number of levels and c[1] to c[4] as sizes in bytes. The loop also stops
    // at index 4, so a larger c[0] cannot take it past the array.
    long c[5];
    zarn_serv_cache_info(c);
    for (long i = 1; i <= c[0] && i < 5; ++i) std::printf("level %ld:          %ld KiB\n", i, c[i] / 1024);
    std::printf("last level:       %ld KiB\n", zarn_serv_get_cache_size(0) / 1024);
}

void section_topology() {
    heading("Topology");
    std::printf("packages:         %d\n", zarn_serv_get_ncpus());
    std::printf("cores:            %d (%d per package)\n", zarn_serv_get_ncpus() * zarn_serv_get_ncorespercpu(),
                zarn_serv_get_ncorespercpu());
    std::printf("logical:          %d%s\n", zarn_serv_get_nlogicalcores(),
                zarn_serv_get_ht() ? " (more logical processors than cores)" : "");
}

void section_threads() {
    heading("Threads and memory");
    char origin[768], where[512];
    const int n = zarn_serv_domain_get_max_threads_origin(ZARN_DOMAIN_ALL, origin, (int)sizeof origin);
    std::printf("max threads:      %d (from %s)\n", n, origin);
    const int quota = zarn_serv_get_cpu_quota(where, (int)sizeof where);
    // The text in where is printed only with a positive quota; zero and negative values both count
    // as no quota.
    if (quota > 0)
        std::printf("cgroup CPU quota: %d (%s)\n", quota, where);
    else
        std::printf("cgroup CPU quota: none\n");
    // The position in this array is the domain number passed to the library, so the order must
    // follow that numbering.
    static const char *const domains[] = {"ALL", "BLAS", "FFT", "VOR", "ROVIZUR"};
    for (int d = 0; d < 5; ++d) std::printf("  domain %-8s %d\n", domains[d], zarn_serv_domain_get_max_threads(d));
    std::printf("dynamic:          %s\n", zarn_serv_get_dynamic() ? "on" : "off");
    std::printf("fast memory mgr:  %s\n", zarn_serv_get_fast_mm_status() == 0 ? "on" : "off");
    // dladdr looks up the loaded object that contains the address of omp_get_max_threads. It
    // returns 0 on failure, and the file name may be null, so both are tested before the name is
    // printed.
    Dl_info rt{};
    const bool found = dladdr(reinterpret_cast<void *>(&omp_get_max_threads), &rt) != 0 && rt.dli_fname;
    std::printf("OpenMP runtime:   %s\n", found ? rt.dli_fname : "unknown");
}

void section_verbose() {
    heading("Verbose mode");
    std::printf("switch:           %s (ZARN_VERBOSE)\n", *zarn_serv_verbose_mode() == 1 ? "on" : "off");
    std::printf("counter clock:    %.3f GHz\n", zarn_serv_get_clocks_frequency());
    std::fflush(stdout);
    // Print the header line the trace starts with, without tracing a call.
    int was = *zarn_serv_verbose_mode();
    zarn_serv_verbose(1);
    // Negating the first clock reading and adding the second leaves the elapsed time: readings of
    // 5.0 and 5.25 give 0.25.
    double t = -zarn_serv_dsecnd();
    t += zarn_serv_dsecnd();
    zarn_serv_print_verbose_info(1, "zarn-info()", t);
    // Puts back the setting saved before the switch was forced on, so the sections that follow run
    // with the user's choice.
    zarn_serv_verbose(was);
}

struct Section {
    const char *name;
    void (*run)();
};
// The order here is the order of the report, whatever the order of the arguments.
const Section kSections[] = {
    {"version", section_version},     {"features", section_features},
    {"processor", section_processor}, {"caches", section_caches},
    {"topology", section_topology},   {"threads", section_threads},
    {"verbose", section_verbose},     {"demo", run_demo},
};

} // namespace

int main(int argc, char **argv) {
    // Optional arguments name the sections to run; none runs them all.
    bool any = false;
    for (const Section &s : kSections) {
        // Without arguments every section is wanted. Otherwise a section runs once if some
        // argument equals its name exactly, so repeats change nothing, and an unknown name is
        // passed over when another one matches.
        bool want = argc < 2;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], s.name) == 0) want = true;
        if (!want) continue;
        any = true;
        s.run();
    }
    if (!any) {
        std::fprintf(stderr, "usage: %s [section...]; sections:", argv[0]);
        for (const Section &s : kSections) std::fprintf(stderr, " %s", s.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The count is reduced to 0 or 1 because a POSIX parent normally sees only the low 8 bits of
    // the status, where 256 would look like success.
    return g_demo_failed ? 1 : 0;
}
