#!/usr/bin/env bash
# The two Windows programs under Wine against the Linux simulators, on a
# virtual screen; scripts/windows.sh e2e runs it inside the private namespace.
#
# clockcfg.exe searches (modsim plays three modules, two with GBK names),
# sets the first module's parameters and restores it; timesync.exe syncs
# against sntpserver on 192.168.0.69:123. Each step is checked in the
# simulators' logs and the configurator's trace; screenshots of both windows
# go to $SHOTS (default build/windows/screenshots).
set -euo pipefail
DEMO=windows-e2e
NEEDS=(modsim sntpserver)
source "$(dirname "${BASH_SOURCE[0]}")/demo-common.sh"
APP=${WIN_DIR:-$BUILD_DIR/windows}/app/bin
SHOTS=${SHOTS:-${WIN_DIR:-$BUILD_DIR/windows}/screenshots}
mkdir -p "$SHOTS"
fail() { echo "$DEMO: $*" >&2; exit 1; }

start_virtual_screen
export QT_FORCE_STDERR_LOGGING=1

# wine_window EXE: starts EXE under Wine and sets $window to its window.
wine_window() {
  "$ROOT/scripts/wine-run.sh" "$APP/$1" >"$work/$1.log" 2>&1 &
  pids+=($!)
  window=$(timeout 90 xdotool search --sync --onlyvisible --name 'VestrelNTP' | head -n1)
  [ -n "$window" ] || fail "no window of $1"
  sleep 2
}
# click X Y: a click at X,Y of the window's client area.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.3
}

# --- The configurator -------------------------------------------------------
"$BIN/modsim" --modules 3 --preset demo --log >"$work/modsim.out" 2>"$work/modsim.log" &
pids+=($!)
wait_for "$work/modsim.out" 'modsim: ready' 1 5
QT_LOGGING_RULES="clockcfg.trace.debug=true" wine_window clockcfg.exe
# Button1 "搜索设备" (GroupBox1 8,5 + GroupBox2 3,8 + 6,10, 299 x 63).
click $((8 + 3 + 6 + 150)) $((5 + 8 + 10 + 31))
wait_for "$work/modsim.log" 'modsim: received .*command 04' 12 15
sleep 1
for name in 一号楼母钟 走廊子钟 CLOCK-003; do
  grep -q "$name" "$work/clockcfg.exe.log" || fail "module $name not shown (trace in $work/clockcfg.exe.log)"
done
echo "clockcfg.exe listed: 一号楼母钟, 走廊子钟, CLOCK-003"
import -window "$window" "$SHOTS/win-clockcfg-search.png"

# Module 1 is selected after the search. Edit1 "模块名" (GroupBox3 332,5 +
# GroupBox4 8,9 + 106,18, 169 x 19): a new name, then Button2 "配置模块参数"
# (14,147 in GroupBox4, 123 x 55) and Yes on the question (Enter).
click $((332 + 8 + 106 + 84)) $((5 + 9 + 18 + 9))
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" --delay 50 'HALL-2'
# press_and_confirm X Y REPLY NAME WHAT: clicks the button at X,Y, answers
# Yes (Enter) to the question, waits for the module's REPLY and for NAME on
# the module's row.
press_and_confirm() {
  click "$1" "$2"
  sleep 1
  xdotool key Return
  wait_for "$work/modsim.log" "sent .*command $3" 1 10 || fail "no $5"
  sleep 2.5
  grep -q "$4" "$work/clockcfg.exe.log" || fail "$5: the module's answer ($4) is not shown"
  echo "clockcfg.exe: $5, confirmed by the module ($4)"
}
press_and_confirm $((332 + 8 + 14 + 61)) $((5 + 9 + 147 + 27)) 81 HALL-2 "set module 1's name"
# Button3 "恢复出厂设置" (150,147 in GroupBox4).
press_and_confirm $((332 + 8 + 150 + 61)) $((5 + 9 + 147 + 27)) 83 SNTP_MODULE11 "restored module 1"
import -window "$window" "$SHOTS/win-clockcfg.png"
xdotool windowclose "$window" 2>/dev/null || true
/usr/lib/wine/wineserver -k 2>/dev/null || true
sleep 1

# --- The time-sync client -------------------------------------------------
"$BIN/sntpserver" --address 192.168.0.69 --port 123 --log >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_for "$work/server.out" ready 1 5
wine_window timesync.exe
# Button1 "立即校时": GroupBox2 at 5,118, the button at 258,26 inside it, 75 x 25.
click $((5 + 258 + 37)) $((118 + 26 + 12))
wait_for "$work/server.log" request 1 10 || fail "no request reached the server"
sleep 2
requests=$(grep -c request "$work/server.log")
[ "$requests" -eq 1 ] || fail "$requests requests: a sync below the threshold asks once"
import -window "$window" "$SHOTS/win-timesync.png"
echo "timesync.exe asked sntpserver once (no clock to set below the threshold)"
echo "Screenshots: $SHOTS/win-clockcfg-search.png $SHOTS/win-clockcfg.png $SHOTS/win-timesync.png"
