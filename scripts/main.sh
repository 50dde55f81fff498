#!/usr/bin/env bash
# The main job: install, build, and run zarn-info (report, demo, benchmark).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh" "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$ROOT/build/bin/zarn-info" "$@"
