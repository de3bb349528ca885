# Shared by the demo scripts, which run inside the private network namespace
# that scripts/run.sh makes. Sourced, not run; the caller sets DEMO (its name
# for messages) and NEEDS (the programs it starts) first.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
BIN=$BUILD_DIR/bin

# Never open a window where a click could reach the real network or clock.
source "$ROOT/scripts/netns-guard.sh"
require_private_namespace "$DEMO"
for b in "${NEEDS[@]}"; do
  [ -x "$BIN/$b" ] || { echo "$DEMO: $BIN/$b is not built" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# wait_for FILE PATTERN COUNT SECONDS: until PATTERN has COUNT matching lines.
wait_for() {
  local i
  for ((i = 0; i < $4 * 10; i++)); do
    local n
    n=$(grep -c "$2" "$1" 2>/dev/null || true)  # nothing while FILE is missing
    [ "${n:-0}" -ge "$3" ] && return 0
    sleep 0.1
  done
  echo "$DEMO: gave up waiting for '$2' in $1" >&2
  return 1
}

has_display() {
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]
}

# start_virtual_screen: an Xvfb of our own, large enough for either window at
# its place; exports DISPLAY.
start_virtual_screen() {
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for "$work/display" '[0-9]' 1 10
  export DISPLAY=":$(head -n1 "$work/display")"
}

# run_on_display PROGRAM HINT: with a display, prints HINT, runs PROGRAM for
# the technician and ends the demo when its window is closed. Without one it
# returns, and the demo goes on headless.
run_on_display() {
  has_display || return 0
  echo "$2"
  "$BIN/$1"
  exit 0
}

# open_window PROGRAM: starts PROGRAM on the virtual screen and sets $window
# to its window once that is drawn.
open_window() {
  "$BIN/$1" >"$work/$1.log" 2>&1 &
  pids+=($!)
  window=$(timeout 10 xdotool search --sync --onlyvisible --name 'VestrelNTP' | head -n1)
  sleep 0.5
}
