#!/usr/bin/env bash
# Runs one folder's Node.js tests (node --test), installing its pinned npm
# packages first when node_modules is missing or older than the lock file
# (browsers are never downloaded: the tests drive Debian's chromium). Prints
# node's own report and then one line "LABEL: N passed, N failed".
#   run-node-tests.sh LABEL FOLDER
set -uo pipefail
label=${1:?label}
cd "${2:?test folder}" || exit 1

fail() {
  echo "$label: $1"
  echo "$label: 0 passed, 1 failed"
  exit 1
}

command -v node >/dev/null && command -v npm >/dev/null || fail "node and npm are needed for these tests"

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ] \
   || [ package.json -nt node_modules/.package-lock.json ]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund || fail "npm ci failed"
fi

out=$(mktemp)
concurrency=()
if [ -n "${NODE_TEST_FILES_AT_ONCE:-}" ]; then concurrency=(--test-concurrency="$NODE_TEST_FILES_AT_ONCE"); fi
node --test "${concurrency[@]}" --test-reporter=tap 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
p=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$out" | tail -1)
f=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$out" | tail -1)
rm -f "$out"
if [ -z "$p$f" ]; then
  echo "$label: node ended with code $rc before its summary"
  p=0; f=1; rc=1
fi
echo "$label: ${p:-0} passed, ${f:-0} failed"
[ "$rc" -eq 0 ]
