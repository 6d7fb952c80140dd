#!/usr/bin/env python3
"""Finds circles among the project's own headers: a header that includes, directly or through
others, a header that includes it back. Each circle is printed with its headers; the exit code is 1
when there is one, 0 otherwise.

    include-circles.py <source root>

Headers are the *.h files below the root (but build folders and hidden ones); an include
`#include "name.h"` is resolved beside the including file first, then by its file name anywhere in
the tree (a name two headers share, and none beside, is left out: it names no one header).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def headers(root):
    found = []
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if not x.startswith(".") and not x.startswith("build")]
        found += [os.path.join(d, f) for f in files if f.endswith(".h")]
    return found


def edges(all_headers):
    by_name = {}
    for h in all_headers:
        by_name.setdefault(os.path.basename(h), []).append(h)
    graph = {}
    for h in all_headers:
        with open(h, encoding="utf-8", errors="replace") as f:
            text = f.read()
        out = []
        for inc in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(h), inc))
            if os.path.isfile(beside) and beside.endswith(".h"):
                out.append(beside)
            elif len(by_name.get(os.path.basename(inc), [])) == 1:
                out.append(by_name[os.path.basename(inc)][0])
        graph[h] = out
    return graph


def circles(graph):
    """Tarjan's strongly connected components of more than one header, or of one that includes itself."""
    index, low, on, stack, result = {}, {}, set(), [], []
    counter = [0]
    sys.setrecursionlimit(100000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph.get(v, []):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1 or v in graph.get(v, []):
                result.append(sorted(comp))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return result


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    graph = edges(headers(root))
    found = circles(graph)
    for comp in found:
        print("include circle: " + " <-> ".join(os.path.relpath(h, root) for h in comp))
    print(f"{len(graph)} headers, {len(found)} include circles")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
