#!/usr/bin/env bash
# The time-sync client on the built-in time server. Run inside the private
# network namespace (scripts/run.sh does that): the SNTP test server answers on
# 192.168.0.69:123, so the window's default texts work as they stand.
#
# With a display the technician clicks "立即校时" and closes the window. Without
# one the window runs under Xvfb, "立即校时" is clicked here, and a screenshot
# is saved under the build directory; its path is printed.
#
# The PC's clock cannot be set in the namespace: a sync that would set it
# leaves no log line.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
BIN=$BUILD_DIR/bin

# Never open the window where a click could reach the real network or clock.
if ip -o link show up | grep -qv ': lo:'; then
  echo "demo-timesync: not in a private network namespace; use scripts/run.sh" >&2
  exit 2
fi
if [ "$(awk '{print $1, $2, $3; exit}' /proc/self/uid_map)" = "0 0 4294967295" ]; then
  echo "demo-timesync: not in a private user namespace; use scripts/run.sh" >&2
  exit 2
fi
for b in sntpserver timesync; do
  [ -x "$BIN/$b" ] || { echo "demo-timesync: $BIN/$b is not built" >&2; exit 2; }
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

# wait_for_line FILE PATTERN SECONDS
wait_for_line() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "demo-timesync: gave up waiting for '$2' in $1" >&2
  return 1
}

"$BIN/sntpserver" --address 192.168.0.69 --port 123 --log >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_for_line "$work/server.out" ready 5
echo "SNTP test server on 192.168.0.69:123"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Click 立即校时 for a sync; close the window to end."
  "$BIN/timesync"
  exit 0
fi

# Headless: a virtual screen of our own.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for_line "$work/display" '[0-9]' 10
export DISPLAY=":$(head -n1 "$work/display")"

"$BIN/timesync" >"$work/timesync.log" 2>&1 &
pids+=($!)
window=$(timeout 10 xdotool search --sync --onlyvisible --name 'VestrelNTP' | head -n1)
sleep 0.5
# Button1 "立即校时": GroupBox2 at 5,118, the button at 258,26 inside it, 75 x 25.
xdotool mousemove --window "$window" $((5 + 258 + 37)) $((118 + 26 + 12)) click 1
for ((i = 0; i < 40; i++)); do
  grep -q 'request' "$work/server.log" 2>/dev/null && break
  sleep 0.1
done
sleep 1
shot=$BUILD_DIR/timesync-demo.png
import -window "$window" "$shot"
echo "Server saw:"
sed 's/^/  /' "$work/server.log"
echo "Screenshot: $shot"
