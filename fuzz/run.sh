#!/usr/bin/env bash
# Runs the fuzz targets for as long as one likes:
#
#   fuzz/run.sh [SECONDS] [TARGET...]    (default 300 s each, every target)
#
# Configures and builds build-fuzz (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) when needed, then fuzzes each target from its
# seed corpus fuzz/corpus/TARGET, keeping what it finds in
# build-fuzz/fuzz/found/TARGET and any crashing input in
# build-fuzz/fuzz/crash/TARGET. With FUZZ_MERGE=1 the inputs that add
# coverage are merged into the seed corpus afterwards. Prints the executions
# and time of every run; exits 1 when a target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(store_json csv_table list_text units exports)
build=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DSTPROP_BUILD_FUZZ=ON \
    -DSTPROP_SANITIZE=ON -DSTPROP_BUILD_TESTS=OFF -DSTPROP_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target fuzz_all

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  found="$build/fuzz/found/$t"
  crash="$build/fuzz/crash/$t"
  log="$build/fuzz/run-$t.log"
  mkdir -p "$found" "$crash"
  start=$SECONDS
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$crash/" "$found" "fuzz/corpus/$t" >"$log" 2>&1; then
    status=ok
  else
    status="FAILED (input in $crash, log $log)"
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  echo "$t: ${runs:-?} executions in $((SECONDS - start)) s, $cov: $status"
  if [ "${FUZZ_MERGE:-0}" = 1 ] && [ "$status" = ok ]; then
    "$exe" -merge=1 "fuzz/corpus/$t" "$found" >/dev/null 2>&1
  fi
done
exit $failed
