// Helpers of the level-1/level-2 BLAS tests: the kernel sets as tables of
// function pointers, long-double references and error bounds.
#ifndef ZARN_L12_TEST_UTIL_H
#define ZARN_L12_TEST_UTIL_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "blas/blas_internal.h"
#include "testutil.h"

namespace l12t {

// Lets one test body run over several kernel sets and both precisions. all_sets holds a kset per
// set; supported() tells whether the processor can run it, and get<T>() picks the float or double
// table. strided lays out operands for either sign of increment, and close and same_bits judge the
// results. The tables are filled by position, so the member order here must match L12T_OPS.
template <typename T> struct ops {
    void (*axpy)(const zint *, const T *, const T *, const zint *, T *, const zint *);
    void (*copy)(const zint *, const T *, const zint *, T *, const zint *);
    T (*dot)(const zint *, const T *, const zint *, const T *, const zint *);
    void (*scal)(const zint *, const T *, T *, const zint *);
    void (*gemv)(const char *, const zint *, const zint *, const T *, const T *, const zint *, const T *, const zint *,
                 const T *, T *, const zint *, zint);
    void (*ger)(const zint *, const zint *, const T *, const T *, const zint *, const T *, const zint *, T *,
                const zint *);
    void (*gemmger)(const char *, const char *, const zint *, const zint *, const T *, const T *, const zint *,
                    const T *, const zint *, const T *, T *, const zint *);
};

// Check supported() before calling a kernel, which may use instructions the processor lacks.
// L12T_SET fills the members by position.
struct kset {
    const char *name;
    // The list ends at the first null. Slots left out of the initialiser are null, and cnr_def
    // names no feature at all.
    const char *features[4]; // processor features the set needs
    bool fused;              // fused multiply-add family
    ops<float> s;
    ops<double> d;
    bool supported() const {
        __builtin_cpu_init();
        for (const char *f : features) {
            if (f == nullptr) break;
            std::string n = f;
            // __builtin_cpu_supports takes only a string literal, hence one branch per name. An
            // unknown name counts as not supported, so a new feature needs a branch here.
            bool ok = n == "ssse3"    ? __builtin_cpu_supports("ssse3")
                      : n == "sse4.2" ? __builtin_cpu_supports("sse4.2")
                      : n == "avx"    ? __builtin_cpu_supports("avx")
                      : n == "avx2"   ? __builtin_cpu_supports("avx2")
                      : n == "fma"    ? __builtin_cpu_supports("fma")
                      : n == "avx512" ? (zarn_test_has_avx512())
                                      : false;
            if (!ok) return false;
        }
        return true;
    }
    template <typename T> const ops<T> &get() const;
};
template <> inline const ops<float> &kset::get<float>() const { return s; }
template <> inline const ops<double> &kset::get<double>() const { return d; }

// p is the precision letter pasted into each name: L12T_OPS(avx2, d) starts with
// zarn_blas_avx2_xdaxpy.
#define L12T_OPS(set, p)                                                                                               \
    {                                                                                                                  \
        zarn_blas_##set##_x##p##axpy, zarn_blas_##set##_x##p##copy, zarn_blas_##set##_x##p##dot,                       \
            zarn_blas_##set##_x##p##scal, zarn_blas_##set##_x##p##gemv, zarn_blas_##set##_x##p##ger,                   \
            zarn_blas_##set##_x##p##gemmger                                                                            \
    }
// The arguments after fused become the feature list, so avx2 fills two slots with "avx2" and
// "fma".
#define L12T_SET(set, fused, ...)                                                                                      \
    kset { #set, {__VA_ARGS__ }, fused, L12T_OPS(set, s), L12T_OPS(set, d) }

inline const std::vector<kset> &all_sets() {
    // Built on the first call and kept until the program ends, so references to its elements stay
    // valid.
    static const std::vector<kset> sets = {
        L12T_SET(cnr_def, false, nullptr), L12T_SET(mc, false, "ssse3"),        L12T_SET(mc3, false, "sse4.2"),
        L12T_SET(avx, false, "avx"),       L12T_SET(avx2, true, "avx2", "fma"), L12T_SET(avx512, true, "avx512"),
    };
    return sets;
}

// Vector of n logical elements with increment inc, stored the reference
// way, inside a buffer with `shift` elements before it.
template <typename T> struct strided {
    std::vector<T> buf;
    zint n, inc, shift;
    strided(zint n_, zint inc_, zint shift_, std::mt19937 &g) : n(n_), inc(inc_), shift(shift_) {
        // Distance from the first to the last element, both included: n 4 with inc -3 gives 10. An
        // empty vector still gets 1.
        zint span = n > 0 ? 1 + (n - 1) * (inc < 0 ? -inc : inc) : 1;
        buf.resize(span + shift + 8);
        std::uniform_real_distribution<double> u(-1, 1);
        // Gaps, the leading shift and the tail are filled too, so a comparison with an earlier
        // copy can reveal stray writes.
        for (auto &v : buf) v = static_cast<T>(u(g));
    }
    // The lowest address of the vector, which is what BLAS expects for either sign of the
    // increment.
    T *base() { return buf.data() + shift; }
    // Address of logical element i.
    T &at(zint i) {
        // A negative increment puts element 0 at the far end: with n 4 and inc -3, element 0 is at
        // offset 9 and element 3 at offset 0.
        zint a = inc >= 0 ? i * inc : (n - 1 - i) * -inc;
        return base()[a];
    }
};

template <typename T> inline double eps() { return std::numeric_limits<T>::epsilon(); }

// |got - want| <= bound, with NaN required where the reference is NaN.
template <typename T> inline bool close(T got, long double want, long double bound) {
    if (isnan(static_cast<double>(want))) return isnan(got);
    if (isnan(got)) return false;
    return fabsl(static_cast<long double>(got) - want) <= bound;
}

// Stricter than ==: zeros of opposite sign differ, while NaNs with the same bits are equal.
template <typename T> inline bool same_bits(const T *a, const T *b, size_t n) {
    return memcmp(a, b, n * sizeof(T)) == 0;
}

} // namespace l12t

#endif
