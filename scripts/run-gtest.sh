#!/usr/bin/env bash
# Runs GoogleTest executables one after the other and prints, after their own
# summaries, one closing line over all of them: "label: N passed, N failed".
#   run-gtest.sh LABEL [--wine] EXE...
set -uo pipefail
label=$1; shift
wine=0
if [ "${1:-}" = --wine ]; then wine=1; shift; fi

passed=0; failed=0; status=0
for exe in "$@"; do
  echo "=== $label: $(basename "$exe")"
  out=$(mktemp)
  if [ $wine = 1 ]; then
    wine "$exe" 2>&1 | tr -d '\r' | tee "$out"
    rc=${PIPESTATUS[0]}
  else
    "$exe" 2>&1 | tee "$out"
    rc=${PIPESTATUS[0]}
  fi
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$out" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below.*/\1/p' "$out" | tail -1)
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0}))
  if [ "$rc" -ne 0 ]; then
    status=1
    if [ -z "$p$f" ]; then echo "$label: $(basename "$exe") ended with code $rc before its summary"; failed=$((failed + 1)); fi
  fi
  rm -f "$out"
done
echo "$label: $passed passed, $failed failed"
exit $status
