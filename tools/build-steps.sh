#!/usr/bin/env bash
# The number of steps a build in a Ninja build folder has left, as `make build` tells it before it
# builds. The folder's configuration is first brought up to date (the globbed source folders are
# looked at again, and CMake runs again when they or a CMake file changed); then the steps are
# counted in a dry run of the folder's manifest read through an include. A dry run of the manifest
# itself foresees its re-check and CMake's run as two steps every time, since it cannot learn that
# they changed nothing, and counts nothing else: a build with nothing to do was two steps.
#   tools/build-steps.sh <build folder>
set -euo pipefail

build=${1:?build folder}
if ! out=$(ninja -C "$build" build.ninja 2>&1); then
  echo "$out" >&2
  exit 1
fi
echo 'include build.ninja' | ninja -C "$build" -f /dev/stdin -n | grep -c '^\[' || true
