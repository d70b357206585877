#!/usr/bin/env bash
# Builds the game and its score service (installing what is missing first) and starts the
# game. When the game sends its scores to this machine and nothing listens there yet, the
# score service runs beside it for as long as the game does, keeping its boards in
# ./hatchwarden-scores.sqlite next to the saved profile. The game's exit status is ours.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target hatchwarden hatchwarden-scores -j "$(nproc)"

service=$(sed -n 's/^SCORE_SERVICE:STRING=//p' build/CMakeCache.txt)
host=${service%:*}
port=${service##*:}
listening() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }
scores_pid=
if [[ $host == 127.0.0.1 || $host == localhost ]] && ! listening; then
  ./build/bin/hatchwarden-scores --listen "127.0.0.1:$port" \
    --database ./hatchwarden-scores.sqlite >/dev/null &
  scores_pid=$!
  trap 'kill "$scores_pid" 2>/dev/null || true' EXIT
  # The game sends once as it starts: give the service a moment to listen.
  for _ in $(seq 50); do listening && break; sleep 0.1; done
fi

status=0
./build/bin/hatchwarden "$@" || status=$?
if [[ -n $scores_pid ]]; then
  kill "$scores_pid" 2>/dev/null || true
  wait "$scores_pid" 2>/dev/null || true
fi
exit "$status"
