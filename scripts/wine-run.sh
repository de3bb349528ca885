#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine: wine-run.sh PROGRAM.exe ARGS...
# Qt's DLLs and plugins and the MinGW runtime are found where the build left
# them. The tests use it as their emulator (CMAKE_CROSSCOMPILING_EMULATOR).
#
# Only inside a private namespace: Wine hands a Windows program's clock
# setting to this machine, and its sockets are the machine's own. Elsewhere it
# refuses to start anything.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WIN_DIR=${WIN_DIR:-${BUILD_DIR:-$ROOT/build}/windows}
QT_VERSION=${QT_VERSION:-6.4.2}
QT_PREFIX=${QT_PREFIX:-$WIN_DIR/qt-$QT_VERSION}

source "$ROOT/scripts/netns-guard.sh"
require_private_namespace wine-run

runtime_dir() { dirname "$(readlink -f "$(x86_64-w64-mingw32-g++-posix -print-file-name="$1")")"; }
export WINEPREFIX=${WINEPREFIX:-$WIN_DIR/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Qt finds its plugins beside its DLLs. Wine passes no QT_* variable from
# here to a Windows program: the tests run on Qt's Windows platform plugin.
export WINEPATH="Z:$QT_PREFIX/bin;Z:$(runtime_dir libstdc++-6.dll);Z:$(runtime_dir libwinpthread-1.dll)"
exec /usr/lib/wine/wine64 "$@"
