#!/usr/bin/env bash
# Load test of the score service on loopback with wrk: requests per second and p99 latency
# for valid score submissions and for reads of the board page, with SQLite and with
# PostgreSQL (a throwaway cluster from pg_virtualenv). Bounded in time: two runs of
# SCORES_LOAD_SECONDS (default 10) per store.
#   bench/scores_load.sh [build folder]       (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${SCORES_LOAD_SECONDS:-10}
connections=${SCORES_LOAD_CONNECTIONS:-32}

# PostgreSQL: run the whole script inside a throwaway cluster.
if [[ -z ${PGHOST:-} ]] && command -v pg_virtualenv >/dev/null; then
  exec pg_virtualenv -t "$0" "$@"
fi

cmake --build "$build" --target hatchwarden-scores scores_load_targets >/dev/null
tmp=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
"$build/bench/scores_load_targets" 20000 >"$tmp/targets.txt"

# wrk's output -> "req/s p99 non-2xx"
figures() {
  awk '/Requests\/sec/ {rps = $2} $1 == "99%" {p99 = $2}
       /Non-2xx/ {bad = $NF} END {printf "%10s %10s %8s\n", rps, p99, bad + 0}'
}

run() {  # store-name database
  : >"$tmp/out"
  "$build/bin/hatchwarden-scores" --listen 127.0.0.1:0 --database "$2" --rate 0 \
    --max-connections 1024 --per-address-connections 1024 >"$tmp/out" &
  pid=$!
  for _ in $(seq 100); do grep -q listening "$tmp/out" && break; sleep 0.1; done
  port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$tmp/out")
  [[ -n $port ]] || { echo "the service did not start ($1)" >&2; exit 1; }
  printf '%-11s %-12s' "$1" "submissions"
  timeout $((seconds + 30)) wrk -t2 -c"$connections" -d"${seconds}s" --latency \
    -s bench/scores_load.lua "http://127.0.0.1:$port" -- "$tmp/targets.txt" | figures
  printf '%-11s %-12s' "$1" "board page"
  timeout $((seconds + 30)) wrk -t2 -c"$connections" -d"${seconds}s" --latency \
    "http://127.0.0.1:$port/" | figures
  kill "$pid"
  wait "$pid" || true
  pid=
}

echo "wrk, $connections connections, 2 threads, ${seconds}s per run; service with 4 threads"
printf '%-11s %-12s %10s %10s %8s\n' store requests "req/s" p99 non-2xx
run sqlite "$tmp/scores.sqlite"
if [[ -n ${PGHOST:-} ]]; then
  run postgresql "pg:host=$PGHOST port=$PGPORT user=$PGUSER password=$PGPASSWORD dbname=$PGDATABASE"
else
  echo "postgresql: no server (install postgresql-common for pg_virtualenv)"
fi
