#!/usr/bin/env bash
# Sourced by the scripts that run Windows programs: a Wine prefix of the
# build tree's own, quiet, with no desktop integration prompts, and no
# debugger started for a program that crashes (it could hold a test's output
# pipes open and stall the run; the crash shows in the exit code).
#   WINE_PREFIX_DIR  where the prefix lives (default build/wine-prefix)
#   WINE_FRESH=1     start from an empty prefix
export WINEDEBUG=-all
export WINEPREFIX="${WINE_PREFIX_DIR:-$(pwd)/build/wine-prefix}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export WINEARCH=win64

if [ "${WINE_FRESH:-0}" = 1 ]; then
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
