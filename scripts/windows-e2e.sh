#!/usr/bin/env bash
# The two Windows programs under Wine against the Linux simulators, on a
# virtual screen; scripts/windows.sh e2e runs it inside the private namespace.
#
# clockcfg.exe searches (modsim plays three modules, two with GBK names),
# sets the first module's parameters and restores it, then lists 20 modules
# at 100 % and at 150 % scale; clockcfg.com numbers the 20 as a series,
# applies the plan and writes its report as PDF; timesync.exe syncs
# against sntpserver on 192.168.0.69:123, then opens its watch window (F12)
# and watches that server and a second one that stops for a while. Each step is checked in the
# simulators' logs; screenshots of both windows after each step go to $SHOTS
# (default build/windows/screenshots), where the texts are to be read.
# Old screenshots are removed first.
set -euo pipefail
DEMO=windows-e2e
NEEDS=(modsim sntpserver)
source "$(dirname "${BASH_SOURCE[0]}")/demo-common.sh"
APP=${WIN_DIR:-$BUILD_DIR/windows}/app/bin
SHOTS=${SHOTS:-${WIN_DIR:-$BUILD_DIR/windows}/screenshots}
LOGS=$SHOTS/logs  # kept for a look after the run
rm -rf "$LOGS" "$SHOTS"/*.png
mkdir -p "$LOGS"
fail() { echo "$DEMO: $*" >&2; exit 1; }

start_virtual_screen

# wine_window EXE: starts EXE under Wine and sets $window to its window.
wine_window() {
  "$ROOT/scripts/wine-run.sh" "$APP/$1" >"$LOGS/$1.log" 2>&1 &
  pids+=($!)
  # Asked again each second rather than with --sync: Wine makes and drops
  # windows while a program starts, and xdotool gives up with BadWindow on
  # one that went away while it looked at it.
  window=
  for _ in $(seq 90); do
    window=$(xdotool search --onlyvisible --name 'VestrelNTP' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 1
  done
  [ -n "$window" ] || fail "no window of $1"
  sleep 2
}
# click X Y: a click at X,Y of the window's client area.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.3
}

# --- The configurator -------------------------------------------------------
"$BIN/modsim" --modules 3 --preset demo --log >"$LOGS/modsim.out" 2>"$LOGS/modsim.log" &
modsim3=$!
pids+=($!)
wait_for "$LOGS/modsim.out" 'modsim: ready' 1 5
wine_window clockcfg.exe
# Button1 "搜索设备" (GroupBox1 8,5 + GroupBox2 3,8 + 6,10, 299 x 63).
click $((8 + 3 + 6 + 150)) $((5 + 8 + 10 + 31))
wait_for "$LOGS/modsim.log" 'modsim: received .*command 04' 12 15
sleep 1
# The names (GBK from the modules, code page 936 in the program) are read
# from the screenshot: Qt's log of a windowed program does not reach Wine's
# terminal.
echo "clockcfg.exe searched: $(grep -c 'command 04' "$LOGS/modsim.log") requests, $(grep -c 'sent .*command 84' "$LOGS/modsim.log") answers"
import -window "$window" "$SHOTS/win-clockcfg.png"

# Module 1 is selected after the search. Edit1 "模块名" (GroupBox3 332,5 +
# GroupBox4 8,9 + 106,18, 169 x 19): a new name, then Button2 "配置模块参数"
# (14,147 in GroupBox4, 123 x 55) and Yes on the question (Enter).
click $((332 + 8 + 106 + 84)) $((5 + 9 + 18 + 9))
xdotool key --window "$window" ctrl+a
# Lower case: xdotool's shifted keys do not reach Wine on a bare X server.
xdotool type --window "$window" --delay 50 'hall-2'
# press_and_confirm X Y REQUEST REPLY WHAT SHOT: clicks the button at X,Y,
# answers Yes (Enter) to the question, waits for the module to get REQUEST
# and send REPLY, and saves the window as SHOT.
press_and_confirm() {
  click "$1" "$2"
  sleep 1
  xdotool key Return
  wait_for "$LOGS/modsim.log" "received .*command $3" 1 10 || fail "no $5 request"
  wait_for "$LOGS/modsim.log" "sent .*command $4" 1 10 || fail "no $5 answer"
  sleep 2.5
  import -window "$window" "$SHOTS/$6"
  echo "clockcfg.exe: $5, answered by the module (command $4)"
}
press_and_confirm $((332 + 8 + 14 + 61)) $((5 + 9 + 147 + 27)) 01 81 "set module 1 (name hall-2)" win-clockcfg-set.png
# Button3 "恢复出厂设置" (150,147 in GroupBox4).
press_and_confirm $((332 + 8 + 150 + 61)) $((5 + 9 + 147 + 27)) 03 83 "restored module 1" win-clockcfg-restored.png
xdotool windowclose "$window" 2>/dev/null || true
/usr/lib/wine/wineserver -k 2>/dev/null || true
sleep 1

# --- The module list with 20 modules at 100 % and 150 % -------------------
# Wine's scale is its LogPixels value (96: 100 %, 144: 150 %); Qt follows it.
# With 20 modules the list shows its vertical scroll bar: every MAC address
# must still show whole (win-clockcfg-20-96dpi.png, win-clockcfg-20-144dpi.png).
# The Wine server is stopped between the two, so the window starts afresh.
kill "$modsim3" 2>/dev/null || true
wait "$modsim3" 2>/dev/null || true
"$BIN/modsim" --modules 20 --log >"$LOGS/modsim20.out" 2>"$LOGS/modsim20.log" &
pids+=($!)
wait_for "$LOGS/modsim20.out" 'modsim: ready' 1 5
for dpi in 96 144; do
  for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    "$ROOT/scripts/wine-run.sh" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  done
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  wine_window clockcfg.exe
  # Button1 at 150 %: every place scales with the window.
  click $(((8 + 3 + 6 + 150) * dpi / 96)) $(((5 + 8 + 10 + 31) * dpi / 96))
  sleep 4
  import -window "$window" "$SHOTS/win-clockcfg-20-${dpi}dpi.png"
  echo "clockcfg.exe at $dpi dpi: 20 modules, $SHOTS/win-clockcfg-20-${dpi}dpi.png"
  xdotool windowclose "$window" 2>/dev/null || true
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  sleep 1
done
for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
  "$ROOT/scripts/wine-run.sh" reg add "$key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
done

# --- The commissioning report, from a prompt --------------------------------
# The same 20 modules numbered as a series by the console twin, the plan
# applied with a PDF report; the report's text, read back here, must hold
# the Chinese names before, planned and confirmed: the fonts the Windows
# program embedded carry them as text (win-report.pdf, win-report-1.png).
(
  cd "$LOGS"
  rc=0
  "$ROOT/scripts/wine-run.sh" "$APP/clockcfg.com" --search --fill-plan plan.csv --name-pattern '{n}号楼层钟' \
    --first-ip 192.168.0.11 >fill.txt 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "clockcfg.com --fill-plan: status $rc: $(tail -n 3 fill.txt)"
  "$ROOT/scripts/wine-run.sh" "$APP/clockcfg.com" --apply plan.csv --yes --report win-report.pdf >apply.txt 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "clockcfg.com --apply: status $rc: $(tail -n 3 apply.txt)"
)
cp "$LOGS/win-report.pdf" "$SHOTS/win-report.pdf"
report=$(pdftotext -raw -enc UTF-8 "$SHOTS/win-report.pdf" - | tr -d ' \n')
for m in 1 20; do
  case $report in
    *"→${m}号楼层钟→${m}号楼层钟"*) ;;
    *) fail "the report's text lacks module $m's Chinese name as planned and confirmed: ${report:0:300}" ;;
  esac
done
case $report in *时钟模块调试报告*配置结束：成功20个*) ;; *) fail "the report's text lacks its title or summary" ;; esac
pdftoppm -r 60 -f 1 -l 1 -png "$SHOTS/win-report.pdf" "$SHOTS/win-report"
echo "clockcfg.com: 20 modules numbered and applied, report $SHOTS/win-report.pdf:" \
  "$(pdffonts "$SHOTS/win-report.pdf" | awk 'NR > 2 {print $1, "embedded=" $(NF-4)}' | tr '\n' ' ')"

# --- The time-sync client -------------------------------------------------
"$BIN/sntpserver" --address 192.168.0.69 --port 123 --log >"$LOGS/server.out" 2>"$LOGS/server.log" &
pids+=($!)
wait_for "$LOGS/server.out" ready 1 5
wine_window timesync.exe
# Button1 "立即校时": GroupBox2 at 5,118, the button at 258,26 inside it, 75 x 25.
click $((5 + 258 + 37)) $((118 + 26 + 12))
wait_for "$LOGS/server.log" request 1 10 || fail "no request reached the server"
sleep 2
requests=$(grep -c request "$LOGS/server.log")
[ "$requests" -eq 1 ] || fail "$requests requests: a sync below the threshold asks once"
import -window "$window" "$SHOTS/win-timesync.png"
echo "timesync.exe asked sntpserver once (no clock to set below the threshold)"

# --- The watch window (F12): two servers and a break -------------------------
# A second server on 192.168.0.70 (an address typed without shifted keys),
# stopped for a few seconds while the watch asks every second, so that its
# line breaks; then win-timesync-watch.png.
ip addr add 192.168.0.70/32 dev lo
"$BIN/sntpserver" --address 192.168.0.70 --port 123 --offset-ms -3 --log >"$LOGS/server2.out" 2>"$LOGS/server2.log" &
second=$!
pids+=($!)
wait_for "$LOGS/server2.out" ready 1 5
xdotool key --window "$window" F12
watch=
for _ in $(seq 30); do
  watch=$(xdotool search --onlyvisible --name '服务器监测' 2>/dev/null | head -n1 || true)
  [ -n "$watch" ] && break
  sleep 1
done
[ -n "$watch" ] || fail "F12 opened no watch window"
sleep 2
# The focus starts in the server list (which selects its first server): Tab
# to the address field, the second server, Enter adds it; Tab past "添加",
# "删除" and the interval (1 s) to "开始", Space presses it.
xdotool key --window "$watch" Tab
xdotool type --window "$watch" --delay 50 '192.168.0.70'
xdotool key --window "$watch" Return Tab Tab Tab Tab space
wait_for "$LOGS/server2.log" request 5 15 || fail "the watch did not ask the second server"
kill "$second"
wait "$second" 2>/dev/null || true
sleep 5
"$BIN/sntpserver" --address 192.168.0.70 --port 123 --offset-ms -3 --log >"$LOGS/server2b.out" 2>"$LOGS/server2b.log" &
pids+=($!)
wait_for "$LOGS/server2b.log" request 8 20 || fail "the watch did not ask the second server again"
sleep 1
import -window "$watch" "$SHOTS/win-timesync-watch.png"
echo "timesync.exe's watch window: 192.168.0.69 asked $(grep -c request "$LOGS/server.log") times," \
  "192.168.0.70 $(grep -c request "$LOGS/server2.log") + $(grep -c request "$LOGS/server2b.log") times with a 5 s stop between"
echo "Screenshots: $(ls "$SHOTS"/*.png | tr '\n' ' ')"
