#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need,
# only those still missing. Runs as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libfontconfig-dev libpng-dev zlib1g-dev libx11-dev
  fonts-unifont fonts-dejavu-core libdecor-0-plugin-1-cairo
)
# --tests adds what the tests need; --web what building the web page needs
# (clang and wasm-ld for WebAssembly, WASI's C and C++ libraries, binaryen's
# wasm-opt, and python3 to serve the site).
for flag in "$@"; do
  case "$flag" in
    --tests)
      packages+=(
        googletest libgtest-dev libbenchmark-dev
        xvfb xdotool x11-utils imagemagick openbox
        util-linux procps e2fsprogs python3
        clang libclang-rt-14-dev valgrind chromium nodejs
        dpkg-dev file lintian desktop-file-utils appstream man-db
      )
      ;;
    --web)
      packages+=(clang lld wasi-libc libc++-dev-wasm32 libclang-rt-dev-wasm32 binaryen python3)
      ;;
    *)
      echo "setup.sh: unknown option $flag (--tests, --web)" >&2
      exit 2
      ;;
  esac
done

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
