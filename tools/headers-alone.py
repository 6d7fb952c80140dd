#!/usr/bin/env python3
"""Compiles every header of the folder libraries alone, as the first and only include of a source,
with its library's own flags (taken from the build's compile_commands.json): a header that
compiles only after another one (a type it uses only declared, an include it takes from its
company) fails, named, with the compiler's first lines.

    headers-alone.py <build folder> <list file> [jobs] [part/parts]

The list file has a line "<library target><TAB><library folder><TAB><folders>" per folder library
(written by CMake), its folders those the build takes its sources from (the library folder and its
sub-folders by subject), joined by "|"; the headers are their *.h, as the build finds them. Every
header below a library folder (but in tests/, fuzz/ and the folders of other libraries) must be
among them: one the check would not try fails it, named. Only the syntax is checked
(-fsyntax-only): each header is parsed once, with nothing written, `jobs` compilers at a time.
With part/parts (1/4, 2/4 ...) a run takes every parts-th header from the part-th on, so that
several CTest tests share the work; the first also checks that no header is left out.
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
                       capture_output=True, text=True)
    return header, p.returncode, (p.stdout + p.stderr)


def read_libraries(listing):
    """(target, library folder, [its source folders]) per line of the list file."""
    libraries = []
    with open(listing) as f:
        for line in f:
            if not line.strip():
                continue
            target, root, folders = line.rstrip("\n").split("\t")
            libraries.append((target, os.path.realpath(root), [os.path.realpath(d) for d in folders.split("|") if d]))
    return libraries


def headers_in(folder):
    return sorted(os.path.join(folder, h) for h in os.listdir(folder) if h.endswith(".h"))


def left_out(libraries, tried):
    """Headers below a library folder that no library's source folders hold."""
    roots = {root for _, root, _ in libraries}
    missing = []
    for _, root, _ in libraries:
        for here, dirs, files in os.walk(root):
            # the tests' and fuzz targets' own headers, and other libraries below this one
            dirs[:] = sorted(d for d in dirs if d not in ("tests", "fuzz") and os.path.join(here, d) not in roots)
            missing += [os.path.join(here, f) for f in sorted(files) if f.endswith(".h")
                        and os.path.join(here, f) not in tried]
    return missing


def main():
    build, listing = sys.argv[1], sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    part, parts = (int(x) for x in (sys.argv[4] if len(sys.argv) > 4 else "1/1").split("/"))
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    libraries = read_libraries(listing)
    work, unknown = [], []
    for target, _, folders in libraries:
        headers = [h for d in folders if os.path.isdir(d) for h in headers_in(d)]
        if not headers:
            continue
        directory, flags = library_flags(commands, target)
        if flags is None:
            unknown.append(target)
            continue
        work += [(directory, flags, h) for h in headers]
    total = len(work)
    missing = left_out(libraries, {h for _, _, h in work}) if part == 1 else []
    mine = work[part - 1::parts]
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for header, rc, text in pool.map(lambda w: check(*w), mine):
            if rc != 0:
                failed.append(header)
                print("FAILED: %s does not compile alone:" % header)
                for l in text.splitlines()[:15]:
                    print("    " + l)
    for t in unknown:
        print("FAILED: no compile command of %s in %s/compile_commands.json" % (t, build))
    for h in missing:
        print("FAILED: %s is a library header that the check does not try (not in a folder the build "
              "takes sources from)" % h)
    print("%d of the %d library header(s) compiled alone (part %d of %d), %d failed; %d left out"
          % (len(mine), total, part, parts, len(failed), len(missing)))
    return 1 if failed or unknown or missing or not mine else 0


if __name__ == "__main__":
    sys.exit(main())
