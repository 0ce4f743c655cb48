#!/bin/sh
# Checks the tracked C and C++ sources and headers against the repository's
# .clang-format with clang-format 14 (other versions format differently) and
# prints every file that is not clean. Exit status 0 when all are clean, 1
# when some are not, 2 when clang-format 14 is missing.
# Usage: scripts/check-format.sh [--fix] [file...]
#   --fix    format the files in place instead (the same selection)
#   file...  only these files (still only C and C++ ones, not excluded)
# CLANG_FORMAT names the program, when it is not clang-format-14 or clang-format.
set -eu
cd "$(dirname "$0")/.."

fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi

tool=${CLANG_FORMAT:-}
if [ -z "$tool" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
      tool=$candidate
      break
    fi
  done
fi
version=$( { [ -n "$tool" ] && "$tool" --version 2>/dev/null | head -n 1; } || true)
case "$version" in
  *"clang-format version 14."*) ;;
  *)
    echo "check-format: clang-format 14 is needed (found: ${version:-none}); scripts/install-deps.sh installs it" >&2
    exit 2
    ;;
esac

# C and C++ sources and headers, tracked; fuzz corpora, generated and
# vendored code are not ours to format.
select_files() {
  grep -E '\.(c|cc|cpp|cxx|h|hh|hpp)$' |
    grep -Ev '^fuzz/corpus/|(^|/)(generated|third_party|vendor)/' || true
}
if [ "$#" -gt 0 ]; then
  files=$(printf '%s\n' "$@" | select_files)
else
  files=$(git ls-files | select_files)
fi

total=0
unclean=0
while IFS= read -r f; do
  [ -n "$f" ] || continue
  total=$((total + 1))
  if [ "$fix" -eq 1 ]; then
    "$tool" --style=file -i "$f"
  elif ! "$tool" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "$f"
    unclean=$((unclean + 1))
  fi
done <<EOF
$files
EOF

if [ "$fix" -eq 1 ]; then
  echo "check-format: formatted $total files" >&2
  exit 0
fi
if [ "$unclean" -gt 0 ]; then
  echo "check-format: $unclean of $total files are not clean under .clang-format ($tool --dry-run shows why; scripts/check-format.sh --fix formats them)" >&2
  exit 1
fi
echo "check-format: all $total files are clean" >&2
