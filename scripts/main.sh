#!/usr/bin/env bash
# The main job: install, build the library and its two programs, then run
# zarn-info (the report of this machine and a demo of the C interface with
# its checks), the digits network trained from Java through the library and
# in plain Java (examples/java/DigitsNet.java), and zarn-bench (GEMM and
# vector math beside OpenBLAS, BLIS, SLEEF and libmvec, drawn into
# build/plots).  Arguments are passed to zarn-info (section names).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
"$ROOT/scripts/deps.sh"
# Configure as scripts/build.sh does, but build only what this job runs;
# the test command builds the rest.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)" --target zarn-info zarn-bench zarn_digits
"$ROOT/scripts/digits_data.sh" "$BUILD/data"
status=0
"$BUILD/bin/zarn-info" "$@" || status=$?
echo
echo "== A network trained from Java: 8x8 handwritten digits through libjzarn and in plain Java"
java -Djava.library.path="$BUILD/lib" -cp "$BUILD/java/zarn.jar:$BUILD/examples/java/zarn-digits.jar" \
     DigitsNet "$BUILD/data/digits.csv.gz" || status=$?
echo
"$BUILD/bin/zarn-bench" --plots "$BUILD/plots"
exit "$status"
