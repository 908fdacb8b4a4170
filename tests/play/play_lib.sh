# Playing the real game through xdotool, and reading its window from
# screenshots. Sourced after tests/window/lib.sh; the hands want win_x and
# win_y set.

shot="$work/shot.png"

# The window's whole-number scale: a drawing-area pixel is scale x scale
# screen pixels, and the hands and eyes below take drawing-area positions.
scale="${scale:-1}"

# The game is started with the watch (game_watch.c, watch_preload in lib.sh)
# loaded into it. It counts the game's frames at their message handling in
# $work/game.frames (with the keys and buttons the game has seen), the frames
# really shown in $work/game.presents, and holds the game at the gate
# $work/gate while the hands work.

# The gate is made once; the FIFO is open for both reading and writing here
# too, so writing to it never waits for the game to open it.
mkfifo -m 666 "$work/gate"
exec {gate_fd}<>"$work/gate"
watch_env=(LUMINOSK_FRAMES_FILE="$work/game.frames" LUMINOSK_PRESENTS_FILE="$work/game.presents"
  LUMINOSK_GATE_FIFO="$work/gate")

# launch_watched_game GAME WATCH FOLDER [PREFIX...]: the game started in
# FOLDER with the watch in it, PREFIX running it (as another user, or with
# more environment); its output in $work/game.out and game.err. Sets game_pid.
launch_watched_game() {
  local game="$1" watch_library="$2" folder="$3"
  shift 3
  watch_preload "$game" "$watch_library"
  (cd "$folder" && exec "$@" env LD_PRELOAD="$preload" "${watch_env[@]}" "$game" >"$work/game.out" 2>"$work/game.err") &
  game_pid=$!
  started_pids+=("$game_pid")
}

# start_watched_game GAME WATCH FOLDER [PREFIX...]: launch_watched_game, up to
# its stage select; sets game_pid, window, win_x and win_y.
start_watched_game() {
  launch_watched_game "$@"
  # SDL may replace the first window it makes when it sets up its renderer:
  # the window's place is taken once the game has begun its first frame.
  status_until frame_begun
  window="$(find_window LUMINOSK)"
  window_origin "$window"
  # Without a window manager keys go to the window under the pointer.
  xdotool mousemove $((win_x + 320 * scale)) $((win_y + 400 * scale))
  wait_for_picture "stage select" label_is_white 1
}

# The player's hands. Input is read once a frame, and a press held for ten
# frames acts twice (on the field, a second press with the pointer takes the
# mirror back). So while a hand works, the game is held at the gate and let
# through a frame at a time: the press goes down, frames pass until the game
# has seen it, one more passes, the press comes up, frames pass until the
# game has seen that. Every press lasts two frames (three if an event is
# slow to arrive), whatever the load and however long xdotool takes to
# start. A press the game never sees fails; one it doubles shows on the
# screen. The status is read with bash alone and polled with a wait that
# starts no process.
read_status() { # sets $frames, $gated, $keys_down and $buttons_down
  frames=0 gated=0 keys_down=0 buttons_down=0
  [ -s "$work/game.frames" ] && read -r frames gated keys_down buttons_down <"$work/game.frames"
  [[ "$frames$gated$keys_down$buttons_down" =~ ^[0-9]+$ ]] || frames=0 gated=0 keys_down=0 buttons_down=0
}

# Polls the status until CHECK holds. The limit only ends a broken run:
# a frame under valgrind can take seconds.
status_until() { # CHECK...
  poll_until "$patience" 0.002 status_holds "$@" || fail "the game stopped at frame $frames (waiting for $*)"
}

status_holds() { # CHECK...: the status read; fails the run when the game has ended
  read_status && "$@" && return 0
  running "$game_pid" || fail "at frame $frames, $(game_state)"
  return 1
}

game_state() { # for a failure message: running, or how it ended
  if running "$game_pid"; then
    echo "the game is running"
  else
    local status=0
    wait "$game_pid" || status=$?
    echo "the game ended with status $status: $(cat "$work/game.err")"
  fi
}

held_at_gate() { [ "$gated" = 1 ]; }
frame_begun() { [ "$frames" -ge 1 ]; }
frame_passed() { [ "$frames" -gt "$1" ] && [ "$gated" = 1 ]; }

gate_shut() { # the game waits at its next message handling
  printf g >&"$gate_fd"
  status_until held_at_gate
}

gate_open() { printf o >&"$gate_fd"; }

pass_frame() { # one whole frame runs, and the game waits at the gate again
  read_status
  local before="$frames"
  printf n >&"$gate_fd"
  status_until frame_passed "$before"
}

pass_frames_until() { # WHAT CHECK...: frames pass one at a time until CHECK holds
  local what="$1" left=30
  shift
  until "$@"; do
    left=$((left - 1))
    [ "$left" -gt 0 ] || fail "the game never saw $what"
    pass_frame
  done
}

key_down() { [ "$keys_down" -gt 0 ]; }
keys_up() { [ "$keys_down" = 0 ]; }
left_down() { [ $((buttons_down & 1)) = 1 ]; }
buttons_up() { [ "$buttons_down" = 0 ]; }

# With hold_after_press=1 the gate stays shut after a press, so that what the
# press began can be looked at before the game goes on (gate_open).
press_key() { # KEYSYM; the pointer stays inside the window, which gets the keys
  gate_shut
  xdotool keydown "$1"
  pass_frames_until "the press of $1" key_down
  pass_frame
  xdotool keyup "$1"
  pass_frames_until "the release of $1" keys_up
  [ "${hold_after_press:-0}" = 1 ] || gate_open
}

press_at() { # X Y in the drawing area
  gate_shut
  xdotool mousemove $((win_x + scale * $1)) $((win_y + scale * $2)) mousedown 1
  pass_frames_until "the click at $1,$2" left_down
  pass_frame
  xdotool mouseup 1
  pass_frames_until "the button let go at $1,$2" buttons_up
  [ "${hold_after_press:-0}" = 1 ] || gate_open
}

# After a tap, eleven frames pass: the countdowns of ten frames run out.
tap_key() { press_key "$1"; wait_frames game 11; }
tap_at() { press_at "$1" "$2"; wait_frames game 11; }

# The centre of board cell (X, Y) in the drawing area.
cell_x() { echo $((26 + 28 * $1 + 14)); }
cell_y() { echo $((52 + 28 * $1 + 14)); }

tap_cell() { # X Y of a board cell
  tap_at "$(cell_x "$1")" "$(cell_y "$2")"
}

# grab_at X Y...: the colours of these points of the drawing area in
# ${grabbed[@]}, as "r,g,b".
grab_at() {
  local points=()
  while [ $# -gt 0 ]; do
    points+=("$((win_x + scale * $1)),$((win_y + scale * $2))")
    shift 2
  done
  grab - "${points[@]}"
}

# An amber route arrow on border cell (X, Y).
arrow_at() {
  local r g b
  grab_at "$(cell_x "$1")" "$(cell_y "$2")"
  seen="cell $1,$2 is ${grabbed[0]}, wanted amber (red above 200, green above 120, blue below 140)"
  IFS=, read -r r g b <<<"${grabbed[0]}"
  [ "$r" -gt 200 ] && [ "$g" -gt 120 ] && [ "$b" -lt 140 ]
}

# A placed mirror is bright cyan glass across its cell.
mirror_at() {
  local r g b
  grab_at "$(cell_x "$1")" "$(cell_y "$2")"
  seen="cell $1,$2 is ${grabbed[0]}, wanted cyan (green and blue above 170, red below blue)"
  IFS=, read -r r g b <<<"${grabbed[0]}"
  [ "$g" -gt 170 ] && [ "$b" -gt 170 ] && [ "$r" -lt "$b" ]
}

# The tool cursor on the empty cell (X, Y) under the pointer: a mirror tool
# shows its mirror there at half strength, a diagonal across the cell (the
# first kind from top left to bottom right, the second from top right to
# bottom left); the pointer tool a light outline of the cell.
tool_cursor_at() { # TOOL X Y: TOOL 0 the pointer, 1 or 2 a mirror
  local cx cy r g b
  cx="$(cell_x "$2")" cy="$(cell_y "$3")"
  # The cell's left edge, and the upper left and upper right of its middle.
  grab_at $((cx - 13)) "$cy" $((cx - 6)) $((cy - 6)) $((cx + 6)) $((cy - 6))
  glass() { IFS=, read -r r g b <<<"${grabbed[$1]}"; [ "$g" -gt 120 ] && [ "$b" -gt 140 ]; }
  outline() { IFS=, read -r r g b <<<"${grabbed[0]}"; [ "$r" -gt 120 ] && [ "$g" -gt 120 ] && [ "$b" -gt 120 ]; }
  case "$1" in
    0) outline && ! glass 1 && ! glass 2 ;;
    1) glass 1 && ! glass 2 && ! outline ;;
    2) glass 2 && ! glass 1 && ! outline ;;
  esac
}

# Stage select: label N's text is drawn white.
# Each picture check leaves what it saw in $seen, for the failure message.
label_is_white() {
  local n=$(($1 - 1))
  grab - "$((win_x + scale * (90 + 100 * (n % 5)))),$((win_y + scale * (150 + 50 * (n / 5)))),$((60 * scale)),$((16 * scale))"
  seen="label $1's brightest white is ${grabbed[0]}, wanted above 242"
  [ "${grabbed[0]}" -gt 242 ]
}

# The result picture at (170, 135) is the given image: its inner part, away
# from the rounded corners, matches the file pixel for pixel (within 2 %).
result_picture_is() {
  grab - "$((win_x + 190)),$((win_y + 155)),260,140,20,20,5:$1"
  seen="${grabbed[0]} pixels differ from $1, wanted fewer than 50"
  [ "${grabbed[0]}" -ge 0 ] && [ "${grabbed[0]}" -lt 50 ]
}

wait_for_picture() { # WHAT CHECK ARGS...
  local what="$1" seen="nothing read"
  shift
  wait_for "$patience" "$@" || fail "$what not shown: $seen"
}

# --- Stage 1, played through ---------------------------------------------------------

# The mirrors that clear stage 1, as "TOOL_KEY X Y".
stage1_solution=("1 3 1" "1 8 1" "2 1 4" "2 1 7")
blind=0                               # 1: the pictures cannot be seen, so none is looked for

choose_stage1() {
  tap_at 117 157                      # STAGE1
  [ "$blind" = 1 ] || wait_for_picture "stage 1" arrow_at 3 0
}

place_mirrors() { # "KEY X Y"...: the tool key, then a click on the cell
  local mirror key x y
  for mirror in "$@"; do
    read -r key x y <<<"$mirror"
    tap_key "$key"
    tap_cell "$x" "$y"
    [ "$blind" = 1 ] || wait_for_picture "the mirror on $x,$y" mirror_at "$x" "$y"
  done
}

solve_stage1() {
  choose_stage1
  place_mirrors "${stage1_solution[@]}"
}

save_of() { # FOLDER: its Savedata.dat in hex, or "none"
  if [ -e "$1/Savedata.dat" ]; then od -An -tx1 "$1/Savedata.dat" | tr -d ' \n'; else echo none; fi
}

save_is() { [ "$(save_of "$2")" = "$1" ]; } # HEX FOLDER

# clear_stage1 FOLDER CLEAR_PICTURE: stage 1 chosen, solved and run in the game
# playing in FOLDER; the clear is saved there and its picture shown.
clear_stage1() {
  solve_stage1
  press_key Return
  wait_for "$patience" save_is 01000000 "$1" || fail "the save holds $(save_of "$1") after the run, wanted 01000000"
  wait_for_picture "the clear picture" result_picture_is "$2"
}

# on_to_stage2_and_term FOLDER: from the clear picture, continue to stage 2,
# then SIGTERM: the game ends with status 0 and leaves the save as it was.
on_to_stage2_and_term() {
  wait_frames game 11                 # the result screen's countdown
  tap_at 320 228                      # continue
  wait_for_picture "stage 2" arrow_at 0 2
  ! arrow_at 3 0 || fail "stage 1's arrow is still shown on stage 2"
  term_and_expect_0 "$game_pid" "the game on stage 2" "$work/game.err"
  save_is 01000000 "$1" || fail "the save changed at shut-down: $(save_of "$1"), wanted 01000000"
}
