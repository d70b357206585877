#!/usr/bin/env bash
# Connection flood against the score service, on loopback only: N silent connections from
# M addresses across 127.0.0.0/8, reopened whenever cut, while probes from another
# address send the game's ordinary request (build/bench/scores_flood). Bounded in time:
# SCORES_FLOOD_SECONDS (default 20) per run, four runs.
#   bench/scores_flood.sh [build folder]       (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${SCORES_FLOOD_SECONDS:-20}
probes=${SCORES_FLOOD_PROBES:-10}

cmake --build "$build" --target hatchwarden-scores scores_flood >/dev/null
tmp=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

run() {  # connections addresses [service options...]
  local n=$1 m=$2
  shift 2
  : >"$tmp/out"
  "$build/bin/hatchwarden-scores" --listen 127.0.0.1:0 --database "$tmp/scores.sqlite" "$@" \
    >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  for _ in $(seq 100); do grep -q listening "$tmp/out" && break; sleep 0.1; done
  port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$tmp/out")
  [[ -n $port ]] || { echo "the service did not start" >&2; cat "$tmp/err" >&2; exit 1; }
  echo "service options: ${*:-(defaults)}"
  timeout $((seconds + 30)) "$build/bench/scores_flood" "$port" "$n" "$m" "$seconds" "$probes"
  curl -s --max-time 5 "http://127.0.0.1:$port/metrics" |
    awk '/^hatchwarden_scores_connections_shed_total/ && $2 > 0 {
           sub(/hatchwarden_scores_connections_shed_total/, ""); s = s " " $1 "=" $2 }
         END { print "  shed by the service:" (s == "" ? " none" : s) }'
  kill "$pid"
  wait "$pid" || true
  pid=
  rm -f "$tmp"/scores.sqlite*
}

echo "flood: ${seconds}s per run, $probes probes from 127.99.0.1; service on 127.0.0.1"
run 600 20
run 3000 100
# A budget smaller than the flood: the oldest connections without a request head are shed
# to admit new ones.
run 600 20 --max-connections 512
run 3000 100 --max-connections 2048
