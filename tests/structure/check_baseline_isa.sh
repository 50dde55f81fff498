#!/usr/bin/env bash
# check_baseline_isa.sh <object list file> [<set folder>...]: objects of
# generic (baseline) translation units must not use 256- or 512-bit
# registers.  Only units under the per-set folders given (those of the
# kernel sets compiled beyond the baseline, blas/kernel_sets.h) and units
# named *.avx.cpp, *.avx2.cpp or *.avx512.cpp are built for those sets.
set -euo pipefail
list="$1"
shift
set_dirs=("$@")
[ -f "$list" ] || { echo "no object list: $list"; exit 2; }

checked=0
failed=0
while IFS= read -r obj; do
  [ -n "$obj" ] || continue
  rel="${obj#*jzarn_obj.dir/}"
  rel="${rel%.o}"
  rel=$(printf "%s" "$rel" | sed -e "s#^\./##" -e "s#/\./#/#g")
  for d in "${set_dirs[@]}"; do
    case "$rel" in "$d"/*) continue 2 ;; esac
  done
  case "$rel" in
    *.avx.cpp|*.avx2.cpp|*.avx512.cpp|*.avx.c|*.avx2.c|*.avx512.c) continue ;;
  esac
  [ -f "$obj" ] || { echo "missing object: $obj"; failed=1; continue; }
  checked=$((checked + 1))
  hits=$(objdump -d --no-show-raw-insn "$obj" | grep -E '%[yz]mm[0-9]' | head -5 || true)
  if [ -n "$hits" ]; then
    echo "baseline unit $rel uses wide registers:"
    printf '%s\n' "$hits" | sed 's/^/    /'
    failed=1
  fi
done < "$list"
echo "$checked baseline objects checked"
exit $failed
