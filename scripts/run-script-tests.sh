#!/usr/bin/env bash
# Runs the Node.js checks of the payload's console flasher (tests/script).
# Ends with one line "script: N passed, N failed".
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/run-node-tests.sh" script "$here/../tests/script"
