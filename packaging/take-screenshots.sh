#!/usr/bin/env bash
# Takes the metainfo's screenshots from a real build: the game full screen on a 1280 x 720
# virtual X server, walked with key presses, each picture captured from the screen.
#
#   packaging/take-screenshots.sh [BUILD_DIR]     (default: build; needs xvfb, xdotool and
#                                                   imagemagick)
# Writes packaging/screenshots/menu.png, difficulty.png and game.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=$here/screenshots
mkdir -p "$out"

if [ -z "${HW_SHOTS_INNER-}" ]; then
  HW_SHOTS_INNER=1 exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" "$0" "$build"
fi

work=$(mktemp -d)
trap 'kill "$game" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"  # the profile of this run lands here and goes with it
ALSOFT_DRIVERS=null "$build/bin/hatchwarden" >/dev/null 2>&1 &
game=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name Hatchwarden | head -n 1)
xdotool windowfocus --sync "$win"
# Held, then released, long enough for the game's updates to see it.
key() { for k in "$@"; do xdotool keydown "$k"; sleep 0.3; xdotool keyup "$k"; sleep 0.3; done; }
shot() { import -window root "$out/$1"; }

sleep 1.5
key F11          # full screen
sleep 1.5
key space        # ends the loading screen once the warning shows
sleep 4          # the menu panels slide in
shot menu.png

key Return       # "Start Game": the difficulty list beside the score board
sleep 3
shot difficulty.png

key Return       # the first difficulty
sleep 1
# Steer round the ring while firing, long enough for the cuddlers to come in.
xdotool keydown z
for k in Left Up Right Down Left Up; do
  xdotool keydown "$k"; sleep 1.6; xdotool keyup "$k"
done
shot game.png
xdotool keyup z
