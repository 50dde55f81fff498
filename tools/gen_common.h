// gen_common.h: what the table generators share: MPFR's working precision
// and the bit patterns of the values they print.
#ifndef ZARN_TOOLS_GEN_COMMON_H
#define ZARN_TOOLS_GEN_COMMON_H

#include <mpfr.h>
#include <stdint.h>
#include <string.h>

namespace gen {

// Every entry is computed at this precision and rounded once.
const mpfr_prec_t kPrec = 256;

inline uint64_t bits_of(double d) {
    uint64_t u;
    memcpy(&u, &d, 8);
    return u;
}
inline uint32_t bits_of(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

} // namespace gen

#endif
