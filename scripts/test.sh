#!/usr/bin/env bash
# All tests: install, build, run every test (native and Java), then rebuild
# under AddressSanitizer + UndefinedBehaviorSanitizer and run the native tests
# and the bounded fuzz targets again.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="$(nproc)"
"$ROOT/scripts/deps.sh"

status=0
"$ROOT/scripts/build.sh" "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$ROOT/build" && ctest --output-on-failure -j"$JOBS" --timeout 900) || status=1

"$ROOT/scripts/build.sh" "$ROOT/build-san" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZARN_SANITIZE=ON -DZARN_FUZZ=ON -DZARN_BENCH=OFF
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
(cd "$ROOT/build-san" && ctest --output-on-failure -j"$JOBS" --timeout 900) || status=1

exit $status
