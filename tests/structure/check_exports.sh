#!/usr/bin/env bash
# check_exports.sh <shared library>: every symbol the library defines in its
# dynamic symbol table must be one of the library's public names.  Anything
# else (a C++ helper, a per-set kernel, a leaked static) was meant to be
# hidden.
set -euo pipefail
lib="$1"
[ -f "$lib" ] || { echo "no such library: $lib"; exit 2; }

allowed='^('
allowed+='zarn_|ZARN_|Zarn'                       # service layer, controls in every spelling
allowed+='|v[sdmcz]|V[SDMCZ]'                     # vector math
allowed+='|vor[A-Z][A-Za-z]+$|vor[a-z]+_$|VOR[A-Z]+_$'   # vector mode, status and callback functions
allowed+='|cblas_'                                # CBLAS
allowed+='|[sdcz](gemm|gemv|ger|gerc|geru|axpy|dot|dotc|dotu|scal|copy)_?$'   # BLAS, lower case
allowed+='|[SDCZ](GEMM|GEMV|GER|GERC|GERU|AXPY|DOT|DOTC|DOTU|SCAL|COPY)_?$'   # BLAS, upper case
allowed+='|cdecl_xerbla$|xerbla|XERBLA'           # error handler chain
allowed+='|i_(malloc|calloc|realloc|free)$'       # allocator hooks
allowed+='|__velgo_'                              # feature word
allowed+='|Java_com_velgo_|JNI_On(Load|Unload)$'  # JNI bridge
allowed+='|_ZN?K?St|_ZT[ISVT]St|_ZGVZN?K?St'     # C++ runtime templates (namespace std) the headers make default-visible
allowed+='|_init$|_fini$|_edata$|_end$|__bss_start$'   # linker-provided
allowed+='|__(asan|ubsan|sanitizer|sancov|odr_asan)|___asan|__(start|stop)___sancov_'  # sanitizer builds only
allowed+='|_ZT[IS]P*K?F'                          # typeinfo of function types (UBSan's function checks)
allowed+=')'

syms=$(nm -D --defined-only "$lib" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort -u)
count=$(printf '%s\n' "$syms" | grep -c . || true)
bad=$(printf '%s\n' "$syms" | grep -Ev "$allowed" | grep . || true)
if [ -n "$bad" ]; then
  echo "symbols exported by $(basename "$lib") that are not public names:"
  printf '%s\n' "$bad" | while read -r s; do printf '  %s  (%s)\n' "$s" "$(echo "$s" | c++filt)"; done
  exit 1
fi
echo "$count exported symbols, all public names"
