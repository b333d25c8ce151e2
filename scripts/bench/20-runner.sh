#!/usr/bin/env bash
# Log-copying benchmark of the tool runner. The fake command-line tool prints
# 200 MB of 80-byte lines, one write per line as a tool that flushes every
# line does. The same stream is copied twice per round, in turn:
#   plain  fake tool | cat > file        (the pipe-to-file baseline)
#   runner runCmd into a job log         (line splitting, CR LF, status scan)
# The best of three rounds of each is compared: the runner must stay within
# 1.3 times the plain copy, and its peak memory within 8 MiB of an idle
# process of the same program.
#   bench-runner.sh BENCH_BUILD_DIR
set -euo pipefail
tree=$(cd "$1" && pwd)
tool=$tree/tests/arduino-cli
bench=$tree/bench/runner/runner_bench
work=$tree/bench-runner-work
rm -rf "$work"; mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

bytes=200000000
line=80
printf '[*]\nflood out %d %d\n' $bytes $line >"$work/script.txt"
export FAKE_CLI_SCRIPT=$work/script.txt

now() { date +%s.%N; }
best() { sort -g | head -1; }
calc() { awk "BEGIN { print $1 }"; }

plain=() runner=() rss=() catcpu=() runcpu=()
for round in 1 2 3; do
  rm -f "$work/copy.txt"
  t0=$(now)
  cpu=$( { "$tool" compile | { TIMEFORMAT='%U %S'; time cat >"$work/copy.txt"; }; } 2>&1 )
  t1=$(now)
  plain+=("$(calc "$t1 - $t0")")
  catcpu+=("$(echo "$cpu" | awk '{ print $1 + $2 }')")

  rm -f "$work/log.txt"
  t0=$(now)
  out=$("$bench" run "$tool" "$work/log.txt" "$work/status.json")
  t1=$(now)
  runner+=("$(calc "$t1 - $t0")")
  rss+=("$(echo "$out" | sed -n 's/^maxrss_kib //p')")
  runcpu+=("$(echo "$out" | sed -n 's/^cpu_seconds //p')")
done

lines=$((bytes / line))
copied=$(stat -c %s "$work/copy.txt")
logged=$(stat -c %s "$work/log.txt")
# The log holds every line plus one CR each, after the step's three lines.
body=$((logged - $(head -c 200 "$work/log.txt" | head -3 | wc -c)))
if [ "$copied" -ne $bytes ] || [ "$body" -ne $((bytes + lines)) ]; then
  echo "runner bench: wrong output size (copy $copied, log body $body)" >&2
  exit 1
fi

idle=$("$bench" idle | sed -n 's/^maxrss_kib //p')
p=$(printf '%s\n' "${plain[@]}" | best)
r=$(printf '%s\n' "${runner[@]}" | best)
peak=$(printf '%s\n' "${rss[@]}" | sort -g | tail -1)
ratio=$(calc "$r / $p")
extra=$((peak - idle))

printf 'runner bench: %d MB in %d-byte lines\n' $((bytes / 1000000)) $line
printf '  plain pipe-to-file copy  %.2f s  (rounds: %s)\n' "$p" "${plain[*]}"
printf '  runCmd into job log      %.2f s  (rounds: %s)\n' "$r" "${runner[*]}"
printf '  time ratio               %.2f  (limit 1.30)\n' "$ratio"
printf '  CPU of the copying side  cat %s s, runner %s s (best round; the tool not counted)\n' \
  "$(printf '%s\n' "${catcpu[@]}" | best)" "$(printf '%s\n' "${runcpu[@]}" | best)"
printf '  load average             %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  peak memory above idle   %d KiB  (idle %d KiB, limit 8192 KiB)\n' $extra "$idle"

status=0
if [ "$(calc "($ratio > 1.3) ? 1 : 0")" = 1 ]; then echo "  FAIL: runner slower than 1.3x the plain copy"; status=1; fi
if [ $extra -gt 8192 ]; then echo "  FAIL: runner peak memory more than 8 MiB above idle"; status=1; fi
[ $status = 0 ] && echo "  ok"
exit $status
