#!/usr/bin/env bash
# What a player started from a menu must still hear of: the real game under
# an Xvfb of its own shows the line it writes to standard error in a message
# box, and the player dismisses it with Enter.
#   message_box_cases.sh GAME ASSETS GAME_WATCH CASE
# Cases: save_is_a_folder (progress cannot be saved: the game ends with
# status 1), no_pictures (the game copied without its data: the line names
# the folders looked in, and stage 1 can be chosen), no_font (no
# usable font: stage select has no labels, and stage 1 is played to a clear).
# Exit 0 passed, 1 failed, 77 skipped.
game_built="$1"
assets="$2"
watch="$3"
case_name="$4"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/../play/play_lib.sh"
source "$here/message_box_lib.sh"

game_dir="$work/game"
play="$work/play"
mkdir -p "$game_dir" "$play"
cp "$game_built" "$game_dir/luminosk"

start_game() { # [VAR=VALUE...]: the copied game in $play, watched, not waited for
  launch_watched_game "$game_dir/luminosk" "$watch" "$play" env "$@"
}

stderr_line() { # the one line the game wrote to standard error, once it is there
  wait_for "$patience" test -s "$work/game.err" || fail "nothing on standard error"
  [ "$(wc -l <"$work/game.err")" = 1 ] || fail "standard error is not one line: $(cat "$work/game.err")"
  cat "$work/game.err"
}

game_window_found() { # once the game handles its frames again: its place, the pointer on it
  status_until frame_begun
  window_origin "$(find_window LUMINOSK)"
  xdotool mousemove $((win_x + 320)) $((win_y + 400))
}

ends_with() { # STATUS
  wait_exit "$game_pid" "$patience"
  [ "$exit_status" = "$1" ] || fail "exit status $exit_status, wanted $1; stderr: $(cat "$work/game.err")"
}

box_seen() { # LINE: the box shows it, and is dismissed; the screen kept in $work/box.png
  dismiss_message_box "$1" "$work/box.png"
  echo "box: $1"
}

case_save_is_a_folder() {
  cp -r "$assets" "$game_dir/assets"
  mkdir "$play/Savedata.dat"
  start_xvfb
  start_game
  game_window_found
  wait_for_picture "stage select" label_is_white 1
  solve_stage1
  press_key Return
  local line
  line="$(stderr_line)"
  [[ "$line" == *"cannot save progress to Savedata.dat"* ]] || fail "not the save's line: $line"
  box_seen "$line"
  ends_with 1
  [ -d "$play/Savedata.dat" ] || fail "the folder in place of the save is gone"
}

case_no_pictures() {
  # The data folder an installed build would have: it must not be there, or
  # the game finds its pictures after all.
  local installed
  installed="$(strings "$game_dir/luminosk" | grep -m1 '/share/luminosk$' || true)"
  [ -z "$installed" ] || [ ! -d "$installed" ] || { echo "SKIP: $installed exists here"; exit 77; }
  start_xvfb
  start_game
  local line
  line="$(stderr_line)"
  local folder
  for folder in "$game_dir/assets" "$game_dir/../share/luminosk"; do
    [[ "$line" == *"$folder"* ]] || fail "the line does not name $folder: $line"
  done
  box_seen "$line"
  game_window_found
  # The stage names are text, drawn without any picture.
  wait_for_picture "stage select" label_is_white 1
  # Stage select takes no click for its first ten frames; a quiet machine
  # gets here sooner than that.
  wait_frames game 11
  tap_at 117 157                      # STAGE1
  wait_for "$patience" eval '! label_is_white 1' || fail "stage 1 was not chosen"
  term_and_expect_0 "$game_pid" "the game" "$work/game.err"
  [ "$(boxes_shown)" = 1 ] || fail "more than one box: $(cat "$box_log")"
}

case_no_font() {
  cp -r "$assets" "$game_dir/assets"
  # A font configuration with no font folder: fontconfig finds nothing.
  mkdir "$work/fontconfig"
  printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' "$work/fontconfig" \
    >"$work/fontconfig/fonts.conf"
  start_xvfb
  start_game FONTCONFIG_FILE="$work/fontconfig/fonts.conf"
  local line
  line="$(stderr_line)"
  [[ "$line" == *"no font"* ]] || fail "not the font's line: $line"
  box_seen "$line"
  game_window_found
  wait_frames game 10
  ! label_is_white 1 || fail "a stage name is drawn without a font"
  # Stage 1 is where its name would be; the rest of the game is pictures.
  clear_stage1 "$play" "$assets/Images/stage_clear.png"
  term_and_expect_0 "$game_pid" "the game" "$work/game.err"
}

"case_$case_name"
echo "PASS: $case_name"
