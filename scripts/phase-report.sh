#!/usr/bin/env bash
# Prints the phases make test recorded, the compiler cache's hits over the run
# when ccache is in use, and the total time since START (seconds since the
# epoch).
#   phase-report.sh PHASES_FILE START
phases=$1; start=$2
echo "=== time per phase"
[ -f "$phases" ] && cat "$phases"
if command -v ccache >/dev/null; then
  ccache --print-stats 2>/dev/null | awk '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hit += $2 }
    $1 == "cache_miss" { miss = $2 }
    END { if (hit + miss > 0) printf "ccache: %d of %d compilations from the cache\n", hit, hit + miss }'
fi
total=$(( $(date +%s) - start ))
printf 'total time: %d min %02d s\n' $((total / 60)) $((total % 60))
