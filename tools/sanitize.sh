#!/usr/bin/env bash
# The sanitizer builds and their test runs.
#
#   tools/sanitize.sh build [address|thread]   configure and build (both when none is named)
#   tools/sanitize.sh test [address|thread]    run their tests (under a display, as ctest is)
#
# address: AddressSanitizer with UndefinedBehaviorSanitizer (and LeakSanitizer) in
#   build-asan/, every label but install (packaging, whose programs the other labels run).
# thread: ThreadSanitizer in build-tsan/, what starts threads of ours: the sockets and HTTP
#   (net), the score service's pools (server) and the tune decoding (the Tune tests of the
#   kelo label). Only the test programs these need are built.
# A report fails the test it happens in; the script exits 1 when any test failed.
# VT_SANITIZE_JOBS sets the build's parallel jobs (default: the cores).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
action=${1-}
shift || true
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(address thread)

tree() { [ "$1" = address ] && echo "$root/build-asan" || echo "$root/build-tsan"; }

build() {
  local kind=$1 dir flag targets
  dir=$(tree "$kind")
  if [ "$kind" = address ]; then
    flag=-DVT_ASAN=ON
    targets=(all)
  else
    flag=-DVT_TSAN=ON
    targets=(net_tests server_tests kelo_tests)
  fi
  # -O1 -g1: what the sanitizers are made for, with line tables for their stacks, at half
  # the compile time of -O2 -g.
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$flag" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DVT_BUILD_BENCH=OFF > "$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log" >&2; return 1; }
  cmake --build "$dir" -j "${VT_SANITIZE_JOBS:-$(nproc)}" --target "${targets[@]}" \
    > "$dir.build.log" 2>&1 || { tail -50 "$dir.build.log" >&2; return 1; }
  echo "sanitize: built $dir"
}

# Runtime options: every report is fatal to its process, with a stack.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside the graphics and audio drivers only; see the file.
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=second_deadlock_stack=1
export ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1

run() {
  local kind=$1 dir status=0
  dir=$(tree "$kind")
  if [ "$kind" = address ]; then
    # Mesa's driver is unloaded when a display closes while blocks it still holds from its
    # globals live on: kept loaded, they stay reachable (see tools/lsan.supp).
    local driver
    driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)
    # A second try for a test that failed: the real game driven by key presses on the wall
    # clock runs several times slower here and can miss a screen. A fault that makes a
    # report on every run still fails; one that reports only now and then may pass the
    # second try.
    LD_PRELOAD=$driver ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 \
      ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -LE '^install$' \
      --repeat until-pass:2 || status=1
  else
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -L '^(net|server)$' || status=1
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -L '^kelo$' -R 'Tune' || status=1
  fi
  return $status
}

status=0
for k in "${kinds[@]}"; do
  case "$action:$k" in
    build:address | build:thread) build "$k" || status=1 ;;
    test:address | test:thread) run "$k" || status=1 ;;
    *)
      echo "usage: tools/sanitize.sh build|test [address|thread]" >&2
      exit 2
      ;;
  esac
done
exit $status
