#!/usr/bin/env bash
# Runs the Node.js checks of the payload's console flasher (tests/script),
# installing their pinned packages first when node_modules is missing or
# older than the lock file. Prints node's own report and then one line
# "script: N passed, N failed".
set -uo pipefail
dir="$(cd "$(dirname "$0")/.." && pwd)/tests/script"
cd "$dir" || exit 1

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "script: node and npm are needed for these checks"
  echo "script: 0 passed, 1 failed"
  exit 1
fi

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ] \
   || [ package.json -nt node_modules/.package-lock.json ]; then
  if ! npm ci --no-audit --no-fund; then
    echo "script: npm ci failed"
    echo "script: 0 passed, 1 failed"
    exit 1
  fi
fi

out=$(mktemp)
node --test --test-reporter=tap 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
p=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$out" | tail -1)
f=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$out" | tail -1)
rm -f "$out"
if [ -z "$p$f" ]; then
  echo "script: node ended with code $rc before its summary"
  p=0; f=1; rc=1
fi
echo "script: ${p:-0} passed, ${f:-0} failed"
[ "$rc" -eq 0 ]
