#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. The save file
# "Savedata.dat" is kept in the folder this script is started from.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build/play" -DCMAKE_BUILD_TYPE=Release -DLUMINOSK_TESTS=OFF -DLUMINOSK_BENCH=OFF >/dev/null
cmake --build "$here/build/play" -j"$(nproc)" --target luminosk
exec "$here/build/play/bin/luminosk"
