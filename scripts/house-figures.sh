#!/bin/sh
# Figures of the source tree's shape: lines of C++ per folder, and which
# folder includes headers of which (a header name resolved to the folder that
# holds it; the standard, libgd, X11 and GoogleTest headers left out).
# Usage: scripts/house-figures.sh [revision]   (the work tree when none)
set -eu
cd "$(dirname "$0")/.."
rev=${1:-}

files() {
  if [ -n "$rev" ]; then git ls-tree -r --name-only "$rev"; else git ls-files; fi |
    grep -E '\.(cpp|h)$' | grep -E '^(shell|sensor|diagram|log|platform|tests|bench|fuzz|packaging)/'
}
show() { if [ -n "$rev" ]; then git show "$rev:$1"; else cat "$1"; fi; }
folder() {
  case "$1" in
    platform/*/*/*) echo "$1" | cut -d/ -f1-2 ;;
    platform/*) echo "$1" | cut -d/ -f1-2 ;;
    tests/*) echo tests ;;
    *) echo "$1" | cut -d/ -f1 ;;
  esac
}

list=$(files)
echo "== lines of *.cpp and *.h per folder${rev:+ at $rev}"
for f in $list; do printf '%s %s\n' "$(folder "$f")" "$(show "$f" | wc -l)"; done |
  awk '{n[$1] += $2} END {for (d in n) printf "%-20s %6d\n", d, n[d]}' | sort

echo "== includes between folders (from -> to: how many)"
# Header name -> folder; a name held in more than one folder counts for each.
index=$(for f in $list; do case "$f" in *.h) printf '%s %s\n' "$(basename "$f")" "$(folder "$f")" ;; esac; done)
for f in $list; do
  from=$(folder "$f")
  show "$f" | sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' |
    while read -r name; do
      base=$(basename "$name")
      printf '%s\n' "$index" | awk -v n="$base" -v from="$from" '$1 == n && $2 != from {print from " -> " $2}'
    done
done | sort | uniq -c | awk '{printf "%-20s -> %-20s %4d\n", $2, $4, $1}'
