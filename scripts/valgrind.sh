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
watch="$(find "$build/tests/play" -name 'libgame_watch.so' -o -name 'game_watch.so' | head -n1)"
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
mkdir "$work/play"
(cd "$work/play" && exec env LD_PRELOAD="$watch" LUMINOSK_PRESENTS_FILE="$work/game.frames" \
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
die() {
  kill -TERM "$game_pid" 2>/dev/null || true
  wait_exit "$game_pid" 120 || true
  report
  echo "the game's standard error:"
  tail -5 "$work/game.err"
  echo "Xvfb's:"
  tail -5 "$work/xvfb.log"
  fail "$*"
}

window_up() { xdotool search --name '^LUMINOSK$' >/dev/null 2>&1; }
window_up_or_gone() { window_up || ! running "$game_pid"; }
wait_for 300 window_up_or_gone || die "no window within 300 s on display $DISPLAY"
window_up || die "the game ended before its window opened"
window_origin "$(xdotool search --name '^LUMINOSK$' | head -n1)"
# Loading the pictures, sounds and glyphs takes most of a minute under valgrind.
wait_for 300 at_least_frames game 1 || die "no frame within 300 s"
echo "first frame after $(($(date +%s) - started_at)) s"

wait_frames game 11                    # stage select's countdown
tap_at 117 157                         # STAGE1
for mirror in "3 1 60 440" "8 1 60 440" "1 4 210 440" "1 7 210 440"; do
  read -r x y stock_x stock_y <<<"$mirror"
  tap_at "$stock_x" "$stock_y"
  tap_cell "$x" "$y"
  mirror_at "$x" "$y" || die "no mirror on cell ($x, $y)"
done
xdotool mousemove $((win_x + 620)) $((win_y + 470))
tap_key Return

save_is_one() { [ "$(od -An -tx1 "$work/play/Savedata.dat" 2>/dev/null | tr -d ' \n')" = 01000000 ]; }
wait_for 600 save_is_one || die "stage 1 was not cleared (no save of 1)"
wait_for 120 result_picture_is "$here/assets/Images/stage_clear.png" || die "no clear picture"
wait_frames game 11                    # the result screen's key countdown
tap_key Return
# Stage 2 has a launcher on the left edge, row 5, where stage 1 has wall.
wait_for 120 arrow_at 0 5 || die "Enter on the result did not go on to stage 2"
echo "played through in $(($(date +%s) - started_at)) s, $(frames_of game) frames"

kill -TERM "$game_pid"
wait_exit "$game_pid" 300
report
case "$exit_status" in
  0) echo "valgrind.sh: no memory errors" ;;
  99) fail "memcheck found errors" ;;
  *) fail "the game ended with status $exit_status after SIGTERM" ;;
esac
