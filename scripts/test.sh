#!/usr/bin/env bash
# The test command: installs missing Debian packages (as root), configures,
# builds and runs every test. `scripts/test.sh asan` does the same in the
# AddressSanitizer + UndefinedBehaviorSanitizer configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-default}
scripts/deps.sh
case "$config" in
  default) build=build; flags=() ;;
  asan) build=build-asan; flags=(-DSTPROP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  *) echo "usage: scripts/test.sh [default|asan]" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
