#!/usr/bin/env bash
# scripts/compare_outputs.sh [BASE [NEW]]: results of NEW (default HEAD,
# the committed state of this tree) against those of BASE (default main),
# bit for bit.
#
# Builds the library of each commit (each in a git worktree of its own, so
# that edits in progress do not leak in) side by side, links
# scripts/compare_outputs.cpp against each, and runs both over the same
# fixed problems (GEMM, level 1 and 2, the vector functions and the service
# layer's answers) under every configuration this processor can run: each
# BLAS kernel set (ZARN_DEBUG_CPU_TYPE; the reproducible set through a
# branch), each vector column (ZARN_VOR_PROCESSOR_IDX), the detected choice
# under a few instruction-set and branch settings, with 1 and 4 threads.
# Prints one line per configuration and the first differing problems;
# exits 1 when any result differs.
#
# Work folder: build-cmp/ in this tree (both sources, both builds, outputs).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BASE="${1:-main}"
NEW="${2:-HEAD}"
WORK="$ROOT/build-cmp"
mkdir -p "$WORK/out"

# <side> <commit>: a detached worktree of the commit in build-cmp/<side>-src.
checkout() {
    local sha
    sha="$(git -C "$ROOT" rev-parse "$2^{commit}")"
    if [ ! -e "$WORK/$1-src/.git" ]; then
        git -C "$ROOT" worktree add --detach "$WORK/$1-src" "$sha" >/dev/null
    else
        git -C "$WORK/$1-src" checkout -q --detach "$sha"
    fi
    echo "$1 $2 = $(git -C "$ROOT" log -1 --format='%h %s' "$sha")"
}
checkout base "$BASE"
checkout new "$NEW"

build_one() {  # <source> <build dir>
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARN_TESTS=OFF -DZARN_BENCH=OFF >/dev/null
    cmake --build "$2" -j"$(nproc)" --target jzarn_static >/dev/null
    clang++-14 -std=c++17 -O1 -ffp-contract=off -I"$1/include" "$ROOT/scripts/compare_outputs.cpp" \
               "$2/lib/libjzarn_static.a" -fopenmp=libomp -lpthread -ldl -o "$2/compare_outputs"
}
build_one "$WORK/base-src" "$WORK/base-build" &
base_pid=$!
build_one "$WORK/new-src" "$WORK/new-build" || { wait $base_pid; exit 1; }
wait $base_pid

# Configurations: "<name>|<environment>|<parts>".
has() { grep -qw "$1" /proc/cpuinfo; }
configs=()
for t in 1 4; do
    th="ZARN_NUM_THREADS=$t OMP_NUM_THREADS=$t"
    configs+=("mc/t$t|ZARN_DEBUG_CPU_TYPE=2 $th|serv blas")
    configs+=("cnr_def/t$t|ZARN_DEBUG_CPU_TYPE=2 ZARN_CBWR=AUTO $th|serv blas")
    has sse4_2 && configs+=("mc3/t$t|ZARN_DEBUG_CPU_TYPE=3 $th|serv blas")
    has avx && configs+=("avx/t$t|ZARN_DEBUG_CPU_TYPE=4 $th|serv blas")
    has avx2 && has fma && configs+=("avx2/t$t|ZARN_DEBUG_CPU_TYPE=5 $th|serv blas")
    has avx512f && has avx512bw && has avx512vl && has avx512dq &&
        configs+=("avx512/t$t|ZARN_DEBUG_CPU_TYPE=7 $th|serv blas")
    configs+=("detected/t$t|$th|serv blas vor")
    configs+=("enable=AVX2/t$t|ZARN_ENABLE_INSTRUCTIONS=AVX2 $th|serv blas vor")
    configs+=("enable=SSE4_2/t$t|ZARN_ENABLE_INSTRUCTIONS=SSE4_2 $th|serv vor")
    configs+=("cbwr=AVX/t$t|ZARN_CBWR=BRANCH=AVX $th|serv blas vor")
    configs+=("cbwr=SSSE3/t$t|ZARN_CBWR=SSSE3 $th|serv blas vor")
    configs+=("cbwr=COMPATIBLE/t$t|ZARN_CBWR=COMPATIBLE $th|serv vor")
    for col in 0 1 2 3 4 5 6 7 8 9; do
        configs+=("column$col/t$t|ZARN_VOR_PROCESSOR_IDX=$col $th|serv vor")
    done
done

fail=0
for c in "${configs[@]}"; do
    IFS='|' read -r name envs parts <<<"$c"
    safe="${name//\//_}"
    for side in base new; do
        # shellcheck disable=SC2086
        env -u ZARN_DEBUG_CPU_TYPE -u ZARN_CBWR -u ZARN_ENABLE_INSTRUCTIONS -u ZARN_VOR_PROCESSOR_IDX \
            -u ZARN_NUM_THREADS -u OMP_NUM_THREADS -u ZARN_VOR_MODE $envs \
            "$WORK/$side-build/compare_outputs" $parts >"$WORK/out/$safe.$side" 2>"$WORK/out/$safe.$side.err" ||
            { echo "FAIL $name: the $side program exited with $?"; fail=1; continue 2; }
    done
    lines=$(wc -l <"$WORK/out/$safe.new")
    if cmp -s "$WORK/out/$safe.base" "$WORK/out/$safe.new"; then
        echo "same $name ($lines results)"
    else
        echo "DIFF $name:"
        diff "$WORK/out/$safe.base" "$WORK/out/$safe.new" | head -8
        fail=1
    fi
done
[ $fail = 0 ] && echo "all results identical (${#configs[@]} configurations)" || echo "results differ"
exit $fail
