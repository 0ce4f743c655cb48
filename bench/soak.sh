#!/bin/bash
# The real program headless at its real interval for a while (10 minutes by
# default), over the example sysfs tree, in a fresh directory: log lines
# against elapsed seconds, and resident memory and open descriptors sampled
# every minute. Not part of the test suite.
#
#   bench/soak.sh [seconds] [binary]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
binary=$(realpath "${2:-$here/build/kalorvik}")
sysfs=${KALORVIK_SYSFS_ROOT:-$here/examples/sysfs}

[ -x "$binary" ] || { echo "soak: no program at $binary (build it first)" >&2; exit 2; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/kalorvik-soak-XXXXXX")
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM

cd "$dir"
(
  # Only 0-2 passed on, so the descriptor count is the program's own.
  for fd in /proc/self/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null || true
  done
  exec env -u DISPLAY KALORVIK_SYSFS_ROOT="$sysfs" "$binary" >stdout.txt 2>stderr.txt </dev/null
) &
pid=$!
start=$(date +%s)

field() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status"; }
sample() {
  now=$(date +%s)
  lines=$(cat kalor.log 2>/dev/null | wc -l)
  printf '%6d s  %6d lines  VmRSS %5s kB  VmHWM %5s kB  fds %s\n' \
    $((now - start)) "$lines" "$(field VmRSS)" "$(field VmHWM)" "$(ls "/proc/$pid/fd" | wc -l)"
}

sleep 1
sample
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  step=$((seconds - elapsed)); [ "$step" -gt 60 ] && step=60
  sleep "$step"
  elapsed=$((elapsed + step))
  kill -0 "$pid" 2>/dev/null || { echo "soak: the program ended early" >&2; exit 1; }
  sample
done

ticks_expected=$(( $(date +%s) - start ))
kill -TERM "$pid"
status=0; wait "$pid" || status=$?
lines=$(wc -l <kalor.log)
torn=$(awk 'substr($0, length($0)) != "\r"' kalor.log | wc -l)
echo "exit status $status; $lines log lines over ${ticks_expected} s; lines without CR LF: $torn"
