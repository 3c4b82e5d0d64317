#!/bin/sh
# Signs a Windows program in place (Authenticode, SHA-256) with Debian's
# osslsigncode:
#   sign.sh CERTIFICATE.p12 PASSWORD_FILE PROGRAM.exe
# PASSWORD_FILE may be empty (a certificate without a password). With
# TALVERN_SIGN_TIMESTAMP_URL set, the signature is time-stamped there, so
# that it stays valid after the certificate expires.
set -eu
pkcs12=$1
password_file=$2
program=$3
set -- -pkcs12 "$pkcs12"
if [ -n "$password_file" ]; then
    set -- "$@" -readpass "$password_file"
fi
if [ -n "${TALVERN_SIGN_TIMESTAMP_URL:-}" ]; then
    set -- "$@" -t "$TALVERN_SIGN_TIMESTAMP_URL"
fi
rm -f "$program.signed"
osslsigncode sign "$@" -h sha256 -n Talvern -in "$program" -out "$program.signed" >/dev/null
mv "$program.signed" "$program"
