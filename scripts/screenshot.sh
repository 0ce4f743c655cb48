#!/bin/sh
# The README's pictures: the window of the built program under an Xvfb of its
# own over examples/sysfs (at GDK_SCALE=2, so at scale 2 where the window
# follows it), into docs/kalorvik.png; the tray icon as the x11 driver shows
# it in trayer's panel, into docs/kalorvik-tray.png; and kalorvik-plot over a made-up day
# of log (UTC, the day before 24 December 2026, with an hour missing), into
# docs/kalor-plot.png.
#   scripts/screenshot.sh [BUILD_DIR]   (`make screenshot`)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
for f in kalorvik kalorvik-plot plot/kalorvik_make_log tests/support/kalorvik_window_picture \
  tests/support/kalorvik_tray_shot; do
  [ -x "$build/$f" ] || { echo "screenshot: no $build/$f (build first)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "screenshot: needs Xvfb (package xvfb)" >&2; exit 2; }
command -v trayer >/dev/null || { echo "screenshot: needs trayer (package trayer)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kalorvik-screenshot-XXXXXX")
xvfb= program= trayer=
cleanup() {
  # A peer ended by the signal answers 143; under set -e that must not end
  # the clean-up before the rest is stopped.
  for pid in $program $trayer $xvfb; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
until [ -s "$work/display" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 300 ] || { cat "$work/xvfb.log" >&2; echo "screenshot: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
display=:$(cat "$work/display")

# 45 °C in examples/sysfs: the title is "45". Its own tray icon stays off, so
# that the tray's picture below holds one icon.
mkdir "$work/run"
(cd "$work/run" && exec env DISPLAY="$display" GDK_SCALE=2 KALORVIK_TRAY=off KALORVIK_SYSFS_ROOT="$here/examples/sysfs" \
  "$build/kalorvik" >"$work/stdout" 2>"$work/stderr") &
program=$!
mkdir -p "$here/docs"
"$build/tests/support/kalorvik_window_picture" "$display" 45 "$here/docs/kalorvik.png"
echo "docs/kalorvik.png"

# The tray icon for 45 °C in a 48 px high trayer panel as wide as its icon
# asks, docked by the x11 driver.
(cd "$work" && exec env DISPLAY="$display" HOME="$work" trayer --edge top --align left --widthtype request \
  --height 48 --SetDockType false --SetPartialStrut false >"$work/trayer.log" 2>&1) &
trayer=$!
"$build/tests/support/kalorvik_tray_shot" "$display" 45 "$here/docs/kalorvik-tray.png"
echo "docs/kalorvik-tray.png"

# A day of log that ends at 24.12.2026 00:00:00 UTC, with an hour from
# 11:00 when the machine was off: a break in the line.
TZ=UTC "$build/plot/kalorvik_make_log" "$work/day.log" 86400 1798070400
sed '39601,43200d' "$work/day.log" >"$work/kalor.log"
# Named as a user names it, so that the title says "kalor.log".
(cd "$work" && TZ=UTC exec "$build/kalorvik-plot" -o "$here/docs/kalor-plot.png" kalor.log)
echo "docs/kalor-plot.png"
