#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need,
# only those still missing. Runs as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libfontconfig-dev libpng-dev zlib1g-dev libx11-dev
  fonts-unifont fonts-dejavu-core
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(
    googletest libgtest-dev libbenchmark-dev
    xvfb xdotool x11-utils imagemagick
    util-linux procps e2fsprogs python3
    clang libclang-rt-14-dev valgrind chromium nodejs
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
