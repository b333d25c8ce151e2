#!/usr/bin/env bash
# Makes the test certificate authority of the HTTPS tests and puts it into
# the system trust store, where libcurl (OpenSSL) and WinHTTP under Wine both
# find it. The authority's key is thrown away as soon as the server
# certificate is issued, so nothing on a test machine can use it to
# impersonate a real host. (Name constraints would say the same more plainly,
# but Wine then refuses to import the authority from the host's store.)
# Also makes a self-signed certificate that nobody trusts, for the test that
# an unknown issuer is refused. Does nothing when all is already in place.
#   test-ca.sh            prints the folder holding the certificates
set -euo pipefail

dir=${TALLYBOX_TEST_CA_DIR:-/var/lib/tallybox-test-ca}
anchor=/usr/local/share/ca-certificates/tallybox-test-ca.crt
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

ready() {
  [ -f "$dir/ca.crt" ] && [ -f "$dir/server.key" ] && [ -f "$dir/untrusted.key" ] &&
    openssl verify -CAfile "$dir/ca.crt" "$dir/server.crt" >/dev/null 2>&1 &&
    openssl x509 -checkend 86400 -noout -in "$dir/untrusted.crt" >/dev/null 2>&1 &&
    cmp -s "$dir/ca.crt" "$anchor" &&
    openssl verify "$dir/server.crt" >/dev/null 2>&1
}

if ready; then echo "$dir"; exit 0; fi

$SUDO mkdir -p "$dir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/server.ext" <<'EXT'
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
authorityKeyIdentifier = keyid
EXT

openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Tallybox Test CA" \
  -keyout "$tmp/ca.key" -out "$tmp/ca.crt" -addext "basicConstraints=critical,CA:true,pathlen:0" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$tmp/server.key" -out "$tmp/server.csr" 2>/dev/null
openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.crt" -CAkey "$tmp/ca.key" -CAcreateserial -days 3600 \
  -extfile "$tmp/server.ext" -out "$tmp/server.crt" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
  -keyout "$tmp/untrusted.key" -out "$tmp/untrusted.crt" 2>/dev/null

$SUDO install -m 0644 "$tmp/ca.crt" "$tmp/server.crt" "$tmp/untrusted.crt" "$dir/"
$SUDO install -m 0600 "$tmp/server.key" "$tmp/untrusted.key" "$dir/"
$SUDO install -D -m 0644 "$tmp/ca.crt" "$anchor"
$SUDO update-ca-certificates >/dev/null 2>&1

ready || { echo "test CA could not be installed" >&2; exit 1; }
echo "$dir"
