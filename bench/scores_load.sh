#!/usr/bin/env bash
# Load test of the score service on loopback with wrk, each figure beside the limit it is
# measured against, in the same run:
# - score submissions/s and p99 with group commit, against the single-commit limit: one
#   synced commit per score on the same disk through the same store code
#   (build/bench/scores_commit_limit), and against the service itself with one commit per
#   score (--batch-max 1) under the same load;
# - board page reads/s, against a keep-alive baseline server on the same HTTP front end
#   with the same threads, answering a page of the same size at once
#   (build/bench/scores_baseline).
# With SQLite and with PostgreSQL (a throwaway cluster from pg_virtualenv). Bounded in
# time: SCORES_LOAD_SECONDS (default 10) per run, about eight runs.
#   bench/scores_load.sh [build folder]       (default: build)
# SCORES_LOAD_BEFORE=path/to/an/older/hatchwarden-scores adds its submission figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${SCORES_LOAD_SECONDS:-10}
connections=${SCORES_LOAD_CONNECTIONS:-32}
before=${SCORES_LOAD_BEFORE:-}

# PostgreSQL: run the whole script inside a throwaway cluster.
if [[ -z ${PGHOST:-} ]] && command -v pg_virtualenv >/dev/null; then
  # fsync on, as a real server has it: pg_virtualenv turns it off by default.
  exec pg_virtualenv -o fsync=on -t "$0" "$@"
fi

cmake --build "$build" --target hatchwarden-scores scores_load_targets scores_commit_limit \
  scores_baseline >/dev/null
tmp=$(mktemp -d "${SCORES_LOAD_TMP:-${TMPDIR:-/tmp}}/scores-load.XXXXXX")
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [[ -n ${spid:-} ]] && kill "$spid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
"$build/bench/scores_load_targets" 200000 >"$tmp/targets.txt"

# wrk's output -> "req/s p99 non-2xx" (p99 in ms)
figures() {
  awk '/Requests\/sec/ {rps = $2}
       $1 == "99%" {v = $2; ms = v + 0; if (v ~ /us$/) ms /= 1000; else if (v ~ /[^m]s$/) ms *= 1000
                    p99 = ms}
       /Non-2xx/ {bad = $NF} END {printf "%.0f %.1f %d\n", rps, p99, bad + 0}'
}

wrk_run() {  # url [lua args...]
  local url=$1
  shift
  if [[ $# -gt 0 ]]; then
    timeout $((seconds + 30)) wrk -t2 -c"$connections" -d"${seconds}s" --latency \
      -s bench/scores_load.lua "$url" -- "$@" | figures
  else
    timeout $((seconds + 30)) wrk -t2 -c"$connections" -d"${seconds}s" --latency "$url" | figures
  fi
}

start() {  # executable args...
  : >"$tmp/out"
  "$@" >"$tmp/out" &
  pid=$!
  for _ in $(seq 100); do grep -q listening "$tmp/out" && break; sleep 0.1; done
  port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$tmp/out")
  [[ -n $port ]] || { echo "$1 did not start" >&2; exit 1; }
}

stop() {
  kill "$pid"
  wait "$pid" || true
  pid=
}
spid=

best() {  # "rps p99 bad" "rps p99 bad" -> the one with more requests/s
  if [[ $1 == 0 ]] || awk -v a="${1%% *}" -v b="${2%% *}" 'BEGIN {exit !(b > a)}'; then
    echo "$2"
  else
    echo "$1"
  fi
}

row() {  # store what "rps p99 bad" against-what against-rps
  read -r rps p99 bad <<<"$3"
  local ratio=""
  [[ -n ${5:-} ]] && ratio=$(awk -v a="$rps" -v b="$5" 'BEGIN {printf "%.2f", a / b}')
  printf '%-11s %-38s %9s %9s %7s   %-22s %s\n' "$1" "$2" "$rps" "$p99" "$bad" "${4:-}" "$ratio"
}

service() {  # executable database [options...]
  start "$1" --listen 127.0.0.1:0 --database "$2" --rate 0 --max-connections 1024 \
    --per-address-connections 1024 "${@:3}"
}

run() {  # store-name database
  local name=$1 db=$2 limit single keep each top
  limit=$("$build/bench/scores_commit_limit" "$db" "$seconds" 2>"$tmp/limit" | awk '{print $2}')
  row "$name" "one sync a score: scores_commit_limit" "$limit - 0" "$(sed 's/^[^:]*: //' "$tmp/limit")"
  # The service itself, same load, one commit (so one sync) per score.
  service "$build/bin/hatchwarden-scores" "$db" --per-prefix-connections 1024 --batch-max 1 \
    --batch-window 0
  single=$(wrk_run "http://127.0.0.1:$port" "$tmp/targets.txt")
  stop
  row "$name" "one sync a score: --batch-max 1" "$single"
  # The single-commit limit: the higher of the two.
  top=$(awk -v a="$limit" -v b="${single%% *}" 'BEGIN {print (a > b ? a : b)}')
  service "$build/bin/hatchwarden-scores" "$db" --per-prefix-connections 1024
  keep=$(wrk_run "http://127.0.0.1:$port" "$tmp/targets.txt")
  each=$(wrk_run "http://127.0.0.1:$port" "$tmp/targets.txt" close)
  row "$name" "submissions, keep-alive" "$keep" "x single-commit limit" "$top"
  row "$name" "submissions, a connection each" "$each" "x single-commit limit" "$top"
  # The board page against the baseline, both listening at once, measured in turn twice;
  # the better run of each counts (this machine's speed drifts between runs).
  local size page=0 base=0 uncached sport bpid
  size=$(curl -s "http://127.0.0.1:$port/" | wc -c)
  sport=$port
  spid=$pid
  start "$build/bench/scores_baseline" 0 "$size" 4
  bpid=$pid
  local bport=$port
  for _ in 1 2; do
    page=$(best "$page" "$(wrk_run "http://127.0.0.1:$sport/")")
    base=$(best "$base" "$(wrk_run "http://127.0.0.1:$bport/")")
  done
  kill "$bpid" "$spid"
  wait "$bpid" "$spid" || true
  pid=
  spid=
  service "$build/bin/hatchwarden-scores" "$db" --per-prefix-connections 1024 --page-cache 0
  uncached=$(wrk_run "http://127.0.0.1:$port/")
  stop
  row "$name" "keep-alive baseline ($size B page)" "$base"
  row "$name" "board page" "$page" "x baseline" "${base%% *}"
  row "$name" "board page, --page-cache 0" "$uncached" "x baseline" "${base%% *}"
  if [[ -n $before ]]; then
    local bdb=$db
    [[ $db == pg:* ]] || bdb=$db.before
    service "$before" "$bdb"
    row "$name" "before: submissions" "$(wrk_run "http://127.0.0.1:$port" "$tmp/targets.txt")" \
      "x single-commit limit" "$top"
    row "$name" "before: board page" "$(wrk_run "http://127.0.0.1:$port/")" "x baseline" "${base%% *}"
    stop
  fi
}

echo "wrk, $connections connections, 2 threads, ${seconds}s per run; service with 4 threads,"
echo "batch window 1 ms; database in $(df -P "$tmp" | awk 'NR == 2 {print $1}')"
printf '%-11s %-38s %9s %9s %7s   %-22s %s\n' store requests "req/s" "p99 ms" non-2xx "ratio" ""
run sqlite "$tmp/scores.sqlite"
if [[ -n ${PGHOST:-} ]]; then
  run postgresql "pg:host=$PGHOST port=$PGPORT user=$PGUSER password=$PGPASSWORD dbname=$PGDATABASE"
else
  echo "postgresql: no server (install postgresql-common for pg_virtualenv)"
fi
