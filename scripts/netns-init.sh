#!/usr/bin/env bash
# First thing run inside a fresh private network namespace: bring up lo, route
# everything (broadcasts included) onto it, give it the time server's default
# address, then run the given command.
set -euo pipefail
ip link set lo up
ip route add default dev lo
ip addr add 192.168.0.69/32 dev lo
exec "$@"
