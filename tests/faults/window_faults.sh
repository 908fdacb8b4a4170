#!/usr/bin/env bash
# Faults made real on the real game in a real window, each case under an Xvfb
# of its own, played through xdotool as a person would:
#   window_faults.sh GAME ASSETS SEND_CLOSE GAME_WATCH CASE [ARGS...]
# The game is copied into a folder of the case with a copy of the assets
# beside it (the game finds them beside its own location), so a case can
# damage its copy. Exit 0 passed, 1 failed, 77 skipped (the reason on
# standard output): a case skips only when it cannot make its fault real.
game_built="$1"
assets_source="$2"
send_close="$3"
watch="$4"                            # game_watch.c, loaded into the game
case_name="$5"
shift 5
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../window/lib.sh"
source "$here/../play/play_lib.sh"
source "$here/../window/message_box_lib.sh"

game_dir="$work/game"
play="$work/play"
mounts=()
watch_env+=(LUMINOSK_AUDIO_FILE="$work/audio.log")

# Mounts are undone before lib.sh removes the work folder, so that nothing
# under a mount is removed and no mount outlives the case.
unmount_all() {
  local point
  for point in "${mounts[@]}"; do umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true; done
}
# A failed case keeps a screenshot of the screen as it failed (or, with the
# X server gone, the last one taken), for whoever reads the failure.
keep_last_screenshot() {
  local status="$1"
  if [ "$status" != 0 ] && [ "$status" != 77 ]; then
    local kept="${TMPDIR:-/tmp}/luminosk-faults-$case_name-$$.png"
    if { [ -n "${DISPLAY:-}" ] && screenshot "$kept"; } 2>/dev/null || { [ -f "$shot" ] && cp "$shot" "$kept"; }; then
      echo "last screenshot: $kept"
    fi
  fi
}
trap 'keep_last_screenshot $?; unmount_all; cleanup' EXIT

# Everything the game runs with is copied into the case's own folder, so a
# case can damage its copy, and a game run as another user can reach it
# wherever the build lies.
copy_game() {
  mkdir -p "$game_dir" "$play"
  cp "$game_built" "$game_dir/luminosk"
  cp "$watch" "$game_dir/game_watch.so"
  cp -r "$assets_source" "$game_dir/assets"
  watch_preload "$game_dir/luminosk" "$game_dir/game_watch.so"
}

# start_game [PREFIX...]: the copied game in $play, watched (its frames
# counted in $work/game.frames, frames_of game) and its audio set-up told in
# $work/audio.log, up to its stage select; PREFIX runs it, as another user say.
start_game() { start_watched_game "$game_dir/luminosk" "$game_dir/game_watch.so" "$play" "$@"; }

clear_picture="$game_dir/assets/Images/stage_clear.png"
clear_picture_shown() { result_picture_is "$clear_picture"; }

save_holds() { # HEX, or "none" for no save file
  save_is "$1" "$play" || fail "the save holds $(save_of "$play"), wanted $1"
}

folder_holds() { # NAMES...: the working folder holds exactly these
  local got
  got="$(LC_ALL=C ls -A "$play" | tr '\n' ' ')"
  [ "$got" = "${*:+$* }" ] || fail "the working folder holds: $got; wanted: $*"
}

window_gone() { ! xdotool search --name '^LUMINOSK$' >/dev/null 2>&1 || fail "the window is still there"; }

ends_with() { # STATUS: the game ends (by itself or as asked) with it
  wait_exit "$game_pid" "$patience"
  [ "$exit_status" = "$1" ] || fail "exit status $exit_status, wanted $1; stderr: $(cat "$work/game.err")"
  window_gone
}

term_and_end() {
  term_and_expect_0 "$game_pid" "the game" "$work/game.err"
  window_gone
}

# A new best that cannot be kept ends the game at once with status 1 and
# one line on standard error that names the save file; the player sees the
# line in a message box and dismisses it.
clear_ends_with_save_error() {
  solve_stage1
  press_key Return
  wait_for "$patience" test -s "$work/game.err" || fail "nothing on stderr; $(game_state)"
  dismiss_message_box "$(cat "$work/game.err")"
  ends_with 1
  [ "$(wc -l <"$work/game.err")" = 1 ] || fail "stderr is $(wc -l <"$work/game.err") lines, wanted 1: $(cat "$work/game.err")"
  grep -q 'Savedata\.dat' "$work/game.err" || fail "stderr does not name the save: $(cat "$work/game.err")"
  echo "stderr: $(cat "$work/game.err")"
}

# A player who clears stage 1 and goes on to stage 2 once the fault is in place.
plays_on_to_stage2() {
  clear_stage1 "$play" "$clear_picture"
  on_to_stage2_and_term "$play"
  window_gone
  folder_holds Savedata.dat
}

as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

# The folders a game run as nobody needs: its own runtime and cache folders,
# and a way in to the copied game, its watch and the watch's files.
prepare_nobody() {
  "${as_nobody[@]}" true 2>/dev/null || skip "setpriv cannot switch to the user nobody here"
  chmod 755 "$work"
  mkdir -p "$work/nobody/run" "$work/nobody/cache"
  chown -R nobody:nogroup "$work/nobody"
  chmod 700 "$work/nobody/run"
  # The watch writes where nobody could not create a file.
  : >"$work/game.frames"
  : >"$work/game.presents"
  : >"$work/audio.log"
  : >"$box_log"
  chown nobody "$work/game.frames" "$work/game.presents" "$work/audio.log" "$box_log"
  nobody_env=(env XDG_RUNTIME_DIR="$work/nobody/run" HOME="$work/nobody" XDG_CACHE_HOME="$work/nobody/cache")
  share_sanitizer_options "$game_dir"
  local file
  for file in "$game_dir/luminosk" "$game_dir/game_watch.so" "$game_dir/assets/Images/tile.png" "$work/gate"; do
    "${as_nobody[@]}" test -r "$file" ||
      skip "the user nobody cannot reach $file (a folder above $work is closed to others: set TMPDIR)"
  done
}

# --- Damaged files ------------------------------------------------------------------

# Replaces FILE by HEAD (hex) and then random bytes, as many as the file had
# (always the same ones, so a failure can be replayed).
noise_over() { # FILE HEAD
  /usr/bin/python3 -c 'import random, sys
sys.stdout.buffer.write(bytes.fromhex(sys.argv[2]) + random.Random(5).randbytes(int(sys.argv[1])))' \
    "$(stat -c %s "$1")" "$2" >"$1.damaged"
  mv "$1.damaged" "$1"
}

# An MP3 file damaged as KIND: "noise", an ID3 tag, so it passes for an MP3
# and reaches the decoder, then noise; "cut", its first 40 % only, ending
# inside a frame.
damage_mp3() { # FILE KIND
  case "$2" in
    noise) noise_over "$1" 49443303000000000000 ;;
    cut)
      head -c $(($(stat -c %s "$1") * 2 / 5)) "$1" >"$1.damaged"
      mv "$1.damaged" "$1" ;;
    *) fail "no damage called $2" ;;
  esac
}

case_bad_sound() { # STEM KIND
  copy_game
  damage_mp3 "$game_dir/assets/Sounds/$1.mp3" "$2"
  start_xvfb
  start_game
  plays_on_to_stage2
}

# Every picture is noise behind a PNG signature: the window shows only text
# (the stage labels, the numbers), and the player plays stage 1 blind. The
# save file tells that the mirrors went where they should and the run ended.
case_bad_pictures() {
  copy_game
  local picture
  for picture in "$game_dir"/assets/Images/*.png; do noise_over "$picture" 89504e470d0a1a0a; done
  blind=1
  start_xvfb
  start_game
  tap_at 117 157                      # STAGE1
  wait_frames game 10                 # keys act from the tenth frame of a stage
  place_mirrors "${stage1_solution[@]}"
  tap_key Return
  wait_for "$patience" test -s "$play/Savedata.dat" || fail "no save after the run"
  save_holds 01000000
  wait_frames game 10                 # the result screen goes on, unseen
  term_and_end
  save_holds 01000000
  folder_holds Savedata.dat
}

# --- No audio device -----------------------------------------------------------------

case_no_audio() { # WHICH
  copy_game
  start_xvfb
  case "$1" in
    no_driver) start_game env SDL_AUDIODRIVER=no_such_driver ;;
    alsa_no_device) start_game env SDL_AUDIODRIVER=alsa AUDIODEV=hw:63,0 ;;
    pulse_no_server) start_game env SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$work/no-such-socket" ;;
    *) fail "no audio case $1" ;;
  esac
  # The fault is real: the asked-for driver or device failed (at start-up of
  # the driver, or when the mixer opened it), and the game went on with the
  # dummy driver, which plays to nowhere.
  echo "audio: $(tr '\n' ';' <"$work/audio.log")"
  grep -q -E '^(init|mixer) -1 ' "$work/audio.log" || fail "no audio open failed: $(cat "$work/audio.log")"
  [ "$(tail -n 1 "$work/audio.log")" = "mixer 0 dummy" ] ||
    fail "no fall-back: the last audio line is '$(tail -n 1 "$work/audio.log")', wanted 'mixer 0 dummy'; $(cat "$work/audio.log")"
  plays_on_to_stage2
}

# --- The save cannot be written ------------------------------------------------------------

case_unwritable_folder() {
  copy_game
  prepare_nobody
  chmod 755 "$play"
  printf '\0\0\0\0' >"$play/Savedata.dat"
  chmod 644 "$play/Savedata.dat"
  if "${as_nobody[@]}" sh -c ": >'$play/probe'" 2>/dev/null; then
    skip "the user nobody can write a folder owned by root here"
  fi
  start_xvfb
  start_game "${as_nobody[@]}" "${nobody_env[@]}"
  clear_ends_with_save_error
  save_holds 00000000
  folder_holds Savedata.dat
}

case_readonly_mount() {
  copy_game
  printf '\0\0\0\0' >"$play/Savedata.dat"
  mount --bind "$play" "$play" 2>/dev/null || skip "cannot bind-mount here (no CAP_SYS_ADMIN?)"
  mounts+=("$play")
  mount -o remount,bind,ro "$play" 2>/dev/null || skip "cannot make a bind mount read-only here"
  ! : 2>/dev/null >"$play/probe" || fail "the read-only mount can be written"
  start_xvfb
  start_game
  clear_ends_with_save_error
  save_holds 00000000
  folder_holds Savedata.dat
}

case_full_disk() {
  copy_game
  mount -t tmpfs -o size=16k,mode=755 luminosk-full "$play" 2>/dev/null || skip "cannot mount a tmpfs here"
  mounts+=("$play")
  printf '\0\0\0\0' >"$play/Savedata.dat"
  dd if=/dev/zero of="$play/filler" bs=4096 2>/dev/null || true
  if printf 'full?' 2>/dev/null >"$play/probe"; then fail "the tmpfs still takes 5 bytes"; fi
  rm -f "$play/probe"
  start_xvfb
  start_game
  clear_ends_with_save_error
  grep -q 'No space left' "$work/game.err" || fail "not the full disk that stopped it: $(cat "$work/game.err")"
  save_holds 00000000
  folder_holds Savedata.dat filler
}

case_unreadable_save() {
  copy_game
  prepare_nobody
  printf '\5\0\0\0' >"$play/Savedata.dat"
  chown -R nobody:nogroup "$play"
  chmod 000 "$play/Savedata.dat"
  if "${as_nobody[@]}" cat "$play/Savedata.dat" >/dev/null 2>&1; then skip "nobody can read a file of mode 000 here"; fi
  start_xvfb
  start_game "${as_nobody[@]}" "${nobody_env[@]}"
  ! label_is_white 2 || fail "stage 2 is open: the save was read"
  # Clearing stage 1 is a new best over the 0 it read; the file it cannot
  # read it cannot replace either, so the game stops and leaves it.
  clear_ends_with_save_error
  save_holds 05000000
  [ "$(stat -c %a "$play/Savedata.dat")" = 0 ] || fail "the save's mode is $(stat -c %a "$play/Savedata.dat"), wanted 0"
  folder_holds Savedata.dat
}

# --- Closing the window on every screen ---------------------------------------------

close_game() { # HOW: term or box
  case "$1" in
    term) kill -TERM "$game_pid" ;;
    box) "$send_close" "$window" || fail "send_close failed" ;;
    *) fail "no way to close called $1" ;;
  esac
}

case_close() { # HOW SCREEN
  copy_game
  start_xvfb
  start_game
  local save=none
  case "$2" in
    select) ;;
    placement_solved)
      solve_stage1
      save=01000000 ;;
    placement_unsolved)
      choose_stage1
      place_mirrors "${stage1_solution[@]:0:3}" ;;
    run)
      solve_stage1
      # The game stays held at the gate from the run's first frames until
      # the close is on its way: the run is under way when it comes.
      hold_after_press=1 press_key Return
      ! clear_picture_shown || fail "the run was over before the close"
      save_holds none
      save=01000000 ;;
    result)
      clear_stage1 "$play" "$clear_picture"
      save=01000000 ;;
    *) fail "no screen called $2" ;;
  esac
  close_game "$1"
  gate_open
  ends_with 0
  save_holds "$save"
  if [ "$save" = none ]; then folder_holds; else folder_holds Savedata.dat; fi
}

# --- Losing the focus on every screen -------------------------------------------------

lose_focus() {
  local root
  root="$(xwininfo -root | awk '/Window id:/ { print $4 }')"
  # Focus to the root window: ours gets FocusOut, as when another window is picked.
  xdotool windowfocus "$root"
  gate_open
  expect_frames_stand_still game "focus lost on $screen"
}

# The control of the check above: the same wait sees frames come now.
regain_focus() {
  xdotool windowfocus "$window"
  expect_frames_come game "focus back on $screen"
  wait_frames game 10
}

case_focus() { # SCREEN
  local screen="$1"
  copy_game
  start_xvfb
  start_game
  wait_frames game 10
  case "$1" in
    select)
      lose_focus
      regain_focus
      choose_stage1 ;;
    placement)
      choose_stage1
      lose_focus
      regain_focus
      place_mirrors "${stage1_solution[@]}"
      tap_key Return
      wait_for_picture "the clear picture" clear_picture_shown ;;
    run)
      solve_stage1
      # Held at the gate until the focus has gone: the run is under way.
      hold_after_press=1 press_key Return
      lose_focus
      # Nothing moves and the run does not advance: no clear, no save.
      local frames
      frames="$(frames_of game)"
      screenshot "$work/still.png"
      expect_frames_stand_still game "the run, inactive"
      differing_from "$work/still.png" "$win_x" "$win_y" 640 480
      [ "$differing" = 0 ] || fail "the picture changed while the window was inactive: $differing pixels differ"
      [ "$(frames_of game)" = "$frames" ] || fail "frames were presented while inactive: at $(frames_of game), wanted $frames"
      ! clear_picture_shown || fail "the run ended while the window was inactive"
      save_holds none
      regain_focus
      wait_for_picture "the clear picture" clear_picture_shown ;;
    result)
      clear_stage1 "$play" "$clear_picture"
      lose_focus
      regain_focus
      tap_at 320 228                # continue
      wait_for_picture "stage 2" arrow_at 0 2 ;;
    *) fail "no screen called $1" ;;
  esac
  term_and_end
  if [ "$1" = select ]; then save_holds none; else save_holds 01000000; fi
}

# --- A second copy ------------------------------------------------------------------------

case_second_copy() {
  copy_game
  start_xvfb
  printf '\3\0\0\0' >"$play/Savedata.dat"
  start_game
  local first="$game_pid"
  (cd "$play" && exec env LD_PRELOAD="$preload" LUMINOSK_FRAMES_FILE="$work/second.frames" \
    LUMINOSK_PRESENTS_FILE="$work/second.presents" LUMINOSK_AUDIO_FILE="$work/second.audio" "$game_dir/luminosk" >"$work/second.out" 2>"$work/second.err") &
  local second=$!
  started_pids+=("$second")
  expect_refused_as_second_copy "the second copy" "$second" "$work/second.err" "$work/second.frames"
  echo "second copy: $(cat "$work/second.err")"
  [ ! -e "$work/second.frames" ] || fail "the second copy handled window messages"
  [ ! -e "$work/second.presents" ] || fail "the second copy presented frames"
  [ ! -e "$work/second.audio" ] || fail "the second copy set up sound: $(cat "$work/second.audio")"
  [ "$(xdotool search --name '^LUMINOSK$' | wc -l)" = 1 ] ||
    fail "$(xdotool search --name '^LUMINOSK$' | wc -l) windows titled LUMINOSK, wanted the first copy's alone"
  # The first runs on and can still be played.
  wait_frames game 10
  choose_stage1

  # Killed outright, the first leaves its lock file but no lock: a new copy
  # starts, shows stage select with the save as it was, and plays.
  kill -KILL "$first"
  wait_exit "$first" "$patience"
  [ -e "$XDG_RUNTIME_DIR/luminosk.lock" ] || fail "no lock file in the runtime folder"
  rm "$work/game.frames"               # so the new copy's first frame is waited for
  start_game
  label_is_white 4 || fail "the new copy did not read the save: $seen"
  ! label_is_white 5 || fail "the new copy opened stage 5"
  wait_frames game 10
  choose_stage1
  term_and_end
  save_holds 03000000
}

"case_$case_name" "$@"
echo "PASS: $case_name $*"
