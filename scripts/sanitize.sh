#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/sanitize and runs it. Any report
# fails its test: the first error stops the program, leaks included, and
# only the libraries' own leaks listed in tools/sanitizer/lsan.supp pass.
#   scripts/sanitize.sh [extra ctest arguments, e.g. -R game]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/sanitize"
jobs="$(nproc)"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMINOSK_SANITIZE=ON \
  -DLUMINOSK_TESTS=ON -DLUMINOSK_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tools/sanitizer/lsan.supp:print_suppressions=0"
# The real-window tests draw through SDL's software renderer: the OpenGL one
# (and SDL's own probe for an accelerated framebuffer) loads the Mesa driver,
# which leaks a few blocks and is unloaded before the leak check, so they
# come out under no library name that a suppression could match.
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
