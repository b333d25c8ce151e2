#!/usr/bin/env bash
# The virtual unit: start-up to a listening port against a program that only
# listens, and its idle CPU use against the 2 % budget (bench/unit).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
exec python3 "$here/bench/unit/unit_bench.py" "$BENCH_NATIVE"
