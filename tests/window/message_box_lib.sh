# The message box a game shows when the player must hear of a problem: found
# on the screen, read, and dismissed as a player would. Sourced after
# tests/play/play_lib.sh: the watch in the game (game_watch.c) notes each box
# in $box_log as it opens ("shown TITLE|MESSAGE") and once it is dismissed
# ("closed RESULT"), while the real box shows.
box_title="LUMINOSK error"
box_log="$work/message_box.log"
watch_env+=(LUMINOSK_MESSAGE_BOX_FILE="$box_log")

boxes_shown() { grep -c '^shown ' "$box_log" 2>/dev/null || true; }
boxes_closed() { grep -c '^closed ' "$box_log" 2>/dev/null || true; }
box_count_is() { [ "$(boxes_shown)" = "$1" ]; } # N
box_closed_count_is() { [ "$(boxes_closed)" = "$1" ]; } # N

# xdotool's search does not see the box's name (a UTF8_STRING WM_NAME), so
# the box is looked for among the root window's children, and mapped.
box_on_screen() {
  box_window="$(xwininfo -root -children 2>/dev/null | awk -v name="\"$box_title\":" '$2 " " $3 == name { print $1; exit }')"
  [ -n "$box_window" ] && xwininfo -id "$box_window" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# dismiss_message_box LINE [PICTURE]: the next box opens on the screen with
# LINE as its message, the game window's title beside "error" as its title;
# PICTURE keeps a screenshot of it. The player moves the pointer onto it,
# gives it the focus and presses Enter, and the box goes.
dismiss_message_box() {
  local line="$1" picture="${2:-}" opened box_window="" geometry x y w h
  opened=$(($(boxes_closed) + 1))
  wait_for "$patience" box_count_is "$opened" || fail "no message box (boxes: $(cat "$box_log" 2>/dev/null))"
  wait_for "$patience" box_on_screen || fail "the message box is not on the screen"
  [ "$(sed -n 's/^shown //p' "$box_log" | tail -n 1)" = "$box_title|$line" ] ||
    fail "the box says '$(sed -n 's/^shown //p' "$box_log" | tail -n 1)', wanted '$box_title|$line'"
  geometry="$(xwininfo -id "$box_window")"
  x="$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$geometry")"
  y="$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$geometry")"
  w="$(awk '/Width:/ { print $2 }' <<<"$geometry")"
  h="$(awk '/Height:/ { print $2 }' <<<"$geometry")"
  # The middle of its part on the screen: a long line makes it wider than a small one.
  local right=$((x + w)) bottom=$((y + h)) screen_w screen_h
  read -r screen_w screen_h <<<"$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')"
  [ "$x" -ge 0 ] || x=0
  [ "$y" -ge 0 ] || y=0
  [ "$right" -le "$screen_w" ] || right="$screen_w"
  [ "$bottom" -le "$screen_h" ] || bottom="$screen_h"
  [ -n "$picture" ] && screenshot "$picture"
  # The game window took the focus when it was shown; the player's click on
  # the box would give the box the focus, which with no window manager to
  # do it is given by hand.
  xdotool mousemove $(((x + right) / 2)) $(((y + bottom) / 2))
  xdotool windowfocus "$box_window"
  xdotool key Return
  wait_for "$patience" box_closed_count_is "$opened" || fail "the message box stayed after Enter"
  ! box_on_screen || wait_for "$patience" eval '! box_on_screen' || fail "the message box is still on the screen"
  # A window manager gives the focus back to the game when the box goes.
  local game_window
  game_window="$(window_titled LUMINOSK || true)"
  [ -z "$game_window" ] || xdotool windowfocus "$game_window" 2>/dev/null || true
}
