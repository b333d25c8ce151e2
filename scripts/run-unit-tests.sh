#!/usr/bin/env bash
# Runs the tests of the virtual unit as a process (tests/virtual_unit): the
# native build's tallybox-unit against the main-unit simulator, its setup
# portal in headless Chromium, and bad input from the network. Installs the
# pinned npm packages first when node_modules is missing or older than the
# lock file (nothing is downloaded at test time: puppeteer-core drives the
# Debian chromium). Prints node's own report and then one line
# "unit: N passed, N failed".
#   run-unit-tests.sh NATIVE_BUILD_DIR
set -uo pipefail
build=$(cd "${1:?native build folder}" && pwd)
dir="$(cd "$(dirname "$0")/.." && pwd)/tests/virtual_unit"
cd "$dir" || exit 1

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "unit: node and npm are needed for these tests"
  echo "unit: 0 passed, 1 failed"
  exit 1
fi

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ] \
   || [ package.json -nt node_modules/.package-lock.json ]; then
  if ! PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund; then
    echo "unit: npm ci failed"
    echo "unit: 0 passed, 1 failed"
    exit 1
  fi
fi

export TALLYBOX_UNIT_BIN="$build/bin"
export TALLYBOX_SCREENSHOT_DIR="$build/screenshots"
out=$(mktemp)
node --test --test-reporter=tap 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
p=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$out" | tail -1)
f=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$out" | tail -1)
rm -f "$out"
if [ -z "$p$f" ]; then
  echo "unit: node ended with code $rc before its summary"
  p=0; f=1; rc=1
fi
echo "unit: ${p:-0} passed, ${f:-0} failed"
[ "$rc" -eq 0 ]
