#!/usr/bin/env bash
# Benchmark: the commissioning report of a run over 255 modules (every
# module with a new name and address, a warning on some, each kind of
# result), built as HTML and rendered as an A4 PDF. Prints the processor
# time (and the wall-clock time) of the HTML and of the whole report, and the
# sizes; the target is the whole report within a second of processor time.
# Writes a temporary file only: no network, no clock.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target clockcfg_report_bench
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bin/clockcfg_report_bench" "$@"
