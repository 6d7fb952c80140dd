#!/usr/bin/env bash
# Lists, after all test runs, every test that CTest reported as skipped in each build folder, with
# the cases that skipped in it and their reasons (the lines "mv-test: skipped ..." of the test
# programs' entry point), read from the run's JUnit file (ctest --output-junit, see the Makefile).
for b in "$@"; do
  f=$b/Testing/Temporary/ctest-junit.xml
  [ -s "$f" ] || { echo "== skipped in $b: no record of the run ($f)"; continue; }
  python3 - "$b" "$f" <<'PY'
import sys, xml.etree.ElementTree as ET
build, fn = sys.argv[1], sys.argv[2]
skipped = []
for tc in ET.parse(fn).getroot().iter("testcase"):
    s = tc.find("skipped")
    if s is None:
        continue
    out = tc.findtext("system-out") or ""
    cases = [l[len("mv-test: skipped "):] for l in out.splitlines() if l.startswith("mv-test: skipped ")]
    skipped.append((tc.get("name"), s.get("message") or "", cases))
print(f"== skipped in {build}: {len(skipped) or 'none'}")
for name, why, cases in skipped:
    print(f"  {name} ({why})")
    for c in cases:
        print(f"    {c[:300]}")
PY
done
