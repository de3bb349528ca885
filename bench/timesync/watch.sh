#!/usr/bin/env bash
# The watch's cost beside the idle time-sync window: both programs at once for
# the same span, in a private network namespace, offscreen: the time-sync
# window alone, and the same program with the watch window watching three
# SNTP test servers every second, the offset plot showing. Prints each one's
# CPU, memory after 1 minute and at the end, the longest UI-thread block, and
# the watch's CPU as a multiple of the idle window's.
# Usage: bench/timesync/watch.sh [minutes]   (default 10)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target timesync_watch_bench sntpserver -j "$(nproc)" >/dev/null
minutes=${1:-10}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen
in_private_netns "$BUILD_DIR/bin/timesync_watch_bench" watch "$minutes" >"$out/watch" &
w=$!
in_private_netns "$BUILD_DIR/bin/timesync_watch_bench" idle "$minutes" >"$out/idle" &
i=$!
wait "$w" "$i"
grep -hv CPU_PERCENT "$out/idle" "$out/watch"
awk '/CPU_PERCENT/ { v[FILENAME] = $2 }
     END { w = v[ARGV[1]]; i = v[ARGV[2]]
           if (i > 0) printf "watch / idle window CPU: %.2f\n", w / i }' "$out/watch" "$out/idle"
