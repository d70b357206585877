#!/usr/bin/env bash
# Runs the game for a while on a virtual X server and prints the CPU time it used as a
# share of one core: the loop should sleep between updates, not spin. The measurement starts
# after [wait] seconds (default 1); 12 leaves the loading screen behind, so it measures the
# main menu, whose moving backdrop is drawn every frame (goal: under 25% at 640 x 480).
# Usage: bench/idle_cpu.sh [path/to/hatchwarden] [seconds] [wait]
set -euo pipefail
exe=${1:-"$(dirname "$0")/../build/bin/hatchwarden"}
seconds=${2:-10}
wait_s=${3:-1}
[ -x "$exe" ] || { echo "no executable at $exe (build first)" >&2; exit 1; }
exe=$(readlink -f "$exe")

measure() {
  local dir
  dir=$(mktemp -d)
  (cd "$dir" && exec "$exe" >/dev/null 2>&1) &
  local pid=$!
  sleep "$wait_s"  # start-up (loading, window creation) is not part of the idle figure
  local t0 s0
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  s0=$(date +%s.%N)
  sleep "$seconds"
  local t1 s1
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  s1=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
  local hz
  hz=$(getconf CLK_TCK)
  awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" \
    'BEGIN { printf "idle CPU: %.1f%% of one core over %.1f s (goal: under 5%%)\n", 100 * (b - a) / hz / (s1 - s0), s1 - s0 }'
}

if [ -n "${DISPLAY:-}" ]; then
  measure
else
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$exe" "$seconds" "$wait_s"
fi
