#!/usr/bin/env bash
# Benchmark: the window applying a plan to 255 simulated factory-fresh
# modules (names, addresses, NTP server, poll interval), one module after
# another, each confirmed before the next. Builds what it needs, then runs
# inside a private network namespace with the window offscreen. Extra
# arguments go to the benchmark (--help lists them; e.g. --delay-ms 20).
# Prints the run's total time, the time per module and the longest UI-thread
# block during the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target clockcfg_plan_bench modsim
export QT_QPA_PLATFORM=offscreen
in_private_netns "$BUILD_DIR/bin/clockcfg_plan_bench" "$@"
