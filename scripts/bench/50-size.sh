#!/usr/bin/env bash
# Size of the Windows executable as it ships (embedded payload included,
# debug information split off into <exe>.debug) against 2 MiB; the DLLs its
# import table names go to the report's notes.
set -euo pipefail
. "$WINDOWS_TREE/product.env"
exe=$WINDOWS_TREE/$TALLY_EXE
size=$(stat -c %s "$exe")
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
echo "name executable size / 2 MiB (imports: ${dlls% })"
echo "unit MiB"
echo "limit 1"
awk -v s="$size" 'BEGIN { printf "run %.3f 2.000\n", s / 1048576 }'
