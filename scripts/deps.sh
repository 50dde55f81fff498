#!/usr/bin/env bash
# Installs what building, testing and benchmarking need on Debian 12, or the
# packages named on the command line instead.
# Idempotent: packages already present are not fetched again.
set -euo pipefail
PKGS=(clang-14 libomp-14-dev libclang-rt-14-dev cmake ninja-build
      libgtest-dev libmpfr-dev libgmp-dev openjdk-17-jdk-headless
      libopenblas0-pthread libopenblas-pthread-dev libblis-dev libsleef-dev
      binutils gcc g++ pkg-config gnuplot-nox)
(($#)) && PKGS=("$@")
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
