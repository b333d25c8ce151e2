#!/usr/bin/env bash
# make bench: runs every benchmark of scripts/bench/ in name order and
# prints one report, each benchmark as the ratio of what it measures (the
# subject) to its reference, both measured in the same run, in turns, with
# the spread of that ratio over the runs (min, median, max) as the machine's
# noise.
#
# A benchmark is one executable file in scripts/bench/ that prints, on
# standard output, for each figure it measures:
#   name TEXT              what against what, shown in the report
#   unit TEXT              the unit of its values (shown with the medians)
#   limit X                optional: the ratio the median must not exceed
#   run SUBJECT REFERENCE  one line per run (a fixed budget may be the
#                          reference, as for a size or a CPU share)
# Anything else it prints goes to standard error. It finds the trees in
# BENCH_NATIVE (optimised native), BENCH_WINDOWS (optimised Windows) and
# WINDOWS_TREE (the Windows tree that ships). A benchmark that exits
# non-zero is reported as failed; so is a median over its limit.
#   bench-report.sh [BENCHMARK...]     (default: all of scripts/bench/)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ]; then benches=("$@"); else benches=("$here"/bench/*); fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
status=0
for b in "${benches[@]}"; do
  [ -x "$b" ] || continue
  echo "bench: $(basename "$b") ..." >&2
  if ! out=$("$b"); then
    echo "name $(basename "$b")" >>"$results"
    echo "failed" >>"$results"
    status=1
    continue
  fi
  printf '%s\n' "$out" | grep -E '^(name|unit|limit|run) ' >>"$results"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "Benchmark report, $started, $(nproc) CPUs; load average $load_before before, $load_after after"
echo "ratio = subject / reference per run, measured in turns; min, median and max over the runs"
awk '
  function flush(   n, i, j, t, lo, mid, hi, sm, rm, verdict) {
    if (name == "") return
    n = runs
    if (failed || n == 0) {
      printf "%-72s  FAILED\n", name
      bad = 1
    } else {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
        if (ratio[j] < ratio[i]) { t = ratio[i]; ratio[i] = ratio[j]; ratio[j] = t }
        if (subj[j] < subj[i]) { t = subj[i]; subj[i] = subj[j]; subj[j] = t }
        if (ref[j] < ref[i]) { t = ref[i]; ref[i] = ref[j]; ref[j] = t }
      }
      lo = ratio[1]; hi = ratio[n]
      mid = n % 2 ? ratio[(n + 1) / 2] : (ratio[n / 2] + ratio[n / 2 + 1]) / 2
      sm = n % 2 ? subj[(n + 1) / 2] : (subj[n / 2] + subj[n / 2 + 1]) / 2
      rm = n % 2 ? ref[(n + 1) / 2] : (ref[n / 2] + ref[n / 2 + 1]) / 2
      verdict = limit == "" ? "" : (mid <= limit + 0 ? "ok" : "OVER")
      if (verdict == "OVER") bad = 1
      printf "%-72s  %6.2f %6.2f %6.2f  %5s  %3d  %10.4g %-3s %10.4g %-3s  %s\n", name, lo, mid, hi,
             limit == "" ? "-" : limit, n, sm, unit, rm, unit, verdict
    }
    name = ""; unit = ""; limit = ""; runs = 0; failed = 0
  }
  BEGIN {
    printf "%-72s  %6s %6s %6s  %5s  %3s  %14s %14s\n", "benchmark", "min", "median", "max", "limit", "runs",
           "subject", "reference"
  }
  $1 == "name" { flush(); name = substr($0, 6); next }
  $1 == "unit" { unit = $2; next }
  $1 == "limit" { limit = $2; next }
  $1 == "failed" { failed = 1; next }
  $1 == "run" && $3 + 0 > 0 { runs++; subj[runs] = $2; ref[runs] = $3; ratio[runs] = $2 / $3; next }
  END { flush(); exit bad }
' "$results" || status=1
exit $status
