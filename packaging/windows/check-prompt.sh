#!/usr/bin/env bash
# The console twins in a command prompt, from the installed folder, as a
# technician types them in cmd (check-installer.sh runs it after the
# install, inside the private namespace; MODSIM is the Linux simulator):
#   check-prompt.sh INSTALL_DIR MODSIM
# - `clockcfg --version` and `timesync --help` (Chinese) on a console and
#   to a pipe (without a console here: UTF-8), with exit status 0 as cmd
#   reads it (delayed expansion: plain %ERRORLEVEL% is read before the
#   program runs);
# - --search against modsim: the table and 0; with no module: 1;
# - --apply of a refused plan: 2;
# - --search --csv - redirected by cmd: the same bytes as --csv FILE;
# - no terminal action: a bare `clockcfg` is clockcfg.com (PATHEXT), which
#   starts clockcfg.exe with its arguments and returns at once.
set -euo pipefail
dir=$1 modsim=$2
wine=/usr/lib/wine/wine64
fail() { echo "check-prompt: $*" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
win_work="Z:${work//\//\\}"
# The log files of earlier runs in this Wine prefix.
rm -f "$WINEPREFIX"/drive_c/users/*/AppData/Local/VestrelNTP/clockcfg.log*

# prompt LINE: LINE in `cmd /v:on /c`, in the installed folder (where cmd
# looks first), then "rc=" and its exit status as cmd sees it. Output to a
# pipe: under Wine such a cmd has no console (chcp: code page 0), and the
# twin writes UTF-8, as on Windows without a console; with a console it
# writes the console's code page (the standard streams' own test).
prompt() {
  (cd "$dir" && env -u WINEPATH WINEDEBUG=-all timeout 120 "$wine" cmd /v:on /c "$1 & echo rc=!ERRORLEVEL!") 2>&1 |
    tr -d '\r' || true  # cmd ends with the program's status: read from rc=
}
# on_console LINE: the same with a terminal (a pseudo-terminal from
# script(1)), so the programs meet a console and write it through
# WriteConsoleW; Wine's cursor controls are taken out.
on_console() {
  (cd "$dir" && env -u WINEPATH WINEDEBUG=-all LANG=C.UTF-8 timeout 120 \
    script -qec "$wine cmd /v:on /c \"$1 & echo rc=!ERRORLEVEL!\"" /dev/null) 2>&1 |
    tr -d '\r' | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' || true
}
# check OUTPUT STATUS PATTERN WHAT
check() {
  grep -q "rc=$2\$" <<<"$1" && grep -q -- "$3" <<<"$1" || { echo "$1" >&2; fail "$4"; }
  echo "  $4: rc=$2"
}

# On a console the text goes through WriteConsoleW: Wine hands it to the
# terminal in UTF-8, the Chinese whole.
out=$(on_console "clockcfg --version")
check "$out" 0 'clockcfg 1\.' 'clockcfg --version on a console'
out=$(on_console "timesync --help")
check "$out" 0 '实时显示本机日期和时间' 'timesync --help in Chinese on a console'
out=$(prompt "clockcfg --version")
check "$out" 0 '^clockcfg 1\.' 'clockcfg --version to a pipe'
out=$(prompt "chcp")
check "$out" 0 'code page: 0$' 'a piped cmd has no console here (chcp)'
out=$(prompt "timesync --help")
check "$out" 0 '实时显示本机日期和时间' 'timesync --help in Chinese to a pipe without a console: UTF-8'

"$modsim" --modules 3 --preset demo --log >"$work/modsim.out" 2>"$work/modsim.log" &
pids+=($!)
for _ in $(seq 50); do grep -q 'modsim: ready' "$work/modsim.out" && break; sleep 0.1; done
out=$(prompt "clockcfg --search")
check "$out" 0 '共检测设备3个。' 'clockcfg --search with three modules'
out=$(prompt "clockcfg --search --csv - > $win_work\\piped.csv")
check "$out" 0 '' 'clockcfg --search --csv - > piped.csv'
out=$(prompt "clockcfg --search --csv $win_work\\written.csv")
check "$out" 0 '' 'clockcfg --search --csv written.csv'
cmp "$work/piped.csv" "$work/written.csv" || fail "--csv - redirected differs from --csv FILE"
head -c 3 "$work/piped.csv" | cmp -s - <(printf '\xEF\xBB\xBF') || fail "no byte-order mark in the piped CSV"
echo "  the redirected CSV is the file's bytes ($(wc -c <"$work/piped.csv") bytes, with the mark)"
kill "${pids[0]}" 2>/dev/null || true
wait "${pids[0]}" 2>/dev/null || true

out=$(prompt "clockcfg --search")
check "$out" 1 '超时，搜索设备失败' 'clockcfg --search with no module'
printf 'MAC地址,IP地址\r\n00-11-22-33-44-GG,192.168.0.300\r\n' >"$work/BAD.csv"
out=$(prompt "clockcfg --apply $win_work\\BAD.csv")
check "$out" 2 '未发送任何配置' 'clockcfg --apply BAD.csv'

# No terminal action: the twin starts the window (clockcfg.exe, with the
# same arguments) and cmd gets its prompt back at once. Had cmd found the
# .exe itself, it would wait for the window (Wine's cmd waits for a windowed
# program): so this also shows that a bare name finds the .com. The window
# logs its platform's lines (Qt's qt.qpa.windows category, set in cmd's
# environment) to %LOCALAPPDATA%\VestrelNTP\clockcfg.log: clockcfg.exe ran.
# (The namespace has no display, so no window is created and its title never
# shows; the arguments' way to the .exe is the launch test's.)
start=$SECONDS
# To a file: under Wine the window gets the prompt's output handles too,
# and a pipe would stay open as long as the window.
(cd "$dir" && env -u WINEPATH WINEDEBUG=-all timeout 120 "$wine" cmd /v:on /c \
  "set QT_LOGGING_RULES=qt.qpa.windows.debug=true& clockcfg -qwindowtitle Twin-check-1 & echo rc=!ERRORLEVEL!") \
  >"$work/window.out" 2>&1 || true
out=$(tr -d '\r' <"$work/window.out")
check "$out" 0 '' 'clockcfg -qwindowtitle Twin-check-1: the window'
[ $((SECONDS - start)) -lt 20 ] || fail "cmd waited $((SECONDS - start)) s for the window"
# The window starts after the prompt is back: its log file comes later.
log=
for _ in $(seq 150); do
  log=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/VestrelNTP/clockcfg.log' | head -n1)
  grep -q 'qt.qpa.windows' "$log" 2>/dev/null && break
  sleep 0.2
done
grep -q 'qt.qpa.windows' "$log" 2>/dev/null || fail "clockcfg.com did not start clockcfg.exe (log: ${log:-none})"
echo "  clockcfg.exe was started by clockcfg.com: $(grep -c 'qt.qpa.windows' "$log") lines in ${log#"$WINEPREFIX"/drive_c/}"
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
