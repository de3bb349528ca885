#!/usr/bin/env bash
# wine-fresh-prefix.sh COPY CMD...: CMD with WINEPREFIX a fresh copy (COPY)
# of the booted prefix, so that a release check that installs, uninstalls or
# edits the registry starts from the same machine on every run, whatever an
# earlier run left (the copy stays for a look after a failure, and is
# replaced by the next run). The copy presents Windows 10. Its own Wine server is stopped at the end. Only
# inside the private namespace, like every Wine run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/netns-guard.sh"
require_private_namespace wine-fresh-prefix
copy=$1
shift
[ -f "$WINEPREFIX/.booted" ] || { echo "wine-fresh-prefix: no booted prefix at $WINEPREFIX" >&2; exit 1; }
/usr/lib/wine/wineserver -w 2>/dev/null || true
rm -rf "$copy"
cp -a "$WINEPREFIX" "$copy"
export WINEPREFIX=$copy
# Wine 8 presents Windows 7; the release is for Windows 10 and later (its
# installer refuses anything older), so the copy presents Windows 10.
WINEDEBUG=-all /usr/lib/wine/wine64 winecfg -v win10 >/dev/null 2>&1
/usr/lib/wine/wineserver -w 2>/dev/null || true
rc=0
"$@" || rc=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit "$rc"
