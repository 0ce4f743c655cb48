#!/bin/sh
# The AppStream metadata as a software centre reads it: valid, apart from
# the warnings its comment lists (those only a public home can clear), in
# step with the changelog's releases, and, installed, matching the desktop
# entry it names as its launchable.
#   appstream_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1 build=$2
command -v appstreamcli >/dev/null 2>&1 || { echo "appstreamcli not installed (package appstream)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
metainfo=$src/packaging/kalorvik.metainfo.xml

# The tags the file's comment allows: the indented lines after "clear".
allowed=$(sed -n '/only such a home can clear/,/-->/s/^    \([a-z0-9-]*\) .*/\1/p' "$metainfo")
[ -n "$allowed" ] || fail "no allowed tags found in the comment of $metainfo"

# Only tags of the comment, and no error at all.
check() { # report file
  cat "$1"
  ! grep -q '^ *E: ' "$1" || fail "appstreamcli reports errors"
  grep '^ *[WIP]: ' "$1" | sed 's/^ *[WIP]: [^ ]* \([^ ]*\).*/\1/' | while read -r tag; do
    echo "$allowed" | grep -qx "$tag" || fail "appstreamcli reports $tag, which the file does not list"
  done
}

echo "== validate"
appstreamcli validate --no-net --pedantic "$metainfo" >"$tmp/report" 2>&1 || true
check "$tmp/report"

echo "== installed"
cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "cmake --install"; }
[ -f "$tmp/prefix/share/metainfo/kalorvik.metainfo.xml" ] || fail "not installed to share/metainfo"
appstreamcli validate-tree --no-net --pedantic "$tmp/prefix" >"$tmp/tree" 2>&1 || true
check "$tmp/tree"
grep -q 'kalorvik.metainfo.xml' "$tmp/tree" || fail "validate-tree did not find the metadata"
for binary in $(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo"); do
  [ -x "$tmp/prefix/bin/$binary" ] || fail "provides $binary, which is not installed"
done
for launchable in $(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo"); do
  [ -f "$tmp/prefix/share/applications/$launchable" ] || fail "launchable $launchable is not installed"
done

echo "== releases"
# The changelog's versions and dates, newest first, as "version date".
awk '
  /^kalorvik \(/ { v = $2; gsub(/[()]/, "", v) }
  /^ -- / { sub(/.*>  /, ""); print v " " $0 }
' "$src/packaging/changelog" | while read -r version when; do
  echo "$version $(date -u -d "$when" +%Y-%m-%d)"
done >"$tmp/changelog"
sed -n 's|.*<release version="\([^"]*\)" date="\([^"]*\)".*|\1 \2|p' "$metainfo" >"$tmp/releases"
cat "$tmp/changelog"
[ -s "$tmp/changelog" ] || fail "no release found in the changelog"
diff -u "$tmp/changelog" "$tmp/releases" \
  || fail "the releases of kalorvik.metainfo.xml (+) are not those of packaging/changelog (-)"
echo "metadata in order"
