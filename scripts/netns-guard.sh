# require_private_namespace NAME: exits with status 2 unless this runs inside
# a private user and network namespace (scripts/run.sh, scripts/test.sh and
# scripts/windows.sh make them), where nothing reaches the real network or
# clock. Sourced, not run.
require_private_namespace() {
  if ip -o link show up | grep -qv ': lo:'; then
    echo "$1: not in a private network namespace; use the scripts' commands" >&2
    exit 2
  fi
  if [ "$(awk '{print $1, $2, $3; exit}' /proc/self/uid_map)" = "0 0 4294967295" ]; then
    echo "$1: not in a private user namespace; use the scripts' commands" >&2
    exit 2
  fi
}
