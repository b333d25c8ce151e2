#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz tree (make fuzz) for FUZZ_SECONDS
# (default 60), one after the other, starting from the committed corpus and
# crash inputs. A firmware target runs once per board (<target>.<board>);
# the runs of one target share its corpus. New inputs go to
# BUILD/corpus/<run>, crash inputs to BUILD/findings/<run>/. Prints one line
# per run from libFuzzer's final statistics and ends non-zero when a run
# found anything.
#   run-fuzz.sh FUZZ_BUILD_DIR [RUN...]
# FUZZ_MERGE=1 merges the inputs that add coverage into tests/fuzz/corpus/.
set -uo pipefail
build=$(cd "$1" && pwd) || exit 2; shift
src=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}

if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets <"$build/fuzz-targets.txt"; fi

status=0
for t in "${targets[@]}"; do
  target=${t%%.*}
  exe="$build/tests/fuzz/fuzz_$t"
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  log="$build/fuzz-$t.log"
  mkdir -p "$work" "$findings"
  seeds=("$src/tests/fuzz/corpus/$target")
  [ -d "$src/tests/fuzz/crashes/$target" ] && seeds+=("$src/tests/fuzz/crashes/$target")
  echo "=== fuzz: $t for ${seconds}s"
  # A run that takes over 10 s on one input counts as a hang.
  "$exe" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  echo "fuzz: $t: ${execs:-?} executions in ${seconds}s, exit code $rc, $found finding(s) in $findings"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    grep -m1 -E 'ERROR: |runtime error|invariant broken' "$log"
    echo "  log: $log"
  fi
  if [ "${FUZZ_MERGE:-0}" = 1 ]; then
    "$exe" -merge=1 "$src/tests/fuzz/corpus/$target" "$work" >>"$log" 2>&1
  fi
done
exit $status
