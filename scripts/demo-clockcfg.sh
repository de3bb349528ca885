#!/usr/bin/env bash
# The configurator on simulated clock modules. Run inside the private network
# namespace (scripts/run.sh does that): modsim plays three modules behind UDP
# port 50000 (module 1 "一号楼母钟" and module 2 "走廊子钟" with GBK names),
# and every broadcast stays on this machine's loopback.
#
# With a display the technician clicks "搜索设备", selects a module, sets its
# parameters, restores it, and closes the window. Without one the window runs
# under Xvfb, "搜索设备" is clicked here, and once the search has ended a
# screenshot is saved under the build directory; its path is printed.
set -euo pipefail
DEMO=demo-clockcfg
NEEDS=(modsim clockcfg)
source "$(dirname "${BASH_SOURCE[0]}")/demo-common.sh"

"$BIN/modsim" --modules 3 --preset demo --log >"$work/modsim.out" 2>"$work/modsim.log" &
pids+=($!)
wait_for "$work/modsim.out" 'modsim: ready' 1 5
echo "Simulated modules: 一号楼母钟, 走廊子钟, CLOCK-003 (UDP port 50000, loopback only)"

run_on_display clockcfg "Click 搜索设备, pick a module, then 配置模块参数 or 恢复出厂设置; close the window to end."

# Headless: a virtual screen of our own, large enough for the window at its
# place (474, 219) with its size (676 x 377).
start_virtual_screen

open_window clockcfg
# Button1 "搜索设备": GroupBox1 at 8,5, GroupBox2 at 3,8 in it, the button at
# 6,10 in that, 299 x 63.
xdotool mousemove --window "$window" $((8 + 3 + 6 + 150)) $((5 + 8 + 10 + 31)) click 1
# A search sends its request 12 times over 2.2 s and only then ends.
wait_for "$work/modsim.log" 'modsim: received' 12 10
sleep 0.5
shot=$BUILD_DIR/clockcfg-demo.png
import -window "$window" "$shot"
echo "Modules saw $(grep -c 'modsim: received' "$work/modsim.log") search requests."
echo "Screenshot: $shot"
