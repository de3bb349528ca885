#!/usr/bin/env bash
# Signing, proven with a throwaway certificate: a CA and a code-signing
# certificate made here with openssl (never kept), the release made with it,
# and every program checked with osslsigncode verify against that CA: each
# .exe and .com of the portable folder and of the zip, the installer, and
# the uninstaller it writes (installed under Wine for that; scripts/windows.sh
# package runs this inside the private namespace). The password must appear
# nowhere in what the release step prints.
#   check-signing.sh APP_BIN QT_PREFIX GUIDE VERSION OUT_DIR
set -euo pipefail
app_bin=$1 qt=$2 guide=$3 version=$4 out=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine=/usr/lib/wine/wine64
fail() { echo "check-signing: $*" >&2; exit 1; }
run() { env -u WINEPATH WINEDEBUG=-all "$wine" "$@"; }

rm -rf "$out"
mkdir -p "$out"
keys=$(umask 077 && mktemp -d)
trap 'rm -rf "$keys"' EXIT
password=$(openssl rand -hex 16)
(umask 077 && printf '%s' "$password" >"$keys/password")
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/ca.key" -out "$keys/ca.pem" -days 2 \
  -subj "/CN=Throwaway test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$keys/signer.key" -out "$keys/signer.csr" \
  -subj "/CN=Vestrel throwaway signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$keys/ext.cnf"
openssl x509 -req -in "$keys/signer.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial \
  -out "$keys/signer.pem" -days 2 -extfile "$keys/ext.cnf" 2>/dev/null
openssl pkcs12 -export -out "$keys/signer.p12" -inkey "$keys/signer.key" -in "$keys/signer.pem" \
  -certfile "$keys/ca.pem" -passout "file:$keys/password"

VESTREL_SIGN_PKCS12=$keys/signer.p12 VESTREL_SIGN_PASSWORD=$password \
  "$here/make-release.sh" "$app_bin" "$qt" "$out" "$version" "$guide" >"$out/release.log" 2>&1 ||
  { cat "$out/release.log" >&2; fail "the signed release failed"; }
cat "$out/release.log"
! grep -qF "$password" "$out/release.log" || fail "the password was printed"

verified=0
verify() {
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$1" >"$out/verify.log" 2>&1 ||
    { cat "$out/verify.log" >&2; fail "not signed: $1"; }
  grep -qi 'digest algorithm.*sha256' "$out/verify.log" || fail "not SHA-256: $1"
  verified=$((verified + 1))
  echo "  signed: ${1#"$out"/}"
}
stage=$out/VestrelNTP-$version
mkdir -p "$out/unzipped"
(cd "$out/unzipped" && unzip -q "../VestrelNTP-$version-windows-x64.zip")
for folder in "$stage" "$out/unzipped/VestrelNTP-$version"; do
  mapfile -t programs < <(find "$folder" -maxdepth 1 -type f \( -name '*.exe' -o -name '*.com' \) | sort)
  [ ${#programs[@]} -ge 2 ] || fail "no programs in $folder"
  for p in "${programs[@]}"; do verify "$p"; done
done
verify "$out/VestrelNTP-$version-setup.exe"

# The uninstaller exists only once installed.
target='C:\VestrelNTP-signed'
run "$out/VestrelNTP-$version-setup.exe" /S "/D=$target" || fail "the signed installer failed"
/usr/lib/wine/wineserver -w
verify "$WINEPREFIX/drive_c/VestrelNTP-signed/uninstall.exe"
run "$target\\uninstall.exe" /S
/usr/lib/wine/wineserver -w
[ ! -e "$WINEPREFIX/drive_c/VestrelNTP-signed" ] || fail "the signed install was not removed"
echo "Signing: $verified files verified with osslsigncode against the throwaway CA (SHA-256)."
