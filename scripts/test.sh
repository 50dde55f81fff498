#!/usr/bin/env bash
# All tests: install, build, run every test (native and Java), then rebuild
# under AddressSanitizer + UndefinedBehaviorSanitizer and run the native tests
# and the bounded fuzz targets again; meanwhile, on a processor without
# AVX-512, the AVX-512 kernels and columns run on an emulated one.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="$(nproc)"
"$ROOT/scripts/deps.sh"

# Where this run happens, so that a log tells which kernels it tested.
model="$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
if grep -qw avx512f /proc/cpuinfo; then avx512=yes; else avx512="no (the emulator stage runs the AVX-512 code)"; fi
echo "== processor: ${model:-unknown}, $(nproc) logical processors; AVX-512: $avx512"

# run_ctest <build dir>: every test of the build; its output is kept for the
# summary at the end.
run_ctest() {
    (cd "$1" && ctest --output-on-failure -j"$JOBS" --timeout 900 2>&1 | tee "$1/ctest.log")
}

status=0
"$ROOT/scripts/build.sh" "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$ROOT/build/bin/zarn-info" processor | grep -E '^(processor type|vector column):' | sed 's/^/== /' || true
run_ctest "$ROOT/build" || status=1

# The AVX-512 code on an emulated processor when this one has none; it runs
# beside the sanitizer build and tests below.
"$ROOT/scripts/test_avx512_emu.sh" "$ROOT/build" > "$ROOT/build/avx512-emu.out" 2>&1 &
emu_pid=$!

"$ROOT/scripts/build.sh" "$ROOT/build-san" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZARN_SANITIZE=ON -DZARN_FUZZ=ON -DZARN_BENCH=OFF
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
run_ctest "$ROOT/build-san" || status=1

wait $emu_pid || status=1
cat "$ROOT/build/avx512-emu.out"

# ctest's summaries last: what passed and failed, native and sanitized.
for b in build build-san; do
    echo "== $b"
    sed -n '/% tests passed/,$p' "$ROOT/$b/ctest.log"
done
exit $status
