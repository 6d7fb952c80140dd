#!/usr/bin/env bash
# The configurations of `make run` / `make build` and `make bench` have no test programs: every
# folder's CMake file must still configure there (a test-only call that names a test program broke
# both once, while the test builds passed). Configures each into a scratch folder of its own.
# Arguments: the source folder, the scratch folder.
set -u
src=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
rc=0
check() {
  local name=$1; shift
  if ! cmake -S "$src" -B "$scratch/$name" -G Ninja "$@" > "$scratch/$name.log" 2>&1; then
    echo "the configuration of $name failed:"
    grep -A4 'CMake Error' "$scratch/$name.log" | head -20
    rc=1
  else
    echo "the configuration of $name holds"
  fi
}
check make-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_TESTS=OFF
check make-bench -DCMAKE_BUILD_TYPE=Release -DMV_TESTS=OFF -DMV_BENCH=ON
rm -rf "$scratch"
exit $rc
