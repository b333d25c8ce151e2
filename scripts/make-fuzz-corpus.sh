#!/usr/bin/env bash
# Writes the fuzz targets' starting corpora (tests/fuzz/corpus/<target>/seed-*)
# from the unit tests' fixtures, with tests/fuzz/make_corpus.cpp built in the
# native tree. Inputs merged in from fuzzing runs stay.
#   make-fuzz-corpus.sh [NATIVE_BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build=${1:-$src/build/native}
cmake --build "$build" --target fuzz_make_corpus
find "$src/tests/fuzz/corpus" -name 'seed-*' -type f -delete 2>/dev/null || true
"$build/tests/fuzz/fuzz_make_corpus" "$src/tests/fuzz/corpus"
