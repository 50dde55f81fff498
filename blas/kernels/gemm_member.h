/*
 * gemm_member.h - one member (set x precision) of the version-2 matrix
 * multiply family: planner, strategy and its check, kernel information,
 * block sizes and buffer plan, panel buffers, the packed drivers, the
 * no-copy driver, and the C entry points of the member.  Written once over
 * a member description P; instantiated by the set's translation units
 * (blas/<set>/gemm_s.cpp, gemm_d.cpp) after gemm_kernels.h.
 */
#ifndef ZARN_GEMM_NS
#error "define ZARN_GEMM_NS before including gemm_member.h"
#endif

namespace ZARN_GEMM_NS {
namespace gk {

#include "blas/kernels/gemm_nest.h"

/* Methods of the single-threaded multiply, which a member description
 * chooses with its method(ta, tb, m, n, k, alpha, beta). */
enum { METHOD_PACKED = 0, METHOD_NOCOPY = 1, METHOD_SMALL = 2, METHOD_SMALLN = 3, METHOD_DIRECT = 4 };

/* The size test the method rules end in: small below 56 rows (72 with A not
 * transposed), no-copy below that many columns, packed otherwise. */
inline int size_test(bool ta, int64_t m, int64_t n) {
    // The row test comes first, so a 60 x 1000 product with A not transposed is small although it
    // has many columns. With A transposed the limit drops to 56: 60 x 60 then passes both tests
    // and is packed, while 60 x 50 goes to the no-copy method.
    const int64_t lim = ta ? 56 : 72;
    if (m < lim) return METHOD_SMALL;
    if (n < lim) return METHOD_NOCOPY;
    return METHOD_PACKED;
}

/* Products the direct method serves best on sets with 32 vector
 * registers: operands that stay in the first two cache levels while every
 * strip of A runs across all of B (up to 256 rows and columns, k up to
 * 512), and thin products (at most 64 rows or columns, k up to 256)
 * whose one long side streams once. */
inline bool direct_fits(int64_t m, int64_t n, int64_t k) {
    // A 300 x 64 product with k = 256 fails this line on its rows but passes the next as a thin
    // one. 300 x 100 fails both, because neither side is within 64.
    if (m <= 256 && n <= 256 && k <= 512) return true;
    return k <= 256 && (m <= 64 || n <= 64) && m <= 2048 && n <= 2048;
}

/* The same with 16 vector registers (twelve accumulators): products of
 * 56 to 100 rows and columns with k from 16 to 128, whose operands stay in
 * the first cache level.  Thinner products run faster on the small and
 * no-copy kernels (a strip of two vectors of rows leaves most lanes idle,
 * and A transposed below one vector of rows falls to dot products), larger
 * ones on the packed kernels' larger blocks. */
inline bool direct_fits16(int64_t m, int64_t n, int64_t k) {
    // All six bounds are inclusive: 56 x 100 with k = 16 qualifies, 55 x 100 does not.
    return m >= 56 && n >= 56 && k >= 16 && m <= 100 && n <= 100 && k <= 128;
}

// The struct has static members only and is never used as an object. What a call needs travels in
// the records passed to it: the operation (oprec), the operand views, the buffers (bufrec) and the
// kernel information (kinfo). Those records hold function pointers with their types erased by
// gemm_any, and the i_ and r_ helpers below cast them back. The drivers call scaling, packing and
// kernels through these helpers, so a record decides which routine runs.
template <class P> struct member {
    typedef typename P::S S;
    typedef typename S::T T;
    typedef gemm_matrix_view view;
    typedef gemm_op_record oprec;
    typedef gemm_kernel_info kinfo;
    typedef gemm_buffers bufrec;
    typedef gemm_fn<T> F;

    // Signed on purpose: byte counts and address rounding below mix it with int64_t values, and a
    // plain sizeof would turn those expressions unsigned.
    static constexpr int64_t ES = (int64_t)sizeof(T);
    /* A panels packed a group at a time, about this many bytes (kept in L2
     * for the kernel calls that follow) */
    static constexpr int64_t A_GROUP_BYTES = 131072;

    // Indices count rows and columns of op(X), not of the stored matrix. With ld = 10, element (2,
    // 3) lies at offset 2 + 3*10 = 32 here and at 3 + 2*10 = 23 in addr_t, which swaps the roles
    // of i and j.
    static void *addr_n(const view *v, int64_t i, int64_t j) { return (T *)v->data + (i + j * v->ld); }
    static void *addr_t(const view *v, int64_t i, int64_t j) { return (T *)v->data + (j + i * v->ld); }
    // Goes through the view's own address function, so the drivers step through op(A) and op(B)
    // without testing for transposition. dp gives the start of the storage instead.
    static T *at(const view *v, int64_t i, int64_t j) { return (T *)v->get_pointer(v, i, j); }
    static T *dp(const view *v) { return (T *)v->data; }
    static T alpha_of(const oprec *op) { return gemm_scal<T>(op->alpha); }
    static T beta_of(const oprec *op) { return gemm_scal<T>(op->beta); }
    // The cast must name exactly the type the function had when gemm_any stored it, since calling
    // through a different function type is undefined. Changing the signature of a routine
    // installed in initialize_kernel_info therefore means changing the matching type in gemm_fn as
    // well.
    static void i_mscale(const kinfo *i, int64_t m, int64_t n, T b, T *c, int64_t ldc) {
        gemm_fn_cast<typename F::mscale>(i->mscale)(m, n, b, c, ldc);
    }
    static void i_direct(const kinfo *i, oprec *op, view *a, view *b, view *c) {
        gemm_fn_cast<typename F::direct>(i->direct)(op, a, b, c);
    }
    // copy_a and copy_b are set only for the packed kinds. With GEMM_KIND_NOCOPY both slots are
    // null, so neither copy helper may be called then.
    static void i_copy_a(const kinfo *i, int64_t r, int64_t kb, const T *s, int64_t ld, T x, T *d) {
        gemm_fn_cast<typename F::copy>(i->copy_a)(r, kb, s, ld, x, d);
    }
    static void i_copy_b(const kinfo *i, int64_t r, int64_t kb, const T *s, int64_t ld, T x, T *d) {
        gemm_fn_cast<typename F::copy>(i->copy_b)(r, kb, s, ld, x, d);
    }
    // b01 has to be 0 or 1. The member's ker0 only tests it against zero, so a value of 2 would
    // act as 1; beta_pass brings beta into this form beforehand.
    static void i_ker0(const kinfo *i, int64_t m, int64_t n, int64_t k, const T *pa, const T *pb, T b01, T *c,
                       int64_t ldc) {
        gemm_fn_cast<typename F::ker0>(i->ker0)(m, n, k, pa, pb, b01, c, ldc);
    }
    // Runs the allocator stored in the record, which initialize_buffers picks by buffer mode. A
    // failed allocation is not seen in the result but in a null r->base.
    static int r_get(bufrec *r) { return gemm_fn_cast<gemm_bufs_fn>(r->get_bufs)(r); }
    static int r_free(bufrec *r) { return gemm_fn_cast<gemm_bufs_fn>(r->free_bufs)(r); }

    /* -------------------------------------------------------------- */
    /* Strategy                                                         */
    /* -------------------------------------------------------------- */
    static int check_strategy(gemm_strategy *s) {
        // The incoming block sizes are kept so that the return value can tell whether the strategy
        // was already right: 1 if m_r, n_r and k_step stay as they were, 0 if one had to be
        // corrected. Either way the strategy is usable afterwards.
        const int64_t m_r0 = s->m_r, n_r0 = s->n_r, ks0 = s->k_step;
        // The register blocks are forced rather than checked, because the kernels are instantiated
        // for these sizes at compile time. Panels cut with another m_r or n_r would not match what
        // the kernels read.
        if (s->kind == GEMM_KIND_NOCOPY) {
            s->m_r = P::MRN;
            s->n_r = P::NRN;
            s->strategy_flags = GEMM_STRATEGY_FLAGS_NOCOPY;
        } else {
            s->m_r = P::MR;
            s->n_r = P::NR;
        }
        if (s->k_step < 1) s->k_step = 1;
        s->m_r_padded = round_up(s->m_r, P::PAD);
        s->n_r_padded = round_up(s->n_r, P::PAD);
        s->padding_unit = P::PAD;
        // This follows the kind test above, so a zero kind has already been given the packed
        // register blocks. Flags and loop order are likewise filled in only where they are zero,
        // which keeps a caller's own choice.
        if (s->kind == 0) s->kind = GEMM_KIND_COPY_AB;
        if (s->strategy_flags == 0) s->strategy_flags = GEMM_STRATEGY_FLAGS_PACKED;
        if (s->loop_order == 0) s->loop_order = GEMM_LOOP_M_K_N;
        return (m_r0 == s->m_r && n_r0 == s->n_r && ks0 == s->k_step) ? 1 : 0;
    }

    // Kind, flags and loop order stay zero, meaning "not chosen"; check_strategy turns them into
    // defaults later. A caller that wants another kind sets it between these two steps, as xgemm
    // does.
    static void initialize_strategy(gemm_strategy *s) {
        memset(s, 0, sizeof(*s));
        s->m_r = P::MR;
        s->n_r = P::NR;
        s->k_step = 1;
        s->check = gemm_any(&check_strategy);
    }

    // Starts from the packed sizes, sets the kind and lets the check settle the rest. For the
    // packed kinds nothing needs correcting and the result is 1. For GEMM_COPY_NOCOPY the check
    // puts in MRN and NRN, so the result is 1 only if those equal MR and NR. Null opts count as
    // copy mode 0.
    static int map_thread_to_kernel(gemm_thread_opts *opts, gemm_strategy *s) {
        initialize_strategy(s);
        switch (opts ? opts->copy_mode : 0) {
        case GEMM_COPY_NONE:
            s->kind = GEMM_KIND_COPY_AB;
            break;
        case GEMM_COPY_SHARED_A:
            s->kind = GEMM_KIND_ACOPIED;
            break;
        case GEMM_COPY_OTHER:
            s->kind = GEMM_KIND_OTHER;
            break;
        case GEMM_COPY_NOCOPY:
            s->kind = GEMM_KIND_NOCOPY;
            break;
        // The zero kind becomes GEMM_KIND_COPY_AB in the check, so an unknown copy mode ends up
        // with both operands packed.
        default:
            s->kind = 0;
            break;
        }
        return gemm_fn_cast<gemm_check_fn>(s->check)(s);
    }

    /* -------------------------------------------------------------- */
    /* Block sizes and buffers                                          */
    /* -------------------------------------------------------------- */
    /* k block: one block up to one_max, two halves below halves_below,
     * else blocks of kc.  One core's packed products take KC_A, KC_B and
     * KC_C.  A packed once for the whole team (GEMM_KIND_ACOPIED: the
     * team's shared A block and each thread's B panels) takes KC_SH, twice
     * that and KC_SH where the set names it, with B panels of NC_SH
     * columns (the same bytes): every core then streams its columns of C
     * half as often and the team meets at half as many barriers; one core
     * alone gains nothing from it. */
    static int64_t kc_rule(int64_t k, int64_t ks, int64_t one_max, int64_t halves_below, int64_t kc) {
        // The result may exceed k: k = 0 or k = 20 gives 128. That is harmless because the drivers
        // cut each block with imin(kc, k - kk); only the buffer gets deeper.
        if (k <= one_max) return imax(round_up(imax(k, 1), ks), 128);
        // Halving avoids a thin last block. With one_max = 384, halves_below = 768 and a step of
        // 1, k = 400 runs as 200 + 200 instead of 384 + 16, and k = 401 as 201 + 200.
        if (k < halves_below) return round_up((k + 1) / 2, ks);
        return kc;
    }
    static int64_t kc_of(int64_t k, int64_t ks) { return kc_rule(k, ks, P::KC_A, P::KC_B, P::KC_C); }

    // Allocates for the sizes already in the record. The return value is 1 only for a buffer kind
    // it does not handle; running out of memory returns 0 with base and the data pointers null, so
    // callers must look at base.
    static int get_bufs(bufrec *r) {
        const int64_t mc = r->mc, nc = r->nc, kc = r->kc;
        char *block, *p;
        switch (r->buffer_kind) {
        case GEMM_BUF_AB:
            /* B first, past a page boundary; A past the next 2 MiB boundary after B */
            block = (char *)zarn_serv_allocate((size_t)((mc + nc) * kc * ES + GEMM_PAD_AB), 128);
            r->base = block;
            if (!block) {
                r->a.data = r->b.data = nullptr;
                return 0;
            }
            // The padding has to pay for both roundings and for every offset: up to
            // GEMM_BUF_B_ALIGN - 1 plus twice GEMM_BUF_B_OFFSET, then GEMM_BUF_A_ALIGN - 1 plus
            // GEMM_BUF_A_OFFSET. Raising an alignment or offset without GEMM_PAD_AB can push the A
            // panels past the end of the block.
            p = (char *)round_up((int64_t)(uintptr_t)block, GEMM_BUF_B_ALIGN) + GEMM_BUF_B_OFFSET;
            r->b.data = (T *)p;
            // B takes nc * kc elements from its start, so A is placed after the whole B area and
            // the two never overlap. base keeps the raw address, which is the one to be freed.
            p = (char *)round_up((int64_t)(uintptr_t)(p + nc * kc * ES + GEMM_BUF_B_OFFSET), GEMM_BUF_A_ALIGN) +
                GEMM_BUF_A_OFFSET;
            r->a.data = (T *)p;
            return 0;
        case GEMM_BUF_A:
            block = (char *)zarn_serv_allocate((size_t)(mc * kc * ES + GEMM_PAD_A), 128);
            r->base = block;
            r->b.data = nullptr;
            // The null test is needed before the arithmetic: rounding null and adding the offset
            // would yield a pointer that is not null and looks valid.
            r->a.data = block ? (T *)((char *)round_up((int64_t)(uintptr_t)block, GEMM_BUF_A_ALIGN) + GEMM_BUF_A_OFFSET)
                              : nullptr;
            return 0;
        case GEMM_BUF_B:
            block = (char *)zarn_serv_allocate((size_t)(kc * nc * ES + GEMM_PAD_B), 128);
            r->base = block;
            r->a.data = nullptr;
            r->b.data = block ? (T *)((char *)round_up((int64_t)(uintptr_t)block, GEMM_BUF_B_ALIGN) + GEMM_BUF_B_OFFSET)
                              : nullptr;
            return 0;
        case GEMM_BUF_B_PER_COPY:
            // Reserves one B area with its own padding per copy, in a single block. Only the start
            // of the first area is recorded, aligned to GEMM_BUF_A_ALIGN and without the B offset,
            // so the user of the record steps from copy to copy.
            block =
                (char *)zarn_serv_allocate((size_t)((kc * nc * ES + GEMM_PAD_B) * r->copies + GEMM_PAD_COPIES), 128);
            r->base = block;
            r->a.data = nullptr;
            r->b.data = block ? (T *)round_up((int64_t)(uintptr_t)block, GEMM_BUF_A_ALIGN) : nullptr;
            return 0;
        default:
            return 1;
        }
    }

    // Lays a header and one operand's panels into a single block. Kinds other than GEMM_BUF_A are
    // treated as B. A null block returns at once, leaving the pointers as get_bufs_pack cleared
    // them and writing no header.
    static int set_bufs_pack(void *block, bufrec *r) {
        if (!block) return 0;
        // The header space is skipped before rounding, so the panels cannot overlap the seven
        // int64_t values written at the front. GEMM_BUF_PACK_HEADER must therefore stay at least
        // 56 bytes.
        char *p = (char *)round_up((int64_t)(uintptr_t)((char *)block + GEMM_BUF_PACK_HEADER), GEMM_BUF_A_ALIGN);
        int64_t *hdr = (int64_t *)block;
        const bool is_a = r->buffer_kind == GEMM_BUF_A;
        p += is_a ? GEMM_BUF_A_OFFSET : GEMM_BUF_B_OFFSET;
        if (is_a)
            r->a.data = (T *)p;
        else
            r->b.data = (T *)p;
        // The distance to the panels is kept in elements, not bytes: panels starting 4096 bytes
        // into the block give 512 for double and 1024 for float. With the sizes after it, the
        // block pointer alone is enough to find and walk the panels.
        hdr[0] = (int64_t)((p - (char *)block) / ES);
        hdr[1] = r->mc;
        hdr[2] = r->nc;
        hdr[3] = r->kc;
        hdr[4] = is_a ? 0 : 1;
        hdr[5] = -1;
        hdr[6] = 1;
        r->pack_header = hdr;
        return 0;
    }

    // Counterpart of get_bufs for GEMM_BUFFER_MODE_PACK. The single-operand kinds allocate here
    // and leave the layout to the record's set_bufs_pack, so that slot must be filled first.
    // Allocation failure again shows as a null base, not in the return value.
    static int get_bufs_pack(bufrec *r) {
        const int64_t mc = r->mc, nc = r->nc, kc = r->kc;
        void *block;
        switch (r->buffer_kind) {
        case GEMM_BUF_A:
            block = zarn_serv_allocate((size_t)(mc * kc * ES + GEMM_PAD_PACK_A), 128);
            r->base = block;
            r->a.data = r->b.data = nullptr;
            return gemm_fn_cast<gemm_set_bufs_pack_fn>(r->set_bufs_pack)(block, r);
        case GEMM_BUF_B:
            block = zarn_serv_allocate((size_t)(kc * nc * ES + GEMM_PAD_PACK_B), 128);
            r->base = block;
            r->a.data = r->b.data = nullptr;
            return gemm_fn_cast<gemm_set_bufs_pack_fn>(r->set_bufs_pack)(block, r);
        // Nothing is allocated when both operands are wanted in this mode; the record comes back
        // with null pointers and a result of 0.
        case GEMM_BUF_AB:
            r->base = nullptr;
            r->a.data = r->b.data = nullptr;
            return 0;
        case GEMM_BUF_B_PER_COPY:
        case GEMM_BUF_A_PER_COPY: {
            // Size of one copy's area in bytes, including its own padding. The total is this times
            // copies, plus a common pad for the initial alignment.
            const int64_t per =
                r->buffer_kind == GEMM_BUF_B_PER_COPY ? kc * nc * ES + GEMM_PAD_B : mc * kc * ES + GEMM_PAD_A_PER_COPY;
            block = zarn_serv_allocate((size_t)(per * r->copies + GEMM_PAD_COPIES), 128);
            r->base = block;
            T *p = block ? (T *)round_up((int64_t)(uintptr_t)block, GEMM_BUF_A_ALIGN) : nullptr;
            if (r->buffer_kind == GEMM_BUF_B_PER_COPY) {
                r->b.data = p;
                r->a.data = nullptr;
            } else {
                r->a.data = p;
                r->b.data = nullptr;
            }
            return 0;
        }
        default:
            return 1;
        }
    }

    // Frees by base, because the data pointers are aligned addresses inside the block. Clearing
    // base makes a second call harmless, and a call after a failed allocation does nothing.
    static int free_bufs(bufrec *r) {
        if (r->base) zarn_serv_deallocate(r->base);
        r->base = nullptr;
        r->a.data = r->b.data = nullptr;
        return 0;
    }

    // Only plans: it computes block sizes and installs the allocation functions, but allocates
    // nothing until get_bufs is called. The views must give the dimensions of op(A) and op(B), as
    // make_view stores them. Returns the k block size.
    static int64_t initialize_buffers(view *a, view *b, gemm_strategy *s, bufrec *r) {
        memset(r, 0, sizeof(*r));
        const int64_t m = a->rows, k = a->cols, n = b->cols;
        const int64_t ks = s->k_step > 0 ? s->k_step : 1;
        const int64_t m_r = s->m_r > 0 ? s->m_r : P::MR, n_r = s->n_r > 0 ? s->n_r : P::NR;
        const bool sh = s->kind == GEMM_KIND_ACOPIED && P::KC_SH > 0;
        // With a shared A, k up to KC_SH is one block, k between KC_SH and twice that is halved,
        // and anything larger runs in blocks of KC_SH. The outer rounding matters for the fixed
        // block sizes, which need not be multiples of the k step.
        const int64_t kc = round_up(sh ? kc_rule(k, ks, P::KC_SH, 2 * P::KC_SH, P::KC_SH) : kc_of(k, ks), ks);
        // Whole register blocks keep edge panels out of all but the last m block. For m = 100 and
        // m_r = 24 this gives 120, provided MC_CAP allows it. A cap that is not a multiple of m_r
        // is rounded up, so mc may slightly exceed it.
        const int64_t mc = round_up(imin(imax(m, m_r), P::MC_CAP), m_r);
        // For k below 48 the B block is held to 24 columns, rounded up to whole register blocks:
        // n_r = 8 gives 24, n_r = 16 would give 32.
        const int64_t ncap = k >= 48 ? (sh ? P::NC_SH : P::NC_CAP) : 24;
        const int64_t nc = round_up(imin(imax(n, n_r), ncap), n_r);
        // With a shared A this record needs room for B only; the A pointer has to be supplied by
        // whoever packs A.
        r->buffer_kind = s->kind == GEMM_KIND_ACOPIED ? GEMM_BUF_B : GEMM_BUF_AB;
        r->mc = mc;
        r->nc = nc;
        r->kc = kc;
        r->a_offset = GEMM_BUF_A_OFFSET;
        r->a_alignment = GEMM_BUF_A_ALIGN;
        r->b_offset = GEMM_BUF_B_OFFSET;
        r->b_alignment = GEMM_BUF_B_ALIGN;
        r->copies = 1;
        // The initializers are positional and must follow the field order of the record. The
        // fourth is the element count of one full panel, for example 24 * 256 = 6144 for m_r = 24
        // and kc = 256.
        r->a = {nullptr, kc, mc, m_r * kc, ks, m_r, kc, GEMM_BUF_PANEL_ALIGN, nullptr};
        r->b = {nullptr, kc, nc, n_r * kc, ks, n_r, kc, GEMM_BUF_PANEL_ALIGN, nullptr};
        // The allocator and the layout function are chosen together, since get_bufs_pack calls
        // set_bufs_pack while get_bufs does its own placement.
        if (s->buffer_mode == GEMM_BUFFER_MODE_PACK) {
            r->get_bufs = gemm_any(&get_bufs_pack);
            r->set_bufs_pack = gemm_any(&set_bufs_pack);
        } else {
            r->get_bufs = gemm_any(&get_bufs);
            r->set_bufs_pack = nullptr;
        }
        r->free_bufs = gemm_any(&free_bufs);
        return kc;
    }

    /* -------------------------------------------------------------- */
    /* Pieces used through the kernel information                       */
    /* -------------------------------------------------------------- */
    static void copyan(int64_t rows, int64_t kb, const T *src, int64_t ld, T s, T *dst) {
        // The panel height is the compile-time MR, not the strategy's m_r. The two agree because
        // check_strategy forces them equal for the packed kinds.
        pack_a<S, P::MR, false>(rows, kb, src, ld, s, dst);
    }
    static void copyat(int64_t rows, int64_t kb, const T *src, int64_t ld, T s, T *dst) {
        pack_a<S, P::MR, true>(rows, kb, src, ld, s, dst);
    }
    static void copybn(int64_t cols, int64_t kb, const T *src, int64_t ld, T s, T *dst) {
        pack_b<S, P::NR, false>(cols, kb, src, ld, s, dst);
    }
    static void copybt(int64_t cols, int64_t kb, const T *src, int64_t ld, T s, T *dst) {
        pack_b<S, P::NR, true>(cols, kb, src, ld, s, dst);
    }
    // The last template argument says whether C is kept: true adds the product to C, false stores
    // it over whatever C held.
    static void kernel_0(int64_t m, int64_t n, int64_t k, const T *pa, const T *pb, T *c, int64_t ldc) {
        block_kernel<S, P::MR, P::NR, true>(m, n, k, pa, pb, c, ldc);
    }
    static void kernel_0_b0(int64_t m, int64_t n, int64_t k, const T *pa, const T *pb, T *c, int64_t ldc) {
        block_kernel<S, P::MR, P::NR, false>(m, n, k, pa, pb, c, ldc);
    }
    static void ker0(int64_t m, int64_t n, int64_t k, const T *pa, const T *pb, T beta01, T *c, int64_t ldc) {
        if (beta01 != T(0))
            kernel_0(m, n, k, pa, pb, c, ldc);
        else
            kernel_0_b0(m, n, k, pa, pb, c, ldc);
    }
    static void mscale_w(int64_t m, int64_t n, T beta, T *c, int64_t ldc) { mscale<S>(m, n, beta, c, ldc); }
    // An operation other than GEMM returns without touching C. The raw storage pointers are passed
    // with transposition flags, not addresses from get_pointer, and every flag but
    // GEMM_VIEW_NOTRANS counts as transposed.
    static void pst_wrapper(oprec *op, view *a, view *b, view *c) {
        if (op->operation != GEMM_OP_GEMM) return;
        direct<S>(a->flags != GEMM_VIEW_NOTRANS, b->flags != GEMM_VIEW_NOTRANS, c->rows, c->cols, a->cols, alpha_of(op),
                  dp(a), a->ld, dp(b), b->ld, beta_of(op), dp(c), c->ld);
    }

    /* -------------------------------------------------------------- */
    /* Packed drivers                                                   */
    /* -------------------------------------------------------------- */
    /* Beta pass shared by the packed drivers; returns false when nothing
     * is left to compute.  beta becomes 0 or 1. */
    static bool beta_pass(const kinfo *info, int64_t m, int64_t n, int64_t k, T alpha, T &beta, T *c, int64_t ldc) {
        // Without a k sum only beta*C remains, and for beta = 1 that is C itself.
        if (k <= 0) {
            if (beta != T(1)) i_mscale(info, m, n, beta, c, ldc);
            return false;
        }
        // A general beta is applied to all of C up front, so the kernels need just two forms,
        // overwrite and add. beta is a reference: callers must go on with the changed value. beta
        // = 0 is left alone, because the first k block can overwrite C without a separate clearing
        // pass.
        if (beta != T(0) && beta != T(1)) {
            i_mscale(info, m, n, beta, c, ldc);
            beta = T(1);
        }
        // Must come after the scaling. With alpha = 0 and beta = 3, C has been scaled above and
        // beta is 1, so nothing is left; only beta = 0 still needs C cleared here.
        if (alpha == T(0)) {
            if (beta == T(0)) i_mscale(info, m, n, T(0), c, ldc);
            return false;
        }
        return true;
    }

    /* Both operands packed.  Loop order GEMM_LOOP_M_K_N (default): m
     * blocks, then k blocks, then n blocks; the m block's A panels are packed
     * during the first n block, interleaved with the kernel calls that use
     * them. */
    static void fullacopybcopy(oprec *op, view *A, view *B, view *C, bufrec *shared, kinfo *info) {
        // Flow: settle beta, obtain buffers, then walk the blocks, packing B per n block and
        // running ker0 on the packed pieces. If the buffers cannot be had, the direct method
        // computes the product from the unpacked operands.
        const int64_t m = C->rows, n = C->cols, k = A->cols;
        if (m <= 0 || n <= 0) return;
        T beta = beta_of(op);
        const T alpha = alpha_of(op);
        T *c = dp(C);
        const int64_t ldc = C->ld;
        if (!beta_pass(info, m, n, k, alpha, beta, c, ldc)) return;

        bufrec r;
        if (shared)
            r = *shared;
        else
            initialize_buffers(A, B, &info->strategy, &r);
        /* a shared record comes with its buffers; otherwise they are ours */
        const bool owned = !shared || !r.base;
        // The record was copied into r, so when a shared record has no base, the buffers allocated
        // here belong to this call alone. They are freed at the end and the caller's record stays
        // unchanged.
        if (owned) r_get(&r);
        if (zarn_serv_check_ptr_and_warn(r.base, P::NAME)) {
            /* no panel buffer: the whole product in place (C already
             * carries the beta pass) */
            oprec o = *op;
            // The copy must carry the reduced beta. With the original beta = 3, C would be scaled
            // twice and end up with 9*C instead of 3*C.
            gemm_set_scal<T>(o.beta, beta);
            i_direct(info, &o, A, B, C);
            if (owned) r_free(&r);
            return;
        }
        const int64_t mc = r.mc, nc = r.nc, kc = r.kc, m_r = info->strategy.m_r;
        T *pa = (T *)r.a.data, *pb = (T *)r.b.data;
        auto a_at = [&](int64_t i, int64_t kk) { return at(A, i, kk); };
        auto b_at = [&](int64_t kk, int64_t j) { return at(B, kk, j); };
        const int order = info->strategy.loop_order;

        if (order == GEMM_LOOP_K_M_WHOLE_A) {
            /* k blocks, then m blocks: the whole A block first, then B
             * block by block */
            for (int64_t kk = 0; kk < k; kk += kc) {
                const int64_t kb = imin(kc, k - kk);
                // beta belongs to the first k block only. For k = 600 and kc = 256 the blocks are
                // 256, 256 and 88 deep with factors beta, 1, 1; a second 0 would wipe out the
                // partial sum already in C.
                const T bk = kk == 0 ? beta : T(1);
                for (int64_t ii = 0; ii < m; ii += mc) {
                    const int64_t mb = imin(mc, m - ii);
                    // alpha goes into the A panels and B is packed with 1, so the product carries
                    // it exactly once.
                    i_copy_a(info, mb, kb, a_at(ii, kk), A->ld, alpha, pa);
                    for (int64_t jj = 0; jj < n; jj += nc) {
                        const int64_t nb = imin(nc, n - jj);
                        // pb holds a single n block, so B is packed again for every m block in
                        // this order.
                        i_copy_b(info, nb, kb, b_at(kk, jj), B->ld, T(1), pb);
                        i_ker0(info, mb, nb, kb, pa, pb, bk, c + ii + jj * ldc, ldc);
                    }
                }
            }
        } else {
            // One pair of loops serves both remaining orders: the counters are mapped to ii and kk
            // below. Whichever loop is outer, kk = 0 comes first for each m block, which the
            // choice of bk relies on.
            const bool k_outer = order == GEMM_LOOP_K_M_N;
            // Block counts rounded up, so a partial last block is counted: m = 250 with mc = 120
            // gives 3 blocks of 120, 120 and 10 rows.
            const int64_t n_outer = k_outer ? (k + kc - 1) / kc : (m + mc - 1) / mc;
            const int64_t n_inner = k_outer ? (m + mc - 1) / mc : (k + kc - 1) / kc;
            for (int64_t o1 = 0; o1 < n_outer; ++o1) {
                for (int64_t o2 = 0; o2 < n_inner; ++o2) {
                    const int64_t ii = (k_outer ? o2 : o1) * mc, kk = (k_outer ? o1 : o2) * kc;
                    const int64_t mb = imin(mc, m - ii), kb = imin(kc, k - kk);
                    const T bk = kk == 0 ? beta : T(1);
                    /* columns of C by nc; A panels packed a group at a time
                     * (about 128 KiB, kept in L2 for the kernel that follows) */
                    const int64_t g = m_r * imax(1, A_GROUP_BYTES / (m_r * kb * ES));
                    // The group g is a whole number of full panels, at least one. For m_r = 24, kb
                    // = 256 and double, a panel takes 49152 bytes, two fit in 131072, and g is 48
                    // rows. Splitting inside a panel would break the packed format.
                    gemm_n_blocks_packing_a(
                        n, nc, mb, g,
                        [&](int64_t jj, int64_t nb) { i_copy_b(info, nb, kb, b_at(kk, jj), B->ld, T(1), pb); },
                        [&](int64_t ir, int64_t h) {
                            // Packed panels have no gaps, so row ir of the block starts ir * kb
                            // elements in: row 48 with kb = 256 at element 12288. The kernel call
                            // below uses the same offset, and both depend on ir being a multiple
                            // of m_r.
                            i_copy_a(info, h, kb, a_at(ii + ir, kk), A->ld, alpha, pa + ir * kb);
                        },
                        [&](int64_t ir, int64_t h, int64_t jj, int64_t nb) {
                            i_ker0(info, h, nb, kb, pa + ir * kb, pb, bk, c + ii + jj * ldc + ir, ldc);
                        });
                }
            }
        }
        if (owned) r_free(&r);
    }

    /* A arrives packed in the shared record (the m x k block of the view);
     * B is packed block by block into the record's B buffer. */
    static void acopiedbcopy(oprec *op, view *A, view *B, view *C, bufrec *shared, kinfo *info) {
        // There is no k loop: the views describe a single k block, which must fit the kc of the
        // shared buffers. alpha must already be in the packed A, as B is packed with 1. A caller
        // that splits k has to pass beta 1 for the blocks after the first.
        const int64_t m = C->rows, n = C->cols, k = A->cols;
        if (m <= 0 || n <= 0) return;
        T beta = beta_of(op);
        const T alpha = alpha_of(op);
        T *c = dp(C);
        const int64_t ldc = C->ld;
        if (!beta_pass(info, m, n, k, alpha, beta, c, ldc)) return;
        // The fallback reads A from its view, not from the packed panels, so the view must still
        // point to the original matrix. Here alpha comes from the operation record, and beta is
        // the reduced value because C is already scaled.
        if (!shared || zarn_serv_check_ptr_and_warn(shared->base, P::NAME) || !shared->a.data || !shared->b.data) {
            oprec o = *op;
            gemm_set_scal<T>(o.beta, beta);
            i_direct(info, &o, A, B, C);
            return;
        }
        // The column step comes from the record, since that is what its B buffer was sized for.
        const int64_t nc = shared->nc;
        for (int64_t jj = 0; jj < n; jj += nc) {
            const int64_t nb = imin(nc, n - jj);
            i_copy_b(info, nb, k, at(B, 0, jj), B->ld, T(1), (T *)shared->b.data);
            i_ker0(info, m, nb, k, (T *)shared->a.data, (T *)shared->b.data, beta, c + jj * ldc, ldc);
        }
    }

    /* -------------------------------------------------------------- */
    /* No-copy driver                                                   */
    /* -------------------------------------------------------------- */
    typedef void (*nc_fn)(int64_t, int64_t, int64_t, T, const T *, int64_t, const T *, int64_t, T, T *, int64_t,
                          const int64_t *);

    // Turns the compile-time choices into plain function pointers for the driver's table. BETA is
    // 0 to overwrite C, 1 to add to it and 2 for a general beta.
    template <bool TA, bool TB, int BETA>
    static void nc_k(int64_t m, int64_t n, int64_t k, T alpha, const T *a, int64_t lda, const T *b, int64_t ldb, T beta,
                     T *c, int64_t ldc, const int64_t *nt) {
        nocopy_kernel<S, P::MRN, P::NRN, TA, TB, BETA>(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, nt);
    }

    static void nocopy_driver(oprec *op, view *A, view *B, view *C, bufrec *, kinfo *info) {
        // Uses no buffers and no beta pass: a general beta is left to the kernel variant that
        // handles the first k block. That is why this driver scales C itself only when there is no
        // product to add.
        const int64_t m = C->rows, n = C->cols, k = A->cols;
        if (m <= 0 || n <= 0) return;
        const T alpha = alpha_of(op), beta = beta_of(op);
        T *c = dp(C);
        const int64_t ldc = C->ld;
        if (k < 1 || alpha == T(0)) {
            if (beta == T(1)) return;
            mscale<S>(m, n, beta, c, ldc);
            return;
        }
        const bool ta = A->flags != GEMM_VIEW_NOTRANS, tb = B->flags != GEMM_VIEW_NOTRANS;
        // Two bits, A transposed counting 2 and B transposed counting 1, select the row of the
        // table as well as the member's k and n block rules. A transposed alone gives 2, so table,
        // NOC_K and NOC_N must keep the same order.
        const int cs = (ta ? 2 : 0) + (tb ? 1 : 0);
        static const nc_fn table[4][3] = {
            {&nc_k<false, false, 0>, &nc_k<false, false, 1>, &nc_k<false, false, 2>},
            {&nc_k<false, true, 0>, &nc_k<false, true, 1>, &nc_k<false, true, 2>},
            {&nc_k<true, false, 0>, &nc_k<true, false, 1>, &nc_k<true, false, 2>},
            {&nc_k<true, true, 0>, &nc_k<true, true, 1>, &nc_k<true, true, 2>},
        };
        const int bf = beta == T(0) ? 0 : beta == T(1) ? 1 : 2;
        static const int64_t mt[3] = {8063, 4032, 6048};
        const int64_t *kt = P::NOC_K[cs], *nt = P::NOC_N[cs];
        // The step is whatever nc_block returned, so the rule must yield at least 1 for a positive
        // remainder. The same holds for the row loop inside.
        for (int64_t kk = 0; kk < k;) {
            const int64_t kb = nc_block(k - kk, kt);
            // From the second k block on the adding variant is taken, whatever beta is, so that
            // earlier partial sums survive and beta is not applied again.
            const nc_fn f = table[cs][kk == 0 ? bf : 1];
            for (int64_t ii = 0; ii < m;) {
                const int64_t mb = nc_block(m - ii, mt);
                /* the kernel takes the columns in blocks by the rule nt */
                f(mb, n, kb, alpha, at(A, ii, kk), A->ld, at(B, kk, 0), B->ld, beta, c + ii, ldc, nt);
                ii += mb;
            }
            kk += kb;
        }
    }

    /* -------------------------------------------------------------- */
    /* Kernel information                                               */
    /* -------------------------------------------------------------- */
    static void initialize_kernel_info(oprec *op, view *a, view *b, view *c, gemm_strategy *s, kinfo *info) {
        memset(info, 0, sizeof(*info));
        // The strategy is copied first and the check runs on the copy. Corrected sizes are
        // therefore found in info->strategy, while the caller's s keeps its values.
        info->strategy = *s;
        if (!info->strategy.check) info->strategy.check = gemm_any(&check_strategy);
        gemm_fn_cast<gemm_check_fn>(info->strategy.check)(&info->strategy);
        // These thresholds are read back in xgemm, which leaves the packed path for the direct
        // method when a dimension falls below them.
        info->direct_m_min = P::DMM;
        info->direct_n_min = P::DNM;
        info->third_min = P::THIRD;
        info->mscale = gemm_any(&mscale_w);
        info->direct = gemm_any(&pst_wrapper);
        info->routine_name = P::NAME;
        // The no-copy driver reads the operands in place, so the packing slots stay null and the
        // function ends early.
        if (info->strategy.kind == GEMM_KIND_NOCOPY) {
            info->driver = gemm_any(&nocopy_driver);
            info->copy_a = nullptr;
            info->ker0 = gemm_any(&ker0);
            return;
        }
        // The packing routine is fixed here from the view's flags, so the views must be complete
        // before this call. It has to agree with the view's get_pointer, because the drivers pass
        // it addresses from there along with the stored ld.
        info->copy_a = gemm_any((a->flags & (GEMM_VIEW_TRANS | GEMM_VIEW_CONJTRANS)) ? &copyat : &copyan);
        info->copy_b = gemm_any((b->flags & (GEMM_VIEW_TRANS | GEMM_VIEW_CONJTRANS)) ? &copybt : &copybn);
        // Every kind other than GEMM_KIND_ACOPIED that gets this far, GEMM_KIND_OTHER included,
        // runs the driver that packs both operands.
        info->driver = gemm_any(info->strategy.kind == GEMM_KIND_ACOPIED ? &acopiedbcopy : &fullacopybcopy);
        info->ker0 = gemm_any(&ker0);
    }

    /* -------------------------------------------------------------- */
    /* Planner                                                          */
    /* -------------------------------------------------------------- */
    /* The method is the member description's own rule (P::method). */
    static int choose(bool ta, bool tb, int64_t m, int64_t n, int64_t k, T alpha, T beta) {
        // xgemm and the exported _method entry both ask here, so they give the same answer for the
        // same arguments.
        return P::method(ta, tb, m, n, k, alpha, beta);
    }

    // An unrecognized letter gets GEMM_TRANS_CODE_OTHER, and make_op then builds a transposed view
    // from it.
    static int32_t trans_code(const char *t) {
        const int ch = zarn_blas_trans_opt(t);
        return ch == 'N'   ? GEMM_TRANS_CODE_N
               : ch == 'T' ? GEMM_TRANS_CODE_T
               : ch == 'C' ? GEMM_TRANS_CODE_C
                           : GEMM_TRANS_CODE_OTHER;
    }

    // rows and cols are those of op(X), and ld is that of the storage: a transposed A is still
    // described as m x k. The const_cast is there because one view type serves both the inputs and
    // C.
    static void make_view(view *v, const T *data, int64_t rows, int64_t cols, int64_t ld, int32_t flags) {
        v->data = const_cast<T *>(data);
        v->rows = rows;
        v->cols = cols;
        v->ld = ld;
        v->row_offset = 0;
        v->col_offset = 0;
        v->full_rows = rows;
        v->flags = flags;
        v->get_pointer = flags == GEMM_VIEW_NOTRANS ? &addr_n : &addr_t;
    }

    // Fills the record and its three views from the plain arguments. A is described as m x k, B as
    // k x n and C as m x n, the shapes that the drivers and initialize_buffers read back.
    static void make_op(oprec *op, const char *transa, const char *transb, int64_t m, int64_t n, int64_t k, T alpha,
                        const T *a, int64_t lda, const T *b, int64_t ldb, T beta, T *c, int64_t ldc) {
        memset(op, 0, sizeof(*op));
        op->transa = transa;
        op->transb = transb;
        gemm_set_scal<T>(op->alpha, alpha);
        gemm_set_scal<T>(op->beta, beta);
        op->options[0] = op->options[1] = op->options[2] = GEMM_OPTIONS_GEMM;
        op->transa_code = trans_code(transa);
        op->transb_code = trans_code(transb);
        op->operation = GEMM_OP_GEMM;
        const int32_t fa = op->transa_code == GEMM_TRANS_CODE_N   ? GEMM_VIEW_NOTRANS
                           : op->transa_code == GEMM_TRANS_CODE_C ? GEMM_VIEW_CONJTRANS
                                                                  : GEMM_VIEW_TRANS;
        const int32_t fb = op->transb_code == GEMM_TRANS_CODE_N   ? GEMM_VIEW_NOTRANS
                           : op->transb_code == GEMM_TRANS_CODE_C ? GEMM_VIEW_CONJTRANS
                                                                  : GEMM_VIEW_TRANS;
        make_view(&op->a, a, m, k, lda, fa);
        make_view(&op->b, b, k, n, ldb, fb);
        make_view(&op->c, c, m, n, ldc, 0);
        // C is never transposed. Setting the function explicitly keeps its addressing column-major
        // whatever value GEMM_VIEW_NOTRANS has.
        op->c.get_pointer = &addr_n;
    }

    /* Single-threaded GEMM: choose the method and run it. */
    static void xgemm(const char *transa, const char *transb, const int64_t *pm, const int64_t *pn, const int64_t *pk,
                      const T *palpha, const T *a, const int64_t *plda, const T *b, const int64_t *pldb, const T *pbeta,
                      T *c, const int64_t *pldc) {
        const int64_t m = *pm, n = *pn, k = *pk;
        // Empty results return before alpha and beta are read. k is not tested here, as k = 0
        // still has to produce beta*C.
        if (m < 1 || n < 1) return;
        const T alpha = *palpha, beta = *pbeta;
        const bool ta = !opt_is_n(transa), tb = !opt_is_n(transb);
        const int method = choose(ta, tb, m, n, k, alpha, beta);
        // The direct method works from the plain arguments, so it runs before the records are
        // built and saves their setup on small products.
        if (method == METHOD_DIRECT) {
            direct<S>(ta, tb, m, n, k, alpha, a, *plda, b, *pldb, beta, c, *pldc);
            return;
        }
        // smalln is told about the transposition of A but not of B. The member's method rule may
        // therefore return METHOD_SMALLN only for a B orientation that its smalln expects.
        if (method == METHOD_SMALLN) {
            P::smalln(ta, n, k, alpha, a, *plda, b, *pldb, beta, c, *pldc, m);
            return;
        }
        // Only the 6 x n product with k = 6 and neither operand transposed comes here; n is free.
        // HAS_M6K6 is tested in an ordinary if, so nocopy_m6k6 must compile even for members where
        // it is false.
        if (method == METHOD_SMALL && P::HAS_M6K6 && m == 6 && k == 6 && !ta && !tb) {
            if (beta == T(0))
                nocopy_m6k6<S, true>(n, alpha, a, *plda, b, *pldb, beta, c, *pldc);
            else
                nocopy_m6k6<S, false>(n, alpha, a, *plda, b, *pldb, beta, c, *pldc);
            return;
        }
        oprec op;
        make_op(&op, transa, transb, m, n, k, alpha, a, *plda, b, *pldb, beta, c, *pldc);
        gemm_strategy st;
        kinfo info;
        initialize_strategy(&st);
        // METHOD_SMALL and METHOD_NOCOPY meet here: apart from the 6 x 6 case above, both run the
        // no-copy driver. The kind has to be set before initialize_kernel_info, which chooses
        // sizes and driver from it.
        if (method != METHOD_PACKED) st.kind = GEMM_KIND_NOCOPY;
        initialize_kernel_info(&op, &op.a, &op.b, &op.c, &st, &info);
        if (method == METHOD_PACKED) {
            // Handled before the thresholds so that neither buffers nor a kernel are involved when
            // C is only scaled.
            if (alpha == T(0)) {
                if (beta != T(1)) i_mscale(&info, m, n, beta, c, *pldc);
                return;
            }
            // With A transposed and B not, the rows of C decide; in the other three cases the
            // columns do. Below the limit the product runs directly, without packing.
            const bool direct = (ta && !tb) ? m < info.direct_m_min : n < info.direct_n_min;
            if (direct) {
                i_direct(&info, &op, &op.a, &op.b, &op.c);
                return;
            }
        }
        // No buffer record is passed, so the packed driver plans, allocates and frees its own
        // panels within this call.
        gemm_fn_cast<typename F::driver>(info.driver)(&op, &op.a, &op.b, &op.c, nullptr, &info);
    }
};

} // namespace gk
} // namespace ZARN_GEMM_NS

/* C entry points of one member: zarn_blas_<set>_x<p>gemm and the protocol
 * operations, forwarding to member<P>. */
#define ZARN_GEMM_MEMBER_ENTRIES(set, p, T, PP)                                                                        \
    extern "C" {                                                                                                       \
    void zarn_blas_##set##_x##p##gemm(const char *transa, const char *transb, const int64_t *m, const int64_t *n,      \
                                      const int64_t *k, const T *alpha, const T *a, const int64_t *lda, const T *b,    \
                                      const int64_t *ldb, const T *beta, T *c, const int64_t *ldc) {                   \
        ZARN_GEMM_NS::gk::member<PP>::xgemm(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);             \
    }                                                                                                                  \
    void zarn_blas_##set##_##p##gemm_initialize_kernel_info(gemm_op_record *op, gemm_matrix_view *a,                   \
                                                            gemm_matrix_view *b, gemm_matrix_view *c,                  \
                                                            gemm_strategy *s, gemm_kernel_info *info) {                \
        ZARN_GEMM_NS::gk::member<PP>::initialize_kernel_info(op, a, b, c, s, info);                                    \
    }                                                                                                                  \
    int zarn_blas_##set##_##p##gemm_map_thread_to_kernel(gemm_thread_opts *opts, gemm_strategy *s, void *, int64_t,    \
                                                         int64_t, int64_t) {                                           \
        return ZARN_GEMM_NS::gk::member<PP>::map_thread_to_kernel(opts, s);                                            \
    }                                                                                                                  \
    int64_t zarn_blas_##set##_##p##gemm_initialize_buffers(gemm_matrix_view *a, gemm_matrix_view *b, gemm_strategy *s, \
                                                           gemm_buffers *r) {                                          \
        return ZARN_GEMM_NS::gk::member<PP>::initialize_buffers(a, b, s, r);                                           \
    }                                                                                                                  \
    int zarn_blas_##set##_##p##gemm_method(const char *transa, const char *transb, int64_t m, int64_t n, int64_t k,    \
                                           T alpha, T beta) {                                                          \
        typedef ZARN_GEMM_NS::gk::member<PP> M;                                                                        \
        return M::choose(!ZARN_GEMM_NS::gk::opt_is_n(transa), !ZARN_GEMM_NS::gk::opt_is_n(transb), m, n, k, alpha,     \
                         beta);                                                                                        \
    }                                                                                                                  \
    void zarn_blas_##set##_##p##gemm_mscale(const int64_t *m, const int64_t *n, const T *beta, T *c,                   \
                                            const int64_t *ldc) {                                                      \
        ZARN_GEMM_NS::gk::mscale<PP::S>(*m, *n, *beta, c, *ldc);                                                       \
    }                                                                                                                  \
    }
