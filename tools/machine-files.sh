#!/usr/bin/env bash
# The machine's shared files that no test may change: the device files the programs and tests
# read and write, and the folder every temporary folder lies in.
#   machine-files.sh note <file>      writes their mode, owner, type and device numbers to <file>
#   machine-files.sh compare <file>   compares them with <file>; names each change and fails
# A before-and-after guard: it sees what the tests left, not what they did meanwhile. A change put
# back before the tests end (a mode set and set again, a node removed and made again as it was)
# passes it; only a test's own care keeps such changes out.
# MV_MACHINE_FILES (names separated by spaces) replaces the list, for the guard's own test.
set -uo pipefail
if [ -n "${MV_MACHINE_FILES:-}" ]; then read -r -a FILES <<<"$MV_MACHINE_FILES"
else FILES=(/dev/null /dev/zero /dev/full /dev/random /dev/urandom /dev/tty /tmp); fi

state() {
  local f
  for f in "${FILES[@]}"; do
    # the file itself, never what a link there points at; a device node by its numbers too, so
    # that one made again for another device is seen
    if [ -c "$f" ] && [ ! -L "$f" ] || [ -b "$f" ] && [ ! -L "$f" ]; then
      stat -c '%n mode %a owner %U:%G type %F device %Hr,%Lr' -- "$f"
    elif [ -e "$f" ] || [ -L "$f" ]; then stat -c '%n mode %a owner %U:%G type %F' -- "$f"
    else echo "$f missing"; fi
  done
}

case "${1:-}:${2:-}" in
  note:?*) state >"$2" ;;
  compare:?*)
    [ -f "$2" ] || { echo "machine-files: no notes in $2" >&2; exit 2; }
    # notes that lost their lines (an emptied or cut file) compare nothing: each file must be noted
    [ -s "$2" ] || { echo "machine-files: the notes in $2 are empty" >&2; exit 2; }
    now=$(state)
    changed=0
    for f in "${FILES[@]}"; do
      before=$(awk -v f="$f" '$1 == f { print; exit }' "$2")
      after=$(awk -v f="$f" '$1 == f { print; exit }' <<<"$now")
      if [ -z "$before" ]; then
        echo "machine-files: $f is not in the notes $2"
        changed=1
      elif [ "$before" != "$after" ]; then
        echo "machine-files: $f changed during the tests: before: ${before#"$f "}; after: ${after#"$f "}"
        changed=1
      fi
    done
    [ $changed -eq 0 ] || exit 1 ;;
  *) echo "usage: $0 note|compare <file>" >&2; exit 2 ;;
esac
