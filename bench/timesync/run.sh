#!/usr/bin/env bash
# How close the step that sets the clock comes to the server's known offset:
# TSntpClient (through a stand-in time service on a private bus, which records
# the step and sets nothing), ntpdig and chronyd -Q against the project's SNTP
# test server on 127.0.0.1:123 (receive times stamped in the kernel) with
# offsets of -1 day, -1 s, +250 ms and +1 h; every sample one fresh program
# run, the programs in rotating order round by round. Installs what is
# missing, unpacks chronyd into the build folder, builds if needed, and runs
# in a private network namespace (port 123 is free there and nothing leaves
# the machine). Argument: [rounds per offset (100)].
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
fetch_chronyd
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target timesync_bench sntpserver faketimedated -j "$(nproc)"
in_private_netns "$BUILD_DIR/bin/timesync_bench" "$@"
