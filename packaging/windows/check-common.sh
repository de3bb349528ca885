# What the release checks under Wine share (sourced, not run). Before
# sourcing, CHECK names the check for its messages.
#   fail TEXT            the check's message on standard error, status 1
#   run PROGRAM ARGS...  a Windows program as the installed release runs it:
#                        only the installed files, no Qt or MinGW folder on
#                        the path
#   settle               waits until Wine has finished with every program
#   setup_log, log_text  the installer's log (%TEMP%\VestrelNTP-setup.log),
#                        its path and its text as UTF-8
# and the folder a check installs to, and the registry key of the PATH.
wine=/usr/lib/wine/wine64
fail() { echo "${CHECK:?}: $*" >&2; exit 1; }
run() { env -u WINEPATH WINEDEBUG=-all "$wine" "$@"; }
settle() { /usr/lib/wine/wineserver -w; }
setup_log() { find "$WINEPREFIX/drive_c/users" -name VestrelNTP-setup.log 2>/dev/null | head -n 1; }
log_text() { local f; f=$(setup_log); [ -z "$f" ] || iconv -f UTF-16 -t UTF-8 "$f"; }
custom='C:\Tools\VestrelNTP'
environment_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
[ -f "$WINEPREFIX/.booted" ] || fail "no Wine prefix at $WINEPREFIX"
