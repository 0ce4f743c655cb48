#!/bin/sh
# Installs the build tree into a temporary prefix and checks what landed
# there: every file in its place, a desktop entry that validates, a manual
# page without warnings, and a menu launcher that runs Kalorvik inside the
# user's state directory so that kalor.log lands there.
#   install_tree_test.sh BUILD_DIR
set -eu
build=$1
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A space in the prefix, as in a home directory's "My Programs", must survive
# into the desktop entry and the launcher.
prefix="$tmp/my prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
  || { cat "$tmp/install.log" >&2; fail "cmake --install"; }

for f in bin/kalorvik bin/kalorvik-plot libexec/kalorvik/kalorvik-launch; do
  [ -x "$prefix/$f" ] || fail "$f missing or not executable"
done
for f in share/applications/kalorvik.desktop share/man/man1/kalorvik.1.gz \
         share/man/man1/kalorvik-plot.1.gz share/metainfo/kalorvik.metainfo.xml \
         share/doc/kalorvik/copyright share/doc/kalorvik/changelog.gz \
         lib/systemd/user/kalorvik.service; do
  [ -f "$prefix/$f" ] || fail "$f missing"
done
for size in 16 22 24 32 48 64 128; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/kalorvik.png
  [ -f "$icon" ] || fail "icon ${size}x$size missing"
  file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" \
    || fail "icon ${size}x$size: $(file -b "$icon")"
done

icon=$prefix/share/icons/hicolor/scalable/apps/kalorvik.svg
file "$icon" | grep -q "SVG Scalable Vector Graphics image" || fail "scalable icon: $(file -b "$icon" 2>&1)"

# The second program runs from where it is installed.
out=$("$prefix/bin/kalorvik-plot" --version) || fail "kalorvik-plot --version"
echo "$out" | grep -qx 'kalorvik-plot [0-9]*\.[0-9]*\.[0-9]*' || fail "kalorvik-plot --version: $out"

desktop=$prefix/share/applications/kalorvik.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx "Exec=\"$prefix/libexec/kalorvik/kalorvik-launch\"" "$desktop" \
  || fail "desktop entry does not start the installed launcher: $(grep '^Exec=' "$desktop")"
grep -qx "Icon=kalorvik" "$desktop" || fail "desktop entry names another icon"

for page in "$prefix/share/man/man1/kalorvik.1.gz" "$prefix/share/man/man1/kalorvik-plot.1.gz"; do
  out=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc: $out"
  [ -z "$out" ] || fail "mandoc: $out"
  out=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man: $out"
  [ -z "$out" ] || fail "man --warnings: $out"
done

# A one-zone tree in the kernel's layout, so the real /sys is never read.
sysfs=$tmp/sysfs
zone=$sysfs/devices/virtual/thermal/thermal_zone0
node=$sysfs/devices/LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:00
mkdir -p "$zone" "$node" "$sysfs/class/thermal"
printf 'acpitz\n' >"$zone/type"
printf '45000\n' >"$zone/temp"
printf 'critical\n' >"$zone/trip_point_0_type"
printf '100000\n' >"$zone/trip_point_0_temp"
printf '\\_TZ_.THM0\n' >"$node/path"
ln -s ../../../LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:00 "$zone/device"
ln -s ../../devices/virtual/thermal/thermal_zone0 "$sysfs/class/thermal/thermal_zone0"

# The launcher as the menu starts it, from some other directory: with an
# absolute XDG_STATE_HOME, and with a relative one, which the base-directory
# rules say to ignore in favour of ~/.local/state.
launch() { # XDG_STATE_HOME value, directory where kalor.log must land
  state=$1 want=$2
  home=$tmp/home elsewhere=$tmp/elsewhere
  rm -rf "$home" "$elsewhere"
  mkdir -p "$home" "$elsewhere"
  (cd "$elsewhere" && exec env -u DISPLAY HOME="$home" XDG_STATE_HOME="$state" \
     KALORVIK_SYSFS_ROOT="$sysfs" "$prefix/libexec/kalorvik/kalorvik-launch" \
     >"$tmp/stdout" 2>"$tmp/stderr") &
  pid=$!
  # Waits for the first tick's line; the bound only keeps a hung run from
  # hanging the suite.
  tries=0
  until [ -s "$want/kalor.log" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || { cat "$tmp/stderr" >&2; fail "no kalor.log in $want"; }
    kill -0 "$pid" 2>/dev/null || { cat "$tmp/stderr" >&2; fail "kalorvik ended early"; }
    [ ! -e "$elsewhere/kalor.log" ] || fail "kalor.log written to the launch directory"
    sleep 0.1
  done
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
  [ ! -e "$elsewhere/kalor.log" ] || fail "kalor.log written to the launch directory"
  grep -q '^Thermal zone "THM0"$' "$tmp/stdout" || fail "no zone report on standard output"
  # Made by the launcher, private to the user as the base-directory rules ask.
  for d in "$want" "$(dirname "$want")"; do
    [ "$(stat -c %a "$d")" = 700 ] || fail "$d made with mode $(stat -c %a "$d"), not 700"
  done
}
launch "$tmp/state" "$tmp/state/kalorvik"
launch "relative/state" "$tmp/home/.local/state/kalorvik"

echo "installed tree in order"
