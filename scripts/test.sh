#!/usr/bin/env bash
# Installs what is missing, builds a release tree and a debug tree with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test in both;
# then the transcoder's tests under ThreadSanitizer.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" build test || exit 1

jobs="$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

status=0
run_tree() {
  local name="$1"; shift
  local tree="$root/build/$name"
  echo "=== $name build"
  cmake -S "$root" -B "$tree" -G Ninja "$@" > "$tree.configure.log" 2>&1 \
    || { cat "$tree.configure.log"; status=1; return; }
  cmake --build "$tree" -j "$jobs" || { status=1; return; }
  echo "=== $name tests"
  ctest --test-dir "$tree" -j "$jobs" --output-on-failure --timeout 600 || status=1
}

# The transcoder encodes on a thread of its own, and the multiplexer's writer
# thread writes from its input buffers: their tests also run under
# ThreadSanitizer, in a tree that builds only them.
run_thread_tree() {
  local tree="$root/build/tsan"
  echo "=== tsan build"
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVP_SANITIZE_THREAD=ON -DVP_BUILD_BENCHMARKS=OFF \
    > "$tree.configure.log" 2>&1 || { cat "$tree.configure.log"; status=1; return; }
  cmake --build "$tree" -j "$jobs" --target transcoder_tests multiplexer_thread_tests || { status=1; return; }
  echo "=== tsan tests"
  TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/sanitizers/tsan_suppressions.txt" \
    ctest --test-dir "$tree" -L 'transcoder|multiplexer_threads' -j "$jobs" --output-on-failure --timeout 600 || status=1
}

mkdir -p "$root/build"
run_tree release -DCMAKE_BUILD_TYPE=Release
run_tree sanitize -DCMAKE_BUILD_TYPE=Debug -DVP_SANITIZE=ON -DVP_BUILD_BENCHMARKS=OFF
run_thread_tree

if [ $status -eq 0 ]; then echo "All tests passed in both builds."; else echo "Some tests FAILED."; fi
exit $status
