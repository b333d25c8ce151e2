#!/usr/bin/env bash
# Starts the Windows executable: directly on Windows, through Wine on Linux.
# Without a display it runs on a private Xvfb and saves a screenshot of the
# screen into the build folder after a few seconds.
#   run-app.sh WINDOWS_BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
exe="$build/Korva_Tallybox_Flash_Tool_v3.7.11_LAN_NATIVE.exe"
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

"$here/with-display.sh" bash -c '
  source "$0/wine-env.sh"
  wine "$1" &
  app=$!
  sleep "${RUN_SCREENSHOT_AFTER:-8}"
  import -window root "$2/screenshot.png" && echo "Screenshot: $2/screenshot.png"
  if [ -n "${RUN_SECONDS:-}" ]; then sleep "$RUN_SECONDS"; wineserver -k; fi
  wait $app
  echo "Exited with code $?"' "$here" "$exe" "$build"
