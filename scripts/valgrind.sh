#!/usr/bin/env bash
# Plays the real game (the window backend) under valgrind's memcheck on a
# private Xvfb, through xdotool as a person would: stage select, STAGE1 by a
# held click, its mirrors placed, Enter, the run, the clear and its save,
# Enter to continue to stage 2, then SIGTERM. Fails when memcheck reports an
# invalid read or write or a use of uninitialised memory (library noise that
# is not ours is listed in tools/sanitizer/valgrind.supp), or when the game
# does not go where it was driven.
#   scripts/valgrind.sh [build folder]        (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$here/build}")"

for tool in valgrind Xvfb xdotool convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "valgrind.sh: $tool is not installed; nothing checked"
    exit 0
  fi
done

[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The frame watch comes with the real-window tests.
cmake "$build" -DLUMINOSK_TESTS=ON >/dev/null
cmake --build "$build" -j4 --target luminosk game_watch >/dev/null
game="$build/bin/luminosk"
watch="$build/bin/libgame_watch.so"
if ldd "$game" | grep -q libasan; then
  echo "valgrind.sh: $game is built with AddressSanitizer, which valgrind cannot run; use a plain build" >&2
  exit 1
fi

# The window helpers (Xvfb, waiting, the window's place, screenshots) and the
# player's hands, paced by the frames the game shows, which the watch
# counts: under valgrind a frame takes anything up to a second.
source "$here/tests/window/lib.sh"
source "$here/tests/play/play_lib.sh"

# A display of our own, at a number far from the ones the tests pick, and
# checked to answer: Xvfb's own choice (-displayfd) takes a number whose
# socket a killed server left behind, and then nobody can connect. -noreset as
# in lib.sh: the polls below come and go while the game is connecting.
start_own_xvfb() {
  local n xvfb_pid
  for n in $(seq 200 299); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    Xvfb ":$n" -noreset -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" &
    xvfb_pid=$!
    started_pids+=("$xvfb_pid")
    export DISPLAY=":$n"
    if wait_for 10 xdpyinfo >/dev/null 2>&1 && running "$xvfb_pid"; then
      mkdir -m 700 "$work/run"
      export XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy
      unset WAYLAND_DISPLAY SDL_VIDEODRIVER
      return 0
    fi
    stop_server "$xvfb_pid"
  done
  fail "no free display for Xvfb"
}

started_at=$(date +%s)
start_own_xvfb
export SDL_RENDER_DRIVER=software
# Under memcheck a frame takes anything up to seconds, and loading the
# pictures, sounds and glyphs most of a minute: every wait of the hands and
# checks may take this long before the run counts as broken.
patience=600
mkdir "$work/play"
(cd "$work/play" && exec env LD_PRELOAD="$watch" "${watch_env[@]}" \
  valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --num-callers=40 --child-silent-after-fork=yes \
  --suppressions="$here/tools/sanitizer/valgrind.supp" --log-file="$work/valgrind.log" "$game" \
  >"$work/game.out" 2>"$work/game.err") &
game_pid=$!
started_pids+=("$game_pid")

kept_log="${TMPDIR:-/tmp}/luminosk-valgrind.log"
report() {
  cp "$work/valgrind.log" "$kept_log" 2>/dev/null || true
  echo "valgrind: $(grep -m1 -o 'ERROR SUMMARY: .*' "$work/valgrind.log" || echo 'no summary') (log: $kept_log)"
  if grep -qE 'Invalid (read|write)|uninitialised|Mismatched|Invalid free' "$work/valgrind.log"; then
    # The first errors with their stacks, for whoever reads the failure.
    grep -E -A25 'Invalid (read|write)|uninitialised|Mismatched|Invalid free' "$work/valgrind.log" | head -120
  fi
}
# A run that fails on the way says what memcheck had seen by then, and what
# the game and the X server wrote.
on_exit() {
  local status="$1"
  if [ "$status" != 0 ]; then
    kill -TERM "$game_pid" 2>/dev/null || true
    wait_exit "$game_pid" 120 || true
    report
    echo "the game's standard error:"
    tail -5 "$work/game.err"
    echo "Xvfb's:"
    tail -5 "$work/xvfb.log"
  fi
  cleanup
}
trap 'on_exit $?' EXIT

window_up() { xdotool search --name '^LUMINOSK$' >/dev/null 2>&1; }
window_up_or_gone() { window_up || ! running "$game_pid"; }
wait_for 300 window_up_or_gone || fail "no window within 300 s on display $DISPLAY"
# Asked again, the window may be between SDL's first and second one: the
# game still running is what tells.
running "$game_pid" || fail "the game ended before its window opened"
wait_for 300 at_least_frames game 1 || fail "no frame within 300 s"
# SDL may replace the first window it makes when it sets up its renderer, so
# the window's place is taken once a frame has been shown in it.
window_origin "$(find_window LUMINOSK)"
echo "first frame after $(($(date +%s) - started_at)) s"
# Without a window manager keys go to the window under the pointer.
xdotool mousemove $((win_x + 320)) $((win_y + 400))
wait_frames game 11                    # stage select's countdown

clear_stage1 "$work/play" "$here/assets/Images/stage_clear.png"
on_to_stage2_and_term "$work/play"
echo "played through in $(($(date +%s) - started_at)) s, $(frames_of game) frames"
trap cleanup EXIT
report
# Status 0 after SIGTERM: memcheck found nothing (it would have made it 99).
echo "valgrind.sh: no memory errors"
