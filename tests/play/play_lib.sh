# Playing the real game through xdotool, and reading its window from
# screenshots. Sourced after tests/window/lib.sh; the hands want win_x and
# win_y set.

shot="$work/shot.png"

# The game is started with the watch (game_watch.c) loaded into it, which
# counts the frames it shows in $work/game.frames. A game built with
# AddressSanitizer wants its runtime first among the libraries, and keeps
# OpenGL out, drawing with SDL's software renderer: Mesa's llvmpipe
# registers the unwind tables of the code it compiles from inside the
# unwinder's own lock, and the sanitizer's full unwinder on every allocation
# then waits on that lock for ever.
watch_preload() { # GAME WATCH: sets $preload
  preload="$2"
  local asan_runtime
  asan_runtime="$(ldd "$1" | awk '/libasan/ { print $3 }')"
  if [ -n "$asan_runtime" ]; then
    preload="$asan_runtime:$2"
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
  fi
}

# start_watched_game GAME WATCH FOLDER: the game started in FOLDER with the
# watch in it, up to its stage select; sets game_pid, win_x and win_y.
start_watched_game() {
  watch_preload "$1" "$2"
  (cd "$3" && exec env LD_PRELOAD="$preload" LUMINOSK_PRESENTS_FILE="$work/game.frames" "$1" \
    >"$work/game.out" 2>"$work/game.err") &
  game_pid=$!
  started_pids+=("$game_pid")
  window_origin "$(find_window LUMINOSK)"
  # Without a window manager keys go to the window under the pointer.
  xdotool mousemove $((win_x + 320)) $((win_y + 400))
  wait_for_picture "stage select" label_is_white 1
}

# The player's hands, paced by the frames the game shows rather than by the
# clock, so a loaded machine slows the player down with the game. Input is
# read once a frame, and a press held for ten frames acts twice (on the
# field, a second press with the pointer takes the mirror back), so a press
# is let go as soon as three frames have begun since it was made: at least
# one of them has read it. The count is read with bash alone, as a process
# started per look can take longer than ten frames on a busy machine.
mkfifo "$work/nap"
exec {nap_fd}<>"$work/nap"
nap() { read -r -t "$1" -u "$nap_fd" _ || true; }   # a sleep that starts no process

count_frames() { # sets $frames
  frames=0
  [ -s "$work/game.frames" ] && read -r frames <"$work/game.frames"
  [[ "$frames" =~ ^[0-9]+$ ]] || frames=0
}

three_frames_begun() {
  count_frames
  local target=$((frames + 3)) tries=4000
  while count_frames && [ "$frames" -lt "$target" ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "the game stopped showing frames during a press"
    nap 0.005
  done
}

# After a press, eleven frames pass: the countdowns of ten frames run out.
tap_key() { # KEYSYM; the pointer stays inside the window, which gets the keys
  xdotool keydown "$1"
  three_frames_begun
  xdotool keyup "$1"
  wait_frames game 11
}

tap_at() { # X Y in the drawing area
  xdotool mousemove $((win_x + $1)) $((win_y + $2)) mousedown 1
  three_frames_begun
  xdotool mouseup 1
  wait_frames game 11
}

tap_cell() { # X Y of a board cell
  tap_at $((26 + 28 * $1 + 14)) $((52 + 28 * $2 + 14))
}

# Colour of a pixel of the drawing area in the last screenshot.
pixel() { # X Y
  pixel_at "$shot" $((win_x + $1)) $((win_y + $2))
}

# An amber route arrow on border cell (X, Y).
arrow_at() {
  screenshot "$shot"
  local r g b
  IFS=, read -r r g b <<<"$(pixel $((26 + 28 * $1 + 14)) $((52 + 28 * $2 + 14)))"
  [ "$r" -gt 200 ] && [ "$g" -gt 120 ] && [ "$b" -lt 140 ]
}

# A placed mirror is bright cyan glass across its cell.
mirror_at() {
  screenshot "$shot"
  local r g b
  IFS=, read -r r g b <<<"$(pixel $((26 + 28 * $1 + 14)) $((52 + 28 * $2 + 14)))"
  [ "$g" -gt 170 ] && [ "$b" -gt 170 ] && [ "$r" -lt "$b" ]
}

# Stage select: label N's text is drawn white.
label_is_white() {
  screenshot "$shot"
  local n=$(($1 - 1))
  local brightest
  brightest="$(convert "$shot" -crop "60x16+$((win_x + 90 + 100 * (n % 5)))+$((win_y + 150 + 50 * (n / 5)))" \
    -colorspace gray -format "%[fx:maxima]" info:)"
  awk -v v="$brightest" 'BEGIN { exit !(v > 0.95) }'
}

# The result picture at (170, 135) is the given image: its inner part, away
# from the rounded corners, matches the file pixel for pixel (within 2 %).
result_picture_is() {
  screenshot "$shot"
  local differing
  convert "$shot" -crop "260x140+$((win_x + 190))+$((win_y + 155))" +repage "$work/result.png"
  convert "$1" -crop 260x140+20+20 +repage -background black -flatten "$work/expected.png"
  differing="$(compare -metric AE -fuzz 2% "$work/result.png" "$work/expected.png" null: 2>&1 || true)"
  [ "${differing%% *}" -lt 50 ]
}

wait_for_picture() { # WHAT CHECK ARGS...
  local what="$1"
  shift
  wait_for 15 "$@" || fail "$what not shown"
}
