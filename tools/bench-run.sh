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

"$prog" "$@" > >(tee "$out") 2>&1 &
pid=$!
size=-1
quiet=0
# Each second, or at once when the program ends: polled once a second, every program's end waited
# for up to a second more (some 25 s of a `make bench` of 50 programs).
while :; do
  sleep 1 &
  nap=$!
  ended=
  wait -n -p ended "$pid" "$nap"
  rc=$?
  if [ "$ended" = "$pid" ]; then
    kill "$nap" 2>/dev/null
    wait "$nap" 2>/dev/null
    exit "$rc"
  fi
  now=$(stat -c %s "$out")
  if [ "$now" -ne "$size" ]; then size=$now; quiet=0; continue; fi
  quiet=$((quiet + 1))
  [ "$quiet" -ge "$stall" ] || continue
  kill -TERM "$pid" 2>/dev/null; sleep 2; kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # The console reporter prints a benchmark's line when it ends; the first listed one without a
  # line is the one that ran. (listed only now: a second start of every program, its servers'
  # set-up too, for a name that is needed only here)
  names=$("$prog" "$@" --benchmark_list_tests=true 2>/dev/null) || names=""
  running="(not known)"
  while IFS= read -r n; do
    [ -n "$n" ] || continue
    awk -v n="$n " 'index($0, n) == 1 { found = 1 } END { exit !found }' "$out" || { running=$n; break; }
  done <<<"$names"
  echo "make bench: $prog: $running did not end within ${stall} s without a figure; stopped" >&2
  exit 1
done
