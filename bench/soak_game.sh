#!/usr/bin/env bash
# Soak of the real game: the executable on a virtual X server of its own, driven by key
# presses round menu -> difficulty -> game -> pause -> game over -> menu -> options -> name
# entry -> menu for the given minutes, with the score service running where the game sends
# (the build's SCORE_SERVICE) and receiving its sends. After every round, back at the menu,
# it samples the game's resident memory, heap in use (the bytes the allocator has handed out
# and not had back, from bench/soak_heap_probe.cpp preloaded into the game; -1 under the
# sanitizers' allocators), threads (the probe's one included) and descriptors, and prints
# the samples and their slope after the warm-up.
#
#   bench/soak_game.sh BUILD_DIR [minutes] [--check]
#
# --check: exit 1 when a round leaves the game with more threads or descriptors than it
# had at the menu before the first, when the game ends early or not with status 0 (a
# sanitizer build's report), or when the service got no score. Needs xvfb, xdotool and python3.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [minutes] [--check]" >&2
  exit 2
fi
build=$(readlink -f "$1")
minutes=${2:-1}
check=${3-}

if [ -z "${HW_SOAK_INNER-}" ]; then
  HW_SOAK_INNER=1 exec xvfb-run -a -n $((100 + RANDOM % 800)) \
    -s "-screen 0 640x480x24 -noreset" "$0" "$build" "$minutes" $check
fi

exe=$build/bin/hatchwarden
service=$(sed -n 's/^SCORE_SERVICE:STRING=//p' "$build/CMakeCache.txt")
port=${service##*:}
work=$(mktemp -d)
game= scores=
cleanup() {
  for p in $game $scores; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "soak: $*" >&2
  [ -f "$work/game.log" ] && tail -20 "$work/game.log" | sed 's/^/  game: /' >&2
  [ -f "$work/scores.log" ] && tail -20 "$work/scores.log" | sed 's/^/  service: /' >&2
  exit 1
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
listening && fail "something already listens on 127.0.0.1:$port"
"$build/bin/hatchwarden-scores" --listen "127.0.0.1:$port" --database "$work/scores.sqlite" \
  >"$work/scores.log" 2>&1 &
scores=$!
for _ in $(seq 100); do listening && break; sleep 0.1; done
listening || fail "the score service did not start"

# The heap in use comes from a probe in the game; a sanitizer build has an allocator of its
# own, which the probe cannot read.
probe=$build/bench/libsoak_heap_probe.so
preload=
if [ -f "$probe" ] && ! grep -qE '^VT_(ASAN|TSAN):BOOL=ON' "$build/CMakeCache.txt"; then
  mkfifo "$work/heap" "$work/heap.out"
  preload=$probe
fi

cd "$work"
LD_PRELOAD=$preload SOAK_HEAP_PROBE=${preload:+$work/heap} ALSOFT_DRIVERS=null \
  LIBGL_ALWAYS_SOFTWARE=1 "$exe" >"$work/game.log" 2>&1 &
game=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Hatchwarden$' | head -n 1) ||
  fail "no game window"
xdotool windowfocus --sync "$win" || true

# Held for several ticks, so the game sees each key even on a busy machine.
press() {
  for k in "$@"; do
    xdotool keydown "$k"
    sleep 0.2
    xdotool keyup "$k"
    sleep 0.2
  done
}
alive() { kill -0 "$game" 2>/dev/null || fail "the game ended"; }

t0=$(date +%s.%N)
sample() {  # minutes rss heap threads fds
  local now rss heap threads fds
  now=$(date +%s.%N)
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$game/status")
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$game/status")
  fds=$(find "/proc/$game/fd" -mindepth 1 -maxdepth 1 | wc -l)
  heap=
  [ -n "$preload" ] &&
    heap=$(timeout 5 sh -c 'echo >"$1" && cat "$1.out"' _ "$work/heap" 2>/dev/null)
  echo "$(awk -v a="$t0" -v b="$now" 'BEGIN {printf "%.2f", (b - a) / 60}') $rss ${heap:--1} $threads $fds"
}
# More threads or descriptors than at the start? (Fewer is fine: the start may still have
# had the tune's decode running.)
more() {  # more SAMPLE
  local a b sa sb
  read -r _ _ _ a b <<<"$1"
  read -r _ _ _ sa sb <<<"$start"
  [ "$a" -gt "$sa" ] || [ "$b" -gt "$sb" ]
}
# Pending work (a send's completions) may take a moment: wait until the counts are back,
# five seconds at most.
settle() {
  local s
  for _ in $(seq 25); do
    s=$(sample)
    [ -z "${start-}" ] && break
    more "$s" || break
    sleep 0.2
  done
  echo "$s"
}

sleep 1.5
press space  # fire ends loading after its first second
sleep 5
alive
samples=$work/samples
start=
start=$(settle)
echo "$start" >"$samples"
printf '%6s %8s %9s %9s %7s %4s\n' sample minutes rss_kb heap_kb threads fds
printf '%6d %8s %9s %9s %7s %4s\n' 0 $start

status=0
round=0
end=$(awk -v a="$t0" -v m="$minutes" 'BEGIN {printf "%d", a + m * 60}')
while [ "$(date +%s)" -lt "$end" ]; do
  difficulty=$((round % 3))
  press Up Up Up Up Up          # the main list's first row, "Start Game"
  press Return
  sleep 0.8
  press Up Up Up
  for _ in $(seq "$difficulty"); do press Down; done
  press Return
  sleep 1
  alive
  # A few seconds of play: moving and firing.
  xdotool keydown z
  for k in Left Up Right Down Left; do
    xdotool keydown "$k"
    sleep 0.6
    xdotool keyup "$k"
  done
  xdotool keyup z
  press Escape                  # the pause menu
  sleep 0.6
  if [ $((round % 2)) -eq 1 ]; then
    press Escape                # on again, and back to the pause menu
    sleep 0.6
    press Escape
    sleep 0.6
  fi
  press Up Return               # its quit button: the game over, then the menu
  sleep 3
  alive
  press Escape                  # from the difficulty list back to the main list
  sleep 0.6
  press Down Down Return        # "Options"
  sleep 1
  press Down Down Escape
  sleep 0.5
  press Up Return               # "Name - ..."
  sleep 0.8
  press Up Right Up Up
  press v                       # finish
  sleep 1
  alive
  round=$((round + 1))
  s=$(settle)
  echo "$s" >>"$samples"
  printf '%6d %8s %9s %9s %7s %4s\n' "$round" $s
  if more "$s"; then
    echo "round $round left the game with threads and fds $(echo "$s" | cut -d' ' -f4-5)" \
      "(start: $(echo "$start" | cut -d' ' -f4-5))"
    [ "$check" = --check ] && status=1
  fi
done

# Warm-up: the first minute, or the first third of a shorter run.
awk -v m="$minutes" -v rounds="$round" '
  BEGIN { warm = m / 3 < 1 ? m / 3 : 1 }
  NR == 1 { first = $0 }
  { last = $0 }
  $1 >= warm {
    n++; sx += $1; sxx += $1 * $1; sr += $2; sxr += $1 * $2; sh += $3; sxh += $1 * $3
  }
  END {
    d = n * sxx - sx * sx
    rs = (n < 2 || d == 0) ? 0 : (n * sxr - sx * sr) / d
    hs = (n < 2 || d == 0) ? 0 : (n * sxh - sx * sh) / d
    printf "%d rounds in %.2f min\n", rounds, $1
    printf "slope after %.2f min over %d samples: rss %+.2f KB/min, heap %+.2f KB/min\n", warm, n, rs, hs
    split(first, a, " "); split(last, b, " ")
    printf "start: rss %d KB, heap %d KB, %d threads, %d fds; end: rss %d KB, heap %d KB, %d threads, %d fds\n", a[2], a[3], a[4], a[5], b[2], b[3], b[4], b[5]
  }' "$samples"

# What the service kept: one row per player and difficulty played.
rows=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from scores").fetchone()[0])' "$work/scores.sqlite" 2>/dev/null || echo 0)
echo "score service: $rows scores kept"
if [ "$rows" -eq 0 ]; then
  echo "the score service received no score"
  [ "$check" = --check ] && status=1
fi
press F4  # quits at once; in a sanitizer build, a report at exit changes its status
for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
code=0
wait "$game" || code=$?
game=
if [ "$code" -ne 0 ]; then
  echo "the game ended with status $code"
  grep -m5 -E 'ERROR|SUMMARY|runtime error' "$work/game.log" || true
  [ "$check" = --check ] && status=1
fi
exit $status
