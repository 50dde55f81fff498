#!/usr/bin/env bash
# scripts/build.sh <build-dir> [extra cmake args...]: configure and build.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$1"; shift
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "$@"
cmake --build "$BUILD" -j"$(nproc)"
