#!/usr/bin/env bash
# The live clock's cost beside a bare Qt program: the time-sync window and a
# single QLabel in the same font, each set to the time every 10 ms, run at the
# same time for the same span, offscreen and, where Xvfb is installed, on a
# virtual X screen of their own. Ends with the window's CPU time as a multiple
# of the reference's. Usage: bench/liveclock/run.sh [seconds]   (default 10)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target liveclock_bench >/dev/null
BENCH=$BUILD_DIR/bin/liveclock_bench
seconds=${1:-10}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# side_by_side [launcher...]: both programs at once; prints both reports and the ratio.
side_by_side() {
  "$@" "$BENCH" window "$seconds" >"$out/window" 2>"$out/window.err" &
  local w=$!
  "$@" "$BENCH" reference "$seconds" >"$out/reference" 2>"$out/reference.err" &
  local r=$!
  wait "$w" "$r"
  grep -v CPU_PERCENT "$out/window" "$out/reference" | sed 's/^[^:]*://'
  awk '/CPU_PERCENT/ { v[FILENAME] = $2 }
       END { w = v[ARGV[1]]; r = v[ARGV[2]]
             if (r > 0) printf "window / reference CPU: %.2f\n", w / r }' \
    "$out/window" "$out/reference"
}

echo "== offscreen"
QT_QPA_PLATFORM=offscreen side_by_side

if command -v Xvfb >/dev/null && command -v xvfb-run >/dev/null; then
  echo "== Xvfb (one virtual screen each)"
  QT_QPA_PLATFORM=xcb side_by_side xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp"
fi
