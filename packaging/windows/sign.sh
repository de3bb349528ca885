#!/usr/bin/env bash
# Authenticode signature (SHA-256) on Windows programs and DLLs, in place,
# with osslsigncode:
#   sign.sh FILE...
# The key, from the environment (never from the repository), either
#   - on a PKCS#11 token (a hardware token, an HSM, a cloud key service's
#     PKCS#11 module; how publicly trusted code-signing keys are issued):
#     VESTREL_SIGN_PKCS11_MODULE, the token's PKCS#11 module (.so);
#     VESTREL_SIGN_PKCS11_KEY, the key's PKCS#11 URI (pkcs11:token=...;object=...);
#     VESTREL_SIGN_CERTS, the certificate chain (PEM, the signer's first);
#     VESTREL_SIGN_PKCS11_ENGINE, another OpenSSL engine for the token
#     (default: "pkcs11", Debian's libengine-pkcs11-openssl);
#   - or in a PKCS#12 file (tests, home-made certificates): VESTREL_SIGN_PKCS12.
# VESTREL_SIGN_PASSWORD is the token's PIN or the PKCS#12 password; it goes to
# osslsigncode in a file only this user can read, removed at exit: never on a
# command line, never printed.
# VESTREL_SIGN_TIMESTAMP is the URL of an RFC 3161 time-stamp server: a
# time-stamped signature stays valid after the certificate expires. Signing
# without one needs VESTREL_SIGN_NO_TIMESTAMP=1.
set -euo pipefail
fail() { echo "sign.sh: $*" >&2; exit 1; }

if [ -n "${VESTREL_SIGN_PKCS11_MODULE:-}" ]; then
  : "${VESTREL_SIGN_PKCS11_KEY:?sign.sh: VESTREL_SIGN_PKCS11_KEY names no key on the token}"
  : "${VESTREL_SIGN_CERTS:?sign.sh: VESTREL_SIGN_CERTS names no certificate chain}"
  # Debian's engine is loaded by its name from OpenSSL's engine folder: given
  # by its path, osslsigncode 2.5 loads it under another name, which the
  # engine refuses ("bad engine id").
  engine_dir=$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')
  engine=()
  if [ -n "${VESTREL_SIGN_PKCS11_ENGINE:-}" ]; then
    engine=(-pkcs11engine "$VESTREL_SIGN_PKCS11_ENGINE")
  else
    [ -r "$engine_dir/pkcs11.so" ] || fail "no pkcs11 engine in $engine_dir (Debian package libengine-pkcs11-openssl)"
  fi
  for f in "$VESTREL_SIGN_PKCS11_MODULE" "$VESTREL_SIGN_CERTS" ${VESTREL_SIGN_PKCS11_ENGINE:+"$VESTREL_SIGN_PKCS11_ENGINE"}; do
    [ -r "$f" ] || fail "cannot read $f"
  done
  key=("${engine[@]}" -pkcs11module "$VESTREL_SIGN_PKCS11_MODULE" -certs "$VESTREL_SIGN_CERTS"
       -key "$VESTREL_SIGN_PKCS11_KEY")
elif [ -n "${VESTREL_SIGN_PKCS12:-}" ]; then
  [ -r "$VESTREL_SIGN_PKCS12" ] || fail "cannot read the certificate $VESTREL_SIGN_PKCS12"
  key=(-pkcs12 "$VESTREL_SIGN_PKCS12")
else
  fail "no key: set VESTREL_SIGN_PKCS11_MODULE (a token) or VESTREL_SIGN_PKCS12"
fi

if [ -n "${VESTREL_SIGN_TIMESTAMP:-}" ]; then
  timestamp=(-ts "$VESTREL_SIGN_TIMESTAMP")
elif [ "${VESTREL_SIGN_NO_TIMESTAMP:-}" = 1 ]; then
  timestamp=()
else
  fail "no time stamp: set VESTREL_SIGN_TIMESTAMP to an RFC 3161 server's URL, or VESTREL_SIGN_NO_TIMESTAMP=1 to sign without one (the signatures then end with the certificate)"
fi

work=$(umask 077 && mktemp -d)
trap 'rm -rf "$work"' EXIT
(umask 077 && printf '%s' "${VESTREL_SIGN_PASSWORD-}" >"$work/password")

for file in "$@"; do
  osslsigncode sign "${key[@]}" -readpass "$work/password" -h sha256 \
    -n "VestrelNTP" "${timestamp[@]}" -in "$file" -out "$work/signed" >"$work/log" 2>&1 ||
    { sed "s|$work/||g" "$work/log" >&2; fail "could not sign $file"; }
  # Keep the file's mode; only its contents change.
  cat "$work/signed" >"$file"
  rm -f "$work/signed"
done
