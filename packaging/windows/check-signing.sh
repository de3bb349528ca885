#!/usr/bin/env bash
# Signing, proven with throwaway keys: a CA and a code-signing certificate
# made here with openssl (never kept), and two releases made with them:
#   1. the key in a PKCS#12 file, signed without a time stamp (the explicit
#      opt-out; signing without either is refused first);
#   2. the key on a PKCS#11 token (SoftHSM, unpacked from Debian's packages
#      into SOFTHSM_ROOT, never installed, with a token folder of its own),
#      time-stamped by a throwaway RFC 3161 server on loopback
#      (timestamp-server.py; the TSA's certificate is from the same CA).
# Every signed file is checked with osslsigncode verify against that CA:
# each .exe and .com and every DLL built here (Qt's and its plugins) of the
# portable folder and of the zip, the installer, and the uninstaller it
# writes (installed under Wine for that; scripts/windows.sh package runs this
# inside the private namespace); the second release's with its time stamp.
# MinGW's runtime DLLs (Debian's) stay unsigned. The password and the PIN
# must appear nowhere in what the release step prints.
#   check-signing.sh APP_BIN QT_PREFIX GUIDE VERSION OUT_DIR SOFTHSM_ROOT
set -euo pipefail
app_bin=$1 qt=$2 guide=$3 version=$4 out=$5 softhsm=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine=/usr/lib/wine/wine64
fail() { echo "check-signing: $*" >&2; exit 1; }
run() { env -u WINEPATH WINEDEBUG=-all "$wine" "$@"; }

rm -rf "$out"
mkdir -p "$out"
keys=$(umask 077 && mktemp -d)
tsa_pid=
cleanup() {
  [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null || true
  rm -rf "$keys"
}
trap cleanup EXIT
password=$(openssl rand -hex 16)
(umask 077 && printf '%s' "$password" >"$keys/password")
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/ca.key" -out "$keys/ca.pem" -days 2 \
  -subj "/CN=Throwaway test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign" 2>/dev/null
# issue NAME SUBJECT EXTENSIONS: a key and a certificate from the CA.
issue() {
  openssl req -newkey rsa:2048 -nodes -keyout "$keys/$1.key" -out "$keys/$1.csr" -subj "$2" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\n%s\n' "$3" >"$keys/$1.cnf"
  openssl x509 -req -in "$keys/$1.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial \
    -out "$keys/$1.pem" -days 2 -extfile "$keys/$1.cnf" 2>/dev/null
}
issue signer "/CN=Vestrel throwaway signer" $'keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning'
issue tsa "/CN=Throwaway time-stamp server" $'keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping'
openssl pkcs12 -export -out "$keys/signer.p12" -inkey "$keys/signer.key" -in "$keys/signer.pem" \
  -certfile "$keys/ca.pem" -passout "file:$keys/password"
cat "$keys/signer.pem" "$keys/ca.pem" >"$keys/chain.pem"

# release NAME ENV...: the release signed with ENV, into OUT_DIR/NAME.
release() {
  local dir=$out/$1
  shift
  mkdir -p "$dir"
  env "$@" "$here/make-release.sh" "$app_bin" "$qt" "$dir" "$version" "$guide" >"$dir/release.log" 2>&1 ||
    { cat "$dir/release.log" >&2; fail "the signed release ($dir) failed"; }
  cat "$dir/release.log"
  ! grep -qF "$password" "$dir/release.log" || fail "the password or PIN was printed"
}

verified=0
# verify FILE [TIME-STAMPED]
verify() {
  osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -in "$1" >"$out/verify.log" 2>&1 ||
    { cat "$out/verify.log" >&2; fail "not signed: $1"; }
  grep -qi 'digest algorithm.*sha256' "$out/verify.log" || fail "not SHA-256: $1"
  if [ -n "${2:-}" ]; then
    grep -q 'Timestamp Server Signature verification: ok' "$out/verify.log" || { cat "$out/verify.log" >&2; fail "no verified time stamp: $1"; }
  fi
  verified=$((verified + 1))
  echo "  signed${2:+, time-stamped}: ${1#"$out"/}"
}

# check_release NAME INSTALL_FOLDER [TIME-STAMPED]
check_release() {
  local dir=$out/$1 folder
  local stage=$dir/VestrelNTP-$version
  mkdir -p "$dir/unzipped"
  (cd "$dir/unzipped" && unzip -q "../VestrelNTP-$version-windows-x64.zip")
  for folder in "$stage" "$dir/unzipped/VestrelNTP-$version"; do
    mapfile -t programs < <(find "$folder" -maxdepth 1 -type f \( -name '*.exe' -o -name '*.com' \) | sort)
    [ ${#programs[@]} -ge 4 ] || fail "no programs in $folder"
    mapfile -t dlls < <(find "$folder" -name '*.dll' ! -name 'lib*.dll' | sort)
    [ ${#dlls[@]} -ge 3 ] || fail "no Qt DLLs in $folder"
    for p in "${programs[@]}" "${dlls[@]}"; do verify "$p" "${3:-}"; done
    for p in "$folder"/lib*.dll; do
      ! osslsigncode verify -CAfile "$keys/ca.pem" -in "$p" >/dev/null 2>&1 || fail "MinGW's $p was signed"
    done
  done
  verify "$dir/VestrelNTP-$version-setup.exe" "${3:-}"
  # The uninstaller exists only once installed.
  run "$dir/VestrelNTP-$version-setup.exe" /S "/D=C:\\$2" || fail "the signed installer failed"
  /usr/lib/wine/wineserver -w
  verify "$WINEPREFIX/drive_c/$2/uninstall.exe" "${3:-}"
  run "C:\\$2\\uninstall.exe" /S
  /usr/lib/wine/wineserver -w
  [ ! -e "$WINEPREFIX/drive_c/$2" ] || fail "the signed install in $2 was not removed"
}

# A signature without a time stamp only when asked for.
printf 'MZ' >"$keys/unsigned.exe"
if VESTREL_SIGN_PKCS12=$keys/signer.p12 VESTREL_SIGN_PASSWORD=$password \
  "$here/sign.sh" "$keys/unsigned.exe" 2>"$out/refused.log"; then
  fail "sign.sh signed without a time stamp and without VESTREL_SIGN_NO_TIMESTAMP=1"
fi
grep -q 'no time stamp' "$out/refused.log" || { cat "$out/refused.log" >&2; fail "sign.sh failed for another reason"; }
echo "Without a time stamp or the opt-out, sign.sh refuses: $(cat "$out/refused.log")"

echo "1. PKCS#12, no time stamp (VESTREL_SIGN_NO_TIMESTAMP=1):"
release pkcs12 VESTREL_SIGN_PKCS12="$keys/signer.p12" VESTREL_SIGN_PASSWORD="$password" VESTREL_SIGN_NO_TIMESTAMP=1
check_release pkcs12 VestrelNTP-signed

echo "2. PKCS#11 token (SoftHSM), time-stamped:"
module=$softhsm/usr/lib/softhsm/libsofthsm2.so
[ -r "$module" ] && [ -x "$softhsm/usr/bin/softhsm2-util" ] || fail "no SoftHSM under $softhsm"
mkdir -p "$keys/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$keys/tokens" >"$keys/softhsm2.conf"
export SOFTHSM2_CONF=$keys/softhsm2.conf
hsm() { "$softhsm/usr/bin/softhsm2-util" --module "$module" "$@"; }
hsm --init-token --free --label vestrel-signing --so-pin "$password" --pin "$password" >/dev/null
openssl pkcs8 -topk8 -nocrypt -in "$keys/signer.key" -out "$keys/signer.pk8"
hsm --import "$keys/signer.pk8" --token vestrel-signing --label signer --id 01 --pin "$password" >/dev/null
rm -f "$keys/signer.pk8" "$keys/signer.key" "$keys/signer.p12"  # from here the key is only on the token

# The time-stamp server, on loopback of the namespace this runs in.
mkdir -p "$keys/tsa"
: >"$keys/tsa/index"
echo 01 >"$keys/tsa/serial"
cat >"$keys/tsa.cnf" <<EOF
[ tsa ]
default_tsa = throwaway
[ throwaway ]
dir = $keys/tsa
serial = \$dir/serial
signer_cert = $keys/tsa.pem
certs = $keys/ca.pem
signer_key = $keys/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
python3 "$here/timestamp-server.py" "$keys/tsa.cnf" "$keys/tsa.port" &
tsa_pid=$!
for _ in $(seq 50); do [ -s "$keys/tsa.port" ] && break; sleep 0.1; done
[ -s "$keys/tsa.port" ] || fail "the time-stamp server did not start"

release pkcs11 VESTREL_SIGN_PKCS11_MODULE="$module" \
  VESTREL_SIGN_PKCS11_KEY="pkcs11:token=vestrel-signing;object=signer;type=private" \
  VESTREL_SIGN_CERTS="$keys/chain.pem" VESTREL_SIGN_PASSWORD="$password" \
  VESTREL_SIGN_TIMESTAMP="http://127.0.0.1:$(cat "$keys/tsa.port")/"
check_release pkcs11 VestrelNTP-token time-stamped
echo "Signing: $verified files verified with osslsigncode against the throwaway CA (SHA-256): PKCS#12, and PKCS#11 through SoftHSM with time stamps."
