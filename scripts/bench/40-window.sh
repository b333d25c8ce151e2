#!/usr/bin/env bash
# Window start under Wine: the time from starting the product to its main
# window being visible, against a minimal program with one empty window that
# carries the same manifest, in turns (bench/window_start, Release Windows tree), on a private display when
# there is none.
set -euo pipefail
tree=$BENCH_WINDOWS
here=$(cd "$(dirname "$0")/.." && pwd)
. "$tree/product.env"
exe_name=$TALLY_EXE
work=$tree/bench-window-work
rm -rf "$work"; mkdir -p "$work/app" "$work/empty"
trap 'rm -rf "$work"' EXIT
cp "$tree/$exe_name" "$work/app/"
cp "$tree/bench/window_start/empty_window.exe" "$work/empty/"

export WINE_PREFIX_DIR="$tree/wine-prefix"
"$here/with-display.sh" bash -c '
  source "$0/wine-env.sh"
  wine "$1" "$2" "$3" 2>/dev/null | tr -d "\r"
  rc=${PIPESTATUS[0]}
  wineserver -k >/dev/null 2>&1
  exit $rc' "$here" "$tree/bench/window_start/window_start_bench.exe" \
  "Z:$work/app/$exe_name" "Z:$work/empty/empty_window.exe"
