#!/usr/bin/env bash
# The demo's signing key: made once at KEYFILE (owner-only), kept across runs
# so the launcher build that trusts it stays the same. Prints its public key
# as corvath-mkmanifest --keygen does: base64 of the 32 raw Ed25519 bytes.
# openssl makes it because the demo's launcher, built with this public key,
# does not exist yet.
#
#   demo_key.sh KEYFILE
set -euo pipefail
key=$1
if [ ! -f "$key" ]; then
  mkdir -p "$(dirname "$key")"
  (umask 077 && openssl genpkey -algorithm ed25519 -out "$key")
fi
# The DER public key ends in the 32 raw bytes.
openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w0
echo
