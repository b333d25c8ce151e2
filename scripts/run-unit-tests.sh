#!/usr/bin/env bash
# Runs the tests of the virtual unit as a process (tests/virtual_unit): the
# native build's tallybox-unit against the main-unit simulator, its setup
# portal in headless Chromium, and bad input from the network. Ends with one
# line "unit: N passed, N failed".
#   run-unit-tests.sh NATIVE_BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?native build folder}" && pwd)
export TALLYBOX_UNIT_BIN="$build/bin"
export TALLYBOX_SCREENSHOT_DIR="$build/screenshots"
# Each file starts its own units and main units on ports the system picks,
# and spends most of its time waiting on the unit's timeouts: the files run
# side by side.
export NODE_TEST_FILES_AT_ONCE=${NODE_TEST_FILES_AT_ONCE:-4}
exec "$here/run-node-tests.sh" unit "$here/../tests/virtual_unit"
