#!/usr/bin/env bash
# Runs the Node.js checks of the payload's console flasher (tests/script).
# The native build's board-facts-table and toolset-table give the board
# table and the pinned toolset the script's copies are checked against. Ends with one line "script: N passed, N failed".
#   run-script-tests.sh [NATIVE_BUILD_DIR]   (default build/native)
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/native}
export TALLYBOX_BOARD_FACTS_TABLE="$(cd "$build" 2>/dev/null && pwd)/bin/board-facts-table"
export TALLYBOX_TOOLSET_TABLE="$(cd "$build" 2>/dev/null && pwd)/bin/toolset-table"
exec "$here/run-node-tests.sh" script "$here/../tests/script"
