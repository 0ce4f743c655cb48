#!/bin/bash
# What the running program costs: build/kalorvik for 30 seconds (or $1) at
# its default interval, headless and then under an Xvfb of its own, over a
# sysfs tree (examples/sysfs unless KALORVIK_SYSFS_ROOT is set). Reports CPU
# seconds used, peak resident memory (VmHWM), open descriptors and
# voluntary context switches (wake-ups) per second, from /proc/<pid>.
#
#   bench/footprint.sh [seconds] [binary]
#
# FOOTPRINT_MODES="x11" (or "headless") runs only that mode.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
[ "$seconds" -gt 5 ] || { echo "footprint: run for more than 5 seconds" >&2; exit 2; }
binary=$(realpath "${2:-$here/build/kalorvik}")
sysfs=${KALORVIK_SYSFS_ROOT:-$here/examples/sysfs}
[ -x "$binary" ] || { echo "footprint: no program at $binary (build it first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kalorvik-footprint-XXXXXX")
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

field() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

# Runs the program in a fresh directory with no descriptors but 0-2 and
# prints one line of figures.
measure() {
  local mode=$1 display=$2 dir="$work/$1"
  mkdir -p "$dir"
  (
    cd "$dir"
    for fd in /proc/self/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null || true
    done
    if [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi
    export KALORVIK_SYSFS_ROOT=$sysfs
    exec "$binary" >stdout.txt 2>stderr.txt </dev/null
  ) &
  local pid=$!
  # Start-up (connecting, the first placement) costs a few wake-ups once;
  # the rate after it is what the program costs while it runs.
  local settle=5
  sleep "$settle"
  local vol0; vol0=$(field "$pid" voluntary_ctxt_switches)
  sleep $((seconds - settle))
  if ! kill -0 "$pid" 2>/dev/null; then echo "footprint: the program ended early ($mode)" >&2; exit 1; fi
  local tck; tck=$(getconf CLK_TCK)
  local stat; stat=$(sed 's/.*) //' "/proc/$pid/stat")
  local utime stime; utime=$(echo "$stat" | awk '{print $12}'); stime=$(echo "$stat" | awk '{print $13}')
  local hwm vol nonvol fds
  hwm=$(field "$pid" VmHWM)
  vol=$(field "$pid" voluntary_ctxt_switches)
  nonvol=$(field "$pid" nonvoluntary_ctxt_switches)
  fds=$(ls "/proc/$pid/fd" | wc -l)
  kill -TERM "$pid"; wait "$pid" || true
  local lines; lines=$(wc -l <"$dir/kalor.log")
  awk -v m="$mode" -v s="$seconds" -v u="$utime" -v st="$stime" -v t="$tck" -v h="$hwm" -v f="$fds" \
      -v v="$vol" -v v0="$vol0" -v w="$settle" -v n="$nonvol" -v l="$lines" 'BEGIN {
    printf "%-9s %3d s  CPU %.2f s (user %.2f, system %.2f)  VmHWM %d kB  fds %d  wake-ups %.2f/s (%.2f/s after the first %d s; involuntary %d)  log lines %d\n",
      m, s, (u + st) / t, u / t, st / t, h, f, v / s, (v - v0) / (s - w), w, n, l }'
}

modes=${FOOTPRINT_MODES:-headless x11}
echo "$(lscpu | awk -F: '/^Model name/ {gsub(/^ +/, "", $2); print $2}'), $(nproc) cores; $binary"
[[ " $modes " == *" headless "* ]] && measure headless ""

if [[ " $modes " != *" x11 "* ]]; then
  :
elif command -v Xvfb >/dev/null; then
  source "$here/bench/xvfb.sh"
  start_xvfb "$work"
  measure x11 "$display"
else
  echo "footprint: no Xvfb, x11 skipped" >&2
fi
