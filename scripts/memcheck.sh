#!/usr/bin/env bash
# Runs valgrind's memcheck once over the host tool's road or over the test
# suite, in the plain build (valgrind cannot run the sanitizer builds):
#
#   scripts/memcheck.sh          # the road: complete every example report
#                                # and import the CSV stream table
#   scripts/memcheck.sh tests    # every test executable of the suite
#
# Needs valgrind (Debian package valgrind). Fails on any memory error and on
# any block definitely or indirectly lost; prints one line per run. The
# build directory is build (the plain configuration of scripts/test.sh),
# or $STPROP_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-road}
build=${STPROP_BUILD_DIR:-build}
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$build" -DSTPROP_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The tool is linked with jemalloc: valgrind puts its own allocator in
# jemalloc's place. nouserintercepts: tests that replace the global
# allocation functions keep their own (valgrind still sees every block
# through malloc and free).
somalloc=nouserintercepts
[ "$what" = road ] && somalloc='*jemalloc*'
memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full
          --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
          --soname-synonyms=somalloc=$somalloc --suppressions=scripts/memcheck.supp)
failed=0
run() {
  local label=$1
  shift
  if "${memcheck[@]}" --log-file="$out/log" "$@" >"$out/stdout" 2>&1; then
    echo "memcheck: $label: clean"
  else
    local rc=$?
    if [ "$rc" -eq 99 ] || [ -s "$out/log" ]; then
      echo "memcheck: $label: memory errors or leaks" >&2
      cat "$out/log" >&2
    else
      echo "memcheck: $label: failed with exit $rc" >&2
      tail -20 "$out/stdout" >&2
    fi
    failed=1
  fi
}

case "$what" in
  road)
    for report in examples/*.json; do
      run "complete $report" "$build/stprop" complete "$report" -o "$out/completed.json" --quiet \
        --no-table
    done
    run "import-table examples/tamrel-table.csv" "$build/stprop" import-table \
      examples/tamrel-table.csv --source TamrelTech -o "$out/imported.json"
    run "complete the imported table" "$build/stprop" complete "$out/imported.json" \
      -o "$out/imported-completed.json" --quiet --no-table
    ;;
  tests)
    for test in "$build"/tests/*_test; do
      [ -x "$test" ] || continue
      run "$(basename "$test")" "$test" --gtest_brief=1
    done
    ;;
  *)
    echo "usage: scripts/memcheck.sh [road|tests]" >&2
    exit 2
    ;;
esac
exit $failed
