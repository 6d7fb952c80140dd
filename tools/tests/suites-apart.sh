#!/usr/bin/env bash
# The splitting of a unit test program's suites into CTest tests (cmake/MvTestSuitesAdd.cmake), run by
# ctest on a probe of one suite of two cases: split in two, each part runs one case and passes; split
# in three, the part that gets no case fails, named, and the other two pass with one case each.
#   tools/tests/suites-apart.sh <MvTestSuitesAdd.cmake> <probe program>
set -uo pipefail
script="$1"
probe="$2"
dir=$(mktemp -d)
trap 'rm -rf -- "$dir"' EXIT
fails=0

# split the probe's suite into $1 parts; the ctest output in $dir/out-$1
run() {
  local parts="$1" d="$dir/split$1"
  mkdir -p "$d"
  cat >"$d/CTestTestfile.cmake" <<EOT
set(MV_SUITES_PROGRAM [==[$probe]==])
set(MV_SUITES_FILE [==[$d/probe_suites.cmake]==])
set(MV_SUITES_ENV [==[]==])
set(MV_SUITES_DIR [==[$d]==])
set(MV_SUITES_NAME probe)
set(MV_SUITES_PREFIX [==[]==])
set(MV_SUITES_APART [==[SuitesApartProbe/$parts]==])
set(MV_SUITES_INCLUDE [==[]==])
include([==[$script]==])
EOT
  (cd "$d" && ctest -V) >"$dir/out-$parts" 2>&1
}

# what ctest said of test $2 of the split into $1 parts: "passed", "failed" or "absent"
outcome() {
  local out="$dir/out-$1" name="SuitesApartProbe/$2"
  if grep -Eq "Test +#[0-9]+: $name \.+ +Passed" "$out"; then echo passed
  elif grep -Eq "Test +#[0-9]+: $name \.+.*(Failed|Not Run)" "$out"; then echo failed
  else echo absent; fi
}

expect() {
  local parts="$1" part="$2" want="$3" got
  got=$(outcome "$parts" "$part")
  if [ "$got" = "$want" ]; then
    echo "ok: split in $parts, $part $got"
  else
    echo "FAILED: split in $parts, $part $got, not $want"
    fails=$((fails + 1))
  fi
}

# a part that passed ran exactly one case of the suite
ranOne() {
  local parts="$1" n
  n=$(grep -Ec '^[0-9]+: \[       OK \] SuitesApartProbe\.' "$dir/out-$parts")
  if [ "$n" -eq 2 ]; then echo "ok: split in $parts, each case ran once"
  else echo "FAILED: split in $parts, $n cases ran, not 2"; fails=$((fails + 1)); fi
}

run 2
expect 2 1of2 passed
expect 2 2of2 passed
ranOne 2
run 3
expect 3 1of3 failed
expect 3 2of3 passed
expect 3 3of3 passed
ranOne 3
if grep -q "selects no case" "$dir/out-3"; then echo "ok: the empty part is named"
else echo "FAILED: the empty part did not say it selects no case"; fails=$((fails + 1)); fi
if [ "$fails" -ne 0 ]; then
  echo "--- ctest's output of the split in three:"
  cat "$dir/out-3"
  exit 1
fi
