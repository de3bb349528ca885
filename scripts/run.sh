#!/usr/bin/env bash
# The main job: installs what is missing, builds, and opens the programs.
#
#   ./scripts/run.sh                  both programs on a built-in network:
#                                     simulated clock modules and an SNTP
#                                     server, in a private network namespace
#   ./scripts/run.sh clockcfg         only the configurator (likewise timesync)
#   ./scripts/run.sh --lan clockcfg   the real program on this PC's real network
#
# On the built-in network nothing leaves this machine and the PC's clock cannot
# be set. Without a display, each program runs under Xvfb, performs one
# operation by itself and saves a screenshot whose path is printed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

lan=0
programs=()
for arg in "$@"; do
  case "$arg" in
    --lan) lan=1 ;;
    clockcfg|timesync) programs+=("$arg") ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $arg (see --help)" >&2; exit 2 ;;
  esac
done
[ ${#programs[@]} -gt 0 ] || programs=(clockcfg timesync)

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
build_all
export BUILD_DIR

if [ "$lan" -eq 1 ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "--lan needs a desktop session (no DISPLAY is set)." >&2
    exit 2
  fi
  pids=()
  for p in "${programs[@]}"; do "$BUILD_DIR/bin/$p" & pids+=($!); done
  wait "${pids[@]}"
  exit 0
fi

demos=()
for p in "${programs[@]}"; do demos+=("$ROOT/scripts/demo-$p.sh"); done
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Both windows side by side; the run ends when both are closed.
  in_private_netns bash -c 'for d in "$@"; do "$d" & done; wait' demos "${demos[@]}"
else
  # Headless: one after the other, each on its own virtual screen.
  for d in "${demos[@]}"; do in_private_netns "$d"; done
fi
