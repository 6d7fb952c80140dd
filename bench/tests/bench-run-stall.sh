#!/usr/bin/env bash
# The benchmark runner stops a program whose benchmark prints no figure in time and names that
# benchmark; a program that ends passes as it ends.
set -uo pipefail
runner=$1
prog=$2
err=$(mktemp)
trap 'rm -f "$err"' EXIT
fail() { echo "FAIL: $*"; cat "$err"; exit 1; }

BENCH_STALL_SECONDS=3 timeout 60 bash "$runner" "$prog" --benchmark_filter='^BM_Ends$' >/dev/null 2>"$err" ||
  fail "a program that ends failed"
t0=$(date +%s)
BENCH_STALL_SECONDS=3 timeout 60 bash "$runner" "$prog" >/dev/null 2>"$err"
rc=$?
[ $rc -eq 1 ] || fail "a program that hangs ended with $rc, not 1"
grep -Eq "BM_WaitsForEver[^ ]* did not end within 3 s" "$err" || fail "the hanging benchmark is not named"
grep -q "BM_Ends did not" "$err" && fail "the finished benchmark is named"
pgrep -x "$(basename "$prog" | cut -c1-15)" >/dev/null && fail "the program still runs"
echo "stopped after $(( $(date +%s) - t0 )) s, named: $(cat "$err")"
