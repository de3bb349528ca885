#!/usr/bin/env bash
# The main job: installs what is missing, builds, and opens the programs,
# on a built-in network or (--lan) on the real one. See usage below.
set -euo pipefail

usage() {
  cat <<'TEXT'
Usage: ./scripts/run.sh [--lan] [clockcfg] [timesync]

Installs what is missing (apt-get, through sudo when not root), builds, and
opens the programs (both when none is named).

  (no --lan)  on a built-in network in a private network namespace: three
              simulated clock modules and an SNTP server on 192.168.0.69:123.
              Nothing leaves this machine and the PC's clock cannot be set.
              Without a display each program runs on a virtual screen, does
              one search (or one sync) by itself and saves a screenshot whose
              path is printed.
  --lan       the programs on this PC's real network; needs a desktop session.
  -h, --help  this text.
TEXT
}

lan=0
programs=()
for arg in "$@"; do
  case "$arg" in
    --lan) lan=1 ;;
    clockcfg|timesync) programs+=("$arg") ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown argument: $arg (see --help)" >&2; exit 2 ;;
  esac
done
[ ${#programs[@]} -gt 0 ] || programs=(clockcfg timesync)

if [ "$lan" -eq 1 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "--lan needs a desktop session (no DISPLAY is set)." >&2
  exit 2
fi

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [ "$lan" -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ensure_packages "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}" "${DEMO_PACKAGES[@]}"
else
  ensure_packages "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}"
fi
build_all
export BUILD_DIR

if [ "$lan" -eq 1 ]; then
  pids=()
  for p in "${programs[@]}"; do "$BUILD_DIR/bin/$p" & pids+=($!); done
  wait "${pids[@]}"
  exit 0
fi

demos=()
for p in "${programs[@]}"; do demos+=("$ROOT/scripts/demo-$p.sh"); done
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Both windows side by side (the configurator at the screen's left edge,
  # the clock at its right); the run ends when both are closed.
  in_private_netns bash -c '
    side=""; [ $# -gt 1 ] && side=left
    for d in "$@"; do VESTREL_WINDOW_SIDE=$side "$d" & side=${side:+right}; done
    wait' demos "${demos[@]}"
else
  # Headless: one after the other, each on its own virtual screen.
  for d in "${demos[@]}"; do in_private_netns "$d"; done
fi
