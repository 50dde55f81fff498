#!/usr/bin/env bash
# scripts/test_avx512_emu.sh <build-dir>
#
# The AVX-512 kernels and vector columns, run on an emulated AVX-512 processor
# (scripts/emu_avx512.sh) when this machine has no AVX-512 of its own; on a
# machine with AVX-512 the ordinary test run already executes them, and this
# script does nothing. The groups below boot in parallel, one emulator each.
# If the emulator or its kernel cannot be installed, the script says so and
# does not fail: that is not a fault of the library.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "$1" && pwd)"

if grep -qw avx512f /proc/cpuinfo && grep -qw avx512bw /proc/cpuinfo &&
   grep -qw avx512dq /proc/cpuinfo && grep -qw avx512vl /proc/cpuinfo; then
  echo "avx512-emu: this processor has AVX-512; the native run covered it"
  exit 0
fi

GROUPS_=(
  "gemm-s blas_test_gemm_kernels:GemmKernels.Avx512FloatAllPairs"
  "gemm-d blas_test_gemm_kernels:GemmKernels.Avx512DoubleAllPairs"
  "gemm-packed blas_test_gemm_kernels:GemmKernels.*EverySet*:GemmKernels.PlannerChoices blas_test_gemm_entry blas_test_dispatch"
  "gemm-driver blas_test_gemm_driver:-GemmDriver.AllPairsOneAndManyThreads"
  "gemm-nomem blas_test_gemm_nomem:GemmNoMemory.FailingFromTheStart"
  "vor-arith vor_test_arith vor_test_entry vor_test_arith_mantissa_method vor_test_explog_special vor_test_powx_special vor_test_roots_special vor_test_front_cpu serv_test_cpu"
  "vor-acc-explog vor_test_accuracy_explog"
  "vor-acc-rootspow vor_test_accuracy_rootspow:-AccuracyRootsPow.PowxSingle:AccuracyRootsPow.PowxDouble"
  "l12 blas_test_l12_kernels blas_test_l12_entry"
)

# Each emulator is one busy host thread: no more at a time than half the
# processors, and at least two.
slots=$(( $(nproc) / 2 )); (( slots < 2 )) && slots=2
LOGS="$BUILD/emu-avx512-logs"
rm -rf "$LOGS" && mkdir -p "$LOGS"

# Install the emulator and fetch the kernel once, before the parallel runs.
if ! ZARN_EMU_WORK="$BUILD/emu-avx512/setup" "$ROOT/scripts/emu_avx512.sh" "$BUILD" --setup-only \
     >"$LOGS/setup.log" 2>&1; then
  echo "avx512-emu: SKIPPED: the emulator could not be set up (see $LOGS/setup.log)"
  tail -n 5 "$LOGS/setup.log"
  exit 0
fi

# The accuracy tables measure the AVX-512 column only (ZARN_ACCURACY_COLUMN=9):
# the others run natively, and the emulator's reciprocal estimates are not
# those of any real processor: its vrsqrt14 of a power of two with an odd
# exponent is off by a factor of sqrt(2) (1 for 2, 0.5 for 8), which the
# power's rows meet at x = 2 through the b = +-0.5 and 1.5 shortcuts to the
# column's root kernels (single EP; every double class since the AVX-512
# column has double power kernels of its own: vdPowx(2, 0.5) comes out
# 1.25), so those two tables stay native; the power's other tables run here. The guest has one processor; the driver tests
# are told it has eight cores (ZARN_TEST_PHYSICAL=8) so that their thread
# counts and sharing strategies are those of the native run.
pids=(); names=()
for g in "${GROUPS_[@]}"; do
  set -- $g
  name=$1; shift
  while (( $(jobs -rp | wc -l) >= slots )); do wait -n || true; done
  ( ZARN_EMU_WORK="$BUILD/emu-avx512/$name" ZARN_EMU_KERNEL="$BUILD/emu-avx512/setup/kernel" \
    ZARN_EMU_ENV="KMP_BLOCKTIME=0 ZARN_ACCURACY_COLUMN=9 ZARN_TEST_PHYSICAL=8" ZARN_EMU_TIMEOUT=2700 \
    "$ROOT/scripts/emu_avx512.sh" "$BUILD" "$@" >"$LOGS/$name.log" 2>&1 ) &
  pids+=($!); names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "avx512-emu: ${names[$i]}: passed ($(grep -a 'emulator ran' "$LOGS/${names[$i]}.log" | sed 's/^emu: //'))"
  else
    status=1
    echo "avx512-emu: ${names[$i]}: FAILED; its output:"
    grep -a -v '^\[       OK \]\|^\[ RUN      \]' "$LOGS/${names[$i]}.log" | tail -n 60
  fi
done
exit $status
