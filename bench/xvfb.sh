# Sourced by the bench scripts: start_xvfb DIR starts an Xvfb of its own
# (640x480x24) and sets $xvfb to its pid and $display to its name.
start_xvfb() {
  local dfd
  exec {dfd}>"$1/display"
  Xvfb -displayfd "$dfd" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  exec {dfd}>&-
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  [ -s "$1/display" ] || { echo "$(basename "$0"): Xvfb did not start" >&2; exit 1; }
  display=":$(head -1 "$1/display")"
}
