#!/usr/bin/env bash
# Log copying of the tool runner. The fake command-line tool prints 200 MB of
# 80-byte lines, one write per line as a tool that flushes every line does.
# The same stream is copied in turns, five rounds:
#   reference  fake tool | cat > file        (the pipe-to-file copy)
#   subject    runCmd into a job log         (line splitting, CR LF, status scan)
# and the runner's peak memory is set against its 8 MiB budget above an idle
# process of the same program.
set -euo pipefail
tree=$BENCH_NATIVE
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
calc() { awk "BEGIN { print $1 }"; }

times=() rss=()
for round in 1 2 3 4 5; do
  rm -f "$work/copy.txt" "$work/log.txt"
  t0=$(now)
  "$tool" compile | cat >"$work/copy.txt"
  t1=$(now)
  plain=$(calc "$t1 - $t0")
  t0=$(now)
  out=$("$bench" run "$tool" "$work/log.txt" "$work/status.json")
  t1=$(now)
  times+=("$(calc "$t1 - $t0") $plain")
  rss+=("$(echo "$out" | sed -n 's/^maxrss_kib //p')")
done

# Both copies must be whole: the log holds every line plus one CR each,
# after the step's three lines.
lines=$((bytes / line))
copied=$(stat -c %s "$work/copy.txt")
logged=$(stat -c %s "$work/log.txt")
body=$((logged - $(head -c 200 "$work/log.txt" | head -3 | wc -c)))
if [ "$copied" -ne $bytes ] || [ "$body" -ne $((bytes + lines)) ]; then
  echo "runner bench: wrong output size (copy $copied, log body $body)" >&2
  exit 1
fi
idle=$("$bench" idle | sed -n 's/^maxrss_kib //p')

echo "name runner time: runCmd into a job log / cat into a file, 200 MB of lines"
echo "unit s"
echo "limit 1.30"
for t in "${times[@]}"; do echo "run $t"; done
echo "name runner memory: peak above an idle process / budget"
echo "unit KiB"
echo "limit 1"
for r in "${rss[@]}"; do echo "run $((r - idle)) 8192"; done
