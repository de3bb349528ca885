#!/usr/bin/env bash
# The installer's /PATH and the uninstaller against machine PATHs of every
# length, under Wine inside the private namespace (scripts/windows.sh package
# runs it there, in a prefix of its own):
#   check-path.sh RELEASE_DIR
# NSIS reads a registry text into a buffer of NSIS_MAX_STRLEN (1024)
# characters; a longer value must be left exactly as it is, never written
# back cut or empty. For each length the machine's Path (REG_EXPAND_SZ, with
# %SystemRoot% entries) is set, then: install with /PATH, the same release
# again (an upgrade: it runs the installed uninstaller first), uninstall. A
# PATH with room gets the folder once and loses it again; a longer one is
# untouched and the setup log says why; after the uninstall the value is
# byte for byte what it was. Last, a PATH that grew past the buffer while
# the programs were installed: the uninstaller leaves it as it is.
set -euo pipefail
release=$1
setup=$(ls "$release"/VestrelNTP-*-setup.exe)
CHECK=check-path
source "$(dirname "${BASH_SOURCE[0]}")/check-common.sh"

# The value as `reg query` shows it: its type and its text, unexpanded.
path_value() {
  run reg query "$environment_key" /v Path 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Path *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p'
}
set_path() { run reg add "$environment_key" /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null; }
# make_path LENGTH: entries as a real machine has them, cut to LENGTH.
make_path() {
  local value='%SystemRoot%\system32;%SystemRoot%;%SystemRoot%\System32\Wbem;%SYSTEMROOT%\System32\WindowsPowerShell\v1.0\'
  local i=0
  while [ "${#value}" -lt "$1" ]; do
    value+=";C:\\Program Files\\Vendor Tool $i\\bin"
    i=$((i + 1))
  done
  value=${value:0:$1}
  # No entry ends in a blank or a lone separator after the cut.
  [[ $value == *';' ]] && value=${value:0:$(($1 - 1))}x
  printf '%s' "$value"
}
entries_of() { printf '%s' "${1#* }" | tr ';' '\n' | grep -cixF "$custom" || true; }

install_path() { run "$setup" /S /PATH "/D=$custom" || fail "install at length $1 ended with status $?"; settle; }
uninstall() { run "$custom\\uninstall.exe" /S || fail "uninstall at length $1 ended with status $?"; settle; }

printf '%-8s %-28s %-28s %s\n' length "after install" "after upgrade" "after uninstall"
for length in 200 1000 1023 1024 2000 5000; do
  rm -f "$(setup_log)"
  original=$(make_path "$length")
  [ "${#original}" -eq "$length" ] || fail "made a PATH of ${#original}, not $length"
  set_path "$original"
  before=$(path_value)
  [ "$before" = "REG_EXPAND_SZ $original" ] || fail "the PATH of $length could not be set: ${before:0:80}…"
  room=$((length + 1 + ${#custom} <= 1022))
  results=()
  for step in install upgrade; do
    install_path "$length"
    now=$(path_value)
    if [ "$room" -eq 1 ]; then
      [ "$now" = "$before;$custom" ] || fail "$step at $length: the PATH is not the old one with $custom after it: ${now:0:80}…"
      results+=("$custom added once")
    else
      [ "$now" = "$before" ] || fail "$step at $length changed the PATH (now ${#now} characters: ${now:0:80}…)"
      log_text | grep -q '系统PATH' || fail "$step at $length: the setup log does not say why the PATH was left: $(log_text)"
      results+=("untouched, logged")
    fi
  done
  uninstall "$length"
  [ "$(path_value)" = "$before" ] || fail "after the uninstall at $length the PATH is not as it was: $(path_value | head -c 80)…"
  printf '%-8s %-28s %-28s %s\n' "$length" "${results[0]}" "${results[1]}" "as before, byte for byte"
done

# Installed with room; the PATH then grows past the buffer (another program
# adds to it): the uninstaller cannot read it and leaves it, with a message.
rm -f "$(setup_log)"
set_path "$(make_path 200)"
install_path 200
grown="$(make_path 2000);$custom"
set_path "$grown"
uninstall 2000
[ "$(path_value)" = "REG_EXPAND_SZ $grown" ] || fail "the uninstaller changed a PATH of ${#grown} characters"
log_text | grep -q '卸载程序未修改' || fail "the uninstaller's log does not say it left the PATH: $(log_text)"
echo "A PATH that grew to ${#grown} characters while installed: left as it was by the uninstaller, logged: $(log_text | grep '系统PATH' | head -n 1)"
