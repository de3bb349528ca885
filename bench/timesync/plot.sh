#!/usr/bin/env bash
# The watch plot's cost to draw: the watch window offscreen with four servers
# of 86,400 answers each (a whole day at 1 s, with breaks), a frame being the
# window's refresh of the plot and the plot drawn into an image of its size;
# milliseconds per frame for the last 10 minutes and for the whole history.
# No network: fakes stand in for the exchanges.
# Usage: bench/timesync/plot.sh [frames]   (default 30)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target timesync_plot_bench -j "$(nproc)" >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bin/timesync_plot_bench" "${1:-30}"
