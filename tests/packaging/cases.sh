#!/usr/bin/env bash
# What a packager and a distribution's reviewers check, without installing
# anything into the system:
#   cases.sh CASE BUILD_DIR CMAKE
# Exit 0 passed, 1 failed.
set -euo pipefail
case_name="$1"
build="$2"
cmake="$3"
game="$build/bin/luminosk"
packaging="$(cd "$(dirname "$0")/../../packaging" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/luminosk-packaging.XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The program's answers to its arguments. With no argument it goes on to
# start the game, which without a display stops with 255 and says why.
case_arguments() {
  # Patterns, so the brackets are escaped.
  local usage='usage: luminosk \[--help | --version\]'
  local cases=(
    # arguments;status;standard output;standard error (patterns)
    "--help;0;$usage*--version*LUMINOSK_SCALE*luminosk(6)*;"
    "--version;0;luminosk [0-9]*.[0-9]*;"
    "--verbose;2;;$usage"
    "-h;2;;$usage"
    "help;2;;$usage"
    "--help --version;2;;$usage"
    "--version x;2;;$usage"
    ";255;;luminosk: *display*"
  )
  local entry args status want_out want_err out err got
  mkdir -m 700 "$work/run"
  for entry in "${cases[@]}"; do
    IFS=';' read -r args status want_out want_err <<<"$entry"
    local argv=()
    read -r -a argv <<<"$args"
    got=0
    (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/run" "$game" "${argv[@]}" \
      >"$work/out" 2>"$work/err" </dev/null) || got=$?
    out="$(cat "$work/out")" err="$(cat "$work/err")"
    [ "$got" = "$status" ] || fail "'$args': status $got, wanted $status (stderr: $err)"
    # shellcheck disable=SC2053 # the wanted texts are patterns
    [[ "$out" == $want_out ]] || fail "'$args': standard output '$out', wanted '$want_out'"
    [[ "$err" == $want_err ]] || fail "'$args': standard error '$err', wanted '$want_err'"
    # Errors are one line, and answers come whole.
    [ "$(wc -l <"$work/err")" -le 1 ] || fail "'$args': more than one line on standard error"
    [ -z "$(ls -A "$work/run")" ] || [ "$status" = 255 ] || fail "'$args': the game took its lock"
  done
  [ "$("$game" --version)" = "luminosk $(sed -n 's/^project(luminosk VERSION \([0-9.]*\).*/\1/p' "$packaging/../CMakeLists.txt")" ] ||
    fail "--version does not give the project's version"
  echo "every argument answered as it should"
}

# The desktop entry, the metainfo and the manual as the build made them,
# through the validators Debian and the desktops use.
case_metadata() {
  local desktop="$build/packaging/org.luminosk.luminosk.desktop"
  local metainfo="$packaging/org.luminosk.luminosk.metainfo.xml"
  local manual="$build/packaging/luminosk.6"
  desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.log")"
  [ ! -s "$work/desktop.log" ] || fail "desktop-file-validate: $(cat "$work/desktop.log")"
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/metainfo.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/metainfo.log")"
  # The metainfo is found through the desktop entry's name, and names it.
  grep -q '<id>org.luminosk.luminosk</id>' "$metainfo" || fail "metainfo id is not the desktop entry's"
  grep -q '<launchable type="desktop-id">org.luminosk.luminosk.desktop</launchable>' "$metainfo" ||
    fail "metainfo does not launch the desktop entry"
  grep -q '^Icon=luminosk$' "$desktop" || fail "desktop entry names another icon"
  # man's own check of the page: any warning of groff's fails it.
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" >/dev/null 2>"$work/man.log" ||
    fail "man: $(cat "$work/man.log")"
  [ ! -s "$work/man.log" ] || fail "man warns: $(cat "$work/man.log")"
  [ "$(lexgrog "$manual")" = "$manual: \"luminosk - mirror puzzle game\"" ] || fail "lexgrog: $(lexgrog "$manual" 2>&1)"
  # The page names the data folder this build installs to.
  local datadir
  datadir="$(sed -n 's/^LUMINOSK_INSTALL_DATADIR:[A-Z]*=//p' "$build/CMakeCache.txt")"
  grep -qF "$datadir" "$manual" || fail "the manual does not name the data folder $datadir"
  echo "desktop entry, metainfo and manual pass their validators"
}

# The menu's script runs the game in the player's data folder, made when it
# is missing, whatever XDG_DATA_HOME holds. A stand-in game says where it
# ran and with what.
case_menu_start() {
  local prefix="$work/prefix"
  "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed: $(cat "$work/install.log")"
  local start
  start="$(sed -n 's/^Exec=//p' "$prefix/share/applications/org.luminosk.luminosk.desktop")"
  start="$prefix/${start#"$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")"/}"
  [ -x "$start" ] || fail "the menu's command $start is not installed"
  printf '#!/bin/sh\npwd\nprintf "%%s\\n" "$@"\n' >"$prefix/bin/luminosk"
  local home="$work/home"
  mkdir "$home" "$work/elsewhere"
  : >"$work/a-file"
  local cases=(
    # XDG_DATA_HOME (unset: -)|arguments|folder the game runs in|line on standard error (a pattern)
    "$work/data|| $work/data/luminosk|"
    "$work/data|x y| $work/data/luminosk|"                                  # again, the folder there already
    "-|| $home/.local/share/luminosk|"
    "|| $home/.local/share/luminosk|"
    "relative/data|| $home/.local/share/luminosk|"                          # ignored, as the rules say
    "$work/a-file|| $work/elsewhere|*luminosk: cannot use $work/a-file/luminosk; playing in $work/elsewhere"
  )
  local entry data args folder want_err out err
  for entry in "${cases[@]}"; do
    IFS='|' read -r data args folder want_err <<<"$entry"
    folder="${folder# }"
    local env_args=(-u XDG_DATA_HOME HOME="$home")
    [ "$data" = - ] || env_args+=(XDG_DATA_HOME="$data")
    local argv=()
    read -r -a argv <<<"$args"
    (cd "$work/elsewhere" && exec env "${env_args[@]}" "$start" "${argv[@]}" >"$work/out" 2>"$work/err") ||
      fail "XDG_DATA_HOME=$data: the menu's command failed: $(cat "$work/err")"
    out="$(cat "$work/out")" err="$(cat "$work/err")"
    [ "$(head -n1 <<<"$out")" = "$folder" ] || fail "XDG_DATA_HOME=$data: the game ran in $(head -n1 <<<"$out"), not $folder"
    [ "$(tail -n +2 <<<"$out")" = "$(printf '%s\n' "${argv[@]}" | sed '/^$/d')" ] ||
      fail "XDG_DATA_HOME=$data: the game was given '$(tail -n +2 <<<"$out" | tr '\n' ' ')', not '$args'"
    # shellcheck disable=SC2053
    [[ "$err" == $want_err ]] || fail "XDG_DATA_HOME=$data: standard error '$err', wanted '$want_err'"
  done
  # The folders made hold a player's progress: closed to others.
  [ "$(stat -c %a "$work/data/luminosk")" = 700 ] || fail "the data folder is open to others"
  [ "$(stat -c %a "$home/.local/share/luminosk")" = 700 ] || fail "the data folder is open to others"
  echo "the menu's command runs the game in the player's data folder"
}

"case_$case_name"
