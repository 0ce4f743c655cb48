#!/bin/bash
# What the running program costs: build/kalorvik for 30 seconds (or $1) at
# its default interval, headless, under an Xvfb of its own and then under a
# headless sway of its own (run as nobody when this runs as root), over a
# sysfs tree (examples/sysfs unless KALORVIK_SYSFS_ROOT is set). Reports CPU
# seconds used (and microseconds per second once settled, from
# /proc/<pid>/schedstat), peak resident memory (VmHWM), open descriptors and
# voluntary context switches (wake-ups) per second, from /proc/<pid>.
#
#   bench/footprint.sh [seconds] [binary]
#
# FOOTPRINT_MODES="x11" (or "headless", "wayland") runs only those modes.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
[ "$seconds" -gt 5 ] || { echo "footprint: run for more than 5 seconds" >&2; exit 2; }
binary=$(realpath "${2:-$here/build/kalorvik}")
sysfs=${KALORVIK_SYSFS_ROOT:-$here/examples/sysfs}
[ -x "$binary" ] || { echo "footprint: no program at $binary (build it first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kalorvik-footprint-XXXXXX")
xvfb=
sway=
run_as=()
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "$sway" ] && kill "$sway" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

field() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

# Runs the program in a fresh directory with no descriptors but 0-2 and
# prints one line of figures.
measure() {
  local mode=$1 display=$2 dir="$work/$1"
  mkdir -p "$dir"
  [ ${#run_as[@]} -eq 0 ] || chown 65534:65534 "$dir"
  (
    cd "$dir"
    for fd in /proc/self/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null || true
    done
    unset KALORVIK_DRIVER WAYLAND_DISPLAY
    if [ "$mode" = wayland ]; then
      unset DISPLAY
      export WAYLAND_DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime
    elif [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi
    export KALORVIK_SYSFS_ROOT=$sysfs
    exec ${run_as[@]+"${run_as[@]}"} "$binary" >stdout.txt 2>stderr.txt </dev/null
  ) &
  local pid=$!
  # Start-up (connecting, the first placement) costs a few wake-ups once;
  # the rate after it is what the program costs while it runs.
  local settle=5
  sleep "$settle"
  local vol0; vol0=$(field "$pid" voluntary_ctxt_switches)
  local ns0; ns0=$(awk '{ print $1 }' "/proc/$pid/schedstat")
  sleep $((seconds - settle))
  local ns1; ns1=$(awk '{ print $1 }' "/proc/$pid/schedstat")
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
      -v v="$vol" -v v0="$vol0" -v w="$settle" -v n="$nonvol" -v l="$lines" -v c0="$ns0" -v c1="$ns1" 'BEGIN {
    printf "%-9s %3d s  CPU %.2f s (user %.2f, system %.2f; %.0f us/s after the first %d s)  VmHWM %d kB  fds %d  wake-ups %.2f/s (%.2f/s after the first %d s; involuntary %d)  log lines %d\n",
      m, s, (u + st) / t, u / t, st / t, (c1 - c0) / 1000 / (s - w), w, h, f, v / s, (v - v0) / (s - w), w, n, l }'
}

modes=${FOOTPRINT_MODES:-headless x11 wayland}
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

# sway refuses root: then it and the program run as nobody.
if [[ " $modes " != *" wayland "* ]]; then
  :
elif command -v sway >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chown 65534:65534 "$work"
  fi
  mkdir -p -m 700 "$work/runtime"
  printf 'xwayland disable\noutput HEADLESS-1 mode 640x480\n' >"$work/sway.conf"
  [ ${#run_as[@]} -eq 0 ] || chown -R 65534:65534 "$work/runtime" "$work/sway.conf"
  (
    unset WAYLAND_DISPLAY DISPLAY SWAYSOCK
    export XDG_RUNTIME_DIR=$work/runtime WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
    exec ${run_as[@]+"${run_as[@]}"} sway -c "$work/sway.conf"
  ) >"$work/sway.log" 2>&1 </dev/null &
  sway=$!
  for _ in $(seq 100); do
    socket=$(find "$work/runtime" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1)
    [ -n "$socket" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] || { echo "footprint: sway did not come up" >&2; cat "$work/sway.log" >&2; exit 1; }
  measure wayland "$socket"
  # The driver really was the wayland one.
  grep -q "without a window" "$work/wayland/stderr.txt" && { echo "footprint: ran headless under sway" >&2; exit 1; }
else
  echo "footprint: no sway, wayland skipped" >&2
fi
