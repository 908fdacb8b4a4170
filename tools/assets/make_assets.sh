#!/usr/bin/env bash
# Regenerates every picture and sound of the game (assets/Images, assets/Sounds,
# assets/icons, assets/icon.png) and prints the decoded length of each sound, so a change
# that breaks a file or its length shows at once. The output is the same on
# every run, so regenerating leaves git clean unless the generator changed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

missing=()
for tool in sox lame mpg123 soxi; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
# Pillow is Debian's python3-pil, which only the system interpreter sees.
/usr/bin/python3 -c 'import PIL' 2>/dev/null || missing+=("python3-pil")
if [ ${#missing[@]} -ne 0 ]; then
  echo "missing: ${missing[*]} (see tools/assets/README.md)" >&2
  exit 1
fi

/usr/bin/python3 "$here/make_images.py"
/usr/bin/python3 "$here/make_sounds.py"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for mp3 in "$root"/assets/Sounds/*.mp3; do
  # SDL_mixer takes a file for MP3 only when it opens with an ID3 tag or a frame sync.
  head3="$(head -c 3 "$mp3" | od -An -tx1 | tr -d ' ')"
  case "$head3" in
    494433* | ff[ef]*) ;;
    *) echo "$mp3: starts with neither ID3 nor a frame sync" >&2; exit 1 ;;
  esac
  mpg123 -q -w "$work/out.wav" "$mp3"
  printf '%-16s %8.3f s  %7d bytes\n' "$(basename "$mp3")" "$(soxi -D "$work/out.wav")" "$(stat -c %s "$mp3")"
done
