#!/usr/bin/env bash
# A press made while the game is stalled is not lost. The game is stopped
# with SIGSTOP, a key or the left button goes down and up, and the game goes
# on with SIGCONT: it then finds the press already over at its next message
# handling, and must still read it as held for that frame.
# Usage: stalled_press.sh GAME GAME_WATCH
game="$1"
watch="$2"
source "$(dirname "$0")/../window/lib.sh"
source "$(dirname "$0")/play_lib.sh"

point_at_cell() { # X Y
  xdotool mousemove $((win_x + $(cell_x "$1"))) $((win_y + $(cell_y "$2")))
}

start_xvfb
play="$work/play"
mkdir "$play"
start_watched_game "$game" "$watch" "$play"
choose_stage1
point_at_cell 3 1
wait_frames game 11                   # the countdowns of the new stage run out
tool_cursor_at 0 3 1 || fail "the pointer's cursor is not shown on 3,1"

# The key and the click each in a stall of their own: within one frame the
# buttons are read before the keys, so a click with the key's tool would
# find the pointer still in hand.
kill -STOP "$game_pid"
xdotool keydown 1 keyup 1
kill -CONT "$game_pid"
wait_for_picture "the first mirror's tool cursor after a stalled key" tool_cursor_at 1 3 1
wait_frames game 11

# Down on 3,1, up on 5,5: the click counts where it was made.
kill -STOP "$game_pid"
point_at_cell 3 1
xdotool mousedown 1
point_at_cell 5 5
xdotool mouseup 1
kill -CONT "$game_pid"
wait_for_picture "the mirror from a stalled click on 3,1" mirror_at 3 1
! mirror_at 5 5 || fail "the stalled click placed its mirror where the button came up"
wait_frames game 11

# One mirror of the first kind is left: it goes on 8,1, and then the stock
# is empty, so the tool falls back to the pointer and key 1 takes nothing.
tap_key 1
tap_cell 8 1
wait_for_picture "the second mirror on 8,1" mirror_at 8 1
point_at_cell 5 5
tap_key 1
tool_cursor_at 0 5 5 || fail "a mirror of the first kind is still in stock: the stalled click did not take one"
mirror_at 3 1 || fail "the mirror on 3,1 went away"

term_and_expect_0 "$game_pid" "the game" "$work/game.err"
echo "a key and a click made while the game was stopped were both read"
