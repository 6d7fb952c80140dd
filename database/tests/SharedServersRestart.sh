#!/usr/bin/env bash
# Shared test servers started right after an earlier run ended stay up: the earlier run's watcher,
# which ends its servers once its owner is gone, leaves the next run's servers alone.
#   SharedServersRestart.sh <tools/sqlservers.sh>
set -euo pipefail
script=${1:?usage: SharedServersRestart.sh <sqlservers.sh>}
dir=$(mktemp -d)
file=$dir/servers.conn
owner1= owner2=
cleanup() {
  for p in $owner1 $owner2; do kill "$p" 2>/dev/null || true; done
  "$script" shared-stop "$file" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

sleep 600 & owner1=$!
"$script" shared-start "$file" "$owner1" >/dev/null
if grep -q '\.MISSING=' "$file"; then echo "SKIPPED: a server program is missing"; exit 77; fi
"$script" shared-stop "$file"
kill "$owner1"
sleep 600 & owner2=$!
"$script" shared-start "$file" "$owner2" >/dev/null
sleep 3  # the first run's watcher looks once a second
for kind in mariadb postgres; do
  port=$(sed -n "s/^$kind\.PORT=//p" "$file" 2>/dev/null)
  [ -n "$port" ] || { echo "FAILED: the second run's $kind is gone from $file"; exit 1; }
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "FAILED: the second run's $kind no longer answers"; exit 1; }
done
echo "both servers of the second run are up"
