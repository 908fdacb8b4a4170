#!/usr/bin/env bash
# The Debian package as a packager makes it and a player meets it: built
# from the source in Debian's games layout with Debian's build flags, read
# by lintian, installed with dpkg, started from its menu entry's command
# under Xvfb with a fresh home, played to a clear of stage 1, its progress
# found in the player's data folder, and removed. The package is removed
# whatever happens once it is in.
#   deb.sh SOURCE_DIR CMAKE CPACK GAME_WATCH
# Exit 0 passed, 1 failed, 77 skipped (with the reason on standard output).
source_dir="$1"
cmake="$2"
cpack="$3"
watch="$4"

if [ "$(id -u)" != 0 ]; then
  echo "skipped: installing a package needs root"
  exit 77
fi

source "$(dirname "$0")/../window/lib.sh"
source "$(dirname "$0")/../play/play_lib.sh"
# The installed game is built here without sanitizers: the watch goes in as it is.
watch_preload() { preload="$2"; }

# Checkouts beside this one may run this test at the same time; one package
# is in the system at a time. A broken run's lock goes with its process.
lock_dir=/run/lock
[ -d "$lock_dir" ] || lock_dir=/tmp
exec {package_lock}>"$lock_dir/luminosk-package-test.lock"
flock -w 1800 "$package_lock" || fail "another run of this test held the package for 30 minutes"
# A package of this name that someone installed is theirs: never replaced.
# (A run of this test removes its own before it lets go of the lock.)
if dpkg-query -W -f='${Status}' luminosk 2>/dev/null | grep -q 'install ok installed'; then
  echo "skipped: a luminosk package is installed on this machine already"
  exit 77
fi

installed=0
remove_package() {
  [ "$installed" = 1 ] || return 0
  dpkg_quietly -P luminosk || echo "could not remove the luminosk package: $(cat "$work/dpkg.log")" >&2
}
trap 'remove_package; cleanup' EXIT

# dpkg refuses at once while apt or another dpkg works: that is waited out.
dpkg_ran() { # DPKG_ARGS...: true once dpkg got its lock, whatever it then said
  dpkg_status=0
  dpkg "$@" >"$work/dpkg.log" 2>&1 || dpkg_status=$?
  [ "$dpkg_status" = 0 ] || ! grep -q 'by another process' "$work/dpkg.log"
}
dpkg_quietly() { # DPKG_ARGS...
  poll_until 600 0.5 dpkg_ran "$@" || return 1
  return "$dpkg_status"
}

# --- Built as a packager builds it -----------------------------------------------------
# Debian's hardening flags, as debhelper gives them (CMake reads no CPPFLAGS).
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
build="$work/build"
"$cmake" -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=None -DLUMINOSK_TESTS=OFF -DLUMINOSK_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games -DLUMINOSK_INSTALL_DATADIR=share/games/luminosk \
  >"$work/configure.log" 2>&1 || fail "configure: $(tail -n 20 "$work/configure.log")"
"$cmake" --build "$build" -j"$(nproc)" >"$work/build.log" 2>&1 || fail "build: $(tail -n 20 "$work/build.log")"
(cd "$build" && "$cpack" -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb="$(echo "$work"/package/luminosk_*.deb)"
[ -f "$deb" ] || fail "no package made: $(cat "$work/cpack.log")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = games ] || fail "section $(field Section)"
[ "$(field Recommends)" = libdecor-0-plugin-1-cairo ] || fail "recommends '$(field Recommends)'"
for needed in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libpng16-16 libfontconfig1 libc6 "fonts-unifont | fonts-dejavu-core"; do
  [[ "$(field Depends)" == *"$needed"* ]] || fail "the package does not depend on $needed: $(field Depends)"
done
echo "depends: $(field Depends)"

# lintian is the reviewer: no error. Its warnings and notes are shown.
lintian --display-info --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
grep -v "^running with root privileges" "$work/lintian.log" || echo "lintian: nothing to say"

# --- Installed, played from the menu, removed ------------------------------------------
dpkg_quietly -i "$deb" || fail "dpkg -i: $(cat "$work/dpkg.log")"
installed=1
for file in /usr/games/luminosk /usr/share/games/luminosk/Images/tile.png /usr/share/games/luminosk/Sounds/piano03.mp3 \
  /usr/share/applications/org.luminosk.luminosk.desktop /usr/share/metainfo/org.luminosk.luminosk.metainfo.xml \
  /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/luminosk.png \
  /usr/share/man/man6/luminosk.6.gz /usr/share/doc/luminosk/copyright /usr/share/doc/luminosk/changelog.gz; do
  [ -f "$file" ] || fail "not installed: $file"
done
[ "$(man -w luminosk)" = /usr/share/man/man6/luminosk.6.gz ] || fail "man finds $(man -w luminosk 2>&1)"

# The menu entry's command, as a desktop runs it: no field codes to expand.
read -r -a menu_command <<<"$(sed -n 's/^Exec=//p' /usr/share/applications/org.luminosk.luminosk.desktop)"
[ "${#menu_command[@]}" = 1 ] || fail "the menu entry's command has arguments: ${menu_command[*]}"
start_xvfb
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
mkdir "$HOME" "$work/menu"
start_watched_game "${menu_command[0]}" "$watch" "$work/menu"
saves="$XDG_DATA_HOME/luminosk"
clear_stage1 "$saves" /usr/share/games/luminosk/Images/stage_clear.png
kill -TERM "$game_pid"
wait_exit "$game_pid" "$patience"
[ "$exit_status" = 0 ] || fail "exit status $exit_status: $(cat "$work/game.err")"
save_is 01000000 "$saves" || fail "the save in $saves is $(save_of "$saves")"
[ -z "$(ls -A "$work/menu")" ] || fail "the game wrote where the menu started it: $(ls -A "$work/menu")"
echo "played from the menu entry; progress saved in $saves"

dpkg_quietly -r luminosk || fail "dpkg -r: $(cat "$work/dpkg.log")"
dpkg_quietly -P luminosk || fail "dpkg -P: $(cat "$work/dpkg.log")"
installed=0
for file in /usr/games/luminosk /usr/share/games/luminosk /usr/share/applications/org.luminosk.luminosk.desktop \
  /usr/libexec/luminosk /usr/share/doc/luminosk; do
  [ ! -e "$file" ] || fail "left behind after removal: $file"
done
echo "removed, and nothing left behind"
