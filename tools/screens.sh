#!/usr/bin/env bash
# Walks the real game through every screen with key presses on a virtual X server of its
# own (640 x 480, the window's size) and keeps one screenshot per screen.
#
#   tools/screens.sh GAME_EXE OUT_DIR [--no-data]
#
# Loading, the warning, the main menu, the difficulty list, a game, the pause menu, the
# game over of a game quit from it, the options, the credits, name entry, and the "Quit"
# row. Each step checks that the game still runs and that the screen changed; the last that
# the game ended with status 0. OUT_DIR receives NN-name.png per screen and the state file
# the game wrote (.vantixstate). With --no-data the executable runs from a copy beside an
# empty data folder: no font, images or sounds.
# Needs xvfb, xdotool and imagemagick. Exits non-zero naming the step that failed.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 GAME_EXE OUT_DIR [--no-data]" >&2
  exit 2
fi
exe=$(readlink -f "$1")
mkdir -p "$2"
out=$(cd "$2" && pwd)
nodata=${3-}

if [ -z "${HW_SCREENS_INNER-}" ]; then
  # A random first server number: walks started together then rarely race for one display.
  HW_SCREENS_INNER=1 exec xvfb-run -a -n $((100 + RANDOM % 800)) \
    -s "-screen 0 640x480x24 -noreset" "$0" "$exe" "$out" $nodata
fi

work=$(mktemp -d)
game=
cleanup() {
  if [ -n "$game" ] && kill -0 "$game" 2>/dev/null; then kill "$game" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
rm -f "$out"/*.png "$out/.vantixstate" "$out/game.log"

if [ "$nodata" = "--no-data" ]; then
  mkdir -p "$work/bin/data"
  cp "$exe" "$work/bin/"
  exe=$work/bin/$(basename "$exe")
fi

fail() {
  echo "screens: $*" >&2
  [ -f "$out/game.log" ] && sed 's/^/  game: /' "$out/game.log" >&2
  exit 1
}

cd "$work"  # the state file lands here
ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 "$exe" >"$out/game.log" 2>&1 &
game=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Hatchwarden$' | head -n 1) ||
  fail "no game window"
xdotool windowfocus --sync "$win" || true

# A key held for several update ticks, so the game's per-tick reading sees it down even
# when the machine is busy.
press() {
  for k in "$@"; do
    xdotool keydown "$k"
    sleep 0.25
    xdotool keyup "$k"
    sleep 0.25
  done
}

last=
shot() {  # shot NAME: the game still runs, and its screen differs from the last one taken
  local file=$out/$1.png
  kill -0 "$game" 2>/dev/null || fail "the game ended before $1"
  import -window root "$file" || fail "no screenshot for $1"
  local sum
  sum=$(md5sum <"$file")
  [ "$sum" != "$last" ] || fail "$1 shows the same picture as the screen before"
  last=$sum
  echo "screens: $1"
}

# The colour of the screen's top-left corner: the loading screen's is (180, 160, 120).
corner() { import -window root -crop 1x1+2+2 -depth 8 txt:- 2>/dev/null | tail -n 1 | grep -o '#[0-9A-F]\{6\}'; }
loading=#B4A078

sleep 0.45
shot 01-loading            # the logo's tiles falling into place
sleep 1.2
shot 02-warning            # after tick 60: the epilepsy warning, "Press Fire"
[ "$(corner)" = "$loading" ] || fail "not on the loading screen"
press space                # fire ends loading (after tick 60; by itself at tick 601)
for _ in $(seq 120); do
  [ "$(corner)" != "$loading" ] && break
  sleep 0.1
done
[ "$(corner)" != "$loading" ] || fail "loading did not end"
sleep 2.5
shot 03-menu               # backdrop slid in, the main list
press Return               # "Start Game"
sleep 1.2
shot 04-difficulty         # the difficulty list and the scoreboard
press Down Up              # Normal stays highlighted
press Return
sleep 2
shot 05-game               # a game under way
press Escape
sleep 1.2
shot 06-pause              # the pause menu and its toy
press Up Return            # the quit button
sleep 0.9
shot 07-game-over          # "Quit" "Game"
for _ in $(seq 100); do    # back at the menu: the score is recorded and saved
  [ -f "$work/.vantixstate" ] && break
  sleep 0.1
done
[ -f "$work/.vantixstate" ] || fail "no state file after the finished game"
sleep 0.5
cp "$work/.vantixstate" "$out/.vantixstate"
press Escape               # from the difficulty list back to the main list
sleep 0.8
press Down Down Return     # "Options"
sleep 1.5
shot 08-options
press Down Down Escape     # the back key leaves
sleep 0.5
press Down Return          # "Credits"
sleep 2.5
shot 09-credits
press Escape
sleep 0.5
press Up Up Return         # "Name - ..."
sleep 0.8
press Up Right Up Up
sleep 0.5
shot 10-name-entry
press v                    # finish
sleep 0.5
shot 11-menu-named
press Down Down Down Return  # "Quit"
for _ in $(seq 50); do
  kill -0 "$game" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$game" 2>/dev/null && fail "the game did not end on Quit"
status=0
wait "$game" || status=$?
game=
[ "$status" -eq 0 ] || fail "the game ended with status $status"
echo "screens: quit with status 0"
