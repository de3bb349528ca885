#!/usr/bin/env bash
# Every test: installs what is missing, builds, and runs ctest inside a private
# network namespace (no datagram leaves the machine; the clock cannot be set).
# Extra arguments go to ctest, e.g. ./scripts/test.sh -R clockcfg
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
fetch_chronyd
fetch_atspi
build_all
export QT_QPA_PLATFORM=offscreen
in_private_netns ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j "$(nproc)" "$@"
