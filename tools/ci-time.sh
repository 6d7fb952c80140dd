#!/usr/bin/env bash
# Times what CI does on a machine of CORES cores: a clean clone of this checkout's HEAD beside
# the shared folder, `.ci/run` pinned to the first CORES processors with the compiler cache off,
# then the time of each phase (install, each configure and build, each test run) and the whole.
#   tools/ci-time.sh CORES [log file]
# The clone is removed afterwards; its log is kept (default: ci-time-CORES.log in the checkout's
# build folder, the checkout's own: never in a shared folder such as /tmp, where others can plant a
# link for root to follow), and beside it each build's ninja log and each test run's CTest cost data.
set -euo pipefail

cores=${1:?usage: tools/ci-time.sh CORES [log file]}
[[ $cores =~ ^[1-9][0-9]*$ ]] || { echo "ci-time: CORES must be a whole number" >&2; exit 2; }
have=$(nproc --all)
[ "$cores" -le "$have" ] || { echo "ci-time: only $have processors here" >&2; exit 2; }
src=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
if [ -n "${2:-}" ]; then
  log=$2
else
  mkdir -p "$src/build"
  log=$src/build/ci-time-$cores.log
fi
# Beside the checkout, so that the tests find ../shared as CI does.
clone=$(mktemp -d "$(dirname "$src")/ci-time.XXXXXX")
# Readable by the unprivileged users the test peers run as (mktemp makes it 0700).
chmod 755 "$clone"
# What each build step and test took is kept beside the log, for finding where the time goes.
# (.ci/run builds the sanitizer build beside the clone, outside its source tree)
keep() {
  for b in build-test build-test-rel; do
    d=$clone/$b
    [ $b = build-test ] && d=$clone-build-test
    [ -f "$d/.ninja_log" ] && cp "$d/.ninja_log" "$log.$b.ninja_log"
    [ -f "$d/Testing/Temporary/CTestCostData.txt" ] && cp "$d/Testing/Temporary/CTestCostData.txt" "$log.$b.ctest-cost"
  done
  rm -rf "$clone" "$clone-build-test"
}
trap keep EXIT
git clone -q --no-hardlinks "$src" "$clone"
echo "ci-time: $(git -C "$clone" log -1 --format='%h %s') on processors 0-$((cores - 1)), no compiler cache"

start=$(date +%s)
set +e
( cd "$clone" && CI=true CCACHE_DISABLE=1 taskset -c "0-$((cores - 1))" bash .ci/run ) >"$log" 2>&1
rc=$?
set -e
total=$(( $(date +%s) - start ))

# The phases print "phase: <name> <seconds> s" lines (Makefile, .ci/run).
grep -E '^phase: ' "$log" | sed 's/^phase: /  /' || true
printf '  whole run %d s (%d min %02d s), exit %d; log %s\n' "$total" $((total / 60)) $((total % 60)) "$rc" "$log"
grep -E '^[0-9]+% tests passed|tests passed, ' "$log" | sed 's/^/  /' || true
exit $rc
