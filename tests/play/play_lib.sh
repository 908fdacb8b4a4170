# Playing the real game through xdotool, and reading its window from
# screenshots. Sourced after tests/window/lib.sh, with win_x and win_y set.
# Input is read once a frame, so every press is held for several frames; a
# press on the field is released within ten frames, so that it acts once.

shot="$work/shot.png"

click_at() { # X Y in the drawing area
  xdotool mousemove $((win_x + $1)) $((win_y + $2)) mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.25                          # the field's countdown of ten frames
}

click_cell() { # X Y of a board cell
  click_at $((26 + 28 * $1 + 14)) $((52 + 28 * $2 + 14))
}

press_key() { # KEYSYM; the pointer stays inside the window, which gets the keys
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
  sleep 0.25                          # the key countdown of ten frames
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
