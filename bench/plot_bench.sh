#!/bin/sh
# kalorvik-plot over a year-long log at one line a second (31.5 million
# lines, about 1.3 GB), made up in a temporary directory: wall-clock, user
# and system seconds and peak resident memory per run, for the whole log
# (--all) and the last day (the default --hours 24, which reads the whole
# file too), in UTC and in a zone with summer time; then a log of a tenth
# of the length, whose peak memory should be the same.
#
#   bench/plot_bench.sh [BUILD_DIR]   (default build-bench; `make bench` runs it)
#
# PLOT_BENCH_DAYS sets the length (365); the log goes to TMPDIR (/tmp).
set -eu
build=${1:-build-bench}
days=${PLOT_BENCH_DAYS:-365}
plot=$build/kalorvik-plot
make_log=$build/plot/kalorvik_make_log
[ -x "$plot" ] && [ -x "$make_log" ] || { echo "plot_bench: build $plot and $make_log first" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "plot_bench: needs GNU time (package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kalorvik-plot-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The log ends at 1 January 2027, 00:00 UTC.
end=1798761600
run() { # label, log, arguments...
  label=$1 log=$2
  shift 2
  for i in 1 2 3; do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$plot" "$@" -o "$work/plot.png" "$log" 2>"$work/err" \
      || { cat "$work/err" >&2; exit 1; }
    read -r elapsed user system kib <"$work/time"
    printf '%-34s %6s s wall %6s s user %6s s system %7s KiB peak\n' "$label" "$elapsed" "$user" "$system" "$kib"
  done
}

seconds=$((days * 86400))
echo "== $days days, $seconds lines"
TZ=UTC "$make_log" "$work/kalor.log" "$seconds" "$end"
echo "log: $(stat -c %s "$work/kalor.log") bytes; read from the page cache"
cat "$work/kalor.log" >/dev/null
TZ=UTC run "--all, TZ=UTC" "$work/kalor.log" --all
TZ=UTC run "--hours 24, TZ=UTC" "$work/kalor.log"
TZ=Europe/Berlin run "--all, TZ=Europe/Berlin" "$work/kalor.log" --all

echo "== a tenth of it"
TZ=UTC "$make_log" "$work/short.log" $((seconds / 10)) "$end"
TZ=UTC run "--all, TZ=UTC" "$work/short.log" --all
