#!/usr/bin/env bash
# unzipFile against unzip -q on a generated 20 MB archive: time, and peak
# memory above an idle process against its budget (bench/unzip).
set -euo pipefail
exec "$BENCH_NATIVE/bench/unzip_bench"
