# Shared by the README's commands: install what is missing, then build.
# Sourced, not run.
#
# Every package listed here is an ordinary tool or library: none installs or
# enables a service, replaces the time daemon or hooks into the network set-up.
# Tools that only come in packages that would (chronyd) are unpacked into the
# build folder instead, never installed.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

# Packages every build needs.
BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev libqt6opengl6-dev libgl-dev libgtest-dev iproute2 util-linux pandoc)
# What the two programs need at run time beside the libraries they link:
# Qt's Chinese texts and the CJK fonts their windows ask for.
RUNTIME_PACKAGES=(qt6-translations-l10n fonts-noto-cjk fonts-arphic-ukai fonts-arphic-uming)
# The tests: the window tests measure labels drawn in the CJK fonts; a private
# D-Bus session bus (dbus-daemon, no service of its own); the package checks
# (python3 runs the Windows notices' test);
# groff for the documentation test, which renders the manual pages;
# poppler-utils (pdftotext, pdftoppm) for the commissioning report's PDF tests;
# the libraries of the unpacked chronyd (see fetch_chronyd); the screen-reader
# test's virtual screen and the libraries of the unpacked at-spi2-core (see
# fetch_atspi).
TEST_PACKAGES=("${RUNTIME_PACKAGES[@]}" dbus-daemon lintian desktop-file-utils python3
  dpkg-dev groff-base poppler-utils libcap2 libgnutls30 libnettle8 libseccomp2
  xvfb libatspi2.0-0 libdbus-1-3 libglib2.0-0 libsystemd0 libx11-6 libxtst6)
# The demos on a virtual screen (headless machines) and their screenshots.
DEMO_PACKAGES=(xvfb xauth xdotool x11-apps imagemagick)
# ntpdig alone, not ntpsec-ntpdate, whose hooks step the clock on every
# network change; the private bus of the stand-in time service; the libraries
# of the unpacked chronyd.
BENCH_PACKAGES=(ntpsec-ntpdig time dbus-daemon libcap2 libgnutls30 libnettle8 libseccomp2)

# A compiler cache where the machine has one (CI's machine keeps it between
# runs); paths below the clone are hashed relative to it, so clones share it.
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-$(command -v ccache || true)}
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}

# Where fetch_chronyd unpacks chrony's package; the build points the chrony
# peer test at the chronyd in it.
TOOL_CACHE=$BUILD_DIR/tool-cache

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_updated=0
apt_update_once() {
  [ "$apt_updated" -eq 1 ] && return 0
  as_root apt-get update -q
  apt_updated=1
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
  apt_update_once
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# unpack_debs DIR PKG...: Debian's packages PKG..., fetched with apt-get
# download and unpacked into DIR (emptied first) with dpkg-deb -x. Nothing is
# installed: no maintainer script runs, no service or hook is set up.
unpack_debs() {
  local dir=$1
  shift
  mkdir -p "$TOOL_CACHE"
  local tmp
  tmp=$(mktemp -d "$TOOL_CACHE/download.XXXXXX")
  if ! (cd "$tmp" && apt-get download -q "$@" >/dev/null 2>&1); then
    apt_update_once
    (cd "$tmp" && apt-get download -q "$@")
  fi
  rm -rf "$dir"
  local deb
  for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$dir"; done
  rm -rf "$tmp"
}

# lacks_libraries BINARY...: says which libraries the binaries cannot find.
lacks_libraries() {
  local bin
  for bin in "$@"; do
    if ldd "$bin" | grep -q 'not found'; then
      echo "$bin lacks libraries:" >&2
      ldd "$bin" | grep 'not found' >&2
      return 0
    fi
  done
  return 1
}

# fetch_chronyd: chronyd for the chrony peer test, from Debian's chrony
# package unpacked under $TOOL_CACHE. Installing that package would replace
# the machine's time daemon and make it follow public servers at every boot;
# the test only runs the binary (-x, never touching the clock) inside the
# private namespace.
fetch_chronyd() {
  local dir=$TOOL_CACHE/chrony
  local chronyd=$dir/usr/sbin/chronyd
  [ -x "$chronyd" ] && return 0
  unpack_debs "$dir" chrony
  lacks_libraries "$chronyd" && return 1
  echo "chronyd unpacked to $chronyd (package chrony not installed)"
}

# fetch_atspi: the screen readers' bus (at-spi-bus-launcher and the registry)
# for the accessibility test, from Debian's at-spi2-core package unpacked under
# $TOOL_CACHE: installed, it would start in every desktop session (a user
# service and an autostart entry). The launcher refuses to start without
# GSettings schemas, so the desktop's schemas come along, compiled in place
# with the compiler libglib2.0-0 ships.
fetch_atspi() {
  local dir=$TOOL_CACHE/at-spi2-core
  local schemas=$dir/usr/share/glib-2.0/schemas
  [ -x "$dir/usr/libexec/at-spi-bus-launcher" ] && [ -f "$schemas/gschemas.compiled" ] && return 0
  unpack_debs "$dir" at-spi2-core gsettings-desktop-schemas
  "/usr/lib/$(gcc -print-multiarch)/glib-2.0/glib-compile-schemas" "$schemas"
  lacks_libraries "$dir/usr/libexec/at-spi-bus-launcher" "$dir/usr/libexec/at-spi2-registryd" && return 1
  echo "at-spi-bus-launcher unpacked under $dir (package at-spi2-core not installed)"
}

build_all() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

# in_private_netns CMD...: runs CMD in a new user and network namespace whose
# only interface is lo (up, default route on it, and 192.168.0.69 on it).
# Nothing sent there leaves the machine, and the real clock cannot be set:
# clock_settime is refused in a user namespace of its own, and the system
# bus (where the desktop's time service would take the namespace's root as
# root) is pointed at a socket that does not exist.
in_private_netns() {
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/system_bus_socket \
    unshare --user --map-root-user --net "$ROOT/scripts/netns-init.sh" "$@"
}
