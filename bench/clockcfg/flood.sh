#!/usr/bin/env bash
# Benchmark: the configurator's window kept responsive under foreign traffic.
# 255 simulated modules answer a search while a second process sends junk
# datagrams to port 60000 (default 10,000/s for 10 s). Builds what it needs,
# then runs inside a private network namespace with the window offscreen.
# Extra arguments go to the benchmark (--help lists them; e.g. --rate 3000,
# or --modules 3 --size 368 --random: only the 3 modules may be listed).
# Prints the longest UI-thread block, the search's end time, datagrams
# received / handled / dropped, and peak memory; /usr/bin/time -v adds the
# whole process's figures.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" time
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target clockcfg_flood_bench modsim
export QT_QPA_PLATFORM=offscreen
in_private_netns /usr/bin/time -v "$BUILD_DIR/bin/clockcfg_flood_bench" "$@"
