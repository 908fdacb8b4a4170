#!/usr/bin/env bash
# The real game in a real window under Xvfb, played as a person would: stage 1
# chosen by a click, its four mirrors placed with keys and clicks, the run
# started with Enter, the clear shown and saved, continue to stage 2, and the
# game ended with SIGTERM.
# Usage: play_stage1.sh GAME ASSETS_DIR GAME_WATCH
game="$1"
assets="$2"
watch="$3"
source "$(dirname "$0")/../window/lib.sh"
source "$(dirname "$0")/play_lib.sh"

start_xvfb
play="$work/play"
mkdir "$play"
start_watched_game "$game" "$watch" "$play"

tap_at 117 157                      # STAGE1
wait_for_picture "stage 1" arrow_at 3 0

# The four mirrors that clear stage 1: two of the first kind, two of the second.
tap_key 1
tap_cell 3 1
tap_key 1
tap_cell 8 1
tap_key 2
tap_cell 1 4
tap_key 2
tap_cell 1 7
wait_for_picture "the placed mirrors" mirror_at 1 7

tap_key Return
wait_for 20 test -s "$play/Savedata.dat" || fail "no save file after the run"
[ "$(od -An -tx1 "$play/Savedata.dat" | tr -d ' \n')" = "01000000" ] ||
  fail "save holds $(od -An -tx1 "$play/Savedata.dat")"
wait_for_picture "the clear picture" result_picture_is "$assets/Images/stage_clear.png"

tap_at 320 228                      # continue
wait_for_picture "stage 2" arrow_at 0 2
arrow_at 3 0 && fail "stage 1's arrow is still shown"

kill -TERM "$game_pid"
wait_exit "$game_pid" 5
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status after SIGTERM: $(cat "$work/game.err")"
[ "$(od -An -tx1 "$play/Savedata.dat" | tr -d ' \n')" = "01000000" ] || fail "save changed at shut-down"
[ "$(ls "$play")" = "Savedata.dat" ] || fail "the game left other files: $(ls "$play")"
echo "stage 1 played and saved; stage 2 shown; exit status 0"
