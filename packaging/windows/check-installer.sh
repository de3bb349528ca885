#!/usr/bin/env bash
# The installer under Wine, inside the private namespace (scripts/windows.sh
# package runs it there): a silent install, both programs answering from
# where it put them with nothing else on their path, the command prompt with
# their console twins (check-prompt.sh, against MODSIM, the Linux simulator),
# and a silent uninstall that leaves no file behind.
#   MODSIM=build/bin/modsim check-installer.sh RELEASE_DIR
set -euo pipefail
release=$1
installer=$(ls "$release"/VestrelNTP-*-setup.exe)
wine=/usr/lib/wine/wine64
fail() { echo "check-installer: $*" >&2; exit 1; }
# Only the installed files: no Qt or MinGW folder on the path.
run() { env -u WINEPATH WINEDEBUG=-all "$wine" "$@"; }

[ -f "$WINEPREFIX/.booted" ] || fail "no Wine prefix at $WINEPREFIX"
dir="$WINEPREFIX/drive_c/Program Files/VestrelNTP"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VestrelNTP"

run "$installer" /S
/usr/lib/wine/wineserver -w
for f in clockcfg.exe timesync.exe clockcfg.com timesync.com uninstall.exe qt.conf Qt6Core.dll platforms/qwindows.dll \
  translations/qtbase_zh_CN.qm; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
for l in VestrelNTP母钟设置.lnk VestrelNTP校时Pimbra.lnk 卸载.lnk; do
  [ -f "$menu/$l" ] || fail "no Start-menu shortcut $l"
done
echo "Installed $(find "$dir" -type f | wc -l) files to C:\\Program Files\\VestrelNTP; shortcuts: $(ls "$menu" | tr '\n' ' ')"

for p in clockcfg timesync; do
  out=$(run "C:\\Program Files\\VestrelNTP\\$p.exe" --version 2>&1) || fail "$p --version failed: $out"
  echo "  $p.exe --version: $out"
  [[ $out == "$p "* ]] || fail "$p --version said: $out"
done
set +e
diagnosis=$(run "C:\\Program Files\\VestrelNTP\\timesync.exe" --diagnose --server 127.0.0.1 --port 9 2>&1)
status=$?
set -e
echo "  timesync.exe --diagnose (exit $status):"
sed 's/^/    /' <<<"$diagnosis"
grep -q 'W32Time' <<<"$diagnosis" || fail "the diagnosis did not run"

echo "The command prompt:"
"$(dirname "${BASH_SOURCE[0]}")/check-prompt.sh" "$dir" "${MODSIM:?MODSIM: the Linux modsim}"

run "C:\\Program Files\\VestrelNTP\\uninstall.exe" /S
/usr/lib/wine/wineserver -w
left=$( (find "$dir" "$menu" 2>/dev/null || true) | wc -l)
[ "$left" -eq 0 ] || { find "$dir" "$menu" 2>/dev/null; fail "$left files or folders left after uninstall"; }
echo "Uninstalled: nothing left in C:\\Program Files\\VestrelNTP or the Start menu."
