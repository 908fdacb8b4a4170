#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the test
# suite, then, side by side, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of each fuzzer, and the real game
# under valgrind. Stops when the test suite fails; the second stage runs
# its three parts to the end and fails when any of them does.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh" --tests
jobs="$(nproc)"

echo "== tests"
cmake -S "$here" -B "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/test" -j"$jobs"
ctest --test-dir "$here/build/test" --output-on-failure -j"$jobs"

# The fuzzers take three cores and valgrind's run one, for a minute or two:
# beside the sanitizer suite they fill cores that would otherwise wait for
# its last cases, rather than making a stage of their own.
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer, beside the fuzzers and valgrind"
logs="$here/build/logs"
mkdir -p "$logs"
bash "$here/scripts/fuzz.sh" 60 >"$logs/fuzz.log" 2>&1 &
fuzz_pid=$!
bash "$here/scripts/valgrind.sh" "$here/build/test" >"$logs/valgrind.log" 2>&1 &
valgrind_pid=$!
status=0
bash "$here/scripts/sanitize.sh" || status=1
wait "$fuzz_pid" || status=1
echo "== fuzzers, 60 s each"
cat "$logs/fuzz.log"
wait "$valgrind_pid" || status=1
echo "== the game under valgrind"
cat "$logs/valgrind.log"
exit "$status"
