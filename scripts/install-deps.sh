#!/bin/sh
# Installs the Debian packages that building, running and testing Kalorvik need.
# Idempotent and quick when everything is present; runs as root or through sudo.
set -eu

PACKAGES="
  g++ clang cmake make pkg-config
  libgd-dev libpng-dev zlib1g-dev libx11-dev libx11-xcb-dev libxcb1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-utils xauth xfonts-base openbox trayer
  libclang-rt-14-dev valgrind clang-format-14
  desktop-file-utils mandoc lintian dpkg-dev file systemd util-linux
  appstream tzdata time
  libxrandr-dev xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils i3-wm fonts-dejavu-core
  libsystemd-dev dbus dbus-daemon
  libwayland-dev libwayland-bin wayland-protocols sway grim weston waybar mutter kwin-wayland xwayland
  libdecor-0-dev libdecor-0-plugin-1-cairo
"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || missing="$missing $p"
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "install-deps: need root or sudo to install:$missing" >&2
  exit 1
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
