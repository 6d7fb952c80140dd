#!/usr/bin/env bash
# The machine's shared files that no test may change: the device files the programs and tests
# read and write, and the folder every temporary folder lies in.
#   machine-files.sh note <file>      writes their mode and owner to <file>
#   machine-files.sh compare <file>   compares them with <file>; names each change and fails
set -uo pipefail
FILES=(/dev/null /dev/zero /dev/full /dev/random /dev/urandom /dev/tty /tmp)

state() {
  local f
  for f in "${FILES[@]}"; do
    # the file itself, never what a link there points at
    if [ -e "$f" ] || [ -L "$f" ]; then stat -c '%n mode %a owner %U:%G type %F' -- "$f"
    else echo "$f missing"; fi
  done
}

case "${1:-}:${2:-}" in
  note:?*) state >"$2" ;;
  compare:?*)
    [ -f "$2" ] || { echo "machine-files: no notes in $2" >&2; exit 2; }
    now=$(state)
    changed=0
    while IFS= read -r before; do
      f=${before%% *}
      after=$(grep -m1 -F -- "$f " <<<"$now" || true)
      if [ "$before" != "$after" ]; then
        echo "machine-files: $f changed during the tests: before: ${before#"$f "}; after: ${after#"$f "}"
        changed=1
      fi
    done <"$2"
    [ $changed -eq 0 ] || exit 1 ;;
  *) echo "usage: $0 note|compare <file>" >&2; exit 2 ;;
esac
