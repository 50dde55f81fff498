#!/usr/bin/env bash
# Installs what building, testing and benchmarking need on Debian 12, or the
# packages named on the command line instead.
# Idempotent: packages already present are not fetched again.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PKGS=(clang-14 libomp-14-dev libclang-rt-14-dev cmake ninja-build
      libgtest-dev libmpfr-dev libgmp-dev openjdk-17-jdk-headless
      libopenblas0-pthread libopenblas-pthread-dev libblis-dev libsleef-dev
      binutils gcc g++ pkg-config gnuplot-nox)
explicit=$#
(($#)) && PKGS=("$@")
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
if ((${#missing[@]})); then
  $SUDO apt-get update -qq
  updated=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The OpenMP runtime the libraries link and ship (cmake/ZarnOpenMP.cmake):
# LLVM 16's libomp, unpacked from Debian's package into .deps/, because the
# package cannot be installed beside clang-14's own runtime (they conflict).
rt="$ROOT/.deps/libomp5-16"
if ((! explicit)) && [ ! -e "$rt/usr/lib/llvm-16/lib/libomp.so.5" ]; then
  dl="$(mktemp -d)" # mode 700: nobody else can put a package in it
  # run as root, apt downloads as its sandbox user: hand it the folder
  # rather than opening it to everyone
  [ "$(id -u)" -eq 0 ] && id -u _apt > /dev/null 2>&1 && chown _apt "$dl"
  if ! (cd "$dl" && apt-get download -qq libomp5-16 2>/dev/null); then
    ((updated)) || $SUDO apt-get update -qq || true
    (cd "$dl" && apt-get download -qq libomp5-16) || true
  fi
  if ls "$dl"/libomp5-16_*.deb > /dev/null 2>&1; then
    mkdir -p "$ROOT/.deps" && rm -rf "$rt.part" && dpkg-deb -x "$dl"/libomp5-16_*.deb "$rt.part" &&
      rm -rf "$rt" && mv "$rt.part" "$rt"
  else
    echo "deps.sh: could not fetch libomp5-16; the build will use clang-14's OpenMP runtime" >&2
  fi
  rm -rf "$dl"
fi
