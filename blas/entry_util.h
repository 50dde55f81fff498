// Small helpers shared by the Fortran-style BLAS entry points.
#ifndef ZARN_BLAS_ENTRY_UTIL_H
#define ZARN_BLAS_ENTRY_UTIL_H

#include "zarn_serv.h"

namespace zarn_blas_entry {

// Verbose mode through a spelling's own cache: -1 until the first call
// resolves it to the library's live mode word.
inline int read_verbose(int **cache) {
    int *p = __atomic_load_n(cache, __ATOMIC_RELAXED);
    int v = *p;
    if (v == -1) {
        p = zarn_serv_iface_verbose_mode();
        __atomic_store_n(cache, p, __ATOMIC_RELAXED);
        v = *p;
    }
    return v;
}

// Arguments of a trace line; a null pointer (reported by the checks) prints
// as 0 or a blank.
inline int ival(const int *p) { return p ? *p : 0; }
inline char cval(const char *p) { return p ? *p : ' '; }

} // namespace zarn_blas_entry

#endif
