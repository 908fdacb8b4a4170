#!/usr/bin/env bash
# The web build's figures (see bench.mjs), in headless chromium, beside the
# native frames of game_frame_bench for the same play of stage 19.
#   bench/web/run.sh [BUILD_DIR]   (default build/test, for game_frame_bench)
# Needs the site (bash scripts/web.sh --build) and the browser driver
# (tests/web/run.sh --prepare). REST_FRAMES, LOADS and CPU_SECONDS in the
# environment change how long each figure is measured.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$here/build/test}" && pwd)"
[ -x "$build/bin/game_frame_bench" ] || { echo "no $build/bin/game_frame_bench: build the project first" >&2; exit 1; }
[ -d "$here/tests/web/node_modules/puppeteer-core" ] || { echo "no browser driver: run tests/web/run.sh --prepare" >&2; exit 1; }

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
native_log="$(mktemp)"
trap 'rm -f "$native_log"' EXIT
"$build/bin/game_frame_bench" 3 >"$native_log"
# The CPU time rows of each screen: name, frames, mean, p99 (ms).
NATIVE_FRAMES="$(awk '
  /^Heap allocations/ { done = 1 }
  !done && /^  (stage select|placement, cursor showing|run, four balls|result) +[0-9]/ {
    name = substr($0, 3, 30); sub(/ +$/, "", name)
    n = split(substr($0, 33), f, " +")
    printf "%s\"%s\":{\"mean\":%s,\"p99\":%s}", sep, name, f[3], f[4]; sep = ","
  }
  END { print "" }' "$native_log" | sed 's/^/{/; s/$/}/')"
export NATIVE_FRAMES
node "$here/bench/web/bench.mjs"
