#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for
# the given number of seconds (default 60), all three at once, each on a
# copy of its seed corpus. Fails on any finding (crash, broken rule, leak,
# timeout, memory); the input that found it is kept under
# build/fuzz/fuzz-run/<fuzzer>/. Without clang it says so and does nothing.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$here/build/fuzz"

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang is not installed; no fuzzing done (apt-get install clang libclang-rt-14-dev)"
  exit 0
fi

cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMINOSK_FUZZ=ON -DLUMINOSK_TESTS=OFF -DLUMINOSK_BENCH=OFF >/dev/null
cmake --build "$build" -j4 --target fuzz_png fuzz_save fuzz_game

# A game input replays up to 2000 frames; longer inputs only run out of
# frames, so they are capped where they stop adding anything.
declare -A max_len=([fuzz_png]=16384 [fuzz_save]=16 [fuzz_game]=1024)
declare -A extra=([fuzz_png]="-dict=$here/fuzz/png.dict" [fuzz_save]="" [fuzz_game]="")
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run="$build/fuzz-run"
pids=()
for fuzzer in fuzz_png fuzz_save fuzz_game; do
  seeds="$here/fuzz/corpus/${fuzzer#fuzz_}"
  work="$run/$fuzzer"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp -r "$seeds/." "$work/corpus/"
  # No single allocation of ours comes near 512 MB (the largest picture is
  # 64 MB); one that does is a finding at once, not after memory runs out.
  "$build/bin/$fuzzer" "$work/corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
    -max_len="${max_len[$fuzzer]}" -artifact_prefix="$work/" -print_final_stats=1 ${extra[$fuzzer]} \
    >"$work/log" 2>&1 &
  pids+=($!)
done

status=0
i=0
for fuzzer in fuzz_png fuzz_save fuzz_game; do
  work="$run/$fuzzer"
  if wait "${pids[$i]}"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)"
    cover="$(grep -o 'cov: [0-9]*' "$work/log" | tail -1)"
    echo "$fuzzer: ${runs:-?} executions in $seconds s, $cover, corpus $(ls "$work/corpus" | wc -l) inputs"
  else
    status=1
    echo "$fuzzer: FINDING, see $work/log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz_[a-z]+:)|runtime error|artifact_prefix|Test unit written' "$work/log" | head -20
  fi
  i=$((i + 1))
done
exit $status
