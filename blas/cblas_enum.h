// The value a C caller passed for an enumerated CBLAS argument (layout,
// transpose), read as the int it is passed as: a caller may pass any int,
// and comparing an enumeration object that holds none of its enumerators
// is undefined.  Every CBLAS entry point reads its enumerations through
// this before looking at them.
#ifndef ZARN_BLAS_CBLAS_ENUM_H
#define ZARN_BLAS_CBLAS_ENUM_H

namespace zarn_cblas {

template <class E> inline int as_int(const E &e) {
    static_assert(sizeof(E) == sizeof(int), "enumerations are int-sized");
    int v;
    __builtin_memcpy(&v, &e, sizeof v);
    return v;
}

} // namespace zarn_cblas

#endif
