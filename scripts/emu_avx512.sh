#!/usr/bin/env bash
# scripts/emu_avx512.sh <build-dir> <program[:gtest-filter]>...
# scripts/emu_avx512.sh <build-dir> --setup-only
#
# Runs test programs of a build on an emulated AVX-512 processor, for machines
# that lack AVX-512: boots Debian's cloud kernel in Bochs (Skylake-X model:
# AVX-512 F/CD/BW/DQ/VL) from an ISO whose initramfs holds the programs, the
# shared libraries they need and busybox, runs each program in turn and powers
# off. Every program's output is copied to this terminal; the script fails if a
# program fails, crashes or never reports.
#
# The emulator runs integer code at some 50 million instructions a second and
# carries out floating-point arithmetic in software, so numerical tests run
# about a hundred times slower than natively: pick programs and filters whose
# work is small. Environment: ZARN_EMU_TIMEOUT
# (seconds, default 3000), ZARN_EMU_WORK (scratch folder, default
# <build-dir>/emu-avx512), ZARN_EMU_ENV (extra "NAME=value ..." for every
# program), ZARN_EMU_KERNEL (an unpacked kernel package to use). The guest has
# one processor. --setup-only installs the emulator and fetches the kernel.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "$1" && pwd)"; shift
(($#)) || { echo "usage: $0 <build-dir> <program[:filter]>... | --setup-only" >&2; exit 2; }
WORK="${ZARN_EMU_WORK:-$BUILD/emu-avx512}"
TIMEOUT="${ZARN_EMU_TIMEOUT:-3000}"

"$ROOT/scripts/deps.sh" bochs bochsbios vgabios isolinux syslinux-common xorriso cpio busybox-static >/dev/null

mkdir -p "$WORK"
cd "$WORK"

# The kernel: Debian's cloud flavour (serial console and initramfs built in),
# unpacked from its package without installing it.
if [ -n "${ZARN_EMU_KERNEL:-}" ]; then
  rm -rf kernel && ln -s "$ZARN_EMU_KERNEL" kernel
fi
if ! ls kernel/boot/vmlinuz-* >/dev/null 2>&1; then
  pkg="$(apt-cache depends linux-image-cloud-amd64 | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n1)"
  [ -n "$pkg" ] || { echo "emu: cannot name the cloud kernel package" >&2; exit 1; }
  rm -rf kernel dl && mkdir -p kernel dl
  (cd dl && apt-get download "$pkg" >/dev/null 2>&1) || {
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq && (cd dl && apt-get download "$pkg" >/dev/null)
  }
  dpkg-deb -x dl/*.deb kernel
fi
[ "$1" = "--setup-only" ] && exit 0

# The initramfs: programs under /t, their libraries at the paths the dynamic
# loader expects, busybox for the init script.
rm -rf rootfs iso && mkdir -p rootfs/{bin,dev,proc,sys,tmp,t} iso/isolinux
cp /bin/busybox rootfs/bin/busybox
for a in sh mount mkdir sleep poweroff cat echo dmesg grep tail; do ln -s busybox "rootfs/bin/$a"; done
copy_with_libs() {
  local f
  for f in "$@"; do
    mkdir -p "rootfs$(dirname "$f")"
    [ -e "rootfs$f" ] || cp -L "$f" "rootfs$f"
  done
}
cmds=()
for spec in "$@"; do
  prog="${spec%%:*}"; filter=""
  [ "$prog" != "$spec" ] && filter="${spec#*:}"
  src="$BUILD/bin/$prog"
  [ -x "$src" ] || { echo "emu: no program $src" >&2; exit 2; }
  [ -e "rootfs/t/$prog" ] || strip -o "rootfs/t/$prog" "$src"
  copy_with_libs $(ldd "$src" | sed -n 's/.*=> \(\/[^ ]*\).*/\1/p; s/^\s*\(\/[^ ]*\) .*/\1/p')
  cmds+=("$prog${filter:+ --gtest_filter=$filter}")
done
for f in "$BUILD"/lib/*.so; do strip -o "rootfs/t/$(basename "$f")" "$f"; done
gcc -O2 -shared -fPIC -o rootfs/t/vsib_fixup.so "$ROOT/tests/emu/vsib_fixup.c"

{
  echo '#!/bin/sh'
  echo 'mount -t devtmpfs dev /dev; mount -t proc proc /proc; mount -t sysfs sys /sys'
  echo 'mkdir -p /dev/shm; mount -t tmpfs shm /dev/shm'
  echo 'cd /t; export LD_LIBRARY_PATH=/t LD_PRELOAD=/t/vsib_fixup.so HOME=/tmp TMPDIR=/tmp'
  # the OpenMP runtime's CPUID topology walk faults on the emulator's leaves
  echo 'export KMP_TOPOLOGY_METHOD=cpuinfo GTEST_COLOR=no'
  [ -n "${ZARN_EMU_ENV:-}" ] && echo "export ${ZARN_EMU_ENV}"
  echo 'echo "ZARN-EMU start $(cat /proc/cpuinfo | grep -c avx512f) avx512f-cpus"'
  i=0
  for c in "${cmds[@]}"; do
    echo "echo 'ZARN-EMU run $i: $c'"
    echo "./$c; rc=\$?; echo \"ZARN-EMU rc $i \$rc\""
    echo '[ $rc = 0 ] || dmesg | grep -E "trap|segfault|general protection" | tail -n 5'
    i=$((i + 1))
  done
  echo 'echo ZARN-EMU end; sleep 2; poweroff -f'
} > rootfs/init
chmod +x rootfs/init
(cd rootfs && mknod -m 600 dev/console c 5 1 2>/dev/null || true
 find . | cpio -o -H newc 2>/dev/null) | gzip -1 > iso/initrd.gz

cp kernel/boot/vmlinuz-* iso/vmlinuz
cp /usr/lib/ISOLINUX/isolinux.bin /usr/lib/syslinux/modules/bios/ldlinux.c32 iso/isolinux/
# The emulator's compacted-XSAVE sizes disagree with the kernel's, which would
# then turn XSAVE (and with it AVX and AVX-512) off: keep the standard format.
cat > iso/isolinux/isolinux.cfg <<'EOF'
DEFAULT zarn
PROMPT 0
TIMEOUT 0
LABEL zarn
  KERNEL /vmlinuz
  APPEND initrd=/initrd.gz console=ttyS0,115200 quiet loglevel=3 mitigations=off clearcpuid=xsaves,xsavec panic=-1
EOF
xorriso -as mkisofs -quiet -o zarn.iso -b isolinux/isolinux.bin -c isolinux/boot.cat \
        -no-emul-boot -boot-load-size 4 -boot-info-table iso 2>/dev/null

size_mb=$(( $(du -sb rootfs | cut -f1) / 1048576 ))
megs=$(( 1024 + 3 * size_mb ))
cat > bochsrc <<EOF
megs: $megs
cpu: model=corei7_skylake_x, count=1, ips=200000000, reset_on_triple_fault=0
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest
ata0-master: type=cdrom, path=zarn.iso, status=inserted
boot: cdrom
com1: enabled=1, mode=file, dev=serial.out
display_library: rfb, options="timeout=0"
sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy
log: bochs.log
clock: sync=none, time0=local
panic: action=fatal
error: action=ignore
info: action=ignore
debug: action=ignore
EOF
printf 'c\nquit\n' > debugger.rc
rm -f serial.out
: > serial.out
echo "emu: booting ${#cmds[@]} program(s), initramfs ${size_mb} MiB"
start=$(date +%s)
timeout "$TIMEOUT" bochs -q -f bochsrc -rc debugger.rc >bochs.stdout 2>&1 </dev/null &
emu=$!
tail -n +1 -f serial.out --pid=$emu &
tailer=$!
emu_rc=0; wait $emu || emu_rc=$?
sleep 0.2; kill $tailer 2>/dev/null || true; wait $tailer 2>/dev/null || true
echo "emu: emulator ran $(( $(date +%s) - start )) s"

status=0
# (the emulator leaves with status 1 when the guest powers off)
grep -q '^ZARN-EMU end' serial.out ||
  { echo "emu: the run did not finish (emulator status $emu_rc: timeout or crash)" >&2; status=1; }
for ((i = 0; i < ${#cmds[@]}; i++)); do
  rc="$(sed -n "s/^ZARN-EMU rc $i \([0-9]*\).*/\1/p" serial.out | tr -d '\r')"
  if [ "$rc" != "0" ]; then
    echo "emu: FAILED (${rc:-no exit status}): ${cmds[$i]}" >&2; status=1
  fi
done
grep -q 'ZARN-EMU start [1-9]' serial.out || { echo "emu: the guest saw no AVX-512" >&2; status=1; }
exit $status
