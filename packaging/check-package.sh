#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it the way a
# technician's machine and Debian's tools would see it.
#   check-package.sh BUILD_DIR OUTPUT_DIR
# OUTPUT_DIR is emptied first; the package and its unpacked files go there.
set -euo pipefail
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; exit 1; }
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Debian's own checks: errors fail, warnings are shown.
if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1; then
  fail "lintian reports errors"
fi
cat "$out/lintian.log"

dpkg-deb -x "$deb" "$out/root"
desktop=("$out/root/usr/share/applications/clockcfg.desktop"
         "$out/root/usr/share/applications/timesync.desktop")
desktop-file-validate "${desktop[@]}" || fail "desktop-file-validate"

# Exactly what a technician's PC should get: the two programs with launcher,
# icon and manual page each, and the package documents. No simulator, bench
# or test program, nothing outside /usr.
expected=(./usr/bin/clockcfg ./usr/bin/timesync
  ./usr/share/applications/clockcfg.desktop ./usr/share/applications/timesync.desktop
  ./usr/share/icons/hicolor/scalable/apps/clockcfg.svg
  ./usr/share/icons/hicolor/scalable/apps/timesync.svg
  ./usr/share/man/man1/clockcfg.1.gz ./usr/share/man/man1/timesync.1.gz
  ./usr/share/man/zh_CN/man1/clockcfg.1.gz ./usr/share/man/zh_CN/man1/timesync.1.gz
  ./usr/share/doc/vestrel-time-tools/changelog.gz ./usr/share/doc/vestrel-time-tools/copyright
  ./usr/share/doc/vestrel-time-tools/guide.html ./usr/share/doc/vestrel-time-tools/LICENSE
  ./usr/share/doc/vestrel-time-tools/examples/50-timesync-set-time.rules)
actual=$(cd "$out/root" && find . -type f -o -type l | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "package files differ from the expected list:
$(diff <(echo "$wanted") <(echo "$actual") || true)"

# The user guide where F1 looks for it (bin/../share/doc/...), whole: one
# page with every chapter, nothing fetched from the network.
guide=$out/root/usr/share/doc/vestrel-time-tools/guide.html
if [ -f "$guide" ]; then
  for chapter in 搜索与配置模块 批量配置 命令行 校时与设置时钟的权限 防火墙 常见问题 搜索不到模块 时钟未被设置; do
    grep -q "<h[12] id=\"$chapter\"" "$guide" || fail "the user guide has no chapter $chapter"
  done
  ! grep -qE '<(script|link|img)[^>]*(src|href)="https?:' "$guide" || fail "the user guide loads from the network"
fi

# The terms: ours (LicenseRef-Vestrel, the same as LICENSE) and Qt's, which
# the programs link, pointing to Debian's copy of LGPL-3.
copyright=$out/root/usr/share/doc/vestrel-time-tools/copyright
grep -q '^License: LicenseRef-Vestrel$' "$copyright" || fail "copyright: no LicenseRef-Vestrel paragraph"
grep -q '^Files: usr/lib/\*/libQt6Core.so.6' "$copyright" && grep -q '^License: LGPL-3$' "$copyright" &&
  grep -q '/usr/share/common-licenses/LGPL-3' "$copyright" || fail "copyright: no LGPL-3 entry for Qt"
cmp -s "$out/root/usr/share/doc/vestrel-time-tools/LICENSE" "$(dirname "$0")/../LICENSE" || fail "LICENSE differs"

# No privilege of any kind: no set-ID bits, no maintainer scripts (which
# could hand out a capability).
[ -z "$(find "$out/root" -perm /6000)" ] || fail "set-ID files: $(find "$out/root" -perm /6000)"
scripts=$(dpkg-deb -I "$deb" | grep -oE '\b(pre|post)(inst|rm)\b' || true)
[ -z "$scripts" ] || fail "maintainer scripts: $scripts"

# Run-time needs beside the linked libraries.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for need in libqt6widgets6 libqt6network6 libc6 qt6-translations-l10n fonts-noto-cjk \
            fonts-arphic-ukai fonts-arphic-uming; do
  grep -qE "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends lacks $need"
done
# Of Qt, only the LGPL-3 modules the programs use: a module under the GPL or
# a commercial licence alone would put the whole program under its terms.
for lib in $(grep -oE '\blibqt6[a-z0-9-]+' <<<"$depends" | sort -u); do
  case $lib in
    libqt6core6 | libqt6gui6 | libqt6widgets6 | libqt6network6 | libqt6dbus6) ;;
    *) fail "Depends names $lib, not one of the Qt modules the programs use (Core, Gui, Widgets, Network, DBus)" ;;
  esac
done

# --help and --version from the packaged programs, with no display at all.
for program in clockcfg timesync; do
  bin=$out/root/usr/bin/$program
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" --version 2>&1) ||
    fail "$program --version failed: $version"
  [[ $version == "$program "[0-9]* ]] || fail "$program --version printed: $version"
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" --help 2>&1) ||
    fail "$program --help failed: $help"
  grep -q -- '--version' <<<"$help" && grep -q 'VestrelNTP' <<<"$help" ||
    fail "$program --help printed: $help"
  if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" --no-such-option >/dev/null 2>&1; then
    fail "$program accepted an unknown option"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package checks passed"
