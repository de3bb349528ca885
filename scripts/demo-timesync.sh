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
DEMO=demo-timesync
NEEDS=(sntpserver timesync)
source "$(dirname "${BASH_SOURCE[0]}")/demo-common.sh"

"$BIN/sntpserver" --address 192.168.0.69 --port 123 --log >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_for "$work/server.out" ready 1 5
echo "SNTP test server on 192.168.0.69:123"

run_on_display timesync "Click 立即校时 for a sync; close the window to end."

# Headless: a virtual screen of our own.
start_virtual_screen

open_window timesync
# Button1 "立即校时": GroupBox2 at 5,118, the button at 258,26 inside it, 75 x 25.
xdotool mousemove --window "$window" $((5 + 258 + 37)) $((118 + 26 + 12)) click 1
wait_for "$work/server.log" request 1 4 || true
sleep 1
shot=$BUILD_DIR/timesync-demo.png
import -window "$window" "$shot"
echo "Server saw:"
sed 's/^/  /' "$work/server.log"
echo "Screenshot: $shot"
