#!/usr/bin/env bash
# Runs the live-clock benchmark offscreen and, where Xvfb is installed, on a
# virtual X screen. Usage: bench/liveclock/run.sh [seconds]   (default 10)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target liveclock_bench >/dev/null
BENCH=$BUILD_DIR/bin/liveclock_bench
seconds=${1:-10}

echo "== offscreen"
QT_QPA_PLATFORM=offscreen "$BENCH" "$seconds"

if command -v Xvfb >/dev/null && command -v xvfb-run >/dev/null; then
  echo "== Xvfb"
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "$BENCH" "$seconds"
fi
