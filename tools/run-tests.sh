#!/usr/bin/env bash
# test.sh's test runs, under its virtual X server and throwaway PostgreSQL: ctest on build/
# with the given ctest options; given none, also the sanitizer runs (tools/sanitize.sh) and
# one minute of each soak (bench/soak_play, bench/soak_game.sh). Goes on after a failure
# and exits 1 if anything failed; prints each step's time.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
step() {  # step NAME COMMAND...
  local name=$1 TIMEFORMAT="step $1: %R s wall, %U s user, %S s sys"
  shift
  time "$@" || { status=1; echo "FAILED: $name"; }
}

step ctest ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
if [ $# -eq 0 ]; then
  step sanitize-address tools/sanitize.sh test address
  step sanitize-thread tools/sanitize.sh test thread
  step soak-play build/bench/soak_play 1 --check
  step soak-game bench/soak_game.sh build 1 --check
fi
exit $status
