#!/usr/bin/env bash
# The Windows release from the cross-built programs:
#   make-release.sh APP_BIN QT_PREFIX OUT_DIR VERSION GUIDE
# makes OUT_DIR/VestrelNTP-VERSION/ (portable: run the .exe in place), its
# zip, and the NSIS installer VestrelNTP-VERSION-setup.exe. GUIDE is the
# built user guide (guide.html), which goes beside the programs.
#
# Signed when VESTREL_SIGN_PKCS12 names a PKCS#12 certificate (password in
# VESTREL_SIGN_PASSWORD, time-stamp server in VESTREL_SIGN_TIMESTAMP; see
# sign.sh): every .exe and .com, the installer and the uninstaller it writes.
#
# Each program comes with its console twin (clockcfg.com, timesync.com),
# which a command prompt finds before the .exe.
#
# The DLLs are the ones the programs and plugins import (objdump -p), taken
# from Qt's and MinGW's folders, followed down to the Windows system DLLs;
# nothing comes from a hand-kept list.
set -euo pipefail
app_bin=$1 qt=$2 out=$3 version=$4 guide=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
name=VestrelNTP-$version
stage=$out/$name
rm -rf "$stage" "$out/$name-windows-x64.zip" "$out/$name-setup.exe"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"

cp "$app_bin/clockcfg.exe" "$app_bin/timesync.exe" "$app_bin/clockcfg.com" "$app_bin/timesync.com" "$stage/"
cp "$guide" "$stage/guide.html"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/"*.dll "$stage/styles/"
# Qt's own texts in Chinese (buttons 是/否, edit menus, socket errors): the
# catalogue is the same file on every platform, Debian's qt6-translations-l10n.
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
# Qt's DLLs beside the programs: the plugins and the catalogue are found
# from the programs' folder.
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$stage/qt.conf"

runtime_dir() { dirname "$(readlink -f "$(x86_64-w64-mingw32-g++-posix -print-file-name="$1")")"; }
search=("$qt/bin" "$(runtime_dir libstdc++-6.dll)" "$(runtime_dir libwinpthread-1.dll)")
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

queue=("$stage"/*.exe "$stage"/*.com "$stage"/platforms/*.dll "$stage"/styles/*.dll)
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for dir in "${search[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$stage/"
        queue+=("$stage/$dll")
        break
      fi
    done  # not found in those folders: a DLL of Windows itself
  done < <(imports "$file")
done
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.com "$stage"/*.dll "$stage"/*/*.dll

# Signed after stripping (which would break the signature), before packing.
sign=()
if [ -n "${VESTREL_SIGN_PKCS12:-}" ]; then
  VESTREL_SIGN_PKCS12=$(realpath "$VESTREL_SIGN_PKCS12")
  export VESTREL_SIGN_PKCS12
  mapfile -t programs < <(find "$stage" -maxdepth 1 -type f \( -name '*.exe' -o -name '*.com' \) | sort)
  "$here/sign.sh" "${programs[@]}"
  echo "Signed with $(basename "$VESTREL_SIGN_PKCS12"): $(basename -a "${programs[@]}" | tr '\n' ' ')and the installer"
  [ -n "${VESTREL_SIGN_TIMESTAMP:-}" ] || echo "  (no time stamp: VESTREL_SIGN_TIMESTAMP not set; the signatures end with the certificate)"
  sign=(-DSIGN="$here/sign.sh")
else
  echo "Not signed: VESTREL_SIGN_PKCS12 names no certificate. Windows shows an unsigned download's publisher as unknown (SmartScreen, UAC: 未知发布者)."
fi

(cd "$out" && zip -q -r "$name-windows-x64.zip" "$name")

# The installer installs exactly the staged files and its uninstaller
# removes exactly those: generated lists, never a recursive delete of the
# folder the user chose.
files_nsh=$out/files.nsh
: >"$files_nsh"
while read -r rel; do
  dir=$(dirname "$rel")
  win=${rel//\//\\}
  echo "  SetOutPath \"\$INSTDIR$([ "$dir" = . ] || echo "\\${dir//\//\\}")\"" >>"$files_nsh"
  echo "  File \"$stage/$rel\"" >>"$files_nsh"
  echo "  Delete \"\$INSTDIR\\$win\"" >>"$out/unfiles.nsh.tmp"
done < <(cd "$stage" && find . -type f | sed 's|^\./||' | sort)
{
  cat "$out/unfiles.nsh.tmp"
  (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) |
    while read -r d; do echo "  RMDir \"\$INSTDIR\\${d//\//\\}\""; done
} >"$out/unfiles.nsh"
rm -f "$out/unfiles.nsh.tmp"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DFILES="$files_nsh" \
  -DUNFILES="$out/unfiles.nsh" -DOUTFILE="$out/$name-setup.exe" "${sign[@]}" "$here/installer.nsi"
echo "Portable: $out/$name-windows-x64.zip"
echo "Installer: $out/$name-setup.exe"
