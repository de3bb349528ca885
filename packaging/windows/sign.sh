#!/usr/bin/env bash
# Authenticode signature (SHA-256) on Windows programs, in place, with
# osslsigncode:
#   sign.sh FILE...
# The certificate is the PKCS#12 file named by VESTREL_SIGN_PKCS12, its
# password in VESTREL_SIGN_PASSWORD (both from the environment, never from
# the repository). VESTREL_SIGN_TIMESTAMP, when set, is the URL of an RFC 3161
# time-stamp server: a time-stamped signature stays valid after the
# certificate expires. The password goes to osslsigncode in a file only this
# user can read, removed at exit: never on a command line, never printed.
set -euo pipefail
: "${VESTREL_SIGN_PKCS12:?sign.sh: VESTREL_SIGN_PKCS12 names no certificate}"
[ -r "$VESTREL_SIGN_PKCS12" ] || { echo "sign.sh: cannot read the certificate $VESTREL_SIGN_PKCS12" >&2; exit 1; }

work=$(umask 077 && mktemp -d)
trap 'rm -rf "$work"' EXIT
(umask 077 && printf '%s' "${VESTREL_SIGN_PASSWORD-}" >"$work/password")
timestamp=()
[ -n "${VESTREL_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$VESTREL_SIGN_TIMESTAMP")

for file in "$@"; do
  osslsigncode sign -pkcs12 "$VESTREL_SIGN_PKCS12" -readpass "$work/password" -h sha256 \
    -n "VestrelNTP" "${timestamp[@]}" -in "$file" -out "$work/signed" >"$work/log" 2>&1 ||
    { sed "s|$work/||g" "$work/log" >&2; echo "sign.sh: could not sign $file" >&2; exit 1; }
  # Keep the file's mode; only its contents change.
  cat "$work/signed" >"$file"
  rm -f "$work/signed"
done
