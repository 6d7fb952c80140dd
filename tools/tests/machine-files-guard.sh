#!/usr/bin/env bash
# The machine-files guard (tools/machine-files.sh) on scratch files of its own: every change of a
# noted file fails the comparison, named (mode, owner, type, a device node made again with other
# numbers, a file gone), and so do notes that were emptied or lost a file's line; files left as
# they were pass. Device nodes need root: without it the run is skipped (77).
set -uo pipefail
guard="$1"
[ "$(id -u)" -eq 0 ] || { echo "skipped: making device nodes needs root"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf -- "$dir"' EXIT
export MV_MACHINE_FILES="$dir/null $dir/tty $dir/folder $dir/plain"
fails=0

fresh() {
  rm -rf -- "$dir/null" "$dir/tty" "$dir/folder" "$dir/plain"
  mknod -m 666 "$dir/null" c 1 3 && mknod -m 666 "$dir/tty" c 5 0 && mkdir -m 1777 "$dir/folder" &&
    : >"$dir/plain" && chmod 644 "$dir/plain" || { echo "FAILED: scratch files not made"; exit 1; }
  bash "$guard" note "$dir/notes"
}

# case name, the change, the words the guard must say ("" for a pass)
check() {
  local name="$1" change="$2" said="$3" out rc
  fresh
  eval "$change"
  out=$(bash "$guard" compare "$dir/notes" 2>&1)
  rc=$?
  if [ -z "$said" ]; then
    [ $rc -eq 0 ] || { echo "FAILED: $name: the guard failed on unchanged files: $out"; fails=$((fails + 1)); }
  elif [ $rc -eq 0 ]; then
    echo "FAILED: $name: the guard passed"; fails=$((fails + 1))
  elif [[ "$out" != *"$said"* ]]; then
    echo "FAILED: $name: the guard did not say \"$said\": $out"; fails=$((fails + 1))
  else
    echo "ok: $name: $out"
  fi
}

check "nothing changed" ":" ""
check "a mode" "chmod 600 '$dir/null'" "$dir/null changed"
check "an owner" "chown 1:1 '$dir/plain'" "$dir/plain changed"
check "sticky bit" "chmod 777 '$dir/folder'" "$dir/folder changed"
check "a node made again for another device" "rm '$dir/null' && mknod -m 666 '$dir/null' c 1 5" "$dir/null changed"
check "a node made again, minor only" "rm '$dir/tty' && mknod -m 666 '$dir/tty' c 5 1" "$dir/tty changed"
check "a character node made again as a block node" "rm '$dir/null' && mknod -m 666 '$dir/null' b 1 3" "$dir/null changed"
check "a node made again as it was" "rm '$dir/null' && mknod -m 666 '$dir/null' c 1 3" ""
check "a file gone" "rm '$dir/plain'" "$dir/plain changed"
check "a file become a link" "rm '$dir/plain' && ln -s /dev/null '$dir/plain'" "$dir/plain changed"
check "the notes emptied" ": >'$dir/notes'" "empty"
check "a file's line lost from the notes" "sed -i '\\|/tty |d' '$dir/notes'" "$dir/tty is not in the notes"
check "no notes" "rm '$dir/notes'" "no notes"
[ $fails -eq 0 ] || { echo "$fails case(s) failed"; exit 1; }
echo "all cases held"
