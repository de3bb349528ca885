#!/usr/bin/env bash
# The installer under Wine, inside the private namespace (scripts/windows.sh
# package runs it there), as an administrator meets it:
#   check-installer.sh RELEASE_DIR UPGRADE_DIR
# RELEASE_DIR holds the release, UPGRADE_DIR the same release rebuilt with a
# newer version. In order: a silent install into a folder of one's own with
# /PATH; both programs answering from there with nothing else on their path,
# and clockcfg by its bare name from another folder; a running program that
# makes a silent upgrade and a silent uninstall end with status 3 and change
# nothing; the upgrade, which lands in that folder by itself, replaces the
# files, keeps one Apps & features entry and the PATH entry; the firewall
# rule's result reported exactly when netsh fails (Wine's netsh, and a
# failing one the upgrade meets first); the command prompt with the console
# twins (check-prompt.sh, against MODSIM, the Linux simulator); a silent uninstall that leaves no
# file, shortcut, key or PATH entry.
set -euo pipefail
release=$1 upgrade=$2
old=$(ls "$release"/VestrelNTP-*-setup.exe)
new=$(ls "$upgrade"/VestrelNTP-*-setup.exe)
new_version=$(basename "$new" -setup.exe)
new_version=${new_version#VestrelNTP-}
old_version=$(basename "$old" -setup.exe)
old_version=${old_version#VestrelNTP-}
# The check runs in a fresh copy of the prefix (scripts/wine-fresh-prefix.sh).
CHECK=check-installer
source "$(dirname "${BASH_SOURCE[0]}")/check-common.sh"
dir="$WINEPREFIX/drive_c/Tools/VestrelNTP"
default_dir="$WINEPREFIX/drive_c/Program Files/VestrelNTP"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VestrelNTP"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# reg_value KEY NAME: the value's data, empty when there is none.
reg_value() {
  run reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p" || true
}
path_entries() { reg_value "$environment_key" Path | tr ';' '\n'; }
entries_named() { run reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | grep -c '\\VestrelNTP$' || true; }
installed_files() { (cd "$dir" && find . -type f | sed 's|^\./||' | sort); }

# 0. On a Windows older than 10 1809 (Wine presenting Windows 7) the
# installer refuses with status 5 and installs nothing.
rm -f "$(setup_log)"
run winecfg -v win7 >/dev/null 2>&1
settle
set +e
run "$old" /S /PATH "/D=$custom"
status=$?
set -e
run winecfg -v win10 >/dev/null 2>&1
settle
[ "$status" -eq 5 ] || fail "on Windows 7 the silent install ended with $status, not 5"
[ ! -e "$dir" ] || fail "on Windows 7 the installer installed into $dir"
log_text | grep -q 'Windows 10 1809' || fail "on Windows 7 the log does not say why: $(log_text)"
echo "On Windows 7: status 5, nothing installed; the log says: $(log_text | grep 'Windows 10 1809' | head -n 1)"

rm -f "$(setup_log)"
path_before=$(reg_value "$environment_key" Path)
# What netsh gives here: the installer reports a failure exactly when it fails.
set +e
run netsh advfirewall firewall add rule name="VestrelNTP probe" dir=in action=allow protocol=UDP localport=60000 >/dev/null 2>&1
netsh_status=$?
set -e
firewall_reported() {  # firewall_reported add|delete STATUS
  local what=添加
  [ "$1" = delete ] && what=删除
  if [ "$2" -ne 0 ]; then
    log_text | grep -q "无法${what}Windows防火墙规则.*netsh 返回 $2" || fail "netsh failed ($2) and the log does not say so: $(log_text)"
  else
    ! log_text | grep -q "无法${what}Windows防火墙规则" || fail "netsh worked and the log reports a failure: $(log_text)"
  fi
}

# 1. The older version into a folder of one's own, onto the PATH.
run "$old" /S /PATH "/D=$custom" || fail "the silent install ended with status $?"
settle
[ ! -e "$default_dir" ] || fail "installed into $default_dir as well"
for f in clockcfg.exe timesync.exe clockcfg.com timesync.com uninstall.exe guide.html qt.conf Qt6Core.dll platforms/qwindows.dll \
  translations/qtbase_zh_CN.qm LICENSE.txt 第三方软件许可.txt; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
for l in VestrelNTP母钟设置.lnk VestrelNTP校时Pimbra.lnk 使用说明.lnk 第三方软件许可.lnk 卸载.lnk; do
  [ -f "$menu/$l" ] || fail "no Start-menu shortcut $l"
done
[ "$(reg_value "$uninstall_key\\VestrelNTP" DisplayVersion)" = "$old_version" ] || fail "DisplayVersion is not $old_version"
[ "$(path_entries | grep -cixF "$custom")" -eq 1 ] || fail "$custom is not once on the system PATH: $(reg_value "$environment_key" Path)"
echo "Installed $old_version: $(find "$dir" -type f | wc -l) files to $custom, on the system PATH; shortcuts: $(ls "$menu" | tr '\n' ' ')"
firewall_reported add "$netsh_status"
# Who made them: the four programs, the installer and the uninstaller it
# wrote carry the icon and the version resource of this version.
echo "Version resources:"
python3 "$(dirname "$0")/check-resources.py" "$old_version" "$dir"/clockcfg.exe "$dir"/clockcfg.com \
  "$dir"/timesync.exe "$dir"/timesync.com "$dir"/uninstall.exe "$old" || fail "version resources"

# Terminal output through the console twins, as a technician gets it.
for p in clockcfg timesync; do
  out=$(run "$custom\\$p.com" --version 2>&1) || fail "$p --version failed: $out"
  out=$(tr -d '\r' <<<"$out")
  echo "  $p.com --version: $out"
  [[ $out == "$p "* ]] || fail "$p --version said: $out"
done
# By its bare name from another folder: through the system PATH.
out=$(cd "$WINEPREFIX/drive_c" && run clockcfg --version 2>&1) ||
  fail "clockcfg --version through the PATH failed: $out"
[[ $(tr -d '\r' <<<"$out") == *"clockcfg "* ]] || fail "clockcfg through the PATH said: $out"
echo "  clockcfg --version from C:\\ through the PATH: $(tr -d '\r' <<<"$out")"
set +e
diagnosis=$(run "$custom\\timesync.com" --diagnose --server 127.0.0.1 --port 9 2>&1)
status=$?
set -e
echo "  timesync.com --diagnose (exit $status):"
sed 's/^/    /' <<<"$diagnosis"
grep -q 'W32Time' <<<"$diagnosis" || fail "the diagnosis did not run"

# 2. A program running from the folder blocks a silent upgrade and a silent
# uninstall (run in place, _?=, so its status is its own): the window, and a
# console twin at work in a terminal (watching a closed loopback port).
blocks_while_running() {  # PROGRAM ARGS...
  local program=$1
  shift
  rm -f "$(setup_log)"
  before=$(installed_files | xargs -I{} md5sum "$dir/{}" | md5sum)
  (exec env -u WINEPATH WINEDEBUG=-all "$wine" "$custom\\$program" "$@" >/dev/null 2>&1) &
  running=$!
  # Running once Wine has loaded it: its process title is then its Windows path.
  for _ in $(seq 120); do
    [ "$(head -c 3 "/proc/$running/cmdline" 2>/dev/null)" = 'C:\' ] && break
    sleep 0.5
  done
  [ "$(head -c 3 "/proc/$running/cmdline" 2>/dev/null)" = 'C:\' ] || fail "$program did not start"
  set +e
  run "$new" /S
  upgrade_status=$?
  run "$custom\\uninstall.exe" /S "_?=$custom"
  uninstall_status=$?
  set -e
  kill "$running" 2>/dev/null || true
  wait "$running" 2>/dev/null || true
  settle
  [ "$upgrade_status" -eq 3 ] || fail "the silent upgrade beside a running $program ended with $upgrade_status, not 3"
  [ "$uninstall_status" -eq 3 ] || fail "the silent uninstall beside a running $program ended with $uninstall_status, not 3"
  [ "$before" = "$(installed_files | xargs -I{} md5sum "$dir/{}" | md5sum)" ] || fail "files changed while $program ran"
  [ "$(reg_value "$uninstall_key\\VestrelNTP" DisplayVersion)" = "$old_version" ] || fail "the version changed while $program ran"
  log_text | grep -q "正在运行：.*$program" || fail "the log does not say $program runs: $(log_text)"
  echo "A running $program: silent upgrade and uninstall end with status 3, nothing changed; the log says:"
  log_text | grep '正在运行' | sed 's/^/    /'
}
blocks_while_running timesync.exe
blocks_while_running timesync.com --watch --server 127.0.0.1:9 --interval 5

# 3. The upgrade, with no folder given: where the older version is. Its
# netsh fails: the prefix's netsh.exe is, for this run, a program that
# returns 5, loaded instead of Wine's own (netsh.exe=n).
rm -f "$(setup_log)"
netsh=$WINEPREFIX/drive_c/windows/system32/netsh.exe
cp "$netsh" "$netsh.orig"
trap 'mv -f "$netsh.orig" "$netsh"' EXIT
echo 'int main(void) { return 5; }' | x86_64-w64-mingw32-gcc-posix -x c - -o "$netsh"
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}netsh.exe=n" run "$new" /S || fail "the silent upgrade ended with status $?"
settle
mv -f "$netsh.orig" "$netsh"
trap - EXIT
settle
[ ! -e "$default_dir" ] || fail "the upgrade went to $default_dir, not $custom"
[ "$(reg_value "$uninstall_key\\VestrelNTP" DisplayVersion)" = "$new_version" ] || fail "DisplayVersion is not $new_version after the upgrade"
[ "$(entries_named)" -eq 1 ] || fail "$(entries_named) Apps & features entries after the upgrade"
expected=$( (cd "$upgrade/VestrelNTP-$new_version" && find . -type f | sed 's|^\./||'; echo uninstall.exe) | sort)
[ "$(installed_files)" = "$expected" ] || fail "installed files differ from the release:
$(diff <(echo "$expected") <(installed_files) || true)"
while read -r f; do
  cmp -s "$dir/$f" "$upgrade/VestrelNTP-$new_version/$f" || fail "$f is not the upgrade's"
done < <(cd "$upgrade/VestrelNTP-$new_version" && find . -type f | sed 's|^\./||')
[ "$(path_entries | grep -cixF "$custom")" -eq 1 ] || fail "$custom is not once on the PATH after the upgrade"
echo "Upgraded to $new_version in $custom: the release's files exactly, one Apps & features entry, still once on the PATH"

firewall_reported add 5
log_text | grep '防火墙' | sed 's/^/  a failing netsh reported: /'

echo "The command prompt:"
"$(dirname "${BASH_SOURCE[0]}")/check-prompt.sh" "$dir" "${MODSIM:?MODSIM: the Linux modsim}"

# 4. The uninstall, as Apps & features runs it.
rm -f "$(setup_log)"
run "$custom\\uninstall.exe" /S
settle
left=$( (find "$dir" "$menu" 2>/dev/null || true) | wc -l)
[ "$left" -eq 0 ] || { find "$dir" "$menu" 2>/dev/null; fail "$left files or folders left after uninstall"; }
[ "$(entries_named)" -eq 0 ] || fail "the Apps & features entry is left"
[ "$(reg_value "$environment_key" Path)" = "$path_before" ] ||
  fail "the PATH is not as before: $(reg_value "$environment_key" Path)"
firewall_reported delete "$netsh_status"
echo "Uninstalled: nothing left in $custom or the Start menu, no key, the PATH as before."
