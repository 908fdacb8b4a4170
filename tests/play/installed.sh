#!/usr/bin/env bash
# Installs the game under a fresh prefix, starts the installed program from
# an empty folder under Xvfb, and checks that it finds its own pictures,
# plays, and leaves nothing behind but what it should.
# Usage: installed.sh BUILD_DIR CMAKE GAME_WATCH
build="$1"
cmake="$2"
watch="$3"
source "$(dirname "$0")/../window/lib.sh"
source "$(dirname "$0")/play_lib.sh"

prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed: $(cat "$work/install.log")"
for file in bin/luminosk libexec/luminosk/start-from-menu share/luminosk/Images/tile.png \
  share/luminosk/Images/stage_failed.png share/luminosk/Sounds/system46.mp3 share/luminosk/Sounds/piano03.mp3 \
  share/applications/org.luminosk.luminosk.desktop share/metainfo/org.luminosk.luminosk.metainfo.xml \
  share/man/man6/luminosk.6.gz share/doc/luminosk/copyright share/doc/luminosk/changelog.gz \
  share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/luminosk.png; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done

start_xvfb
empty="$work/empty"
mkdir "$empty"
start_watched_game "$prefix/bin/luminosk" "$watch" "$empty"
tap_at 117 157
# The amber arrow is a picture: the installed game found its data folder.
wait_for_picture "stage 1 with its arrows" arrow_at 3 0

kill -TERM "$game_pid"
wait_exit "$game_pid" "$patience"
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status: $(cat "$work/game.err")"
[ -z "$(ls -A "$empty")" ] || fail "the game wrote into its working folder: $(ls -A "$empty")"
[ ! -s "$work/game.out" ] || fail "the game printed: $(cat "$work/game.out")"
echo "installed game ran from an empty folder and found its assets"
