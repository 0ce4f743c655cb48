#!/bin/sh
# Builds the Debian package from the build tree with CPack and checks it:
# its name, contents and control fields, dependencies that match the
# libraries the binary really loads, paths that point into /usr, and no
# lintian errors. Lintian's warnings are printed for the record.
#   debian_package_test.sh BUILD_DIR
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 \
  || { cat "$tmp/cpack.log" >&2; fail "cpack"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb=$tmp/out/kalorvik_${version}_$arch.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$tmp/out")"

echo "== contents"
dpkg-deb -c "$deb" | tee "$tmp/contents"
for f in usr/bin/kalorvik usr/libexec/kalorvik/kalorvik-launch \
         usr/share/applications/kalorvik.desktop usr/share/man/man1/kalorvik.1.gz \
         usr/share/doc/kalorvik/copyright usr/share/doc/kalorvik/changelog.gz \
         usr/lib/systemd/user/kalorvik.service \
         usr/share/icons/hicolor/48x48/apps/kalorvik.png \
         usr/share/icons/hicolor/64x64/apps/kalorvik.png \
         usr/share/icons/hicolor/128x128/apps/kalorvik.png; do
  grep -q " \./$f\$" "$tmp/contents" || fail "$f not in the package"
done
! grep -q '_CPack_Packages\|/usr/local' "$tmp/contents" || fail "staging or /usr/local paths in the package"

echo "== control"
dpkg-deb -f "$deb" Package Version Architecture Section Maintainer Depends | tee "$tmp/control"
grep -qx 'Package: kalorvik' "$tmp/control" || fail "package name"
grep -qx 'Section: utils' "$tmp/control" || fail "section"

# The package installs under /usr; these are its paths, rooted there.
prefix=/usr
binary=$prefix/bin/kalorvik
launcher=$prefix/libexec/kalorvik/kalorvik-launch
desktop=$prefix/share/applications/kalorvik.desktop

# Every shared library the binary loads must come in through Depends.
mkdir "$tmp/root"
dpkg-deb -x "$deb" "$tmp/root"
depends=$(sed -n 's/^Depends: //p' "$tmp/control")
[ -n "$depends" ] || fail "no Depends"
objdump -p "$tmp/root$binary" | awk '$1 == "NEEDED" { print $2 }' >"$tmp/needed"
[ -s "$tmp/needed" ] || fail "the binary needs no shared library at all?"
while read -r soname; do
  lib=$(ldconfig -p | awk -v s="$soname" '$1 == s { print $NF; exit }')
  [ -n "$lib" ] || fail "$soname not found on this machine"
  owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null \
          || dpkg -S "/usr$lib" 2>/dev/null) || fail "no package owns $lib"
  owner=${owner%%:*}
  echo "$depends" | tr ',' '\n' | grep -q "^ *$owner\( \|$\)" \
    || fail "$soname comes from $owner, which Depends lacks"
done <"$tmp/needed"

# Paths written at install time must be those of the installed package.
grep -qx "Exec=$launcher" "$tmp/root$desktop" \
  || fail "desktop entry: $(grep '^Exec=' "$tmp/root$desktop")"
grep -q "^exec '$binary' " "$tmp/root$launcher" \
  || fail "launcher does not start $binary"

echo "== lintian"
status=0
# Its scratch files go with ours.
TMPDIR=$tmp lintian --fail-on error --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || status=$?
cat "$tmp/lintian"
[ "$status" -eq 0 ] || fail "lintian reports errors"
echo "package in order"
