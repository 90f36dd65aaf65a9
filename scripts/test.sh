#!/usr/bin/env bash
# The test command: installs missing Debian packages (as root), configures,
# builds and runs every test. `scripts/test.sh asan` does the same in the
# AddressSanitizer + UndefinedBehaviorSanitizer configuration. JOBS=N sets
# the parallelism (default: the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-default}
scripts/deps.sh
case "$config" in
  default) build=build; flags=() ;;
  asan) build=build-asan; flags=(-DSTPROP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  *) echo "usage: scripts/test.sh [default|asan]" >&2; exit 2 ;;
esac
source scripts/steps.sh
step "$build/logs/configure.log" "configuring $build ($config)" cmake -S . -B "$build" "${flags[@]}"
step "$build/logs/build.log" "building $build with $jobs jobs" cmake --build "$build" -j "$jobs"
echo "testing with $jobs jobs" >&2
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
