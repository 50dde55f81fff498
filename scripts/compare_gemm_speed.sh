#!/usr/bin/env bash
# scripts/compare_gemm_speed.sh <bench_gemm> <old lib dir> <new lib dir> [rounds] [shape...]
#
# Our GEMM speed of two builds of libjzarn.so in one run: the same
# bench/bench_gemm binary (lib=zarn: our library alone) runs against each
# library in turn (LD_LIBRARY_PATH before the binary's run path), old and
# new alternating round after round; each figure is the best of the rounds'
# medians.  Prints GFLOPS old, new and the ratio new/old per precision,
# transposition, shape and thread count (one thread and all).
#
# The lib dirs are build folders' lib/ (scripts/compare_outputs.sh builds
# build-cmp/base-build and build-cmp/new-build; `cmake --build <dir>
# --target jzarn` adds the shared library there).
set -euo pipefail
BENCH="$1"; OLD="$2"; NEW="$3"; ROUNDS="${4:-3}"; shift $(( $# < 4 ? $# : 4 ))
SHAPES=("$@")
[ ${#SHAPES[@]} -gt 0 ] || SHAPES=(128x128x128 512x512x512 2048x2048x2048 1024x1024x64 4096x64x4096)
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for r in $(seq 1 "$ROUNDS"); do
    for side in old new; do
        dir="$OLD"; [ "$side" = new ] && dir="$NEW"
        for s in "${SHAPES[@]}"; do
            LD_LIBRARY_PATH="$dir" "$BENCH" lib=zarn "shape=$s" | grep '^R ' >> "$out/$side" || true
        done
    done
done
# best of the rounds per (precision, transposition, m, n, k, threads)
best() { awk '{k=$2" "$3" "$4" "$5" "$6" "$7; if (!(k in b) || $8 > b[k]) b[k]=$8} END {for (k in b) print k, b[k]}' "$1" | sort; }
best "$out/old" > "$out/old.best"
best "$out/new" > "$out/new.best"
printf '%-2s %-2s %5s %5s %5s %4s %9s %9s %7s\n' p op m n k thr old new new/old
join -j1 <(awk '{print $1"_"$2"_"$3"_"$4"_"$5"_"$6, $7}' "$out/old.best" | sort) \
         <(awk '{print $1"_"$2"_"$3"_"$4"_"$5"_"$6, $7}' "$out/new.best" | sort) |
    awk '{split($1, f, "_"); printf "%-2s %-2s %5s %5s %5s %4s %9.1f %9.1f %7.3f\n", f[1], f[2], f[3], f[4], f[5], f[6], $2, $3, $3 / $2}' |
    sort -k1,1 -k6,6n -k3,3n
