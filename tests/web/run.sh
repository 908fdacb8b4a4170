#!/usr/bin/env bash
# The browser cases: the web site built by scripts/web.sh, the pinned driver
# installed from package-lock.json, and every case file run side by side,
# each with its own static server, chromium and profile, against the
# headless frames of the native build's luminosk_reference_frames.
#   tests/web/run.sh [--prepare | --cases] [NATIVE_BUILD_DIR]
# --prepare only builds the site and installs the driver; --cases only runs
# the cases (REPEAT=n runs them n times in a row). NATIVE_BUILD_DIR defaults
# to build/test, what scripts/test.sh builds.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
mode="all"
case "${1:-}" in
  --prepare|--cases) mode="${1#--}"; shift ;;
esac
build="${1:-$here/build/test}"

if [ "$mode" != "cases" ]; then
  bash "$here/scripts/web.sh" --build
  # The driver uses the system's chromium: no browser is downloaded.
  (cd "$here/tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
[ "$mode" = "prepare" ] && exit 0

build="$(cd "$build" && pwd)"
export LUMINOSK_REFERENCE_FRAMES="$build/bin/luminosk_reference_frames"
export LUMINOSK_SITE="$here/build/web/site"
cd "$here/tests/web"
for ((round = 1; round <= ${REPEAT:-1}; ++round)); do
  [ "${REPEAT:-1}" -gt 1 ] && echo "== round $round of $REPEAT"
  # Every file at once: a case mostly waits for the game's 60 frames a second.
  files=(./*.test.mjs)
  node --test --test-reporter=spec --test-concurrency="${WEB_TEST_JOBS:-${#files[@]}}" "${files[@]}"
done
