#!/usr/bin/env bash
# Starts the Windows executable: directly on Windows, through Wine on Linux.
# The window stays until it is closed. Without a display it runs on a private
# Xvfb, with Wine drawing the window's frame, and a screenshot of the window
# goes into the build folder after a few seconds; Ctrl-C (or RUN_SECONDS)
# ends it.
#   run-app.sh WINDOWS_BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
. "$build/product.env"
exe="$build/$TALLY_EXE"
here=$(cd "$(dirname "$0")" && pwd)
echo "Windows executable: $exe"

case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*) exec "$exe" ;;
esac

export WINE_PREFIX_DIR="$build/wine-prefix"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  source "$here/wine-env.sh"
  exec wine "$exe"
fi

echo "No display: running on a private X display; Ctrl-C ends the program."
"$here/with-display.sh" bash -c '
  source "$0/wine-env.sh"
  frame="HKCU\\Software\\Wine\\X11 Driver"
  wine reg add "$frame" /v Decorated /d N /f >/dev/null 2>&1
  trap "wineserver -k" INT TERM
  wine "$1" &
  app=$!
  sleep "${RUN_SCREENSHOT_AFTER:-8}"
  import -window root -crop 595x590+0+0 "$2/screenshot.png" && echo "Screenshot: $2/screenshot.png"
  if [ -n "${RUN_SECONDS:-}" ]; then sleep "$RUN_SECONDS"; wineserver -k; fi
  wait $app
  echo "Exited with code $?"
  wine reg delete "$frame" /v Decorated /f >/dev/null 2>&1
  wineserver -w' "$here" "$exe" "$build"
