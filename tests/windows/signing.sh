#!/usr/bin/env bash
# The signing step, with a throwaway certificate:
#
#   signing.sh BUILD_FOLDER
#
# A self-signed code-signing certificate made here with openssl (a real one
# is a matter of configuration: the same two CPack variables) is given to
# CPack; the packages it makes into a folder of their own then hold
# signatures that osslsigncode verifies against that certificate: setup.exe,
# its uninstaller (as NSIS writes it into the installed folder), and each
# program in the zip. Unsigned, the same check fails.
set -uo pipefail

log() { printf 'signing: %s\n' "$*" >&2; }
fail() {
    log "FAILED: $*"
    exit 1
}
build=${1:?usage: signing.sh BUILD_FOLDER}
rm -rf signed wine && mkdir -p signed

openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Talvern test signing" \
    -addext "extendedKeyUsage=codeSigning" -keyout key.pem -out certificate.pem >openssl.log 2>&1 ||
    fail "openssl could not make a certificate (see openssl.log)"
printf 'throwaway\n' >password.txt
openssl pkcs12 -export -inkey key.pem -in certificate.pem -passout file:password.txt -out certificate.p12 \
    >>openssl.log 2>&1 || fail "openssl could not make a PKCS#12 file"

verify() { # file
    osslsigncode verify -CAfile certificate.pem -in "$1" >>verify.log 2>&1
}

cpack --config "$build/CPackConfig.cmake" -B "$PWD/signed" \
    -D CPACK_TALVERN_SIGN_PKCS12="$PWD/certificate.p12" -D CPACK_TALVERN_SIGN_PASSWORD_FILE="$PWD/password.txt" \
    >cpack.log 2>&1 || fail "cpack with the certificate failed (see cpack.log)"
setup=$(find signed -maxdepth 1 -name '*-setup.exe')
zip=$(find signed -maxdepth 1 -name '*.zip')
[[ -f "$setup" && -f "$zip" ]] || fail "no packages in signed/"

: >verify.log
verify "$setup" || fail "setup.exe's signature does not verify (see verify.log)"
mkdir -p unpacked && (cd unpacked && unzip -qo "../$zip") || fail "the zip does not unpack"
programs=$(find unpacked -name '*.exe')
[[ -n "$programs" ]] || fail "no program in the zip"
for program in $programs; do
    verify "$program" || fail "$(basename "$program") in the zip is not signed (see verify.log)"
done
# The uninstaller exists only once installed.
export WINEPREFIX=$PWD/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null' EXIT
timeout 120 wineboot -i >wineboot.log 2>&1 && timeout 60 wine winecfg /v win10 >/dev/null 2>&1 ||
    fail "no Wine prefix"
timeout 300 wine "$setup" /S /CurrentUser '/D=C:\signed' >install.log 2>&1 || fail "the signed installer failed"
wineserver -w
verify "$WINEPREFIX/drive_c/signed/Uninstall.exe" || fail "the uninstaller is not signed (see verify.log)"

# And the check can fail: the unsigned build's setup.exe does not verify.
! verify "$(find "$build" -maxdepth 1 -name '*-setup.exe')" || fail "an unsigned setup.exe verifies"
log "passed: setup.exe, its uninstaller and the programs signed and verified"
