# Helpers for driving the real window under Xvfb; sourced by xvfb_cases.sh and
# bench/window/run.sh. Everything a run makes lives in one temporary folder,
# and every process it starts is killed when the script exits.
set -euo pipefail

work="$(mktemp -d "${TMPDIR:-/tmp}/luminosk-window.XXXXXX")"
started_pids=()
# How many seconds any one wait may take before the run counts as broken.
# The limits are only there so that a broken build ends: a busy machine must
# never reach them. valgrind's run raises it.
patience="${patience:-60}"

# X servers get SIGTERM (stop_server), so that they remove their lock file
# and socket in /tmp: killed outright they leave both behind. Everything else
# is killed.
cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
      stop_server "$pid"
    else
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A case that cannot make its fault real skips, and says why.
skip() {
  echo "SKIP: $*"
  exit 77
}

# Naps without starting a process: a read, with a time limit, of a FIFO
# that nobody writes to. The waits below poll with it, and with bash's own
# clock, so a waiting case costs next to no processor time: with a process
# or two per poll, the polls of eight cases took more of the machine than
# the games they waited on.
mkfifo "$work/nap"
exec {nap_fd}<>"$work/nap"
nap() { read -r -t "$1" -u "$nap_fd" _ || true; }

clock_us() { now_us="${EPOCHREALTIME//[!0-9]/}"; } # sets $now_us

# Polls `command...` every `interval` seconds until it succeeds or
# `seconds` pass.
poll_until() { # SECONDS INTERVAL COMMAND...
  local now_us deadline interval="$2"
  clock_us
  deadline=$((now_us + $1 * 1000000))
  shift 2
  until "$@"; do
    clock_us
    [ "$now_us" -lt "$deadline" ] || return 1
    nap "$interval"
  done
}

wait_for() { local seconds="$1"; shift; poll_until "$seconds" 0.05 "$@"; } # SECONDS COMMAND...

# A private X server on a free display number (Xvfb picks it and tells it on
# -displayfd), and a private runtime folder, so parallel cases never meet as
# a second copy of each other. -noreset: an X server resets whenever its last
# client leaves, and refuses connections meanwhile; a game starting just as a
# poll by xdotool ends would find no display.
start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 "${xvfb_screen:-1024x768x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  started_pids+=($!)
  wait_for "$patience" grep -q '^[0-9][0-9]*$' "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(cat "$work/display")"
  mkdir -m 700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run"
  export SDL_AUDIODRIVER=dummy
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# start_probe NAME [probe options...]: runs the probe in the background with
# its files named after NAME in $work; its pid lands in $probe_pid.
start_probe() {
  local name="$1"
  shift
  "$probe" --assets "$work/assets" --frames "$work/$name.frames" --log "$work/$name.log" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  probe_pid=$!
  started_pids+=("$probe_pid")
}

count_into() { # VAR FILE: the first word of a count file into VAR, 0 before it has one
  local -n count_="$1"
  local rest_
  count_=0
  [ -s "$2" ] && read -r count_ rest_ <"$2"
  [[ "$count_" =~ ^[0-9]+$ ]] || count_=0
}

first_number() { # FILE: the first word of a count file, 0 before it has one
  local count
  count_into count "$1"
  echo "$count"
}

frames_of() { first_number "$work/$1.frames"; } # NAME: frames made so far

at_least_frames() { # NAME COUNT
  local frames_now
  count_into frames_now "$work/$1.frames"
  [ "$frames_now" -ge "$2" ]
}

wait_frames() { # NAME COUNT: until the probe has presented COUNT more frames
  local start target
  count_into start "$work/$1.frames"
  target=$((start + $2))
  # Frames come 60 a second: a poll every 5 ms costs a file read.
  poll_until "$patience" 0.005 at_least_frames "$1" "$target" ||
    fail "$1 made no frames (at $(frames_of "$1"), wanted $target)"
}

# Whether frames come is read over half a second of the clock. A check that
# frames stop (the window inactive) stands beside its control, the same wait
# seeing frames come with the window active: a machine stalled for the half
# second cannot pass the one without failing the other.
frames_come() { # NAME: some frame is made within half a second
  local before after
  count_into before "$work/$1.frames"
  nap 0.5
  count_into after "$work/$1.frames"
  [ "$after" != "$before" ]
}

frames_stand_still() { ! frames_come "$1"; } # NAME

expect_frames_stand_still() { # NAME WHAT
  wait_for "$patience" frames_stand_still "$1" || fail "frames go on while the window is inactive ($2): at frame $(frames_of "$1")"
}

expect_frames_come() { # NAME WHAT: the control
  wait_for "$patience" frames_come "$1" ||
    fail "no frame in half a second with the window active ($2), so the inactive check proves nothing: at frame $(frames_of "$1")"
}

window_titled() { # TITLE: prints the first window's id; fails while there is none
  local id
  id="$(xdotool search --name "^$1\$" 2>/dev/null | head -n1 || true)"
  [ -n "$id" ] && echo "$id"
}

window_found() { found_window="$(window_titled "$1")"; } # TITLE: sets $found_window

find_window() { # TITLE: prints the window's id, the one the search found
  local found_window=""
  wait_for "$patience" window_found "$1" || fail "no window titled $1"
  echo "$found_window"
}

# Read from xwininfo: under a window manager, which puts the window in a
# frame of its own, xdotool's position is off by the frame.
window_origin() { # WINDOW: sets win_x and win_y, its top-left corner on the screen
  local info
  info="$(xwininfo -id "$1" 2>/dev/null)"
  win_x="$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")"
  win_y="$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")"
  [[ "$win_x $win_y" =~ ^-?[0-9]+\ -?[0-9]+$ ]] || fail "no place for window '$1'"
}

# A sanitizer run names its leak suppressions by their place in the checkout,
# which another user may not be able to reach: the file is copied into
# FOLDER, and the options name the copy.
share_sanitizer_options() { # FOLDER
  [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]*) ]] || return 0
  local file="${BASH_REMATCH[1]}"
  cp "$file" "$1/lsan.supp"
  chmod 644 "$1/lsan.supp"
  export LSAN_OPTIONS="${LSAN_OPTIONS/suppressions=$file/suppressions=$1/lsan.supp}"
}

running() { # PID: alive and not yet a zombie waiting to be reaped
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  # The state follows the command name, which is in brackets and may hold blanks.
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

stop_server() { # PID: SIGTERM, up to 5 s to clean up, then SIGKILL
  local tries
  kill -TERM "$1" 2>/dev/null || true
  for ((tries = 0; tries < 50; tries++)); do running "$1" || break; nap 0.1; done
  kill -KILL "$1" 2>/dev/null || true
}

# SIGTERM is the clean close request: the process ends with status 0.
term_and_expect_0() { # PID WHAT [STDERR_FILE]
  kill -TERM "$1"
  wait_exit "$1" "$patience"
  [ "$exit_status" = 0 ] || fail "$2: exit status $exit_status after SIGTERM, wanted 0${3:+; stderr: $(cat "$3")}"
}

# A second copy of the game (or the probe) started while one runs: refused
# at once with status 255 and one line on standard error, before any window
# or frame.
expect_refused_as_second_copy() { # WHAT PID STDERR_FILE FRAMES_FILE
  wait_exit "$2" "$patience"
  [ "$exit_status" = 255 ] || fail "$1: exit status $exit_status, wanted 255: $(cat "$3")"
  [ "$(wc -l <"$3")" = 1 ] || fail "$1: stderr is $(wc -l <"$3") lines, wanted 1: $(cat "$3")"
  grep -q 'already running' "$3" || fail "$1: stderr does not say 'already running': $(cat "$3")"
  [ ! -s "$4" ] || fail "$1 handled $(first_number "$4") frames, wanted none"
}

# Ends a process we started and waits for it; its exit status in $exit_status.
# Gives up (and fails) when it has not ended after `seconds`.
wait_exit() { # PID SECONDS
  local pid="$1" tries=$(($2 * 100))
  while running "$pid"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "process $pid did not end within $2 s"
    nap 0.01
  done
  exit_status=0
  wait "$pid" || exit_status=$?
}

# The watch (tests/play/game_watch.c) is loaded into a program on the window
# backend to count its frames and what it really shows. A program built with
# AddressSanitizer wants its runtime first among the libraries, and keeps
# OpenGL out, drawing with SDL's software renderer: Mesa's llvmpipe registers
# the unwind tables of the code it compiles from inside the unwinder's own
# lock, and the sanitizer's full unwinder on every allocation then waits on
# that lock for ever.
watch_preload() { # PROGRAM WATCH: sets $preload
  preload="$2"
  local asan_runtime
  asan_runtime="$(ldd "$1" | awk '/libasan/ { print $3 }')"
  if [ -n "$asan_runtime" ]; then
    preload="$asan_runtime:$2"
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
  fi
}

# The screen is read by screen_grab (built beside the watch): one process
# takes the picture, writes it and answers what the check asks of it.
screen_grab() { "$(dirname "$watch")/screen_grab" "$@"; }

screenshot() { # FILE
  screen_grab "$1"
}

# grab FILE QUESTION...: a screenshot into FILE (- for none), and
# screen_grab's answers in ${grabbed[@]}: "r,g,b" for a point X,Y; the
# brightest white for X,Y,W,H.
grab() {
  local file="$1"
  shift
  mapfile -t grabbed < <(screen_grab "$file" "$@")
  [ "${#grabbed[@]}" = $# ] || fail "cannot read the screen ($*)"
}

# differing_from FILE X Y W H [TOLERANCE]: how many pixels of the screen's
# rectangle differ from the same place in FILE (a screenshot taken earlier)
# by more than TOLERANCE (0) in some channel, into $differing.
differing_from() {
  grab - "$2,$3,$4,$5,$2,$3,${6:-0}:$1"
  differing="${grabbed[0]}"
  [ "$differing" -ge 0 ] || fail "cannot compare the screen with $1"
}
