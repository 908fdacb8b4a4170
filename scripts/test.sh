#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the test
# suite, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of each fuzzer, and the real game
# under valgrind. Stops at the first stage that fails; the fuzzers and
# valgrind's run make one stage.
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

# The fuzzers take three cores and valgrind's run one: side by side they
# fit the machine, and the stage takes as long as the longer of the two.
echo "== fuzzers, 60 s each, beside the game under valgrind"
logs="$here/build/logs"
mkdir -p "$logs"
bash "$here/scripts/fuzz.sh" 60 >"$logs/fuzz.log" 2>&1 &
fuzz_pid=$!
bash "$here/scripts/valgrind.sh" "$here/build/test" >"$logs/valgrind.log" 2>&1 &
valgrind_pid=$!
status=0
wait "$fuzz_pid" || status=1
echo "-- fuzzers"
cat "$logs/fuzz.log"
wait "$valgrind_pid" || status=1
echo "-- the game under valgrind"
cat "$logs/valgrind.log"
exit "$status"
