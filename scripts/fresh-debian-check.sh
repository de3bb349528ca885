#!/usr/bin/env bash
# Proof that the README's two commands work on a freshly installed Debian 12
# and leave the machine's behaviour as it was, and that the Debian package
# installs, runs and goes away cleanly.
#
#   sudo scripts/fresh-debian-check.sh [--windows] [REPOSITORY [REF]]
#
# REPOSITORY defaults to this checkout, REF to its HEAD (committed work only).
# Makes a minimal Debian 12 root with mmdebstrap (cached as a tarball under
# $FRESH_ROOT_CACHE, default /var/tmp/vestrel-fresh-root, so reruns start at
# once), unpacks a fresh copy, clones REF into /root/vestrel there and runs, in
# a bwrap sandbox, as a new user would:
#   1. ./scripts/test.sh              (first, on the untouched root)
#   2. ./scripts/run.sh               (no display: both demos, screenshots)
#   3. cpack -G DEB; apt install ./<deb>; clockcfg --version; timesync --help;
#      desktop-file-validate; apt purge; nothing of the package left
#   4. dpkg -l: no time daemon or clock-stepping package came in, no service
#      was enabled, systemd-timesyncd is as it was
# and prints a summary. With --windows, steps 1 to 3 are instead CI on a new
# machine: .ci/run from nothing (every Linux test, then Qt for Windows built
# from its Debian source, the programs cross-built and their tests run under
# Wine), .ci/run again in a new clone (the packages and caches now there),
# and ./scripts/windows.sh package (zip and installer, checked under Wine),
# each with its time; step 4 is as above. Takes a while (downloads and a full build); needs root
# on the host for mmdebstrap and bwrap, and Debian's archive over the network.
# The sandbox shares the host's network for apt; the tests make their own
# private network namespace inside it, as they do anywhere. It cannot set the
# host's clock: CAP_SYS_TIME is dropped for everything in it.
# FRESH_ROOT_KEEP=1 keeps the unpacked root for a look afterwards.
set -euo pipefail

MODE=linux
if [ "${1:-}" = --windows ]; then
  MODE=windows
  shift
fi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPOSITORY=$(cd "${1:-$HERE/..}" && git rev-parse --show-toplevel)
REF=${2:-$(git -C "$REPOSITORY" rev-parse HEAD)}
CACHE=${FRESH_ROOT_CACHE:-/var/tmp/vestrel-fresh-root}
TARBALL=$CACHE/bookworm-minbase-systemd.tar
MIRRORS=("deb http://deb.debian.org/debian bookworm main"
         "deb http://deb.debian.org/debian bookworm-updates main"
         "deb http://deb.debian.org/debian-security bookworm-security main")

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian-check: run as root (sudo): mmdebstrap and bwrap need it" >&2
  exit 2
fi
for tool in mmdebstrap bwrap git; do
  command -v "$tool" >/dev/null || {
    echo "fresh-debian-check: $tool is missing (Debian packages mmdebstrap, bubblewrap, git)" >&2
    exit 2
  }
done
if [ -n "$(git -C "$REPOSITORY" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-debian-check: note: uncommitted changes in $REPOSITORY are not checked"
fi

if [ ! -f "$TARBALL" ]; then
  mkdir -p "$CACHE"
  echo "== Making a minimal Debian 12 root (once; cached as $TARBALL)"
  # minbase plus what every installed Debian 12 has and the check looks at:
  # systemd as init, and systemd-timesyncd, which a time daemon would replace.
  mmdebstrap --variant=minbase \
    --include=ca-certificates,git,systemd,systemd-sysv,systemd-timesyncd bookworm \
    "$CACHE/partial.tar" "${MIRRORS[@]}"
  mv "$CACHE/partial.tar" "$TARBALL"
fi

work=$(mktemp -d /var/tmp/vestrel-fresh.XXXXXX)
cleanup() {
  if [ "${FRESH_ROOT_KEEP:-0}" = 1 ]; then echo "Root kept in $work/root"; else rm -rf "$work"; fi
}
trap cleanup EXIT
root=$work/root
mkdir "$root"
tar -C "$root" --numeric-owner -xf "$TARBALL"

# What an installed system has and a bare root lacks: a hosts file and a
# resolver. A policy-rc.d as in any chroot: should a package bring a service
# after all, it must not start here on the host's network (step 4 reports it).
printf '127.0.0.1\tlocalhost\n127.0.1.1\tfresh-debian\n::1\tlocalhost ip6-localhost ip6-loopback\n' \
  >"$root/etc/hosts"
echo fresh-debian >"$root/etc/hostname"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"

git clone -q --no-hardlinks "$REPOSITORY" "$root/root/vestrel"
git -C "$root/root/vestrel" -c advice.detachedHead=false checkout -q "$REF"
echo "== Checking $(git -C "$root/root/vestrel" log -1 --format='%h %s') in a fresh Debian 12 root"

cat >"$root/root/fresh-check-inside.sh" <<'INSIDE'
#!/bin/bash
# Runs inside the fresh root. Each step appends one line to the summary.
set -uo pipefail
summary=/root/summary.txt
: >"$summary"
failed=0
note() { echo "$*" | tee -a "$summary"; }
pass() { note "PASS  $*"; }
fail() { note "FAIL  $*"; failed=1; }

state_of() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | cut -c1-2; }
enabled_units() { find /etc/systemd/system /etc/rc?.d \( -type l -o -type f \) 2>/dev/null | sort; }
timesyncd_before=$(state_of systemd-timesyncd)
enabled_units >/root/units.before

cd /root/vestrel

if [ "${FRESH_MODE:-linux}" = windows ]; then
  # ci_run NAME: .ci/run in the current folder, every line stamped with the
  # second it came (bash's own clock, no process per line), so the Linux
  # suite's share (up to the end of its ctest) can be told from the Windows one.
  ci_run() {
    local name=$1 log=/root/$1.log start end linux_end rc
    echo "== .ci/run ($name) in $PWD"
    start=$EPOCHSECONDS
    bash .ci/run 2>&1 | while IFS= read -r line; do printf '%s %s\n' "$EPOCHSECONDS" "$line"; done >"$log"
    rc=${PIPESTATUS[0]}
    end=$EPOCHSECONDS
    linux_end=$(grep -m1 'Total Test time (real)' "$log" | cut -d' ' -f1)
    local split=""
    [ -n "$linux_end" ] &&
      split="; Linux suite $(( (linux_end - start) / 60 )) min $(( (linux_end - start) % 60 )) s, Windows part $(( (end - linux_end) / 60 )) min $(( (end - linux_end) % 60 )) s"
    local totals
    totals=$(grep -E 'tests passed' "$log" | cut -d' ' -f2- | tr '\n' ';' | sed 's/;$//')
    if [ "$rc" -eq 0 ]; then
      pass ".ci/run $name: $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s$split ($totals)"
    else
      fail ".ci/run $name (rc $rc): $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s$split ($totals)"
      grep -E '\(Failed\)|\(Not Run\)|\(Timeout\)' "$log" | head -n 20 | sed 's/^/      /' | tee -a "$summary"
      tail -n 20 "$log"
    fi
    grep -E 'Qt built in' "$log" | cut -d' ' -f2- | sed 's/^/      /' | tee -a "$summary"
  }
  # 1. CI's first run on a new machine: nothing installed, nothing cached.
  ci_run ci-first
  # 2. A later run: a new clone, as CI makes, on the same machine (its
  #    packages, the Qt cache and the compiler cache now there).
  git clone -q /root/vestrel /root/vestrel-second
  (cd /root/vestrel-second && ci_run ci-second)
  # 3. The release: zip and installer, checked under Wine.
  echo "== ./scripts/windows.sh package"
  start=$(date +%s)
  if ./scripts/windows.sh package >/root/windows-package.log 2>&1; then
    pass "windows.sh package ($(( ($(date +%s) - start) / 60 )) min): $(grep -E 'installer|\.exe' /root/windows-package.log | tail -n1)"
  else
    fail "windows.sh package ($(( ($(date +%s) - start) / 60 )) min)"
    tail -n 20 /root/windows-package.log
  fi
else
echo "== 1. ./scripts/test.sh"
if ./scripts/test.sh >/root/test.log 2>&1; then
  pass "test command: $(grep -E 'tests passed' /root/test.log | tail -n1)"
else
  fail "test command: $(grep -E 'tests passed|No tests' /root/test.log | tail -n1)"
  grep -E '\(Failed\)|\(Not Run\)|\(Timeout\)|\*\*\*' /root/test.log | head -n 20 | sed 's/^/      /' | tee -a "$summary"
  tail -n 20 /root/test.log
fi
skipped=$(grep -c 'Skipped' /root/test.log || true)
note "      skipped tests: $skipped$(grep -q 'sntp.*ChronyPeerTest.*Passed' /root/test.log && echo '; chrony peer test ran and passed')"

echo "== 2. ./scripts/run.sh"
if ./scripts/run.sh >/root/run.log 2>&1 && [ -s build/clockcfg-demo.png ] && [ -s build/timesync-demo.png ]; then
  pass "main command: both demos ran, screenshots build/clockcfg-demo.png ($(stat -c %s build/clockcfg-demo.png) bytes), build/timesync-demo.png ($(stat -c %s build/timesync-demo.png) bytes)"
  grep -E 'search requests|request' /root/run.log | head -n 3 | sed 's/^/      /' | tee -a "$summary"
else
  fail "main command (see below)"
  tail -n 30 /root/run.log
fi

echo "== 3. The Debian package"
rm -rf /root/pkg && mkdir /root/pkg
deb=
if (cd build && cpack -G DEB -B /root/pkg) >/root/cpack.log 2>&1; then
  deb=$(ls /root/pkg/*.deb 2>/dev/null | head -n1)
fi
if [ -z "$deb" ]; then
  fail "cpack -G DEB"; tail -n 20 /root/cpack.log
else
  pass "cpack -G DEB: $(basename "$deb")"
  note "      Depends: $(dpkg-deb -f "$deb" Depends)"
  pkg=$(dpkg-deb -f "$deb" Package)
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/root/install.log 2>&1; then
    pass "apt install ./$(basename "$deb")"
  else
    fail "apt install"; tail -n 20 /root/install.log
  fi
  dpkg -L "$pkg" >/root/pkg.files 2>/dev/null || true
  if out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM clockcfg --version 2>&1); then
    pass "clockcfg --version (no display): $out"
  else
    fail "clockcfg --version: $out"
  fi
  if out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timesync --help 2>&1); then
    pass "timesync --help (no display): $(echo "$out" | head -n1)"
    echo "$out" | sed 's/^/      /'
  else
    fail "timesync --help: $out"
  fi
  if out=$(desktop-file-validate /usr/share/applications/clockcfg.desktop /usr/share/applications/timesync.desktop 2>&1) &&
     ! echo "$out" | grep -q 'error:'; then
    pass "desktop-file-validate clockcfg.desktop timesync.desktop"
  else
    fail "desktop-file-validate: $out"
  fi
  # No privilege: no set-user/group-ID bit, and no maintainer script that
  # could hand out a capability.
  scripts=$(dpkg-deb -I "$deb" | grep -oE '\b(pre|post)(inst|rm)\b' | sort -u | tr '\n' ' ')
  if [ -u /usr/bin/timesync ] || [ -g /usr/bin/timesync ] || [ -u /usr/bin/clockcfg ] ||
     [ -g /usr/bin/clockcfg ] || [ -n "$scripts" ]; then
    fail "the package hands out a privilege (maintainer scripts: ${scripts:-none})"
  else
    pass "installed without privilege: no set-ID bit, no maintainer scripts"
  fi
  if DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$pkg" >/root/remove.log 2>&1; then
    left=()
    while read -r f; do
      [ -f "$f" ] || [ -L "$f" ] && left+=("$f")
    done </root/pkg.files
    if [ ${#left[@]} -eq 0 ] && [ -z "$(state_of "$pkg")" ]; then
      pass "apt purge $pkg: none of its $(wc -l </root/pkg.files) paths left, not known to dpkg"
    else
      fail "apt purge $pkg left: ${left[*]} (state $(state_of "$pkg"))"
    fi
  else
    fail "apt purge"; tail -n 20 /root/remove.log
  fi
fi

fi

echo "== 4. What the commands changed"
bad=()
for p in chrony ntpsec ntpsec-ntpdate ntp openntpd; do
  case "$(state_of "$p")" in ii|iU|iF|iH|hi) bad+=("$p") ;; esac
done
if [ ${#bad[@]} -eq 0 ]; then
  pass "dpkg -l: none of chrony, ntpsec, ntpsec-ntpdate, ntp, openntpd installed"
else
  fail "dpkg -l shows installed: ${bad[*]}"
fi
timesyncd_after=$(state_of systemd-timesyncd)
if [ "$timesyncd_before" = "$timesyncd_after" ]; then
  pass "systemd-timesyncd as before: '${timesyncd_before:-not installed}'"
else
  fail "systemd-timesyncd was '${timesyncd_before:-not installed}', now '${timesyncd_after:-not installed}'"
fi
enabled_units >/root/units.after
# Newly enabled units. A SysV start link whose name systemd covers with a
# unit of its own (often a mask to /dev/null) never runs under systemd, the
# init of Debian 12. A unit of a package that every standard Debian
# installation has anyway (priority required, important or standard)
# changes nothing on a real machine, which this minimal root is not. Both
# are noted; anything else fails.
foreign=()
while read -r unit; do
  [ -n "$unit" ] || continue
  case "$unit" in
    /etc/rc?.d/*)
      name=$(basename "$unit" | sed -E 's/^[SK][0-9]+//')
      if [ -e "/lib/systemd/system/$name.service" ] || [ -L "/lib/systemd/system/$name.service" ]; then
        note "NOTE  $unit never runs: systemd has $name.service -> $(readlink -f "/lib/systemd/system/$name.service")"
        continue
      fi
      file=/etc/init.d/$name ;;
    *) file=$(readlink "$unit" || echo "$unit") ;;
  esac
  owner=$(dpkg -S "$file" 2>/dev/null | head -n1 | cut -d: -f1)
  priority=$(dpkg-query -W -f='${Priority}' "$owner" 2>/dev/null || true)
  case "$priority" in
    required|important|standard) note "NOTE  $unit enabled by $owner (priority $priority: on every standard Debian installation)" ;;
    *) foreign+=("$unit (${owner:-unknown package})") ;;
  esac
done < <(comm -13 /root/units.before /root/units.after)
if [ ${#foreign[@]} -eq 0 ]; then
  pass "no service, timer or socket enabled beyond those of standard Debian packages"
else
  fail "newly enabled: ${foreign[*]}"
fi
if [ -x /root/vestrel/build/tool-cache/chrony/usr/sbin/chronyd ]; then
  pass "chronyd for the peer test unpacked under build/tool-cache, package chrony not installed"
fi
if [ -x /root/vestrel/build/tool-cache/at-spi2-core/usr/libexec/at-spi-bus-launcher ]; then
  if [ "$(state_of at-spi2-core)" = ii ]; then
    fail "package at-spi2-core installed (the screen-reader test only unpacks it)"
  else
    pass "at-spi-bus-launcher for the screen-reader test unpacked under build/tool-cache, package at-spi2-core not installed"
  fi
fi
exit $failed
INSIDE
chmod 0755 "$root/root/fresh-check-inside.sh"

set +e
bwrap --bind "$root" / --dev /dev --proc /proc --ro-bind /sys /sys \
  --unshare-pid --unshare-ipc --unshare-uts --hostname fresh-debian \
  --cap-drop CAP_SYS_TIME --die-with-parent \
  --clearenv --setenv HOME /root --setenv LANG C.UTF-8 --setenv FRESH_MODE "$MODE" \
  --setenv PATH /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  --chdir /root/vestrel /root/fresh-check-inside.sh
status=$?
set -e

echo
echo "==== Summary ($MODE): fresh Debian 12 root, $(git -C "$root/root/vestrel" log -1 --format='%h %s')"
cat "$root/root/summary.txt"
if [ "$status" -eq 0 ]; then echo "==== ALL PASSED"; else echo "==== FAILED (logs: keep the root with FRESH_ROOT_KEEP=1)"; fi
exit "$status"
