#!/usr/bin/env python3
"""Compiles every header of the folder libraries alone, as the first and only include of a source,
with its library's own flags (taken from the build's compile_commands.json): a header that
compiles only after another one (a type it uses only declared, an include it takes from its
company) fails, named, with the compiler's first lines.

    headers-alone.py <build folder> <list file> [jobs]

The list file has a line "<library target><TAB><source folder>" per folder library (written by
CMake); the headers are the folder's *.h. Only the syntax is checked (-fsyntax-only): each header
is parsed once, with nothing written. The compilers run at a low priority, so the check can run
beside the other tests on their idle processor time.
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def library_flags(commands, target):
    """The compiler and flags of one of the library's own sources, without its input and output."""
    marker = "/CMakeFiles/" + target + ".dir/"
    for e in commands:
        out = e.get("output", "")
        if marker not in "/" + out and marker not in e.get("file", ""):
            continue
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        flags, skip = [], False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ("-o", "-c", "-MF", "-MT", "-MQ", "-include", "-include-pch"):
                skip = True  # (its argument: a file of the build)
                continue
            if a in ("-MD", "-MMD", "-Winvalid-pch") or a == e["file"]:
                continue
            flags.append(a)
        return e["directory"], flags
    return None, None


def check(directory, flags, header):
    src = '#include "%s"\n' % header
    p = subprocess.run(flags + ["-fsyntax-only", "-x", "c++", "-"], input=src, cwd=directory,
                       capture_output=True, text=True, preexec_fn=lambda: os.nice(10))
    return header, p.returncode, (p.stdout + p.stderr)


def main():
    build, listing = sys.argv[1], sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    work, unknown = [], []
    with open(listing) as f:
        for line in f:
            if not line.strip():
                continue
            target, folder = line.rstrip("\n").split("\t")
            headers = sorted(os.path.join(folder, h) for h in os.listdir(folder) if h.endswith(".h"))
            if not headers:
                continue
            directory, flags = library_flags(commands, target)
            if flags is None:
                unknown.append(target)
                continue
            work += [(directory, flags, h) for h in headers]
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for header, rc, text in pool.map(lambda w: check(*w), work):
            if rc != 0:
                failed.append(header)
                print("FAILED: %s does not compile alone:" % header)
                for l in text.splitlines()[:15]:
                    print("    " + l)
    for t in unknown:
        print("FAILED: no compile command of %s in %s/compile_commands.json" % (t, build))
    print("%d header(s) compiled alone, %d failed" % (len(work), len(failed)))
    return 1 if failed or unknown or not work else 0


if __name__ == "__main__":
    sys.exit(main())
