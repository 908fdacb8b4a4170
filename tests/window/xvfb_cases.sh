#!/usr/bin/env bash
# Real-window cases of the window backend, each under an Xvfb of its own:
#   xvfb_cases.sh CASE PATH_TO_window_probe PATH_TO_send_close PATH_TO_game_watch
# Exit 0 passed, 1 failed, 77 skipped (with the reason on standard output).
case_name="$1"
probe="$2"
send_close="$3"
watch="$4"
here="$(cd "$(dirname "$0")" && pwd)"
icon="$here/../../assets/icon.png"
source "$here/lib.sh"

# What window_probe draws, as (x y r,g,b) in window pixels: the inside and
# the edges of its bars, the blend at level 128, an alpha channel of 51, and
# the quarter of a picture drawn at (-20, -20) that lies on screen.
expected_pixels=(
  "100 80 255,0,0" "149 179 255,0,0" "99 80 0,0,0" "100 180 0,0,0"
  "175 130 0,255,0" "225 130 0,0,255" "280 110 255,255,255" "309 139 255,255,255" "310 139 0,0,0"
  "430 110 128,128,128" "530 110 51,51,0"
  "0 0 255,0,255" "19 19 255,0,255" "20 20 0,0,0" "20 0 0,0,0"
  "639 479 0,0,0"
)

check_picture() { # [SCREENSHOT]: the screen as it is, taken into SCREENSHOT when given
  local entry x y want points=() wants=() i
  for entry in "${expected_pixels[@]}"; do
    read -r x y want <<<"$entry"
    points+=("$((win_x + x)),$((win_y + y))")
    wants+=("$want")
  done
  # The white text "3 × ①" at (100, 300): some of its 16-pixel-high box is white.
  grab "${1:--}" "${points[@]}" "$((win_x + 100)),$((win_y + 300)),120,16"
  for i in "${!wants[@]}"; do
    [ "${grabbed[$i]}" = "${wants[$i]}" ] || fail "pixel (${expected_pixels[$i]% *}) is ${grabbed[$i]}, wanted ${wants[$i]}"
  done
  [ "${grabbed[-1]}" -gt 200 ] || fail "no text drawn at (100, 300): its brightest white is ${grabbed[-1]}, wanted above 200"
}

window_differs_from() { # SCREENSHOT: the count of the drawing area's pixels unlike it, in $differing
  differing_from "$1" "$win_x" "$win_y" 640 480
}

case_title_and_icon() {
  start_xvfb
  start_probe main
  wait_frames main 1
  local id
  id="$(find_window LUMINOSK)"
  xdotool getwindowgeometry "$id" | grep -q 'Geometry: 640x480' || fail "size: $(xdotool getwindowgeometry "$id"), wanted 640x480"
  # _NET_WM_ICON: width, height, then one ARGB number per pixel. They must
  # be the icon's own pixels, so the embedded bytes are the right ones.
  local numbers expected size
  size="$(identify -format %w "$icon")"
  # xprop reads no more than 62,500 numbers of a property unless asked to.
  numbers="$(xprop -len 1048576 -id "$id" -notype -f _NET_WM_ICON 32c ' = $0+\n' _NET_WM_ICON | sed 's/^_NET_WM_ICON = //')"
  [ "$(echo "$numbers" | cut -d, -f1-2 | tr -d ' ')" = "$size,$size" ] || fail "icon is not $size x $size: ${numbers:0:40}"
  expected="$(convert "$icon" -depth 8 RGBA:- | od -An -v -tu1 |
    awk -v size="$size" '{ for (i = 1; i <= NF; i++) v[n++] = $i }
         END { printf "%d, %d", size, size; for (i = 0; i < n; i += 4) printf ", %.0f", v[i+3]*16777216 + v[i]*65536 + v[i+1]*256 + v[i+2] }')"
  [ "$numbers" = "$expected" ] || fail "icon pixels differ from $icon"
}

case_picture() {
  start_xvfb
  # Drawn once, then presented again and again: the picture stays.
  start_probe once --draw-once
  wait_frames once 5
  window_origin "$(find_window LUMINOSK)"
  check_picture "$work/once-early.png"
  local early_x="$win_x" early_y="$win_y"
  wait_frames once 30
  check_picture
  window_differs_from "$work/once-early.png"
  [ "$differing" = 0 ] || fail "presenting again changed the picture: $differing pixels differ, wanted 0"
  term_and_expect_0 "$probe_pid" "the probe drawn once"
  # Drawn anew every frame: the same picture, wherever the new window lies.
  start_probe every
  wait_frames every 5
  window_origin "$(find_window LUMINOSK)"
  grab - "$win_x,$win_y,640,480,$early_x,$early_y,0:$work/once-early.png"
  [ "${grabbed[0]}" = 0 ] || fail "drawing every frame gives another picture: ${grabbed[0]} pixels differ, wanted 0"
}

case_focus_and_term() {
  start_xvfb
  start_probe main
  wait_frames main 5
  local id root
  id="$(find_window LUMINOSK)"
  root="$(xwininfo -root | awk '/Window id:/ { print $4 }')"
  # Focus to the root window: ours gets FocusOut, as when another window is picked.
  xdotool windowfocus "$root"
  expect_frames_stand_still main "focus lost"
  xdotool windowfocus "$id"
  expect_frames_come main "focus back"
  xdotool windowfocus "$root"
  expect_frames_stand_still main "focus lost again"
  # The wait must end on the signal alone: no X event follows it. The limit
  # tells a wait that ends from one that would sleep on until an X event.
  term_and_expect_0 "$probe_pid" "the inactive probe"
  ! xdotool search --name '^LUMINOSK$' >/dev/null 2>&1 || fail "the window is still there after SIGTERM"
}

case_single_copy() {
  start_xvfb
  start_probe first
  local first="$probe_pid"
  wait_frames first 1
  find_window LUMINOSK >/dev/null
  [ -f "$XDG_RUNTIME_DIR/luminosk.lock" ] || fail "no lock file in the runtime folder"

  start_probe second --title SECOND
  expect_refused_as_second_copy "second copy" "$probe_pid" "$work/second.err" "$work/second.frames"
  ! xdotool search --name '^SECOND$' >/dev/null 2>&1 || fail "second copy opened a window"

  # The first one ends cleanly: the next copy is let in.
  term_and_expect_0 "$first" "first copy"
  start_probe third
  local third="$probe_pid"
  wait_frames third 3
  # Killed outright, it leaves no stale lock behind.
  kill -KILL "$third"
  wait_exit "$third" "$patience"
  start_probe fourth
  wait_frames fourth 3
  term_and_expect_0 "$probe_pid" "the copy after a killed one"
}

case_no_lock_folder() {
  start_xvfb
  # A runtime folder that is not there: the guard falls back, the game starts.
  XDG_RUNTIME_DIR="$work/missing" start_probe main --max-frames 3
  wait_exit "$probe_pid" "$patience"
  [ "$exit_status" = 0 ] || fail "exit status $exit_status, wanted 0: $(cat "$work/main.err")"
  [ "$(frames_of main)" = 3 ] || fail "made $(frames_of main) frames, wanted 3"
}

case_no_display() {
  # DISPLAY unset, and DISPLAY naming a server that is not there: the start
  # fails with one line that says which.
  local unused=4242 row display why status
  while [ -e "/tmp/.X11-unix/X$unused" ] || [ -e "/tmp/.X$unused-lock" ]; do unused=$((unused + 1)); done
  for row in "-|DISPLAY is not set" ":$unused|cannot connect to X server :$unused"; do
    IFS='|' read -r display why <<<"$row"
    if [ "$display" = - ]; then set -- -u DISPLAY; else set -- DISPLAY="$display"; fi
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" XDG_RUNTIME_DIR="$work" SDL_AUDIODRIVER=dummy \
      "$probe" --assets "$work/assets" --max-frames 1 >"$work/out" 2>"$work/err" && status=0 || status=$?
    [ "$status" != 0 ] || skip "this machine has a display without X (a console?), so there is no missing display to test"
    [ "$status" = 255 ] || fail "DISPLAY $display: exit status $status, wanted 255"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "DISPLAY $display: stderr is $(wc -l <"$work/err") lines, wanted 1: $(cat "$work/err")"
    grep -q "cannot open a window: no display ($why)" "$work/err" ||
      fail "DISPLAY $display: stderr is '$(cat "$work/err")', wanted 'cannot open a window: no display ($why)'"
  done
}

key_seen() { # CODE LOG_LINE_FROM: some line from there holds the key
  tail -n +"$2" "$work/main.log" | grep -q "keys.* $1\b"
}

case_keys() {
  start_xvfb
  start_probe main
  wait_frames main 1
  local id
  id="$(find_window LUMINOSK)"
  # Without a window manager keys go to the window under the pointer.
  xdotool mousemove --window "$id" 320 240
  wait_frames main 3
  local entry keysym code other from
  for entry in "1 0x02 -" "KP_1 0x4f -" "Return 0x1c 0x9c" "KP_Enter 0x9c 0x1c" "r 0x13 -" "Escape 0x01 -"; do
    read -r keysym code other <<<"$entry"
    from=$(($(wc -l <"$work/main.log") + 1))
    # Down and up at once: a press that comes and goes between two frames
    # still reads as held in the next one.
    xdotool keydown "$keysym" keyup "$keysym"
    wait_frames main 3
    wait_for "$patience" key_seen "$code" "$from" || fail "$keysym: $code never read; log: $(tail -n +"$from" "$work/main.log")"
    if [ "$other" != - ] && key_seen "$other" "$from"; then fail "$keysym also reads as $other"; fi
    tail -n 1 "$work/main.log" | grep -q 'keys$' || fail "$keysym still held after its release"
  done
  kill -0 "$probe_pid" || fail "the probe ended on a key"
}

mouse_seen() { # X Y BUTTONS
  tail -n 1 "$work/main.log" | grep -q "mouse $1 $2 buttons $3 "
}

case_mouse() {
  start_xvfb
  start_probe main
  wait_frames main 1
  local id
  id="$(find_window LUMINOSK)"
  window_origin "$id"
  [ "$win_x" -gt 0 ] && [ "$win_y" -gt 0 ] || fail "window at $win_x,$win_y: the case needs room on its left and above"
  local entry x y buttons
  # Screen positions: inside, above-left of the window (negative), and
  # beyond its right and bottom edges.
  for entry in "$((win_x + 10)) $((win_y + 20))" "0 0" "1023 767" "$((win_x + 639)) $((win_y + 479))"; do
    read -r x y <<<"$entry"
    xdotool mousemove "$x" "$y"
    wait_for "$patience" mouse_seen $((x - win_x)) $((y - win_y)) 0 ||
      fail "pointer at screen $x,$y; log: $(tail -n 1 "$work/main.log")"
  done
  xdotool mousemove "$((win_x + 300))" "$((win_y + 200))"
  for entry in "1 1" "3 2" "2 4"; do
    read -r x buttons <<<"$entry"
    xdotool mousedown "$x"
    wait_for "$patience" mouse_seen 300 200 "$buttons" || fail "button $x: log: $(tail -n 1 "$work/main.log")"
    xdotool mouseup "$x"
    wait_for "$patience" mouse_seen 300 200 0 || fail "button $x still held: $(tail -n 1 "$work/main.log")"
  done
}

case_close_request() {
  start_xvfb
  local way id
  # The close box (what a window manager sends), Ctrl+C, and kill.
  for way in WM_DELETE_WINDOW INT TERM; do
    start_probe "$way"
    wait_frames "$way" 3
    id="$(find_window LUMINOSK)"
    case "$way" in
      WM_DELETE_WINDOW) "$send_close" "$id" || fail "send_close failed" ;;
      *) kill -"$way" "$probe_pid" ;;
    esac
    wait_exit "$probe_pid" "$patience"
    [ "$exit_status" = 0 ] || fail "$way: exit status $exit_status, wanted 0"
    ! xdotool search --name '^LUMINOSK$' >/dev/null 2>&1 || fail "$way: the window is still there"
  done
}

# Copies of one user meet one guard however they were started: one with the
# session's runtime folder in XDG_RUNTIME_DIR (from a terminal), one without
# the variable (a launcher or a job that lacks it), in either order. As the
# user nobody, whose /run/user folder the case makes if there is none.
session_folder_made=""
run_user_made=""

probe_with_variable() {
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_RUNTIME_DIR="$session_folder" \
    HOME="$work/nobody" XDG_CACHE_HOME="$work/nobody/cache" "$work/bin/window_probe" "$@"
}

probe_without_variable() {
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XDG_RUNTIME_DIR \
    HOME="$work/nobody" XDG_CACHE_HOME="$work/nobody/cache" "$work/bin/window_probe" "$@"
}

ended() { ! running "$1"; }

case_one_guard_per_user() {
  [ "$(id -u)" = 0 ] || skip "not root: making /run/user/<uid> and running as nobody need it"
  setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null || skip "setpriv cannot switch to the user nobody here"
  session_folder="/run/user/$(id -u nobody)"
  # Only what the case made goes again, after the copies have ended.
  trap 'cleanup; [ -z "$session_folder_made" ] || rm -rf -- "$session_folder_made"
        [ -z "$run_user_made" ] || rmdir -- "$run_user_made" 2>/dev/null || true' EXIT
  if [ ! -e /run/user ]; then
    mkdir -m 755 /run/user && run_user_made=/run/user
  fi
  # Another run of this case on the machine would share the folder.
  exec 9</run/user
  flock -w 60 9 || fail "/run/user stayed locked by another run for a minute"
  if [ -e "$session_folder" ] || [ -L "$session_folder" ]; then
    if [ -L "$session_folder" ] || [ ! -d "$session_folder" ] || [ "$(stat -c %U "$session_folder")" != nobody ] ||
      [ $((8#$(stat -c %a "$session_folder") & 8#022)) != 0 ]; then
      skip "$session_folder is there but is not a folder of nobody's own that others cannot write"
    fi
  else
    mkdir -m 700 "$session_folder" && session_folder_made="$session_folder"
    chown nobody:nogroup "$session_folder"
  fi

  start_xvfb
  # What nobody needs, in the case's folder, which others may enter: a copy
  # of the probe (the build folder may be closed to others), its assets
  # folder, home, and the files it writes.
  chmod 755 "$work"
  mkdir -p "$work/bin" "$work/nobody/cache" "$work/assets"
  cp "$probe" "$work/bin/window_probe"
  chmod 755 "$work/bin" "$work/bin/window_probe"
  share_sanitizer_options "$work/bin"
  local order first_way second_way name first
  for order in "with without" "without with"; do
    read -r first_way second_way <<<"$order"
    for name in "${first_way}_first" "${second_way}_second"; do
      : >"$work/$name.frames"
      : >"$work/$name.log"
    done
    chown -R nobody:nogroup "$work/nobody" "$work/assets" "$work"/*.frames "$work"/*.log

    probe="probe_${first_way}_variable" start_probe "${first_way}_first"
    first="$probe_pid"
    wait_frames "${first_way}_first" 1
    find_window LUMINOSK >/dev/null
    [ -f "$session_folder/luminosk.lock" ] || fail "first copy ($first_way the variable): no lock file in $session_folder"
    ! flock -n "$session_folder/luminosk.lock" true || fail "first copy ($first_way the variable) holds no lock in $session_folder"

    probe="probe_${second_way}_variable" start_probe "${second_way}_second" --title SECOND
    name="second copy ($second_way the variable)"
    wait_for "$patience" ended "$probe_pid" || fail "$name was let in: it runs on"
    expect_refused_as_second_copy "$name" "$probe_pid" "$work/${second_way}_second.err" "$work/${second_way}_second.frames"
    ! xdotool search --name '^SECOND$' >/dev/null 2>&1 || fail "$name opened a window"

    term_and_expect_0 "$first" "first copy ($first_way the variable)"
  done
}

# start_watched_probe NAME [probe options...]: start_probe with the watch in
# the probe, counting what SDL really presents in $work/NAME.presents.
start_watched_probe() {
  watch_preload "$probe" "$watch"
  LD_PRELOAD="$preload" LUMINOSK_PRESENTS_FILE="$work/$1.presents" start_probe "$@"
}

presents_of() { first_number "$work/$1.presents"; } # NAME

stopped() { # PID: stopped by a signal
  local state=""
  read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null || true
  [ "$state" = T ]
}

stopped_after() { # NAME FRAME: the probe stopped itself after present FRAME (--stop-after)
  wait_for "$patience" stopped "$probe_pid" || fail "$1 did not stop after frame $2 (at $(frames_of "$1"))"
  [ "$(frames_of "$1")" = "$2" ] || fail "$1 stopped after frame $(frames_of "$1"), not $2"
}

viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; } # WINDOW

mark_is() { # R,G,B: the pixel --change-every turns, on the screen
  grab - "$((win_x + 600)),$((win_y + 400))"
  [ "${grabbed[0]}" = "$1" ] || fail "the marked pixel is ${grabbed[0]}, wanted $1"
}

case_one_pixel_after_still() {
  start_xvfb
  # The picture shown still for frames 1 to $still, one pixel changed in the
  # frame after; the probe stops after the frames looked at.
  local still=120
  start_watched_probe main --draw-once --change-every $((still + 1)) \
    --stop-after 1 --stop-after 2 --stop-after "$still" --stop-after $((still + 1))
  stopped_after main 1
  # A new window owes its first frame.
  [ "$(presents_of main)" = 1 ] || fail "$(presents_of main) presents for the first frame, wanted 1"
  # Once the window is seen mapped, every event of its mapping has been sent
  # to the probe and is read by frame 2's message handling: the redraws the
  # start owes are all made by frame 2, and nothing is owed after it.
  local id
  id="$(find_window LUMINOSK)"
  wait_for "$patience" viewable "$id" || fail "the window is not mapped"
  window_origin "$id"
  kill -CONT "$probe_pid"
  stopped_after main 2
  local settled
  settled="$(presents_of main)"
  kill -CONT "$probe_pid"
  stopped_after main "$still"
  [ "$(presents_of main)" = "$settled" ] ||
    fail "frames 3 to $still are still, yet SDL presented $(($(presents_of main) - settled)) of them"
  check_picture "$work/still.png"
  mark_is 0,0,0
  kill -CONT "$probe_pid"
  stopped_after main $((still + 1))
  [ "$(presents_of main)" = $((settled + 1)) ] ||
    fail "the changed frame made $(($(presents_of main) - settled)) presents, wanted 1"
  # On the screen at once, as the frame left it, and nothing else changed.
  mark_is 255,255,255
  window_differs_from "$work/still.png"
  [ "$differing" = 1 ] || fail "$differing pixels changed, wanted the one"
  kill -CONT "$probe_pid"
}

covered_by() { # R,G,B: the picture's pixels show another window's colour
  grab - "$((win_x + 100)),$((win_y + 80))" "$((win_x + 430)),$((win_y + 110))" "$((win_x + 639)),$((win_y + 479))"
  [ "${grabbed[*]}" = "$1 $1 $1" ]
}

picture_shown() { (check_picture) 2>/dev/null; } # the whole picture is on screen again

case_uncovered() {
  start_xvfb
  # Drawn once: from here on only a redraw the window owes puts it on screen.
  start_probe main --draw-once
  wait_frames main 5
  window_origin "$(find_window LUMINOSK)"
  check_picture
  # Another program's window over the whole of ours, then gone again.
  xmessage -geometry 680x520+$((win_x - 20))+$((win_y - 20)) -bg '#204060' -fg '#204060' over \
    >"$work/cover.out" 2>&1 &
  local cover=$!
  started_pids+=("$cover")
  wait_for "$patience" covered_by 32,64,96 ||
    fail "the other window did not come over ours: the picture shows ${grabbed[*]}, wanted 32,64,96 thrice; $(cat "$work/cover.out")"
  kill -TERM "$cover"
  wait_exit "$cover" "$patience"
  wait_for "$patience" picture_shown || check_picture
}

# One line to $work/NAME.samples: "BEFORE FRAMES PRESENTS FRAMES AFTER",
# the clock read before and after the counts, the probe's frames read on
# either side of SDL's presents. Only bash's own reads, so no process start
# stretches the time between them.
sample() { # NAME
  local before="$EPOCHREALTIME" first second presents _rest
  read -r first _rest <"$work/$1.frames"
  read -r presents <"$work/$1.presents"
  read -r second _rest <"$work/$1.frames"
  echo "$before $first $presents $second $EPOCHREALTIME" >>"$work/$1.samples"
}

case_sixty_a_second() {
  start_xvfb
  # Still and changing frames by turns: every second frame is shown, every
  # other one only waited out.
  start_watched_probe main --draw-once --change-every 2
  wait_frames main 10
  local stretch
  sample main
  for stretch in 1 2 3 4 5; do
    wait_frames main 60
    sample main
  done
  # Over every stretch between two samples, from the clock read before the
  # first to the one after the second: a busy machine only makes frames late
  # and the stretch long, so the bound holds at any load. Three frames of
  # slack: the counts are read between frames, so a frame begun before the
  # stretch can end inside it, so can one that ran late past its deadline,
  # and T seconds hold 60 T + 1 deadlines a 60th of a second apart.
  awk '{ start[NR] = $1; first[NR] = $2; presents[NR] = $3; last[NR] = $4; end[NR] = $5 }
    END {
      for (i = 1; i < NR; i++) for (j = i + 1; j <= NR; j++) {
        frames = last[j] - first[i]; seconds = end[j] - start[i]
        if (frames > 60 * seconds + 3) { printf "%d frames in %.3f s\n", frames, seconds; bad = 1 }
      }
      # The presents were counted within the frames around them, so at most
      # the changing half of those frames, and one at either end, was shown.
      shown = presents[NR] - presents[1]; frames = last[NR] - first[1]
      if (shown < 1 || shown > frames / 2 + 2) { printf "%d of %d frames shown, wanted the changing half\n", shown, frames; bad = 1 }
      exit bad
    }' "$work/main.samples" >"$work/pace" || fail "$(cat "$work/pace"); samples: $(cat "$work/main.samples")"
}

"case_$case_name"
echo "PASS: $case_name"
