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
clear_stage1 "$play" "$assets/Images/stage_clear.png"
on_to_stage2_and_term "$play"
[ "$(ls "$play")" = "Savedata.dat" ] || fail "the game left other files: $(ls "$play")"
echo "stage 1 played and saved; stage 2 shown; exit status 0"
