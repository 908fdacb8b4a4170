#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the test
# suite, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of each fuzzer, and the real game
# under valgrind. Stops at the first stage that fails.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh" --tests
jobs="$(nproc)"

echo "== tests"
cmake -S "$here" -B "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/test" -j"$jobs"
ctest --test-dir "$here/build/test" --output-on-failure -j"$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
bash "$here/scripts/sanitize.sh"

echo "== fuzzers, 60 s each"
bash "$here/scripts/fuzz.sh" 60

echo "== the game under valgrind"
bash "$here/scripts/valgrind.sh" "$here/build/test"
