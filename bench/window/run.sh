#!/usr/bin/env bash
# Measures the window backend under a private Xvfb and prints the figures:
#   (b) the pace of 600 presents and the intervals after a stall;
#   (c) the CPU share of one core of our window presenting an unchanging frame
#       at 60 Hz, beside a minimal SDL2 program doing only the upload, copy
#       and present at the same pace (goal: ours at most 1.2 x the floor).
# Usage: bench/window/run.sh [BUILD_DIR] [SECONDS]   (default build/test, 10 s)
# At a scale: xvfb_screen=1600x1200x24 LUMINOSK_SCALE=2 bench/window/run.sh
# (both windows, ours and the floor's, are then 1280 x 960).
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build/test}" && pwd)"
seconds="${2:-10}"
probe=""  # lib.sh wants it set; no probe runs here
source "$here/../../tests/window/lib.sh"
bin="$build/bin"
for program in window_frame_clock_bench window_steady_bench window_floor_bench; do
  [ -x "$bin/$program" ] || fail "$bin/$program is missing: build the project first"
done

start_xvfb
echo "== (b) frame clock under Xvfb"
"$bin/window_frame_clock_bench"

echo "== (c) CPU share at 60 Hz, ${seconds} s each, side by side, three rounds"
ratios=()
for round in 1 2 3; do
  "$bin/window_steady_bench" "$seconds" >"$work/ours" 2>"$work/ours.err" &
  ours=$!
  "$bin/window_floor_bench" "$seconds" >"$work/floor" 2>"$work/floor.err" &
  floor=$!
  started_pids+=("$ours" "$floor")
  wait "$ours" || fail "window_steady_bench failed: $(cat "$work/ours.err")"
  wait "$floor" || fail "window_floor_bench failed: $(cat "$work/floor.err")"
  ours_share="$(awk '{ print $NF }' "$work/ours")"
  floor_share="$(awk '{ print $NF }' "$work/floor")"
  ratio="$(awk -v a="$ours_share" -v b="$floor_share" 'BEGIN { printf "%.2f", a / b }')"
  ratios+=("$ratio")
  echo "round $round: $(cat "$work/ours") | $(cat "$work/floor") | ours / floor = $ratio"
done
median="$(printf '%s\n' "${ratios[@]}" | sort -n | sed -n 2p)"
verdict="$(awk -v r="$median" 'BEGIN { print (r <= 1.2 ? "within" : "ABOVE") }')"
echo "median ours / floor = $median ($verdict the goal of 1.2)"
