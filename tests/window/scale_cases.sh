#!/usr/bin/env bash
# The window at a whole-number scale, in a real window under an Xvfb of its
# own, with LUMINOSK_SCALE set:
#   scale_cases.sh GAME WATCH PROBE ASKED SCREEN WANTED
# ASKED is LUMINOSK_SCALE's value, or xft_dpi_N for the X resource Xft.dpi
# set to N instead; SCREEN is the Xvfb's (1600x1200x24); WANTED the scale
# the window must take (what was asked, lowered until it fits). Checked: the window's size; the game's stage
# select is its 1x picture in WANTED x WANTED blocks; stage 1 played to a
# clear by clicks at scaled places; the pointer read by floor division,
# negative left of and above the window.
game="$1"
watch="$2"
probe="$3"
asked="$4"
xvfb_screen="$5"
wanted="$6"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/../play/play_lib.sh"

start_xvfb
play="$work/play"
mkdir "$play"

window_picture() { # N OUT: the window's N x N-scaled drawing area
  screenshot "$work/screen.png"
  convert "$work/screen.png" -crop "$((640 * $1))x$((480 * $1))+$win_x+$win_y" +repage "$2"
}

end_game() {
  kill -TERM "$game_pid"
  wait_exit "$game_pid" "$patience"
  [ "$exit_status" = 0 ] || fail "exit status $exit_status: $(cat "$work/game.err")"
}

# The 1x picture of stage select, with no save: what the scaled one must enlarge.
LUMINOSK_SCALE=1 start_watched_game "$game" "$watch" "$play"
wait_frames game 10
window_picture 1 "$work/select-1x.png"
end_game
rm -f "$work/game.frames"

unset GDK_SCALE
if [[ "$asked" == xft_dpi_* ]]; then
  # The desktop's setting, as xrdb would load it: no LUMINOSK_SCALE then.
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:"$'\t'"${asked#xft_dpi_}"$'\n'
  unset LUMINOSK_SCALE
else
  export LUMINOSK_SCALE="$asked"
fi
scale="$wanted"
start_watched_game "$game" "$watch" "$play"
window="$(find_window LUMINOSK)"
size="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
[ "$size" = "$((640 * wanted))x$((480 * wanted))" ] || fail "window of $size, asked $asked on $xvfb_screen"
echo "asked $asked on $xvfb_screen: window $size"

wait_frames game 10
window_picture "$wanted" "$work/select-scaled.png"
convert "$work/select-1x.png" -sample "$((100 * wanted))%" "$work/select-expected.png"
differing="$(compare -metric AE "$work/select-scaled.png" "$work/select-expected.png" null: 2>&1 || true)"
[ "$differing" = 0 ] || fail "$differing pixels of the scaled stage select are not the 1x picture in blocks"

# Every click lands at the scaled place of its cell; the clear is saved.
solve_stage1
press_key Return
wait_for "$patience" save_is 01000000 "$play" || fail "no save of 1 after the run: $(save_of "$play")"
echo "stage 1 cleared by clicks at ${wanted}x places"
end_game

# The pointer as the library reads it, in the probe's log: the last line
# says "frame N mouse X Y ...".
mkdir "$work/assets"
start_probe pointer
wait_frames pointer 1
window_origin "$(find_window LUMINOSK)"
mouse_reads() { # X Y
  local line
  line="$(tail -n 1 "$work/pointer.log" 2>/dev/null)"
  [[ "$line" == *" mouse $1 $2 "* ]]
}
# Screen offsets from the window's corner, and what they read: floor
# division, so one screen pixel left of or above the window is already -1.
for entry in "0 0 0 0" "$((wanted - 1)) $((wanted - 1)) 0 0" "$wanted $((2 * wanted + 1)) 1 2" \
  "-1 -1 -1 -1" "-$wanted -$((wanted + 1)) -1 -2" "$((640 * wanted)) $((480 * wanted - 1)) 640 479"; do
  read -r dx dy x y <<<"$entry"
  xdotool mousemove $((win_x + dx)) $((win_y + dy))
  wait_for "$patience" mouse_reads "$x" "$y" ||
    fail "pointer at window offset $dx,$dy: read $(tail -n 1 "$work/pointer.log"), wanted $x $y"
done
echo "pointer: floor division, negative outside"
kill -TERM "$probe_pid"
wait_exit "$probe_pid" "$patience"
echo "PASS"
