#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is
# missing. Runs apt-get update first in that case: fresh machines and CI start
# with stale or empty package lists. Packages named as arguments are needed
# too (make fuzz adds clang and its libFuzzer runtime).
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  zlib1g-dev nlohmann-json3-dev libgtest-dev googletest
  libcurl4-openssl-dev libssl-dev
  ccache  # compiler cache of every tree (make sets the launcher)
  wine wine64 xvfb x11-utils imagemagick librsvg2-bin
  python3 openssl ca-certificates zip unzip
  chromium  # the virtual unit's setup portal is tested in it (puppeteer-core)
  socat  # a pseudo-terminal pair stands for a board's serial port under Wine
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
