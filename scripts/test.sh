#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the test
# suite, then, side by side, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of each fuzzer, the real game
# under valgrind and the web page in headless chromium. Stops when the test
# suite fails; the second stage runs its four parts to the end and fails
# when any of them does.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh" --tests --web
jobs="$(nproc)"
logs="$here/build/logs"
mkdir -p "$logs"

# The web site builds and the browser driver installs beside the native build.
bash "$here/tests/web/run.sh" --prepare >"$logs/web-build.log" 2>&1 &
web_build_pid=$!

echo "== tests"
cmake -S "$here" -B "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/test" -j"$jobs"
ctest --test-dir "$here/build/test" --output-on-failure -j"$jobs"

# The fuzzers take three cores and valgrind's run one, for a minute or two:
# beside the sanitizer suite they fill cores that would otherwise wait for
# its last cases, rather than making a stage of their own.
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer, beside the fuzzers, valgrind and the browser"
status=0
web_status=0
wait "$web_build_pid" || web_status=1
# The browser cases need the reference frames of the suite just built.
if [ "$web_status" -eq 0 ]; then
  bash "$here/tests/web/run.sh" --cases "$here/build/test" >"$logs/web.log" 2>&1 &
  web_pid=$!
fi
bash "$here/scripts/fuzz.sh" 60 >"$logs/fuzz.log" 2>&1 &
fuzz_pid=$!
bash "$here/scripts/valgrind.sh" "$here/build/test" >"$logs/valgrind.log" 2>&1 &
valgrind_pid=$!
bash "$here/scripts/sanitize.sh" || status=1
wait "$fuzz_pid" || status=1
echo "== fuzzers, 60 s each"
cat "$logs/fuzz.log"
wait "$valgrind_pid" || status=1
echo "== the game under valgrind"
cat "$logs/valgrind.log"
echo "== the web page in headless chromium"
if [ "$web_status" -eq 0 ]; then
  wait "$web_pid" || web_status=1
  cat "$logs/web.log"
else
  echo "the web site could not be built:"
  cat "$logs/web-build.log"
fi
[ "$web_status" -eq 0 ] || status=1
exit "$status"
