#!/usr/bin/env bash
# An inactive game window uncovered by another window shows its picture again
# without running a frame: under openbox (a window manager, no compositor),
# in an Xvfb of its own.
#   repaint_cases.sh GAME WATCH
game="$1"
watch="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/../play/play_lib.sh"

command -v openbox >/dev/null || { echo "SKIP: openbox is not installed (scripts/setup.sh --tests)"; exit 77; }
start_xvfb
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
openbox --sm-disable >"$work/openbox.log" 2>&1 &
started_pids+=($!)
wait_for "$patience" wm_running || fail "openbox did not start: $(cat "$work/openbox.log")"

play="$work/play"
mkdir "$play"
start_watched_game "$game" "$watch" "$play"
wait_frames game 10

window_picture() { # OUT: the drawing area
  screenshot "$work/screen.png"
  convert "$work/screen.png" -crop "640x480+$win_x+$win_y" +repage "$1"
}
same_picture() { # A B
  [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]
}
whole_again() { window_picture "$work/now.png" && same_picture "$work/now.png" "$work/before.png"; }
stands_still() { # no frame for half a second
  local before
  before="$(frames_of game)"
  nap 0.5
  [ "$(frames_of game)" = "$before" ]
}

window_picture "$work/before.png"
# Another window, opened over the middle of the game, takes the focus: the
# game stands still.
convert -size 120x80 xc:'#ff00ff' "$work/cover.png"
display -title cover -geometry "+$((win_x + 260))+$((win_y + 200))" "$work/cover.png" &
started_pids+=($!)
cover="$(find_window cover)"
wait_for "$patience" stands_still || fail "frames go on while the game is inactive"
window_picture "$work/covered.png"
! same_picture "$work/covered.png" "$work/before.png" || fail "the other window does not cover the game"
frames="$(frames_of game)"

# Moved away, well clear of the game: the game is whole again, and no frame ran.
xdotool windowmove "$cover" 0 0
wait_for "$patience" whole_again || {
  cp "$work/now.png" "${TMPDIR:-/tmp}/luminosk-repaint-$$.png"
  fail "the game window is not whole again (kept ${TMPDIR:-/tmp}/luminosk-repaint-$$.png)"
}
[ "$(frames_of game)" = "$frames" ] || fail "the game ran frames while inactive: $frames, then $(frames_of game)"
echo "uncovered while inactive: whole again, frame count still $frames"

kill -TERM "$game_pid"
wait_exit "$game_pid" "$patience"
[ "$exit_status" = 0 ] || fail "exit status $exit_status"
echo PASS
