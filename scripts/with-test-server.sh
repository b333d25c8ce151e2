#!/usr/bin/env bash
# Runs a command beside the loopback HTTPS server of the provisioning tests
# (tests/https/server.py), installing the test CA first, and stops the server
# when the command ends. The command sees:
#   TALLYBOX_TEST_HTTPS_URL            base address with a trusted certificate
#   TALLYBOX_TEST_HTTPS_UNTRUSTED_URL  base address with an untrusted one
#   TALLYBOX_TEST_SERVE_DIR            folder the server serves (tests write their archives there)
#   with-test-server.sh COMMAND...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
certs=$("$here/test-ca.sh") || exit 1

work=$(mktemp -d)
mkdir "$work/root"
python3 "$here/../tests/https/server.py" "$certs" "$work/root" "$work/urls" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 100); do
  [ -s "$work/urls" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/urls" ]; then echo "test HTTPS server did not start" >&2; exit 1; fi

export TALLYBOX_TEST_HTTPS_URL=$(sed -n 1p "$work/urls")
export TALLYBOX_TEST_HTTPS_UNTRUSTED_URL=$(sed -n 2p "$work/urls")
export TALLYBOX_TEST_SERVE_DIR="$work/root"
"$@"
