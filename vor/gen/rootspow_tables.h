/*
 * rootspow_tables.h - constant tables of the root, hyperbolic tangent and
 * power kernels, stored as bit patterns (double tables as uint64_t, float
 * tables as uint32_t).  The definitions in rootspow_tables.cpp are generated
 * by tools/gen_rootspow_tables.cpp.
 */
#ifndef ZARN_VOR_GEN_ROOTSPOW_TABLES_H
#define ZARN_VOR_GEN_ROOTSPOW_TABLES_H

#include <stdint.h>
#include "vor/vor_internal.h"

#if defined(__cplusplus)
extern "C" {
#endif

/* Hyperbolic tangent.  Single HA: 27 entries of c0..c7 (doubles), a
 * polynomial in |x|; single LA/EP: 134 entries of c0..c3 (doubles, and the
 * same rounded to float); double: 60 entries of 16 words (c0 low, c0 high,
 * c1..c10 of a polynomial in |x| - p, -p, three unused words). */
ZARN_HIDDEN extern const uint64_t zarn_vor_tanh_s_ha[27 * 8];
ZARN_HIDDEN extern const uint64_t zarn_vor_tanh_s_la[134 * 4];
ZARN_HIDDEN extern const uint32_t zarn_vor_tanh_s_ep_f[134 * 4];
ZARN_HIDDEN extern const uint64_t zarn_vor_tanh_d[60 * 16];
/* Double, SSE LA kernels: 31 entries of 16 words (c0..c13 of a polynomial
 * in |x| - p, p, one unused word). */
ZARN_HIDDEN extern const uint64_t zarn_vor_tanh_d_la[31 * 16];
/* AVX-512 kernels: one row per coefficient (m, c0, [c0 low,] c1 ..) of
 * every entry: single, 32 entries, HA/LA degree 6 (9 rows), EP cubic
 * (5 rows); double, 16 entries, HA degree 16 (19 rows), LA 15 (17 rows),
 * EP 10 (12 rows). */
ZARN_HIDDEN extern const uint32_t zarn_vor_tanh_z_s[9 * 32];
ZARN_HIDDEN extern const uint32_t zarn_vor_tanh_z_s_ep[5 * 32];
ZARN_HIDDEN extern const uint64_t zarn_vor_tanh_z_d_ha[19 * 16];
ZARN_HIDDEN extern const uint64_t zarn_vor_tanh_z_d_la[17 * 16];
ZARN_HIDDEN extern const uint64_t zarn_vor_tanh_z_d_ep[12 * 16];

/* Cube-root family and Pow3o2: 1/m_i for m_i = 1 + (2i + 1)/64, and
 * (2^j m_i)^p in two parts at index 32 j + i. */
ZARN_HIDDEN extern const uint64_t zarn_vor_root_rcp[32];
ZARN_HIDDEN extern const uint64_t zarn_vor_cbrt_hi[96];
ZARN_HIDDEN extern const uint64_t zarn_vor_cbrt_lo[96];
ZARN_HIDDEN extern const uint64_t zarn_vor_invcbrt_hi[96];
ZARN_HIDDEN extern const uint64_t zarn_vor_invcbrt_lo[96];
ZARN_HIDDEN extern const uint64_t zarn_vor_pow2o3_hi[96];
ZARN_HIDDEN extern const uint64_t zarn_vor_pow2o3_lo[96];
ZARN_HIDDEN extern const uint64_t zarn_vor_pow3o2_hi[64];
ZARN_HIDDEN extern const uint64_t zarn_vor_pow3o2_lo[64];
/* AVX-512 kernels of the cube-root family: (2^j / c_i)^p in two parts at
 * index 17 j + i, c_i = 1/2 + i/32 (i < 16) or 1 (i = 16), rows of 64. */
ZARN_HIDDEN extern const uint32_t zarn_vor_cbrt_z_s_hi[64];
ZARN_HIDDEN extern const uint32_t zarn_vor_cbrt_z_s_lo[64];
ZARN_HIDDEN extern const uint64_t zarn_vor_cbrt_z_d_hi[64];
ZARN_HIDDEN extern const uint64_t zarn_vor_cbrt_z_d_lo[64];
ZARN_HIDDEN extern const uint32_t zarn_vor_invcbrt_z_s_hi[64];
ZARN_HIDDEN extern const uint32_t zarn_vor_invcbrt_z_s_lo[64];
ZARN_HIDDEN extern const uint64_t zarn_vor_invcbrt_z_d_hi[64];
ZARN_HIDDEN extern const uint64_t zarn_vor_invcbrt_z_d_lo[64];
ZARN_HIDDEN extern const uint32_t zarn_vor_pow2o3_z_s_hi[64];
ZARN_HIDDEN extern const uint32_t zarn_vor_pow2o3_z_s_lo[64];
ZARN_HIDDEN extern const uint64_t zarn_vor_pow2o3_z_d_hi[64];
ZARN_HIDDEN extern const uint64_t zarn_vor_pow2o3_z_d_lo[64];

#if defined(__cplusplus)
}
#endif
#endif
