#!/usr/bin/env bash
# Builds everything (installing what is missing first) and runs every test under a virtual
# X server, with OpenAL on its null output.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Each step's time, wall and CPU (the CPU over the cores is its time on an idle machine).
step() {  # step NAME COMMAND...
  local TIMEFORMAT="step $1: %R s wall, %U s user, %S s sys"
  shift
  time "$@"
}
step build cmake --build build -j "$(nproc)"
# The sanitizer builds (tools/sanitize.sh), before any test runs: timing-sensitive tests
# then never share the cores with a compiler.
if [ $# -eq 0 ]; then
  step sanitize-build ./tools/sanitize.sh build
fi
export ALSOFT_DRIVERS=null
# -noreset: the server otherwise resets whenever its last client leaves and drops the
# connections that arrive meanwhile, which tests opening windows one after another hit.
# Mesa's software rasteriser: the same pixels on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
# The libFuzzer targets, each for 10 seconds (VT_FUZZ_SECONDS), in a build of their own (clang with
# AddressSanitizer and UndefinedBehaviorSanitizer); a finding fails the run. Skipped when
# ctest is given a selection.
if [ $# -eq 0 ]; then
  step fuzz ./tools/fuzz.sh "${VT_FUZZ_SECONDS:-10}"
fi
# The score service's tests need a real PostgreSQL server: pg_virtualenv makes a throwaway
# cluster for this run (as root it runs the server as the postgres user) and drops it
# after; its connection string reaches the tests in HATCHWARDEN_TEST_PG.
export HATCHWARDEN_REQUIRE_PG=1
pg='host=$PGHOST port=$PGPORT user=$PGUSER password=$PGPASSWORD dbname=$PGDATABASE'
exec pg_virtualenv -t sh -c "export HATCHWARDEN_TEST_PG=\"$pg\"; exec \"\$@\"" test.sh \
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ./tools/run-tests.sh "$@"
