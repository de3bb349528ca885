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
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
BIN=$BUILD_DIR/bin

# The search broadcasts: never open the window outside the private namespace.
if ip -o link show up | grep -qv ': lo:'; then
  echo "demo-clockcfg: not in a private network namespace; use scripts/run.sh" >&2
  exit 2
fi
if [ "$(awk '{print $1, $2, $3; exit}' /proc/self/uid_map)" = "0 0 4294967295" ]; then
  echo "demo-clockcfg: not in a private user namespace; use scripts/run.sh" >&2
  exit 2
fi
for b in modsim clockcfg; do
  [ -x "$BIN/$b" ] || { echo "demo-clockcfg: $BIN/$b is not built" >&2; exit 2; }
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
    [ "$(grep -c "$2" "$1" 2>/dev/null || true)" -ge "$3" ] && return 0
    sleep 0.1
  done
  echo "demo-clockcfg: gave up waiting for '$2' in $1" >&2
  return 1
}

"$BIN/modsim" --modules 3 --preset demo --log >"$work/modsim.out" 2>"$work/modsim.log" &
pids+=($!)
wait_for "$work/modsim.out" 'modsim: ready' 1 5
echo "Simulated modules: 一号楼母钟, 走廊子钟, CLOCK-003 (UDP port 50000, loopback only)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Click 搜索设备, pick a module, then 配置模块参数 or 恢复出厂设置; close the window to end."
  "$BIN/clockcfg"
  exit 0
fi

# Headless: a virtual screen of our own, large enough for the window at its
# place (474, 219) with its size (676 x 377).
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for "$work/display" '[0-9]' 1 10
export DISPLAY=":$(head -n1 "$work/display")"

"$BIN/clockcfg" >"$work/clockcfg.log" 2>&1 &
pids+=($!)
window=$(timeout 10 xdotool search --sync --onlyvisible --name 'VestrelNTP' | head -n1)
sleep 0.5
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
