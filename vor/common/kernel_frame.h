/*
 * kernel_frame.h - the loop every element-wise vector kernel runs in.
 * Include after vor/simd/simd_traits.h; everything here lives in the
 * including unit's instruction-set namespace.
 *
 * Frame<Tr, Op, Env, Align>::run(n, a, b, y, op) computes y[i] for
 * 0 <= i < n:
 *
 *   1. Env == FpEnv::kMode: read the thread's mode word and set MXCSR to
 *      round-to-nearest with FTZ/DAZ as the mode's flush-to-zero field asks
 *      (restored at the end, see fpenv.h).  FpEnv::kCaller: run under the
 *      caller's MXCSR and never read the mode.
 *   2. Blocks of Tr::W lanes.  With native masked memory (AVX, AVX-512) one
 *      masked block first runs up to the next vector-aligned address of the
 *      input (or of y with Align::kOutput); full blocks follow, two per
 *      iteration (their special lanes tested once for both); one masked
 *      block ends the vector.  Sets without masked memory (SSE) run the
 *      last partial block through a small buffer.
 *      Ops without special lanes on sets other than AVX-512 replace the
 *      partial blocks of a vector of at least W elements by whole blocks at
 *      its two ends, overlapping the full blocks (see loop_overlap).
 *      Each block loads all its inputs before storing, so y may be the same
 *      array as a or b.  Every element depends only on its own arguments.
 *   3. Op::compute returns the block and a mask of special lanes (arguments
 *      outside the range of the fast formula).  For each special lane, in
 *      lane order, Op::rare recomputes the element exactly and returns a
 *      status; a non-zero status stores the element into y, reports it
 *      through zarn_vor_kernel_sErrorArgs / dErrorArgs with its arguments
 *      as read before that store (y may be a or b; index counted from this
 *      kernel's first element) and reloads y[i], which the report may have
 *      replaced (callback).  Then the block is stored.
 *
 * Op contract (an object, so it may carry a scalar argument):
 *   using T = element type;
 *   static constexpr int kInputs;        1: y = f(a); 2: y = f(a, b)
 *   static constexpr bool kSpecial;      false: compute never flags a lane
 *   static constexpr T kFill;            lane value for unused tail lanes
 *                                        (must not be special)
 *   static const char *name();           public function name for reports
 *   V compute(V a, V b, M &special) const;   b is undefined for kInputs 1
 *   int rare(const T *a, const T *b, T *r) const;  b == a for kInputs 1
 */
#ifndef ZARN_VOR_KERNEL_FRAME_H
#define ZARN_VOR_KERNEL_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "vor/common/fpenv.h"
#include "vor/simd/simd_traits.h"
#include "vor/vor_internal.h"

ZARN_VOR_ISA_BEGIN

/* The public name of an Op, by precision: the one spelling of name() for
 * Ops generic over the element type. */
template <class T> constexpr const char *op_name(const char *s, const char *d) { return sizeof(T) == 4 ? s : d; }

enum class FpEnv { kMode, kCaller };
enum class Align { kInput, kOutput };

ZARN_VOR_INLINE void report(int code, int64_t i, const float *a, const float *b, float *y, const float args[2],
                            const char *name) {
    zarn_vor_kernel_sErrorArgs(code, static_cast<int>(i), a, b, y, args, name);
}
ZARN_VOR_INLINE void report(int code, int64_t i, const double *a, const double *b, double *y, const double args[2],
                            const char *name) {
    zarn_vor_kernel_dErrorArgs(code, static_cast<int>(i), a, b, y, args, name);
}

template <class Tr, class Op, FpEnv kEnv, Align kAlign = Align::kInput> struct Frame {
    using T = typename Tr::T;
    using V = typename Tr::V;
    using M = typename Tr::M;
    static constexpr int W = Tr::W;

    // Recompute the flagged lanes of one block (the rare path).
    static __attribute__((noinline)) V special_lanes(const Op &op, V r, unsigned lanes, int64_t i, const T *a,
                                                     const T *b, T *y) {
        alignas(64) T blk[W];
        Tr::store(blk, r);
        for (int l = 0; l < W; ++l) {
            if (!(lanes >> l & 1u)) continue;
            const int64_t e = i + l;
            const int code = op.rare(a + e, b + e, &blk[l]);
            if (code != 0) {
                // The arguments as the caller gave them: y may be a or b.
                const T args[2] = {a[e], b[e]};
                y[e] = blk[l];
                report(code, e, a, b, y, args, Op::name());
                blk[l] = y[e];
            }
        }
        return Tr::load(blk);
    }

    // One block at element i; k < W lanes when kPartial.
    template <bool kPartial>
    static ZARN_VOR_INLINE void block(const Op &op, int64_t i, int k, const T *a, const T *b, T *y) {
        V va, vb;
        if constexpr (kPartial) {
            va = Tr::load_n(a + i, k, Op::kFill);
            vb = Op::kInputs == 2 ? Tr::load_n(b + i, k, Op::kFill) : va;
        } else {
            va = Tr::load(a + i);
            vb = Op::kInputs == 2 ? Tr::load(b + i) : va;
        }
        M special;
        V r = op.compute(va, vb, special);
        if constexpr (Op::kSpecial) {
            unsigned lanes = Tr::bits(special);
            if constexpr (kPartial) lanes &= (1u << k) - 1u;
            if (__builtin_expect(lanes != 0, 0)) r = special_lanes(op, r, lanes, i, a, b, y);
        }
        if constexpr (kPartial)
            Tr::store_n(y + i, r, k);
        else
            Tr::store(y + i, r);
    }

    // Two full blocks at i and i + W: both computed before one test of
    // their special lanes, so that ordinary data pays one branch per pair.
    // A flagged pair is finished block by block as block() does (the first
    // stored before the second's rare lanes are reported); the second
    // block's inputs were read before anything was stored, which changes
    // nothing, since the first block writes none of them.
    static ZARN_VOR_INLINE void block_pair(const Op &op, int64_t i, const T *a, const T *b, T *y) {
        const V va0 = Tr::load(a + i), va1 = Tr::load(a + i + W);
        const V vb0 = Op::kInputs == 2 ? Tr::load(b + i) : va0;
        const V vb1 = Op::kInputs == 2 ? Tr::load(b + i + W) : va1;
        M s0, s1;
        V r0 = op.compute(va0, vb0, s0);
        V r1 = op.compute(va1, vb1, s1);
        if constexpr (Op::kSpecial) {
            const unsigned l0 = Tr::bits(s0), l1 = Tr::bits(s1);
            if (__builtin_expect((l0 | l1) != 0, 0)) {
                if (l0 != 0) r0 = special_lanes(op, r0, l0, i, a, b, y);
                Tr::store(y + i, r0);
                if (l1 != 0) r1 = special_lanes(op, r1, l1, i + W, a, b, y);
                Tr::store(y + i + W, r1);
                return;
            }
        }
        Tr::store(y + i, r0);
        Tr::store(y + i + W, r1);
    }

    // Ops that never flag a lane, on sets whose masked stores are slow
    // (AVX) or absent (SSE), once the vector holds a whole block: the first
    // and the last W elements run as whole unaligned blocks overlapping the
    // full blocks between them, instead of masked or buffered partial
    // blocks.  Both end blocks load their inputs before anything is stored
    // and are stored after the last full block, so an in-place call reads
    // only original inputs; an element computed twice gets the same value
    // twice (no reports, and the same operations on the same arguments).
    static constexpr bool kOverlapEnds = !Op::kSpecial && !Tr::kAvx512;

    static ZARN_VOR_INLINE V whole(const Op &op, const T *a, const T *b) {
        const V va = Tr::load(a);
        const V vb = Op::kInputs == 2 ? Tr::load(b) : va;
        M unused;
        return op.compute(va, vb, unused);
    }

    static ZARN_VOR_INLINE void loop_overlap(int64_t n, const T *a, const T *b, T *y, const Op &op) {
        const V last = whole(op, a + (n - W), b + (n - W));
        int64_t i = 0;
        V first;
        if constexpr (Tr::kMaskedMemory) {
            first = whole(op, a, b);
            const uintptr_t p = reinterpret_cast<uintptr_t>(kAlign == Align::kInput ? a : y);
            if (p % sizeof(T) == 0) i = static_cast<int64_t>((0 - p) % (W * sizeof(T)) / sizeof(T));
        }
        for (; i + 2 * W <= n; i += 2 * W) {
            block<false>(op, i, W, a, b, y);
            block<false>(op, i + W, W, a, b, y);
        }
        if (i + W <= n) block<false>(op, i, W, a, b, y);
        if constexpr (Tr::kMaskedMemory) Tr::store(y, first);
        Tr::store(y + (n - W), last);
    }

    static ZARN_VOR_INLINE void loop(int64_t n, const T *a, const T *b, T *y, const Op &op) {
        if constexpr (kOverlapEnds) {
            if (n >= W) {
                loop_overlap(n, a, b, y, op);
                return;
            }
        }
        int64_t i = 0;
        if constexpr (Tr::kMaskedMemory) {
            const uintptr_t p = reinterpret_cast<uintptr_t>(kAlign == Align::kInput ? a : y);
            if (p % sizeof(T) == 0) {
                int64_t k = static_cast<int64_t>((0 - p) % (W * sizeof(T)) / sizeof(T));
                if (k > n) k = n;
                if (k > 0) {
                    block<true>(op, 0, static_cast<int>(k), a, b, y);
                    i = k;
                }
            }
        }
        for (; i + 2 * W <= n; i += 2 * W) block_pair(op, i, a, b, y);
        if (i + W <= n) {
            block<false>(op, i, W, a, b, y);
            i += W;
        }
        if (i < n) block<true>(op, i, static_cast<int>(n - i), a, b, y);
    }

    static ZARN_VOR_INLINE void run(int32_t n, const T *a, const T *b, T *y, const Op &op) {
        if (n <= 0) return;
        if (Op::kInputs == 1) b = a;
        if constexpr (kEnv == FpEnv::kMode) {
#if defined(__AVX512F__)
            // Only AVX-512 processors run this translation unit.
            const uint32_t token = zarn_vor_fpenv_enter_avx512();
#else
            const uint32_t token = zarn_vor_fpenv_enter();
#endif
            loop(n, a, b, y, op);
            zarn_vor_fpenv_leave(token);
        } else {
            loop(n, a, b, y, op);
        }
    }
};

ZARN_VOR_ISA_END

#endif
