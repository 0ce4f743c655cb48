#!/bin/sh
# Builds the Debian package from the build tree with CPack and checks it:
# the same bytes when built twice, its name, contents and control fields
# (Static-Built-Using when libgd is linked in), dependencies that match the
# libraries the binary really loads, paths that point into /usr, and not a
# lintian tag left, pedantic and informational ones included, but those the
# package overrides with a reason.
#   debian_package_test.sh SOURCE_DIR BUILD_DIR GD_STATIC(0|1)
set -eu
src=$1 build=$2 gd_static=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
# Without SOURCE_DATE_EPOCH, as `make package` runs it.
package() { # output folder
  env -u SOURCE_DATE_EPOCH cpack --config "$build/CPackConfig.cmake" -G DEB -B "$1" >"$tmp/cpack.log" 2>&1 \
    || { cat "$tmp/cpack.log" >&2; fail "cpack"; }
  [ -f "$1/kalorvik_${version}_$arch.deb" ] || fail "no kalorvik_${version}_$arch.deb; cpack made: $(ls "$1")"
}
package "$tmp/out"
deb=$tmp/out/kalorvik_${version}_$arch.deb

echo "== reproducible"
# A second package a little later, from files installed anew: the same bytes.
sleep 1.1
package "$tmp/again"
cmp "$deb" "$tmp/again/kalorvik_${version}_$arch.deb" || fail "two packages of the same build differ"
# Dated by the last commit, in a checkout.
if epoch=$(git -C "$src" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  want=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
  TZ=UTC dpkg-deb -c "$deb" | awk -v w="$want" '$4 " " $5 != w { print; bad = 1 } END { exit bad }' \
    || fail "files not dated by the last commit ($want)"
fi

echo "== contents"
dpkg-deb -c "$deb" | tee "$tmp/contents"
for f in usr/bin/kalorvik usr/bin/kalorvik-plot usr/libexec/kalorvik/kalorvik-launch \
         usr/share/applications/kalorvik.desktop usr/share/man/man1/kalorvik.1.gz \
         usr/share/man/man1/kalorvik-plot.1.gz usr/share/metainfo/kalorvik.metainfo.xml \
         usr/share/doc/kalorvik/copyright usr/share/doc/kalorvik/changelog.gz \
         usr/lib/systemd/user/kalorvik.service \
         usr/share/icons/hicolor/scalable/apps/kalorvik.svg; do
  grep -q " \./$f\$" "$tmp/contents" || fail "$f not in the package"
done
for size in 16 22 24 32 48 64 128; do
  f=usr/share/icons/hicolor/${size}x$size/apps/kalorvik.png
  grep -q " \./$f\$" "$tmp/contents" || fail "$f not in the package"
done
! grep -q '_CPack_Packages\|/usr/local' "$tmp/contents" || fail "staging or /usr/local paths in the package"

echo "== control"
dpkg-deb -f "$deb" Package Version Architecture Section Maintainer Depends Recommends Static-Built-Using | tee "$tmp/control"
grep -qx 'Package: kalorvik' "$tmp/control" || fail "package name"
grep -qx 'Section: utils' "$tmp/control" || fail "section"
# libgd linked in is named by its source package and the version built from.
if [ "$gd_static" = 1 ]; then
  gd=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' libgd-dev)
  grep -q "^Static-Built-Using: \(.*, \)\?$gd\(,\|\$\)" "$tmp/control" \
    || fail "Static-Built-Using does not name $gd"
fi

# The package installs under /usr; these are its paths, rooted there.
prefix=/usr
binary=$prefix/bin/kalorvik
launcher=$prefix/libexec/kalorvik/kalorvik-launch
desktop=$prefix/share/applications/kalorvik.desktop

# Every shared library the binaries load must come in through Depends.
mkdir "$tmp/root"
dpkg-deb -x "$deb" "$tmp/root"
depends=$(sed -n 's/^Depends: //p' "$tmp/control")
[ -n "$depends" ] || fail "no Depends"
for b in "$binary" "$prefix/bin/kalorvik-plot"; do
  objdump -p "$tmp/root$b" | awk '$1 == "NEEDED" { print $2 }' >"$tmp/needed.one"
  [ -s "$tmp/needed.one" ] || fail "$b needs no shared library at all?"
  cat "$tmp/needed.one"
done | sort -u >"$tmp/needed"
while read -r soname; do
  lib=$(ldconfig -p | awk -v s="$soname" '$1 == s { print $NF; exit }')
  [ -n "$lib" ] || fail "$soname not found on this machine"
  owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null \
          || dpkg -S "/usr$lib" 2>/dev/null) || fail "no package owns $lib"
  owner=${owner%%:*}
  echo "$depends" | tr ',' '\n' | grep -q "^ *$owner\( \|$\)" \
    || fail "$soname comes from $owner, which Depends lacks"
done <"$tmp/needed"

# The client libraries the platform opens at run time (the sonames it hands
# the loader: display drivers, the notification's sd-bus) come in through
# Recommends: a headless install can do without them.
opened=$(grep -rhoE '"lib[A-Za-z0-9_+-]+\.so\.[0-9]+"' "$src/platform" | tr -d '"' | sort -u)
[ -n "$opened" ] || fail "found no library the platform opens in $src/platform"
for soname in $opened; do
  owner=$(dpkg -S "$(readlink -f "$(ldconfig -p | awk -v l="$soname" '$1 == l { print $NF; exit }')")" 2>/dev/null) \
    || fail "no package owns $soname here"
  owner=${owner%%:*}
  dpkg-deb -f "$deb" Recommends | tr ',' '\n' | grep -q "^ *$owner\( \|\$\)" || fail "Recommends lacks $owner ($soname)"
  ! echo "$depends" | tr ',' '\n' | grep -q "^ *$owner\( \|\$\)" || fail "Depends names $owner ($soname)"
done

# Paths written at install time must be those of the installed package.
grep -qx "Exec=$launcher" "$tmp/root$desktop" \
  || fail "desktop entry: $(grep '^Exec=' "$tmp/root$desktop")"
grep -q "^exec '$binary' " "$tmp/root$launcher" \
  || fail "launcher does not start $binary"

echo "== lintian"
status=0
# Its scratch files go with ours.
TMPDIR=$tmp lintian -I -E --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb" \
  >"$tmp/lintian" 2>&1 || status=$?
cat "$tmp/lintian"
[ "$status" -eq 0 ] || fail "lintian reports tags"
! grep -q '^[EWIPX]: ' "$tmp/lintian" || fail "lintian reports tags"
echo "package in order"
