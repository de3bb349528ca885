# Shared by the README's commands: install what is missing, then build.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

# Packages every build needs, and those only some commands need.
BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev libgl-dev libgtest-dev iproute2 util-linux)
TEST_PACKAGES=(chrony)
RUN_PACKAGES=(xvfb xauth xdotool x11-apps imagemagick fonts-noto-cjk fonts-arphic-ukai fonts-arphic-uming)
BENCH_PACKAGES=(ntpsec-ntpdate time)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ensure_packages PKG...: installs, from Debian's archive, the ones not yet installed.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build_all() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

# in_private_netns CMD...: runs CMD in a new user and network namespace whose
# only interface is lo (up, default route on it, and 192.168.0.69 on it).
# Nothing sent there leaves the machine, and the real clock cannot be set.
in_private_netns() {
  unshare --user --map-root-user --net "$ROOT/scripts/netns-init.sh" "$@"
}
