#!/usr/bin/env bash
# Benchmark: reading plan files at the 4 MB limit (blank lines, commas, the
# most rows, one huge cell), /dev/zero and 6 MB through a pipe. Prints for
# each the time, the peak memory the reading adds and that peak as a
# multiple of what was read. Reads files only: no network, no clock.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target clockcfg_planfile_bench
"$BUILD_DIR/bin/clockcfg_planfile_bench" "$@"
