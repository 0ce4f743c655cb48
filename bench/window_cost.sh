#!/bin/bash
# What the program costs to run, against a floor of its own kind: the given
# programs (build/kalorvik unless named) and bench's floor_program side by
# side in one run, each program with a floor under an Xvfb of their own (two
# programs' windows at one place would expose each other on every raise),
# then all headless, over a sysfs tree
# (examples/sysfs unless KALORVIK_SYSFS_ROOT is set). CPU per second is read
# from /proc/<pid>/schedstat (nanoseconds on the CPU) after a settling time,
# peak resident memory from VmHWM in /proc/<pid>/status at the end.
# With WINDOW_COST_CALLGRIND=1 it then runs each program under callgrind in
# the Xvfb and reports the instructions per tick (in ClientWndProc) and those
# in X11Driver::Present.
#
#   bench/window_cost.sh [seconds] [program...]
#   FLOOR=build-bench/bench/floor_program (the default)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
[ "$seconds" -gt 10 ] || { echo "window_cost: run for more than 10 seconds" >&2; exit 2; }
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$here/build/kalorvik")
floor=$(realpath "${FLOOR:-$here/build-bench/bench/floor_program}")
sysfs=$(realpath "${KALORVIK_SYSFS_ROOT:-$here/examples/sysfs}")
zone="$sysfs/class/thermal/thermal_zone0"
[ -x "$floor" ] || { echo "window_cost: no floor program at $floor (make bench builds it)" >&2; exit 2; }
for i in "${!programs[@]}"; do programs[$i]=$(realpath "${programs[$i]}"); done
for p in "${programs[@]}"; do [ -x "$p" ] || { echo "window_cost: no program at $p" >&2; exit 2; }; done
command -v Xvfb >/dev/null || { echo "window_cost: needs Xvfb" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kalorvik-cost-XXXXXX")
xvfb=
cleanup() { [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

source "$here/bench/xvfb.sh"
xvfbs=()
displays=()
for i in "${!programs[@]}"; do
  mkdir -p "$work/xvfb-$i"
  start_xvfb "$work/xvfb-$i"
  xvfbs+=("$xvfb")
  displays+=("$display")
done
xvfb="${xvfbs[*]}"

oncpu() { awk '{ print $1 }' "/proc/$1/schedstat"; }

# Starts every program and the floor at once in directories of their own;
# prints microseconds of CPU per second for each after the settling time.
side_by_side() {
  local mode=$1 settle=5 i=0 pids=() names=() starts=() runs=() on=()
  for j in "${!programs[@]}"; do
    runs+=("${programs[$j]}" "$floor")
    on+=("${displays[$j]}" "${displays[$j]}")
  done
  [ "$mode" = x11 ] || { runs=("${programs[@]}" "$floor"); on=(); }
  for p in "${runs[@]}"; do
    local dir="$work/$mode-$i"
    mkdir -p "$dir"
    (
      cd "$dir"
      unset KALORVIK_DRIVER
      if [ "$mode" = x11 ]; then export DISPLAY=${on[$i]}; else unset DISPLAY; fi
      export KALORVIK_SYSFS_ROOT=$sysfs
      if [ "$p" = "$floor" ]; then exec "$p" "$zone"; else exec "$p"; fi
    ) >"$work/$mode-$i.out" 2>"$work/$mode-$i.err" </dev/null &
    pids+=($!)
    names+=("$p${on[$i]:+ on ${on[$i]}}")
    i=$((i + 1))
  done
  sleep "$settle"
  for pid in "${pids[@]}"; do starts+=("$(oncpu "$pid")"); done
  sleep $((seconds - settle))
  for i in "${!pids[@]}"; do
    local end; end=$(oncpu "${pids[$i]}")
    local hwm; hwm=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/${pids[$i]}/status")
    kill -TERM "${pids[$i]}"
    local lines; lines=$(wc -l <"$work/$mode-$i/kalor.log")
    awk -v m="$mode" -v n="${names[$i]}" -v a="${starts[$i]}" -v b="$end" -v s=$((seconds - settle)) -v l="$lines" \
      -v h="$hwm" 'BEGIN { printf "%-8s %6.0f us CPU/s  VmHWM %5d kB  (%d log lines)  %s\n", m, (b - a) / 1000 / s, h, l, n }'
  done
  wait "${pids[@]}" || true
}

echo "$(lscpu | awk -F: '/^Model name/ {gsub(/^ +/, "", $2); print $2}'), $(nproc) cores; ${seconds} s, first 5 s left out"
side_by_side x11
side_by_side headless

if [ "${WINDOW_COST_CALLGRIND:-0}" = 1 ]; then
  command -v valgrind >/dev/null || { echo "window_cost: no valgrind for callgrind" >&2; exit 2; }
  i=0
  for p in "${programs[@]}"; do
    dir="$work/callgrind-$i"
    mkdir -p "$dir"
    (
      cd "$dir"
      DISPLAY=${displays[$i]} KALORVIK_SYSFS_ROOT=$sysfs exec valgrind --tool=callgrind --callgrind-out-file=cg.out \
        '--toggle-collect=ClientWndProc*' "$p"
    ) >"$dir.out" 2>"$dir.err" </dev/null &
    pid=$!
    sleep "$seconds"
    kill -TERM "$pid"
    wait "$pid" || true
    ticks=$(wc -l <"$dir/kalor.log")
    total=$(callgrind_annotate "$dir/cg.out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(/,/, "", $1); print $1 }')
    present=$(callgrind_annotate --inclusive=yes --threshold=100 "$dir/cg.out" 2>/dev/null |
      awk '/X11Driver::Present\(/ && !seen { gsub(/,/, "", $1); print $1; seen = 1 }')
    awk -v t="$total" -v n="$ticks" -v pr="${present:-0}" -v p="$p" \
      'BEGIN { printf "callgrind %d ticks: %.0f instructions per tick, %.0f of them in X11Driver::Present  %s\n", n, t / n, pr / n, p }'
    i=$((i + 1))
  done
fi
