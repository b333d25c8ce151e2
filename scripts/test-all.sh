#!/usr/bin/env bash
# Runs every test: the native tree's executables (built with sanitizers),
# then the Windows tree's under Wine in a fresh prefix, on a virtual display
# when there is none, then the ThreadSanitizer tree's when one is given and
# the Node.js checks of the payload's console script, with the virtual unit
# (the native tree's tallybox-unit) tested as a process beside those two.
# Prints each runner's summary and a closing total.
#   test-all.sh NATIVE_BUILD_DIR WINDOWS_BUILD_DIR [TSAN_BUILD_DIR]
set -uo pipefail
native=$1
windows=$2
tsan=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
status=0

# Each test group's time, printed after it and recorded for make test's report.
record() {
  local line="phase $1: $((SECONDS - $2)) s"
  echo "$line"
  if [ -n "${TALLY_PHASES:-}" ]; then echo "$line" >>"$TALLY_PHASES"; fi
}

# The provisioning tests talk to a loopback HTTPS server trusted through a
# test CA; both trees run beside one server.
if [ -z "${TALLYBOX_TEST_HTTPS_URL:-}" ]; then exec "$here/with-test-server.sh" "$0" "$@"; fi

# A native test runs the Windows program under Wine in a folder it makes
# read-only (tests/launcher/read_only_program_test.cpp).
export TALLY_WINDOWS_TREE="$(cd "$windows" && pwd)"
t=$SECONDS
mapfile -t native_tests <"$native/test-executables.txt"
# The native executables share nothing but the test server: as many run at
# once as there are cores.
"$here/run-gtest.sh" native --jobs "$(nproc)" "${native_tests[@]}" | tee "$native/test-summary.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
record "native tests" $t

# The window test with a unit on COM9 runs the native tree's virtual unit.
export TALLYBOX_UNIT_BIN="$(cd "$native" && pwd)/bin"
t=$SECONDS
mapfile -t windows_tests <"$windows/test-executables.txt"
export WINE_PREFIX_DIR="$(cd "$windows" && pwd)/wine-prefix"
WINE_FRESH=1 "$here/with-display.sh" bash -c '
  source "$0/wine-env.sh"
  "$0/run-gtest.sh" windows --wine "$@"
  rc=$?
  wineserver -k >/dev/null 2>&1
  exit $rc' "$here" "${windows_tests[@]}" | tee "$windows/test-summary.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
record "windows tests (Wine)" $t

summaries=("$native/test-summary.txt" "$windows/test-summary.txt")

# The virtual unit's tests mostly wait on the unit's own timeouts: they run
# in the background beside the ThreadSanitizer and script tests, which keep
# one core busy, and their output is printed whole once they end.
unit_started=$SECONDS
"$here/run-unit-tests.sh" "$native" >"$native/unit-summary.txt" 2>&1 &
unit_pid=$!
if [ -n "$tsan" ]; then
  # Only tally_tests is built there: it holds the threaded code's tests.
  t=$SECONDS
  mapfile -t tsan_tests < <(grep '/tally_tests$' "$tsan/test-executables.txt")
  # A race stops the run at once, so it counts as a failure.
  TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$here/run-gtest.sh" tsan "${tsan_tests[@]}" | tee "$tsan/test-summary.txt"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  record "tsan tests" $t
  summaries+=("$tsan/test-summary.txt")
fi

t=$SECONDS
"$here/run-script-tests.sh" "$native" | tee "$native/script-summary.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
record "console script tests" $t
summaries+=("$native/script-summary.txt")

wait "$unit_pid" || status=1
cat "$native/unit-summary.txt"
record "virtual unit tests (beside the ThreadSanitizer and script tests)" $unit_started
summaries+=("$native/unit-summary.txt")

p=0; f=0
for s in "${summaries[@]}"; do
  line=$(grep -E '^[a-z]+: [0-9]+ passed, [0-9]+ failed$' "$s" | tail -1)
  p=$((p + $(echo "$line" | sed -E 's/.*: ([0-9]+) passed.*/\1/')))
  f=$((f + $(echo "$line" | sed -E 's/.* ([0-9]+) failed$/\1/')))
done
# The names of what failed, again at the very end: a CI log may keep only
# its last lines.
failures=$(for s in "${summaries[@]}"; do
  grep -E '^\[  FAILED  \] [A-Za-z_].*[^)]$|ended with code [0-9]+ before its summary$|^ *not ok ' "$s" |
    sed "s|^|$(basename "$(dirname "$s")")/$(basename "$s" .txt): |"
done | sort -u)
if [ -n "$failures" ]; then echo "failed:"; echo "$failures"; fi
echo "total: $p passed, $f failed"
exit $status
