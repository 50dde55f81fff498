#!/usr/bin/env bash
# scripts/digits_data.sh <folder>: puts the 8x8 handwritten digits set
# (1,797 images) that Debian ships in python3-sklearn into
# <folder>/digits.csv.gz, taken from the package file (apt-get download and
# dpkg -x; nothing is installed).  Does nothing when the file is there.
set -euo pipefail
DEST="$1"
OUT="$DEST/digits.csv.gz"
[ -s "$OUT" ] && exit 0
mkdir -p "$DEST"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
chmod 755 "$TMP"   # apt's download user may write there
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
if ! (cd "$TMP" && apt-get download -qq python3-sklearn) 2>/dev/null; then
  $SUDO apt-get update -qq
  (cd "$TMP" && apt-get download -qq python3-sklearn)
fi
dpkg -x "$TMP"/python3-sklearn_*.deb "$TMP/x"
src="$(find "$TMP/x" -path '*sklearn/datasets/data/digits.csv.gz' | head -n1)"
[ -n "$src" ] || { echo "digits.csv.gz not found in python3-sklearn" >&2; exit 1; }
cp "$src" "$OUT.part" && mv "$OUT.part" "$OUT"
