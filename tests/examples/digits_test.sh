#!/usr/bin/env bash
# digits_test.sh <java> <class path> <library folder> <fixture.csv.gz>:
# the digits example trains on a small fixture (both implementations reach
# the accuracy asked for), and bad input ends it with a message naming the
# file (and line) and exit status 2.
set -uo pipefail
JAVA="$1"; CP="$2"; LIB="$3"; FIXTURE="$4"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
run() { "$JAVA" -Xcheck:jni -Djava.library.path="$LIB" -cp "$CP" DigitsNet "$@"; }
fail=0

out="$(run --epochs 15 --min-accuracy 90 "$FIXTURE" 2>&1)"; status=$?
echo "$out"
# Here-strings, not pipes: with pipefail, "echo | grep -q" fails whenever
# grep stops reading before echo has written everything.
if [ $status -ne 0 ] || ! grep -q "speed-up" <<< "$out" || ! grep -q ": OK$" <<< "$out"; then
  echo "FAIL: training on the fixture (status $status)"; fail=1
fi

# Bad input: a file made from the fixture's first lines, edited.
zcat "$FIXTURE" | head -n 30 > "$TMP/good.csv"
bad() {  # name, expected message piece, file
  local name="$1" want="$2" file="$3" out status
  out="$(run "$file" 2>&1)"; status=$?
  if [ $status -ne 2 ] || ! grep -qF -- "$want" <<< "$out"; then
    echo "FAIL: $name: status $status, output: $out (expected status 2 and '$want')"; fail=1
  else
    echo "ok: $name: $out"
  fi
}
mk() {  # name, sed program: a gzip file of the edited lines
  sed "$2" "$TMP/good.csv" | gzip -c > "$TMP/$1.csv.gz"; echo "$TMP/$1.csv.gz"
}
bad "missing file" "$TMP/none.csv.gz: no such file" "$TMP/none.csv.gz"
mkdir "$TMP/folder.csv.gz"
bad "unreadable (a folder)" "$TMP/folder.csv.gz: cannot be read" "$TMP/folder.csv.gz"
cp "$TMP/good.csv" "$TMP/plain.csv.gz"
bad "not compressed" "$TMP/plain.csv.gz: cannot be read as gzip-compressed CSV" "$TMP/plain.csv.gz"
head -c 300 "$FIXTURE" > "$TMP/cut.csv.gz"
bad "cut short" "$TMP/cut.csv.gz: cannot be read as gzip-compressed CSV" "$TMP/cut.csv.gz"
f="$(mk value '3s/^[0-9]*,/x7,/')";        bad "malformed value" "$f:3: column 1: 'x7' is not a number" "$f"
f="$(mk columns '2s/,[0-9]*$//')";         bad "too few columns" "$f:2: 64 columns, expected 65" "$f"
f="$(mk extra '5s/$/,1/')";                bad "too many columns" "$f:5: 66 columns, expected 65" "$f"
f="$(mk digit '4s/[0-9]*$/10/')";          bad "digit out of range" "$f:4: column 65: digit 10 is not one of 0 to 9" "$f"
f="$(mk pixel '6s/^[0-9]*,/17,/')";        bad "pixel out of range" "$f:6: column 1: pixel value 17 outside 0 to 16" "$f"
f="$(mk nan '7s/^[0-9]*,/NaN,/')";         bad "not a finite number" "$f:7: column 1: 'NaN' is not a number" "$f"
f="$(mk few '11,$d')";                     bad "too few images" "$f: 10 images, at least 20 needed" "$f"
exit $fail
