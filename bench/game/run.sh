#!/usr/bin/env bash
# The game's performance figures, each printed beside its goal:
#   1. CPU time of the busiest frames of each screen on the headless backend,
#      composing real pixels (goal: under 0.3 ms);
#   2. heap allocations per frame once a screen runs (goal: 0);
#   3. under Xvfb, the real game beside the floor program of bench/window (an
#      SDL2 window presenting one unchanging frame at 60 Hz), in the same run:
#      the CPU share of one core at rest on stage select, placement and the
#      result screen (goal: at most 1.2 x the floor's), the time from start to
#      the first picture (goal: at most 100 ms beyond the floor's) and the
#      peak memory (goal: at most 15 MB beyond the floor's).
# Usage: bench/game/run.sh [BUILD_DIR] [SECONDS] [ROUNDS]
#   BUILD_DIR default build/test (what scripts/test.sh builds), SECONDS of each CPU measurement (default 10),
#   ROUNDS of the headless play and of the start-up timing (default 5).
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

for program in game_frame_bench game_first_picture luminosk window_floor_bench; do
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

# Clock ticks of user and system time of a process, all its threads.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks_per_second="$(getconf CLK_TCK)"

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

# Per thread: "tid name ticks", the name with its blanks closed up.
threads() { # PID
  local task
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(tr -d ' ' <"$task/comm") $(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null || echo 0)"
  done | sort
}

# Where a share goes, by thread name (on Xvfb, SDL's renderer draws through
# Mesa's llvmpipe, one thread per core, for the game and the floor alike).
by_thread() { # BEFORE AFTER
  join "$1" "$2" | awk -v hz="$ticks_per_second" -v t="$seconds" '{
    name = $2; sub(/-[0-9]+$/, "", name); d[name] += $5 - $3; n[name]++ }
    END { for (name in d) printf "%s x%d %.2f %%, ", name, n[name], 100 * d[name] / hz / t }' | sed 's/, $//'
}

# share SCREEN: measures both over the same stretch of time, in three
# parts so that a burst of other work on the machine shows as a spread.
share() {
  local part g f t ratios=()
  threads "$game" >"$work/game.threads0"
  threads "$floor" >"$work/floor.threads0"
  g[0]="$(cpu_ticks "$game")"
  f[0]="$(cpu_ticks "$floor")"
  t[0]="$(date +%s.%N)"
  for part in 1 2 3; do
    sleep "$(awk -v s="$seconds" 'BEGIN { print s / 3 }')"
    g[part]="$(cpu_ticks "$game")"
    f[part]="$(cpu_ticks "$floor")"
    t[part]="$(date +%s.%N)"
    ratios+=("$(awk -v g="$((g[part] - g[part - 1]))" -v f="$((f[part] - f[part - 1]))" \
      'BEGIN { printf "%.2f", (f > 0 ? g / f : 0) }')")
  done
  threads "$game" >"$work/game.threads1"
  threads "$floor" >"$work/floor.threads1"
  awk -v s="$1" -v g="$((g[3] - g[0]))" -v f="$((f[3] - f[0]))" -v hz="$ticks_per_second" -v t0="${t[0]}" \
    -v t1="${t[3]}" -v parts="${ratios[*]}" 'BEGIN {
    t = t1 - t0
    gs = 100 * g / hz / t; fs = 100 * f / hz / t
    r = fs > 0 ? gs / fs : 0
    printf "   %-14s game %5.2f %%  floor %5.2f %%  game / floor = %4.2f (thirds: %s)  goal: at most 1.2  %s\n", s, gs,
      fs, r, parts, (fs > 0 && r <= 1.2 ? "met" : "MISSED") }'
  echo "        game by thread:  $(by_thread "$work/game.threads0" "$work/game.threads1")"
  echo "        floor by thread: $(by_thread "$work/floor.threads0" "$work/floor.threads1")"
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
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
