#!/usr/bin/env bash
# Size of the Windows executable as it ships (embedded payload included,
# debug information split off into <exe>.debug) against the 2 MB target,
# with the DLLs its import table names.
#   bench-size.sh WINDOWS_BUILD_DIR
set -euo pipefail
tree=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
exe=$tree/Korva_Tallybox_Flash_Tool_v3.7.11_LAN_NATIVE.exe

size=$(stat -c %s "$exe")
payload=$(find "$here/../payload" -type f ! -name '.*' -printf '%s\n' | awk '{ s += $1 } END { print s }')
debug=$(stat -c %s "$exe.debug" 2>/dev/null || echo 0)
mb() { awk "BEGIN { printf \"%.2f\", $1 / 1048576 }"; }
verdict=ok
[ "$size" -lt $((2 * 1048576)) ] || verdict="OVER the 2 MB target"
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
echo "executable: $(mb "$size") MB ($size bytes; payload $(mb "$payload") MB of it), target < 2 MB: $verdict"
echo "  symbols beside it: $(basename "$exe").debug, $(mb "$debug") MB"
echo "  imports: $dlls"
