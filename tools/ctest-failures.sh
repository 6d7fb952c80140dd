#!/usr/bin/env bash
# Repeats, after all test runs, which tests failed in each build folder and the telling lines of their
# output, so that the last lines of a long CI log say what broke.
for b in "$@"; do
  f=$b/Testing/Temporary/LastTestsFailed.log
  [ -s "$f" ] || continue
  echo "== failed in $b:"
  while IFS=: read -r _ name; do
    echo "  $name"
    awk -v t="$name" '
      $0 ~ /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); inside = ($0 == t); next }
      inside && /^<end of output>/ { inside = 0 }
      inside && /Failure|Expected|Which is|Value of|error|Error|Sanitizer|SUMMARY|Timeout|Exception|SEGV|abort|Abort|FAIL/ {
        if (n++ < 8) print "    " substr($0, 1, 200) }' "$b/Testing/Temporary/LastTest.log"
  done < "$f"
done
