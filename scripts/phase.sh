#!/usr/bin/env bash
# Runs a command as one named phase of make and records how long it took:
# prints "phase <name>: <seconds> s" after it and, when TALLY_PHASES names a
# file, appends the same line there (make test prints them all at its end).
# Exits with the command's code.
#   phase.sh NAME COMMAND...
name=$1; shift
start=$(date +%s.%N)
"$@"
rc=$?
line=$(awk -v s="$start" -v e="$(date +%s.%N)" -v n="$name" 'BEGIN { printf "phase %s: %.1f s", n, e - s }')
[ $rc -eq 0 ] || line="$line (failed, code $rc)"
echo "$line"
if [ -n "${TALLY_PHASES:-}" ]; then echo "$line" >>"$TALLY_PHASES"; fi
exit $rc
