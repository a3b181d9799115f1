#!/usr/bin/env bash
# Signs Windows programs in place (Authenticode, SHA-256) with the
# code-signing certificate and key named in the environment:
#
#   ZANDREL_SIGN_CERT           the certificate (PEM or DER; a PEM file may
#                               hold the chain after it)
#   ZANDREL_SIGN_KEY            its private key (PEM or DER)
#   ZANDREL_SIGN_PASSWORD_FILE  optional: a file holding the key's password
#                               (read by osslsigncode, never put on a
#                               command line)
#   ZANDREL_SIGN_TIMESTAMP_URL  optional: the http(s) address of an RFC 3161
#                               time-stamping server; every signature then
#                               carries its time stamp, so that it stays
#                               valid after the certificate expires
#
#   packaging/sign.sh FILE...     signs each file
#   packaging/sign.sh --check     only checks that the files named exist
set -euo pipefail
problem() {
  echo "sign: $*" >&2
  exit 1
}
[[ -n "${ZANDREL_SIGN_CERT:-}" ]] || problem "ZANDREL_SIGN_CERT is not set (the code-signing certificate)"
[[ -n "${ZANDREL_SIGN_KEY:-}" ]] || problem "ZANDREL_SIGN_KEY is not set (the certificate's private key)"
[[ -r "$ZANDREL_SIGN_CERT" ]] || problem "cannot read the certificate ZANDREL_SIGN_CERT=$ZANDREL_SIGN_CERT"
[[ -r "$ZANDREL_SIGN_KEY" ]] || problem "cannot read the key ZANDREL_SIGN_KEY=$ZANDREL_SIGN_KEY"
password=()
if [[ -n "${ZANDREL_SIGN_PASSWORD_FILE:-}" ]]; then
  [[ -r "$ZANDREL_SIGN_PASSWORD_FILE" ]] ||
    problem "cannot read the key's password file ZANDREL_SIGN_PASSWORD_FILE=$ZANDREL_SIGN_PASSWORD_FILE"
  password=(-readpass "$ZANDREL_SIGN_PASSWORD_FILE")
fi
timestamp=()
if [[ -n "${ZANDREL_SIGN_TIMESTAMP_URL:-}" ]]; then
  [[ "$ZANDREL_SIGN_TIMESTAMP_URL" =~ ^https?://[^[:space:]]+$ ]] ||
    problem "ZANDREL_SIGN_TIMESTAMP_URL=$ZANDREL_SIGN_TIMESTAMP_URL is no http(s) address of a time-stamping server"
  timestamp=(-ts "$ZANDREL_SIGN_TIMESTAMP_URL")
fi
command -v osslsigncode >/dev/null || problem "osslsigncode is not installed (run tools/setup.sh)"
[[ "${1:-}" == --check ]] && exit 0

for file in "$@"; do
  signed="$file.signed"
  rm -f "$signed"
  if ! osslsigncode sign -certs "$ZANDREL_SIGN_CERT" -key "$ZANDREL_SIGN_KEY" "${password[@]}" \
       -h sha256 -n "Zandrel Notes" "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null; then
    rm -f "$signed"
    problem "signing $file failed${timestamp:+ (with the time stamp of $ZANDREL_SIGN_TIMESTAMP_URL)}"
  fi
  mv "$signed" "$file"
done
