#!/usr/bin/env bash
# Runs the sprite benchmark of our renderer and, when it was built, the same scene drawn by
# another 2-D library, one after the other on the same (virtual, if none) X server.
#   bench/render_compare.sh [build dir, default build] [seconds per case]
set -euo pipefail
build="${1:-build}"
seconds="${2:-1.5}"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$build" "$seconds"
fi
export LIBGL_ALWAYS_SOFTWARE=1
"$build/bench/render_bench" "$seconds"
if [ -x "$build/bench/render_sfml" ]; then
  echo
  "$build/bench/render_sfml" "$seconds"
fi
