#!/usr/bin/env bash
# Benchmark: one search against 255 simulated modules that each answer every
# broadcast three times. Builds what it needs, then runs inside a private
# network namespace (the broadcasts never leave the machine). Extra arguments
# go to the benchmark (--help lists them, e.g. --trace, --receive-buffer).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target clockcfg_search_bench modsim
in_private_netns "$BUILD_DIR/bin/clockcfg_search_bench" "$@"
