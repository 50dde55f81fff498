// Seconds clock on the time-stamp counter, the counter's frequency and the
// processor's speed.
#include "serv/serv_core_internal.h"

#include <cpuid.h>
#include <sys/time.h>
#include <x86intrin.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

// Each is stored as one whole double; two threads measuring at the same
// time store values of the same kind.
std::atomic<double> zarn_clocks_freq{-1.0}; // GHz, -1 until measured
std::atomic<double> zarn_cpu_freq{-1.0};    // Hz, -1 until measured

// CPUID serialises: every earlier instruction completes before the counter
// is read.  This is the instruction itself, not a read of processor data.
inline void serialise() {
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    __asm__ volatile("" ::"r"(a), "r"(b), "r"(c), "r"(d) : "memory");
}

inline uint64_t read_counter() {
    serialise();
    return __rdtsc();
}

double wall_seconds() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + (double)tv.tv_usec * 1e-6;
}

double monotonic_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Nominal frequency in MHz from the last 16 characters of the brand string,
// 0 when the processor has none or it names no frequency.
double brand_mhz() {
    uint32_t r[4];
    zarn_serv_cpuid(0x80000000u, 0, r);
    if (r[0] <= 0x80000003u || r[0] >= 0x90000000u) return 0;
    zarn_serv_cpuid(0x80000004u, 0, r);
    char brand[17];
    std::memcpy(brand, r, 16);
    brand[16] = '\0';
    return zarn_serv_brand_mhz(brand);
}

// 1,000,000 dependent decrements: 1,000 passes of 1,000 unrolled ones.
void fixed_loop() {
    uint64_t r = 1000000;
    serialise();
    for (int pass = 0; pass < 1000; ++pass) __asm__ volatile(".rept 1000\n\tdec %0\n\t.endr" : "+r"(r));
}

// Shortest of three timings of the fixed loop, in seconds; with_counter
// selects the counter clock, else the monotonic clock of the system.
double shortest_loop_time(bool with_counter) {
    double best = 0;
    int good = 0;
    for (int tries = 0; good < 3 && tries < 100; ++tries) {
        double t0 = with_counter ? zarn_serv_dsecnd() : monotonic_seconds();
        fixed_loop();
        double t = (with_counter ? zarn_serv_dsecnd() : monotonic_seconds()) - t0;
        if (!(t > 0)) continue; // the clock stood still or went back: time again
        if (good == 0 || t < best) best = t;
        ++good;
    }
    return best;
}

double measure_counter_ghz() {
    // Start just after any second and stop when the calendar second changes.
    time_t first = time(nullptr);
    uint64_t c0 = read_counter();
    double w0 = wall_seconds();
    while (difftime(time(nullptr), first) < 0.005) __builtin_ia32_pause();
    uint64_t c1 = read_counter();
    double elapsed = wall_seconds() - w0;
    if (elapsed < 0.01) {
        // Started just before the second changed: so short a span makes
        // the reading of the wall clock a large part of it; measure over
        // the whole next second instead.
        first = time(nullptr);
        while (difftime(time(nullptr), first) < 0.005) __builtin_ia32_pause();
        c1 = read_counter();
        elapsed = wall_seconds() - w0;
    }
    if (elapsed >= 0.0001 && c1 != c0) return (double)(c1 - c0) / elapsed * 1e-9;

    double mhz = brand_mhz();
    if (mhz > 0) return mhz * 0.001;
    // The counter is of no use here, so the processor's speed is timed with
    // the system clock (timing it with the counter clock would come back
    // to this measurement).
    double t = shortest_loop_time(false);
    return t > 0 ? 1e6 / t * 1e-9 : 1.0;
}

double clocks_ghz() {
    double f = zarn_clocks_freq.load(std::memory_order_acquire);
    if (f > 0) return f;
    f = measure_counter_ghz();
    if (!(f > 0)) f = 1.0;
    zarn_clocks_freq.store(f, std::memory_order_release);
    return f;
}

} // namespace

extern "C" {

ZARN_HIDDEN double zarn_serv_brand_mhz(const char *brand16) {
    if (!brand16) return 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (int i = 4; i <= 13; ++i) {
        char u = brand16[i];
        if ((u != 'M' && u != 'G' && u != 'T') || brand16[i + 1] != 'H' || brand16[i + 2] != 'z') continue;
        const char *p = brand16 + i - 4;
        double unit = u == 'M' ? 1 : (u == 'G' ? 1000 : 1000000);
        if (digit(p[0]) && p[1] == '.' && digit(p[2]) && digit(p[3]))
            return (p[0] - '0') * unit + (p[2] - '0') * unit / 10 + (p[3] - '0') * unit / 100;
        if (digit(p[0]) && digit(p[1]) && digit(p[2]) && digit(p[3]))
            return (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
        return 0;
    }
    return 0;
}

ZARN_API uint64_t zarn_serv_get_cpu_clocks(uint64_t *out) {
    uint64_t c = read_counter();
    if (out) *out = c;
    return c;
}

ZARN_API double zarn_serv_get_clocks_frequency(void) { return clocks_ghz(); }

ZARN_API double zarn_serv_dsecnd(void) {
    double f = clocks_ghz();
    return (double)read_counter() / (f * 1e9);
}

ZARN_API double zarn_serv_iface_dsecnd(void) { return zarn_serv_dsecnd(); }

ZARN_API float zarn_serv_second(void) { return (float)zarn_serv_dsecnd(); }

ZARN_API double zarn_serv_get_cpu_frequency(void) {
    clocks_ghz();
    double t = shortest_loop_time(true);
    double hz = t > 0 ? 1e6 / t : 1e9;
    zarn_cpu_freq.store(hz, std::memory_order_release);
    return hz * 1e-9;
}

ZARN_API double zarn_serv_get_max_cpu_frequency(void) {
    double mhz = brand_mhz();
    if (mhz > 0) return mhz * 0.001;
    return zarn_serv_get_cpu_frequency();
}

} // extern "C"
