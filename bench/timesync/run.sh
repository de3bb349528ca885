#!/usr/bin/env bash
# Accuracy and speed of one SNTP exchange: TSntpClient and ntpdig against the
# project's SNTP test server on 127.0.0.1:123 with offsets of -1 day, -1 s,
# +250 ms and +1 h. Installs what is missing, builds if needed, and runs in a
# private network namespace (port 123 is free there and nothing leaves the
# machine). Arguments: [client queries per offset (500)] [ntpdig runs (20)].
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target timesync_bench sntpserver -j "$(nproc)"
in_private_netns "$BUILD_DIR/bin/timesync_bench" "$@"
