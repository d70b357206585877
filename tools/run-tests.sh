#!/usr/bin/env bash
# test.sh's test runs, under its virtual X server and throwaway PostgreSQL: ctest on build/
# with the given ctest options; given none, also the sanitizer runs (tools/sanitize.sh) and
# one minute of each soak (bench/soak_play, bench/soak_game.sh). Goes on after a failure
# and exits 1 if anything failed; prints each step's time.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
# Everything the steps print is kept here too, for the closing count of ctest's summaries.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
step() {  # step NAME COMMAND...
  local name=$1 TIMEFORMAT="step $1: %R s wall, %U s user, %S s sys" rc
  shift
  time { "$@" 2>&1 | tee -a "$log"; rc=${PIPESTATUS[0]}; }
  [ "$rc" -eq 0 ] || { status=1; echo "FAILED: $name"; }
}

step ctest ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
if [ $# -eq 0 ]; then
  step sanitize-address tools/sanitize.sh test address
  step sanitize-thread tools/sanitize.sh test thread
  step soak-play build/bench/soak_play 1 --check
  step soak-game bench/soak_game.sh build 1 --check
fi
# One closing line over every ctest run above (normal and sanitizer trees).
grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" |
  awk '{ for (i = 1; i <= NF; i++) if ($i == "out" && $(i + 1) == "of") { t += $(i + 2); f += $(i - 3) } }
       END { printf "tests: %d passed, %d failed\n", t - f, f }'
exit $status
