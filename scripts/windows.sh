#!/usr/bin/env bash
# The Windows release, cross-built on Debian 12 from Debian packages only.
#
#   scripts/windows.sh build     # Qt for Windows (once, cached), googletest, both programs and their tests
#   scripts/windows.sh test      # build, then run the tests under Wine in a private namespace
#   scripts/windows.sh e2e       # the two programs under Wine against the Linux simulators, screenshots
#   scripts/windows.sh package   # build, portable zip and NSIS installer; installer and signing checked under Wine
#
# Qt for Windows is built once per machine into a cache outside the clone,
# keyed by Qt's version and configure flags ($VESTREL_QT_WINDOWS_CACHE,
# default /var/cache/vestrel/qt-windows), and reused by every later run and
# every clone; build/windows/qt-<version> links to it. Everything else goes
# under build/windows/: the programs in app/, the Wine prefix, the release in
# release/. Wine runs only inside a private namespace (scripts/wine-run.sh
# refuses anywhere else).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

WIN_DIR=$BUILD_DIR/windows
QT_VERSION=6.4.2
QT_SOURCE_PACKAGE=qt6-base
QT_DEBIAN_VERSION=6.4.2+dfsg-10
QT_DSC=${QT_SOURCE_PACKAGE}_$QT_DEBIAN_VERSION.dsc
# Every flag that changes what Qt for Windows is; the cache key hashes them.
# The built-in MIME database (freedesktop data under the GPL) is left out:
# neither program looks up MIME types. Direct2D stays: in Qt 6.4 the Gui
# library builds its DirectWrite font engine only with that feature, and
# without it the Windows platform plugin does not link.
QT_CONFIGURE_FLAGS=(-DCMAKE_BUILD_TYPE=Release -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DINPUT_openssl=no -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_mimetype_database=OFF
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF)
QT_CACHE_ROOT=${VESTREL_QT_WINDOWS_CACHE:-/var/cache/vestrel/qt-windows}
QT_CACHE_KEY=$QT_DEBIAN_VERSION-$(printf '%s\n' "${QT_CONFIGURE_FLAGS[@]}" | sha256sum | cut -c1-12)
QT_CACHE=$QT_CACHE_ROOT/$QT_CACHE_KEY
QT_PREFIX=$QT_CACHE/qt-$QT_VERSION
QT_BUILD=$QT_CACHE/qt-build
QT_LINK=$WIN_DIR/qt-$QT_VERSION
GTEST_PREFIX=$WIN_DIR/googletest
APP_DIR=$WIN_DIR/app
RELEASE_DIR=$WIN_DIR/release
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
export WIN_DIR QT_VERSION QT_PREFIX
export WINEPREFIX=$WIN_DIR/wineprefix

# The cross compiler, Wine, NSIS and zip; python3 writes the notices;
# rsvg-convert and icotool make the programs' icons (wrestool reads them
# back); osslsigncode signs, also through a PKCS#11 token with OpenSSL's
# pkcs11 engine (the check's SoftHSM is unpacked, never installed); dpkg-dev
# unpacks Qt's source; the
# Linux build's packages (Qt's host tools moc, rcc, uic; googletest's
# source); Qt's Chinese catalogue and CJK fonts (Wine draws with them); a
# virtual screen for the end-to-end run.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 nsis zip unzip dpkg-dev perl osslsigncode openssl
  python3 librsvg2-bin icoutils libengine-pkcs11-openssl
  debian-archive-keyring ca-certificates "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}"
  "${DEMO_PACKAGES[@]}")

stamp() { date '+%H:%M:%S'; }

# fetch_softhsm: SoftHSM, the PKCS#11 token of the signing check, from
# Debian's packages unpacked under $TOOL_CACHE: installed, softhsm2-common
# would register its module with p11-kit for every program on the machine,
# add a system group and a token store under /var/lib.
SOFTHSM_ROOT=$TOOL_CACHE/softhsm
fetch_softhsm() {
  [ -x "$SOFTHSM_ROOT/usr/bin/softhsm2-util" ] && [ -f "$SOFTHSM_ROOT/usr/lib/softhsm/libsofthsm2.so" ] && return 0
  unpack_debs "$SOFTHSM_ROOT" softhsm2 libsofthsm2
  ! lacks_libraries "$SOFTHSM_ROOT/usr/bin/softhsm2-util" "$SOFTHSM_ROOT/usr/lib/softhsm/libsofthsm2.so"
}

# Qt's source from Debian, through an apt configuration of our own (a
# deb-src entry under build/windows/apt): the machine's sources stay as they are.
fetch_qt_source() {
  local src=$QT_CACHE/src
  [ -f "$src/qtbase/CMakeLists.txt" ] && return 0
  local apt_dir=$QT_CACHE/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$src"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
  local apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o Dir::Etc::sourceparts=/nonexistent
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  apt-get "${apt_opts[@]}" update -q
  (cd "$src" && apt-get "${apt_opts[@]}" source --download-only "$QT_SOURCE_PACKAGE=$QT_DEBIAN_VERSION")
  (cd "$src" && dpkg-source -x "$QT_DSC" qtbase)
}

# qtbase for x86_64-w64-mingw32 with Debian's host tools. Without OpenGL's
# dynamic default the Windows platform plugin does not compile; Debian's
# source leaves out the tablet header (wintab.h); no ICU, so no GBK codec
# (module names go through code page 936 instead).
build_qt() {
  mkdir -p "$WIN_DIR"
  ln -sfn "$QT_PREFIX" "$QT_LINK"
  if [ -f "$QT_PREFIX/.complete" ]; then
    echo "$(stamp) Qt $QT_VERSION for Windows: cached in $QT_PREFIX"
    return 0
  fi
  as_root mkdir -p "$QT_CACHE"
  [ -w "$QT_CACHE" ] || as_root chown "$(id -u):$(id -g)" "$QT_CACHE"
  fetch_qt_source
  echo "$(stamp) Building Qt $QT_VERSION for Windows (once per machine; about an hour on two cores): log $QT_CACHE/qt-build.log"
  cmake -S "$QT_CACHE/src/qtbase" -B "$QT_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" \
    "${QT_CONFIGURE_FLAGS[@]}" \
    -DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_C_COMPILER_LAUNCHER" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER" >"$QT_CACHE/qt-configure.log" 2>&1
  date +%s >"$QT_CACHE/qt-build.start"
  nice -n 15 cmake --build "$QT_BUILD" --parallel "$(nproc)" >"$QT_CACHE/qt-build.log" 2>&1 ||
    { tail -n 30 "$QT_CACHE/qt-build.log" >&2; return 1; }
  cmake --install "$QT_BUILD" >"$QT_CACHE/qt-install.log" 2>&1
  touch "$QT_PREFIX/.complete"
  date +%s >"$QT_CACHE/qt-build.end"
  echo "$(stamp) Qt built in $(( $(cat "$QT_CACHE/qt-build.end") - $(cat "$QT_CACHE/qt-build.start") )) s"
  # The build tree is only needed while building; the installed Qt stays.
  rm -rf "$QT_BUILD"
}

# write_qt_recipe: how the cached Qt was built, into the cache beside it
# (qt-build-recipe.txt), for the source tarball of every release
# (packaging/windows/qt-source.sh): part of Qt's corresponding source, under
# a permissive licence of its own.
write_qt_recipe() {
  local recipe=$QT_CACHE/qt-build-recipe.txt versions flags
  versions=$(dpkg-query -W -f='  ${Package} ${Version}\n' g++-mingw-w64-x86-64-posix \
    gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 \
    qt6-base-dev-tools cmake ninja-build dpkg-dev)
  flags=$(printf '    %s \\\n' "${QT_CONFIGURE_FLAGS[@]}")
  cat >"$recipe.tmp" <<RECIPE
Qt $QT_VERSION for Windows (x86_64-w64-mingw32), as built for VestrelNTP
=========================================================================

MIT No Attribution

Copyright 2026 Vestrel

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.

(The licence above covers this file and mingw-w64-x86_64.cmake beside it;
Qt's own source keeps its own licences.)

Source: Debian's source package $QT_SOURCE_PACKAGE $QT_DEBIAN_VERSION ($QT_DSC and
the two tarballs it names, beside this file), unpacked with Debian's patches:

  dpkg-source -x $QT_DSC qtbase

Built on Debian 12 with these packages (Qt's host tools moc, rcc and uic
come from qt6-base-dev-tools, the same Qt version for Linux):

$versions

Configure (the tool-chain file is mingw-w64-x86_64.cmake beside this file):

  cmake -S qtbase -B qt-build -G Ninja \\
    -DCMAKE_TOOLCHAIN_FILE=mingw-w64-x86_64.cmake -DCMAKE_INSTALL_PREFIX=<prefix> \\
$flags

Build and install:

  cmake --build qt-build --parallel
  cmake --install qt-build

The release takes the Qt DLLs the programs and plugins import (from
<prefix>/bin), the plugins platforms/qwindows.dll and styles/*.dll (from
<prefix>/plugins), and strips them:

  x86_64-w64-mingw32-strip --strip-unneeded <file>

A Qt built this way from this source, with the same flags, can replace the
DLLs of the release: copy them over the ones in the program folder.
RECIPE
  mv "$recipe.tmp" "$recipe"
}

# googletest from Debian's source package (libgtest-dev), for MinGW.
build_googletest() {
  [ -f "$GTEST_PREFIX/.complete" ] && return 0
  cmake -S /usr/src/googletest -B "$WIN_DIR/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$GTEST_PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$WIN_DIR/googletest-build"
  cmake --install "$WIN_DIR/googletest-build" >/dev/null
  touch "$GTEST_PREFIX/.complete"
}

# The programs and tests, through the toolchain file Qt installed (it loads
# ours and points CMake at Qt and at Debian's host tools).
build_app() {
  cmake -S "$ROOT" -B "$APP_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH="$GTEST_PREFIX" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine-run.sh" >/dev/null
  cmake --build "$APP_DIR"
}

build() {
  ensure_packages "${WINDOWS_PACKAGES[@]}"
  local start=$SECONDS
  build_qt
  write_qt_recipe
  # Qt's Chinese catalogue where this Qt looks for it (the tests read it
  # there); the same file on every platform.
  install -D -m 0644 /usr/share/qt6/translations/qtbase_zh_CN.qm \
    "$QT_PREFIX/translations/qtbase_zh_CN.qm"
  build_googletest
  build_app
  echo "$(stamp) Windows build done in $((SECONDS - start)) s: $APP_DIR/bin"
}

# in_wine_netns CMD...: CMD in a private namespace with a Wine server of its
# own. Wine's sockets live in its server, so a server left from another
# namespace is stopped first, and this one is waited for at the end.
in_wine_netns() {
  in_private_netns bash -c '
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    [ -f "$WINEPREFIX/.booted" ] || {
      "$0"/scripts/wine-run.sh wineboot -i >/dev/null 2>&1 && touch "$WINEPREFIX/.booted"; }
    rc=0; "${@}" || rc=$?
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    exit $rc' "$ROOT" "$@"
}

run_tests() {
  build
  echo "$(stamp) Tests under Wine (private namespace)"
  in_wine_netns ctest --test-dir "$APP_DIR" --output-on-failure --no-tests=error -j "$(nproc)" "$@"
}

case "${1:-}" in
  build) build ;;
  test) shift; run_tests "$@" ;;
  e2e) build; ensure_packages "${TEST_PACKAGES[@]}"; build_all; in_wine_netns "$ROOT/scripts/windows-e2e.sh" ;;
  package)
    build
    # The Linux modsim, which the command-prompt check searches.
    build_all
    export MODSIM=$BUILD_DIR/bin/modsim
    cmake --build "$APP_DIR" --target windows_release
    # The same release rebuilt as the next version, for the upgrade check;
    # and one signed with a throwaway certificate, for the signing check.
    version=$(basename "$(ls "$RELEASE_DIR"/VestrelNTP-*-setup.exe)" -setup.exe)
    version=${version#VestrelNTP-}
    guide=$APP_DIR/share/doc/vestrel-time-tools/guide.html
    "$ROOT/packaging/windows/make-release.sh" "$APP_DIR/bin" "$QT_PREFIX" "$WIN_DIR/release-upgrade" \
      "${version%.*}.$((${version##*.} + 1))" "$guide" >/dev/null
    # Each check that installs or edits the registry in a fresh copy of the
    # prefix: a failed or stopped run leaves nothing for the next one.
    in_wine_netns "$ROOT/scripts/wine-fresh-prefix.sh" "$WIN_DIR/prefix-installer" \
      "$ROOT/packaging/windows/check-installer.sh" "$RELEASE_DIR" "$WIN_DIR/release-upgrade"
    in_wine_netns "$ROOT/scripts/wine-fresh-prefix.sh" "$WIN_DIR/prefix-path" \
      "$ROOT/packaging/windows/check-path.sh" "$RELEASE_DIR"
    fetch_softhsm
    in_wine_netns "$ROOT/scripts/wine-fresh-prefix.sh" "$WIN_DIR/prefix-signing" \
      "$ROOT/packaging/windows/check-signing.sh" "$APP_DIR/bin" "$QT_PREFIX" "$guide" \
      "$version" "$WIN_DIR/release-signing-test" "$SOFTHSM_ROOT"
    ;;
  *)
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    [ "${1:-}" = --help ] && exit 0
    exit 2
    ;;
esac
