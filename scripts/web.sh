#!/usr/bin/env bash
# Installs what is missing, builds LUMINOSK for the web into build/web/site/
# and serves it at http://127.0.0.1:${PORT:-8000}/. With --build it only
# builds. The site is static files: copy build/web/site/ to any web server.
#
# Two builds of the one CMake project: a desktop one for the asset cooker
# (pictures and glyphs made by the desktop's own loaders), then the
# WebAssembly one (cmake/wasm32-wasi.cmake), which cooks and assembles the site.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build_only=0
case "${1:-}" in
  --build) build_only=1 ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build]" >&2; exit 2 ;;
esac

bash "$here/scripts/setup.sh" --web
jobs="$(nproc)"
native="$here/build/web/native"
cmake -S "$here" -B "$native" -DCMAKE_BUILD_TYPE=Release -DLUMINOSK_TESTS=OFF -DLUMINOSK_BENCH=OFF >/dev/null
cmake --build "$native" -j"$jobs" --target luminosk_cook
cmake -S "$here" -B "$here/build/web/wasm" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/wasm32-wasi.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLUMINOSK_COOK="$native/bin/luminosk_cook" \
  -DLUMINOSK_SITE_DIR="$here/build/web/site" >/dev/null
cmake --build "$here/build/web/wasm" -j"$jobs"
[ "$build_only" -eq 1 ] && exit 0

port="${PORT:-8000}"
echo "LUMINOSK is served at http://127.0.0.1:$port/ (Ctrl+C stops it)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$here/build/web/site" "$port"
