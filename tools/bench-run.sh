#!/usr/bin/env bash
# Runs one benchmark program and fails, naming the benchmark, when it prints no new figure for
# BENCH_STALL_SECONDS (default 600): a benchmark that waits for ever (a question nobody answers, a
# peer that never comes) must not keep `make bench` from its end.
#   tools/bench-run.sh PROGRAM [benchmark flags...]
set -uo pipefail
prog=$1
shift
stall=${BENCH_STALL_SECONDS:-600}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# the console reporter prints a benchmark's line when it ends; the first listed one without a
# line is the one that runs
names=$("$prog" "$@" --benchmark_list_tests=true 2>/dev/null) || names=""
"$prog" "$@" > >(tee "$out") 2>&1 &
pid=$!
size=-1
quiet=0
while kill -0 "$pid" 2>/dev/null; do
  sleep 1
  now=$(stat -c %s "$out")
  if [ "$now" -ne "$size" ]; then size=$now; quiet=0; continue; fi
  quiet=$((quiet + 1))
  [ "$quiet" -ge "$stall" ] || continue
  kill -TERM "$pid" 2>/dev/null; sleep 2; kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  running="(not known)"
  while IFS= read -r n; do
    [ -n "$n" ] || continue
    awk -v n="$n " 'index($0, n) == 1 { found = 1 } END { exit !found }' "$out" || { running=$n; break; }
  done <<<"$names"
  echo "make bench: $prog: $running did not end within ${stall} s without a figure; stopped" >&2
  exit 1
done
wait "$pid"
