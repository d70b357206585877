#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in a
# build folder of their own and runs each for the given number of seconds.
#
#   tools/fuzz.sh <seconds> [target...]     (every target when none is named)
#
# Each target keeps its corpus in <build>/fuzz/corpus/<target>/ (it grows from run to run)
# and writes what it finds (crash-*, leak-*, timeout-*, oom-*) to
# <build>/fuzz/findings/<target>/. Prints executions and findings per target; exits 1 if
# any target found something. VT_FUZZ_BUILD picks the build folder (default build-fuzz).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh <seconds> [target...]" >&2
  exit 2
fi
seconds=$1
shift
build=${VT_FUZZ_BUILD:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVT_FUZZ=ON -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j"${VT_FUZZ_JOBS:-2}" --target fuzz_all > "$build.build.log" 2>&1 ||
  { tail -50 "$build.build.log" >&2; exit 1; }
"$build/fuzz/fuzz_seeds" "$build/fuzz/seeds"

targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < "$build/fuzz/targets.txt"

status=0
for t in "${targets[@]}"; do
  corpus=$build/fuzz/corpus/$t
  findings=$build/fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  inputs=("$corpus")
  [ -d "$build/fuzz/seeds/$t" ] && inputs+=("$build/fuzz/seeds/$t")
  log=$build/fuzz/$t.log
  rc=0
  # -timeout: the largest image the loader accepts takes about 15 s to decode under the
  # sanitizers; a hang runs into it all the same.
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "${inputs[@]}" > "$log" 2>&1 || rc=$?
  execs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  found=$(find "$findings" -type f | wc -l)
  echo "$t: ${execs:-0} executions in ${seconds} s, $found findings"
  if [ "$found" -gt 0 ] || [ "$rc" -ne 0 ]; then
    status=1
    grep -m3 -E 'ERROR|SUMMARY|runtime error' "$log" | sed 's/^/  /' || true
  fi
done
exit $status
