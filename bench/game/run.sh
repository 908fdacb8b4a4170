#!/usr/bin/env bash
# The game's performance figures, each printed beside its goal:
#   1. CPU time of the busiest frames of each screen on the headless backend,
#      composing real pixels (goal: under 0.3 ms);
#   2. heap allocations per frame once a screen runs (goal: 0);
#   3. under Xvfb, the real game beside the floor program of bench/window (an
#      SDL2 window presenting one unchanging frame at 60 Hz), in the same run:
#      the CPU share of one core at rest on stage select, placement and the
#      result screen (goal: at most 0.15 x the floor's: a still screen is
#      compared, not uploaded and presented), the time from start to the
#      first picture (goal: at most 100 ms beyond the floor's) and the peak
#      memory (goal: at most 15 MB beyond the floor's);
#   4. under Xvfb, the real game with the watch of the play tests in it: the
#      frames a second (its PresentFrame calls) on still screens and in the
#      ball run of stage 1, solved (goal: 60), and what SDL really presents
#      on a still screen (goal: nothing after the screen's first frame).
# Usage: bench/game/run.sh [BUILD_DIR] [SECONDS] [ROUNDS]
#   BUILD_DIR default build/test (what scripts/test.sh builds), SECONDS of each CPU and still-screen measurement
#   (default 10), ROUNDS of the headless play, of the start-up timing and of the ball run (default 5).
#   SHOTS=DIR in the environment keeps a screenshot of each screen measured.
# Other work on the machine shows in every figure: the load average is printed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build/test}" && pwd)"
seconds="${2:-10}"
rounds="${3:-5}"
bin="$build/bin"
if [ -n "${SHOTS:-}" ]; then
  mkdir -p "$SHOTS"
  SHOTS="$(cd "$SHOTS" && pwd)"
fi

# The work folder, the processes started and their clean-up, fail and
# wait_for, as the window tests have them.
source "$here/../../tests/window/lib.sh"

for program in game_frame_bench game_first_picture luminosk window_floor_bench libgame_watch.so; do
  [ -x "$bin/$program" ] || fail "$bin/$program is missing: build the project first"
done

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo "== 1, 2. Frames on the headless backend"
"$bin/game_frame_bench" "$rounds"

# --- Under Xvfb ----------------------------------------------------------------
# Each program on an X server of its own, with a black root (the first
# picture is found as the first pixel that is not black) and its own runtime
# folder (the game's single-copy lock lives there).
start_display() { # NAME: sets display_NAME
  local name="$1"
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -br -nolisten tcp 3>"$work/$name.display" 2>"$work/$name.xvfb.log" &
  started_pids+=($!)
  wait_for 10 grep -q '^[0-9][0-9]*$' "$work/$name.display" || fail "Xvfb did not start: $(cat "$work/$name.xvfb.log")"
  mkdir -m 700 "$work/$name.run" "$work/$name.cwd"
  printf -v "display_$name" ':%s' "$(cat "$work/$name.display")"
}

# on NAME COMMAND...: runs the command with the display, runtime folder and
# working folder of NAME, and audio on SDL's dummy driver.
on() {
  local name="$1" display_var="display_$1"
  shift
  (cd "$work/$name.cwd" && DISPLAY="${!display_var}" XDG_RUNTIME_DIR="$work/$name.run" SDL_AUDIODRIVER=dummy \
    WAYLAND_DISPLAY='' SDL_VIDEODRIVER=x11 "$@")
}

# launch NAME PROGRAM [ARGS...]: starts it under the first-picture watch and
# waits for the watch's line; sets pid_NAME, watch_NAME, mapped_NAME and
# picture_NAME.
launch() {
  local name="$1"
  shift
  : >"$work/$name.watch"
  on "$name" "$bin/game_first_picture" "$@" >"$work/$name.watch" 2>"$work/$name.err" &
  printf -v "watch_$name" '%s' "$!"
  started_pids+=($!)
  local tries=300
  until grep -q '^pid ' "$work/$name.watch"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "$name shows no window: $(cat "$work/$name.err")"
    sleep 0.05
  done
  local _ pid mapped picture
  read -r _ pid _ mapped _ picture <"$work/$name.watch"
  [ "$picture" != "-1.0" ] || fail "$name showed no picture within 10 s"
  started_pids+=("$pid")
  printf -v "pid_$name" '%s' "$pid"
  printf -v "mapped_$name" '%s' "$mapped"
  printf -v "picture_$name" '%s' "$picture"
}

# stop NAME: the clean close request to NAME's program, then waits for it
# and its watch, which are no longer ours to end afterwards.
stop() {
  local pid_var="pid_$1" watch_var="watch_$1"
  local pid="${!pid_var}" watch="${!watch_var}" kept=() p
  kill -TERM "$pid" 2>/dev/null || true
  local tries=100
  while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { kill -KILL "$pid" 2>/dev/null || true; break; }
    sleep 0.05
  done
  wait "$watch" 2>/dev/null || true
  for p in "${started_pids[@]}"; do [ "$p" = "$pid" ] || [ "$p" = "$watch" ] || kept+=("$p"); done
  started_pids=("${kept[@]}")
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Nanoseconds a process has run, all its threads: the scheduler's own count
# (schedstat). The clock ticks of /proc/PID/stat, a hundred a second, are
# too coarse for a share of a few per cent over a third of the seconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.0f\n", ns }'; }

# Input as the tests give it: the pointer inside the window, a button or key
# held for 0.3 s, so the game's once-a-frame read sees it for many frames.
window_of() { # NAME TITLE: sets win_x, win_y of NAME's window
  local id position
  id="$(on "$1" xdotool search --name "^$2\$" | head -n1)"
  [ -n "$id" ] || fail "no window titled $2"
  position="$(on "$1" xdotool getwindowgeometry "$id" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p')"
  read -r win_x win_y <<<"$position"
}
point() { on game xdotool mousemove "$((win_x + $1))" "$((win_y + $2))"; }
click() {
  point "$1" "$2"
  on game xdotool mousedown 1
  sleep 0.3
  on game xdotool mouseup 1
}
press() {
  on game xdotool keydown "$1"
  sleep 0.3
  on game xdotool keyup "$1"
}

start_display game
start_display floor
# Every stage open, so the busiest board can be chosen; no clear writes it.
printf '\x14\x00\x00\x00' >"$work/game.cwd/Savedata.dat"

echo
echo "== 3. Under Xvfb: the game beside the floor program (window_floor_bench)"
echo "-- time from start to the first picture (not black), $rounds starts each"
# The game presents a cleared, black frame on entering stage select and its
# first picture one frame later; that frame counts against it.
: >"$work/game.times"
: >"$work/floor.times"
for _ in $(seq "$rounds"); do
  launch game "$bin/luminosk"
  echo "$mapped_game $picture_game" >>"$work/game.times"
  stop game
  launch floor "$bin/window_floor_bench" 3600
  echo "$mapped_floor $picture_floor" >>"$work/floor.times"
  stop floor
done
game_mapped="$(awk '{ print $1 }' "$work/game.times" | median)"
game_start="$(awk '{ print $2 }' "$work/game.times" | median)"
floor_mapped="$(awk '{ print $1 }' "$work/floor.times" | median)"
floor_start="$(awk '{ print $2 }' "$work/floor.times" | median)"
echo "   game:  window mapped ${game_mapped} ms, first picture ${game_start} ms (median; all: $(awk '{ printf "%s ", $2 }' "$work/game.times"))"
echo "   floor: window mapped ${floor_mapped} ms, first picture ${floor_start} ms (median; all: $(awk '{ printf "%s ", $2 }' "$work/floor.times"))"
awk -v g="$game_start" -v f="$floor_start" 'BEGIN {
  d = g - f
  printf "   game - floor = %.1f ms   goal: at most 100 ms   %s\n", d, (d <= 100 ? "met" : "MISSED") }'

echo "-- CPU share of one core at rest, ${seconds} s each, game and floor measured at the same time"
launch game "$bin/luminosk"
launch floor "$bin/window_floor_bench" 36000
game="$pid_game"
floor="$pid_floor"
window_of game LUMINOSK

# Per thread: "tid name nanoseconds", the name with its blanks closed up.
# Read by bash alone: a process started per thread would stretch the time
# between the two lists well past the measured seconds on a busy machine.
threads() { # PID
  local task name ns _
  for task in /proc/"$1"/task/*; do
    name=- ns=0
    read -r name 2>/dev/null <"$task/comm" || true
    read -r ns _ 2>/dev/null <"$task/schedstat" || true
    echo "${task##*/} ${name// /} $ns"
  done | sort
}

# Where a share goes, by thread name (on Xvfb, SDL's renderer draws through
# Mesa's llvmpipe, one thread per core, for the game and the floor alike).
by_thread() { # BEFORE AFTER SECONDS
  join "$1" "$2" | awk -v t="$3" '{
    name = $2; sub(/-[0-9]+$/, "", name); d[name] += $5 - $3; n[name]++ }
    END { for (name in d) printf "%s x%d %.2f %%, ", name, n[name], 100 * d[name] / 1e9 / t }' | sed 's/, $//'
}

# share SCREEN: measures both over the same stretch of time, in three
# parts so that a burst of other work on the machine shows as a spread.
share() {
  local part g f t ratios=()
  threads "$game" >"$work/game.threads0"
  threads "$floor" >"$work/floor.threads0"
  g[0]="$(cpu_ns "$game")"
  f[0]="$(cpu_ns "$floor")"
  t[0]="$(date +%s.%N)"
  for part in 1 2 3; do
    sleep "$(awk -v s="$seconds" 'BEGIN { print s / 3 }')"
    g[part]="$(cpu_ns "$game")"
    f[part]="$(cpu_ns "$floor")"
    t[part]="$(date +%s.%N)"
    ratios+=("$(awk -v g="$((g[part] - g[part - 1]))" -v f="$((f[part] - f[part - 1]))" \
      'BEGIN { printf "%.2f", (f > 0 ? g / f : 0) }')")
  done
  threads "$game" >"$work/game.threads1"
  threads "$floor" >"$work/floor.threads1"
  awk -v s="$1" -v g="$((g[3] - g[0]))" -v f="$((f[3] - f[0]))" -v t0="${t[0]}" \
    -v t1="${t[3]}" -v parts="${ratios[*]}" 'BEGIN {
    t = t1 - t0
    gs = 100 * g / 1e9 / t; fs = 100 * f / 1e9 / t
    r = fs > 0 ? gs / fs : 0
    printf "   %-14s game %5.2f %%  floor %5.2f %%  game / floor = %4.2f (thirds: %s)  goal: at most 0.15  %s\n", s, gs,
      fs, r, parts, (fs > 0 && r <= 0.15 ? "met" : "MISSED") }'
  local took
  took="$(awk -v t0="${t[0]}" -v t1="${t[3]}" 'BEGIN { print t1 - t0 }')"
  echo "        game by thread:  $(by_thread "$work/game.threads0" "$work/game.threads1" "$took")"
  echo "        floor by thread: $(by_thread "$work/floor.threads0" "$work/floor.threads1" "$took")"
  [ -z "${SHOTS:-}" ] || on game import -window root "$SHOTS/$(echo "$1" | tr ' ' '_').png"
}

sleep 1  # past the start-up
share "stage select"

click 417 307        # STAGE19, the busiest board
point 320 234        # resting on the field, so the cursor shows
sleep 1
share "placement"

press Return         # the run of stage 19 with no mirrors placed: a failure
point 620 470        # over no area of the result screen
# The result screen is the first picture after the run that stands still
# for a whole second (the frames after the run last 0.4 s).
screen_sum() { on game import -window root rgb:- | md5sum; }
previous_sum="$(screen_sum)"
for _ in $(seq 60); do
  sleep 1
  sum="$(screen_sum)"
  [ "$sum" != "$previous_sum" ] || break
  previous_sum="$sum"
done
[ "$sum" = "$previous_sum" ] || fail "the run of stage 19 did not come to the result screen within a minute"
share "result"

echo "-- peak memory (VmHWM), after the screens above"
game_hwm="$(awk '/^VmHWM/ { print $2 }' "/proc/$game/status")"
floor_hwm="$(awk '/^VmHWM/ { print $2 }' "/proc/$floor/status")"
awk -v g="$game_hwm" -v f="$floor_hwm" 'BEGIN {
  d = (g - f) / 1024
  printf "   game %.1f MB   floor %.1f MB   game - floor = %.1f MB   goal: at most 15 MB   %s\n", g / 1024, f / 1024, d,
    (d <= 15 ? "met" : "MISSED") }'
stop game
stop floor

echo
echo "== 4. Under Xvfb: frames a second and real presents, the watch in the game"
# The watch (tests/play/game_watch.c) counts the game's PresentFrame calls at
# the one clock read each makes, whether the frame is shown or only waited
# out, and what SDL really presents; the play tests' hands drive the game at
# the watch's gate. A display of its own, as the tests have it.
start_xvfb
source "$here/../../tests/play/play_lib.sh"
watch_env+=(LUMINOSK_FRAME_CALLS_FILE="$work/game.calls")
mkdir "$work/play"
start_watched_game "$bin/luminosk" "$bin/libgame_watch.so" "$work/play"

# Sets calls and shown, and with read_status frames (the message handlings).
# Only bash's own reads, so that no process start comes between a count and
# the clock read beside it.
read_counts() {
  read_status
  read -r calls <"$work/game.calls"
  read -r shown <"$work/game.presents"
}

fps_verdict() { # FRAMES_A_SECOND [MORE_OK]: met when within 2 % of 60 (and MORE_OK is 1)
  awk -v r="$1" -v ok="${2:-1}" 'BEGIN { print (r >= 58.8 && r <= 61.2 && ok ? "met" : "MISSED") }'
}

still_screen() { # SCREEN: $seconds at rest
  local calls0 shown0 t0 t1 rate
  read_counts
  calls0="$calls" shown0="$shown" t0="$EPOCHREALTIME"
  sleep "$seconds"
  read_counts
  t1="$EPOCHREALTIME"
  rate="$(awk -v n=$((calls - calls0)) -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.1f", n / (t1 - t0) }')"
  printf "   %-14s %s frames/s; real presents: %d in %s s, %d before   goal: 60 frames/s, no present   %s\n" "$1" \
    "$rate" $((shown - shown0)) "$seconds" "$shown0" "$(fps_verdict "$rate" $((shown == shown0)))"
}

ran_past() { read_counts && [ "$calls" -ge "$1" ]; } # CALLS

# One run of stage 1, solved, from stage select to its clear picture. The
# game waits at the gate a few cell steps into the run; let go, it is timed
# over 90 frames from its fifth, short of the run's end (a little over 100
# frames remain). Both ends are found by the same poll, so the time the poll
# takes to see a frame falls out.
ball_run() { # ROUND
  solve_stage1
  hold_after_press=1 press_key Return
  local calls0 shown0 frames0 t0 t1
  read_counts
  gate_open
  status_until ran_past $((calls + 5))
  t0="$EPOCHREALTIME" calls0="$calls" shown0="$shown" frames0="$frames"
  status_until ran_past $((calls0 + 90))
  t1="$EPOCHREALTIME"
  # A cell step of the run handles messages once in five frames; the frames
  # after the run, once each.
  [ $((frames - frames0)) -le $(((calls - calls0) / 5 + 1)) ] || fail "stage 1's run ended within the 90 frames timed"
  echo "$((calls - calls0)) $((shown - shown0)) $t0 $t1" >>"$work/runs"
  awk -v n=$((calls - calls0)) -v s=$((shown - shown0)) -v t0="$t0" -v t1="$t1" -v round="$1" 'BEGIN {
    printf "   ball run %-5s %.1f frames/s, %.1f real presents/s (%d frames in %.3f s)\n", round, n / (t1 - t0),
      s / (t1 - t0), n, t1 - t0 }'
  wait_for_picture "the clear picture" result_picture_is "$bin/assets/Images/stage_clear.png"
}

echo "-- still screens, ${seconds} s each, and $rounds runs of stage 1"
still_screen "stage select"
: >"$work/runs"
for round in $(seq "$rounds"); do
  ball_run "$round"
  if [ "$round" = 1 ]; then
    still_screen "result"     # the clear picture, at rest from its first frame
  else
    wait_frames game 11       # the result screen's countdown
  fi
  tap_key Escape
  wait_for_picture "stage select" label_is_white 1
done
# Pooled, so that a frame more or less at the ends of one short run weighs little.
read -r run_rate run_shown < <(awk '{ n += $1; s += $2; t += $4 - $3 } END { printf "%.1f %.1f\n", n / t, s / t }' "$work/runs")
echo "   ball runs, all $rounds: $run_rate frames/s, $run_shown real presents/s (the fifth frame of each cell step repeats" \
  "the fourth)   goal: 60 frames/s   $(fps_verdict "$run_rate")"
kill -TERM "$game_pid"
wait_exit "$game_pid" 20
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
