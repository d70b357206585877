#!/usr/bin/env bash
# Builds the game (installing what is missing first) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target hatchwarden -j "$(nproc)"
exec ./build/bin/hatchwarden "$@"
