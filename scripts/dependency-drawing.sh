#!/usr/bin/env bash
# Prints the libraries' dependency drawing (a Mermaid graph) from a configured build folder:
#   bash scripts/dependency-drawing.sh [build]
# Edges implied by a longer path are left out; private links are dotted.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake --graphviz=deps.dot "$build" >/dev/null)
python3 - "$work/deps.dot" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
nodes = {m[0]: m[1] for m in re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text)}
edges = {}
for a, b, style in re.findall(r'"(node\d+)" -> "(node\d+)"(?: \[ style = (\w+))?', text):
    a, b = nodes[a], nodes[b]
    if a.startswith("zevor_") and b.startswith("zevor_"):
        edges.setdefault(a, {})[b] = style == "dotted"
def reach(start, skip):
    seen, todo = set(), [n for n in edges.get(start, {}) if n != skip]
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(edges.get(n, {}))
    return seen
libs = sorted({n for n in nodes.values() if n.startswith("zevor_")})
print("```mermaid")
print("graph BT")
for lib in libs:
    short = lib[len("zevor_"):]
    print(f"  {short}[{lib}]")
for a in libs:
    for b, private in sorted(edges.get(a, {}).items()):
        if b in reach(a, b):
            continue  # already reached through another library
        arrow = "-.->" if private else "-->"
        print(f"  {a[6:]} {arrow} {b[6:]}")
print("```")
PY
