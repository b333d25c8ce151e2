#!/usr/bin/env bash
# Runs GoogleTest executables and prints, after their own summaries, one
# closing line over all of them: "label: N passed, N failed". With --jobs N,
# up to N executables run side by side (each one's output is printed whole,
# in the order given, once it has ended); without it they run one after the
# other and their output streams as it comes.
#   run-gtest.sh LABEL [--wine] [--jobs N] EXE...
set -uo pipefail
label=$1; shift
wine=0
jobs=1
while [ $# -gt 0 ]; do
  case $1 in
    --wine) wine=1; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    *) break ;;
  esac
done

outdir=$(mktemp -d)
trap 'rm -rf "$outdir"' EXIT

# Runs executable number $1 ($2) quietly: its output to $outdir/$1.out, its
# exit code to $outdir/$1.rc.
run_one() {
  local n=$1 exe=$2 rc
  {
    echo "=== $label: $(basename "$exe")"
    if [ $wine = 1 ]; then
      wine "$exe" 2>&1 | tr -d '\r'
      rc=${PIPESTATUS[0]}
    else
      "$exe" 2>&1
      rc=$?
    fi
    echo "$rc" >"$outdir/$n.rc"
  } >"$outdir/$n.out"
}

if [ "$jobs" -le 1 ]; then
  n=0
  for exe in "$@"; do
    n=$((n + 1))
    # Streamed as it comes: tee rather than print afterwards.
    echo "=== $label: $(basename "$exe")" | tee "$outdir/$n.out"
    if [ $wine = 1 ]; then
      wine "$exe" 2>&1 | tr -d '\r' | tee -a "$outdir/$n.out"
      rc=${PIPESTATUS[0]}
    else
      "$exe" 2>&1 | tee -a "$outdir/$n.out"
      rc=${PIPESTATUS[0]}
    fi
    echo "$rc" >"$outdir/$n.rc"
  done
else
  n=0
  for exe in "$@"; do
    n=$((n + 1))
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_one "$n" "$exe" &
  done
  wait
fi

passed=0; failed=0; status=0
n=0
for exe in "$@"; do
  n=$((n + 1))
  out="$outdir/$n.out"
  if [ "$jobs" -gt 1 ]; then cat "$out"; fi
  rc=$(cat "$outdir/$n.rc" 2>/dev/null || echo 1)
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$out" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below.*/\1/p' "$out" | tail -1)
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0}))
  if [ "$rc" -ne 0 ]; then
    status=1
    if [ -z "$p$f" ]; then echo "$label: $(basename "$exe") ended with code $rc before its summary"; failed=$((failed + 1)); fi
  fi
done
echo "$label: $passed passed, $failed failed"
exit $status
