#!/usr/bin/env bash
# What the real Windows executable writes beside itself, under Wine:
#  1. a front-end start in a fresh folder writes only the workspace's
#     assets/korva.ico and assets/favicon.ico (the shipped bytes);
#  2. a worker run in a fresh folder unpacks the whole payload tree into the
#     workspace, every file with the shipped bytes, and no "payload" folder
#     (the job itself then fails: it points at no real port or tool).
#   check-workspace.sh WINDOWS_BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
export WINE_PREFIX_DIR="$build/wine-prefix"
exec "$here/with-display.sh" bash -c '
  set -uo pipefail
  here=$0 root=$1 build=$2
  source "$here/wine-env.sh"
  name=Korva_Tallybox_Flash_Tool_v3.7.11_LAN_NATIVE.exe
  ws=Korva_Tallybox_Flasher_v3.7.11_LAN_FILES
  tree="$root/payload/TallyboxFlasher3711LAN"
  status=0
  fail() { echo "FAIL: $*"; status=1; }

  front=$(mktemp -d)
  cp "$build/$name" "$front/"
  wine "$front/$name" >/dev/null 2>&1 &
  app=$!
  for _ in $(seq 1 60); do
    [ -f "$front/$ws/assets/favicon.ico" ] && break
    sleep 0.5
  done
  sleep 2  # anything written late would show up in the listing below
  kill "$app" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  wait "$app" 2>/dev/null
  got=$(cd "$front" && find . -mindepth 1 | sort | tr "\n" " ")
  want="./$name ./$ws ./$ws/assets ./$ws/assets/favicon.ico ./$ws/assets/korva.ico "
  [ "$got" = "$want" ] || fail "front-end start wrote: $got"
  for f in favicon.ico korva.ico; do
    cmp -s "$tree/assets/$f" "$front/$ws/assets/$f" || fail "front-end start: assets/$f is not the shipped file"
  done
  [ $status = 0 ] && echo "front-end start: only the two icons, shipped bytes"

  worker=$(mktemp -d)
  cp "$build/$name" "$worker/"
  printf "{\"port\":\"COM250\",\"board\":\"esp8266\"}\n" >"$worker/job.json"
  # No network for the tool download: a closed local port fails it at once.
  TALLYBOX_CLI_URL=https://127.0.0.1:9/arduino-cli.zip TALLYBOX_CLI_SHA256=00 \
    timeout 120 wine "$worker/$name" --flash-worker "$(winepath -w "$worker/job.json" 2>/dev/null)" >/dev/null 2>&1
  echo "worker exit code: $?"
  wineserver -k >/dev/null 2>&1
  (cd "$tree" && find . -mindepth 1 | sort) >"$worker/want.txt"
  while read -r rel; do
    if [ -d "$tree/$rel" ]; then
      [ -d "$worker/$ws/$rel" ] || fail "worker run: directory $rel missing"
    else
      cmp -s "$tree/$rel" "$worker/$ws/$rel" || fail "worker run: $rel missing or not the shipped file"
    fi
  done <"$worker/want.txt"
  [ -e "$worker/$ws/payload" ] && fail "worker run made a payload folder"
  [ $status = 0 ] && echo "worker run: whole tree unpacked, shipped bytes"

  rm -rf "$front" "$worker"
  exit $status' "$here" "$root" "$build"
