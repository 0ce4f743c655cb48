#!/bin/sh
# Checks the systemd user unit as systemd reads it: `systemd-analyze verify`
# with nothing to say, and an exposure score of 3.0 or safer from
# `systemd-analyze security`. Exits 77 (skipped) without systemd-analyze.
#   user_unit_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1 build=$2
command -v systemd-analyze >/dev/null 2>&1 || { echo "SKIP: systemd-analyze is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A user manager of systemd-analyze's own needs a runtime directory. The unit
# names the program by name, which systemd looks up in its fixed search path
# only, so the copy checked names the built one; everything else is as shipped.
mkdir -m 0700 "$tmp/runtime"
mkdir -p "$tmp/man/man1"
cp "$src/packaging/kalorvik.1" "$tmp/man/man1/"
unit=$tmp/kalorvik.service
program=$(cd "$build" && pwd)/kalorvik
[ -x "$program" ] || fail "no $program"
grep -qx 'ExecStart=kalorvik' "$src/packaging/kalorvik.service" || fail "ExecStart= is not 'kalorvik'"
sed "s|^ExecStart=kalorvik\$|ExecStart=$program|" "$src/packaging/kalorvik.service" >"$unit"

export XDG_RUNTIME_DIR="$tmp/runtime" MANPATH="$tmp/man"
echo "== verify"
out=$(cd "$tmp" && systemd-analyze verify --user "$unit" 2>&1) || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify: $out"

echo "== security"
systemd-analyze security --user --offline=true "$unit" >"$tmp/security" 2>&1 \
  || { cat "$tmp/security" >&2; fail "systemd-analyze security"; }
grep '✗' "$tmp/security" || true
score=$(sed -n 's/.*Overall exposure level for kalorvik.service: \([0-9.]*\).*/\1/p' "$tmp/security")
[ -n "$score" ] || { cat "$tmp/security" >&2; fail "no exposure level"; }
echo "exposure level $score"
awk -v s="$score" 'BEGIN { exit !(s <= 3.0) }' || fail "exposure level $score is above 3.0"

# What the unit must keep whatever else changes: systemd's own state
# directory, started inside it, and no directory made by hand.
for line in 'StateDirectory=kalorvik' 'WorkingDirectory=%S/kalorvik' 'UMask=0077' 'ProtectSystem=strict' \
            'ProtectHome=read-only' 'PrivateNetwork=yes' 'CapabilityBoundingSet=' 'UnsetEnvironment=DISPLAY' \
            'Environment=KALORVIK_DRIVER=headless'; do
  grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
! grep -q 'mkdir' "$unit" || fail "the unit makes a directory itself"
echo "user unit in order"
