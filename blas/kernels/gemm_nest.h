/*
 * gemm_nest.h - the part of the packed loop nest that both GEMM
 * generations share: for one (m block, k block) pair, the columns of C by
 * n block.  B is packed block by block; during the first n block A is packed
 * a group of rows at a time, each group followed at once by the kernel call
 * that uses it (the group is still in cache), and every later n block runs
 * one kernel call over the m block packed by then.
 *
 *   pack_b(j0, w)        pack columns j0 .. j0+w of the k block of B
 *   pack_a(r, hr)        pack rows r .. r+hr of the m block's k block of A
 *   ker(r, hr, j0, w)    the block kernel on those rows and columns
 *
 * Included inside the namespace of the code that uses it (each kernel set
 * compiles its own copy).
 */
#ifndef ZARN_GEMM_NEST_H
#define ZARN_GEMM_NEST_H

template <class PackB, class PackA, class Ker>
inline void gemm_n_blocks_packing_a(int64_t n, int64_t nb, int64_t h, int64_t group, PackB &&pack_b, PackA &&pack_a,
                                    Ker &&ker) {
    for (int64_t j0 = 0; j0 < n; j0 += nb) {
        const int64_t w = nb < n - j0 ? nb : n - j0;
        pack_b(j0, w);
        if (j0 == 0) {
            for (int64_t r = 0; r < h; r += group) {
                const int64_t hr = group < h - r ? group : h - r;
                pack_a(r, hr);
                ker(r, hr, j0, w);
            }
        } else {
            ker(0, h, j0, w);
        }
    }
}

#endif /* ZARN_GEMM_NEST_H */
