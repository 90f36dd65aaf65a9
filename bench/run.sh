#!/usr/bin/env bash
# Reproduces every figure of bench/README.md in one run: builds Release in
# build-bench, generates the reports into a temporary directory, runs the
# benchmarks and the host tool side by side, and prints the table of
# ratios against their targets.
#
#   bench/run.sh           the full run: 10k and 100k streams, 1M for the tool
#                          when the machine has the memory (about 15 minutes)
#   bench/run.sh --quick   1k and 10k streams, no 1M (a minute or two)
#
# Ratios are the results: every pair is measured in the same run, and the
# tool's two runs alternate. Absolute times depend on the machine.
set -euo pipefail

quick=0
[ "${1:-}" = "--quick" ] && quick=1

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -x /usr/bin/time ]; then
  echo "run.sh needs GNU time (/usr/bin/time): apt-get install time" >&2
  exit 2
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTPROP_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target stprop_tool stprop_gen_report stprop_road_bench \
  stprop_cache_reads stprop_hostlib_bench >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bin="$build/bench"
tool="$build/stprop"
kinds="tamrel vokel quesna dalvor morkin zyk"
if [ $quick = 1 ]; then small=1000; large=10000; else small=10000; large=100000; fi
huge=1000000

echo "== road against its replay, $small and $large streams" >&2
"$bin/stprop_road_bench" --sizes=$small,$large --benchmark_min_time=0 \
  --benchmark_repetitions=3 --benchmark_out="$tmp/road.json" --benchmark_out_format=json \
  >/dev/null

echo "== the slot-value cache in the property batch, $small streams" >&2
"$bin/stprop_cache_reads" --sizes=$small >"$tmp/cache.txt" || true

echo "== hostlib" >&2
"$bin/stprop_hostlib_bench" --sizes=$small --benchmark_out="$tmp/hostlib.json" \
  --benchmark_out_format=json >/dev/null

# One timed run of the tool: wall seconds and peak resident kilobytes.
tool_run() {  # report, mode (run|no-run), output
  local flags=(complete "$1" -o "$3" --quiet --no-table)
  [ "$2" = no-run ] && flags+=(--no-run)
  /usr/bin/time -f "%e %M" -o "$tmp/time.txt" "$tool" "${flags[@]}"
  cat "$tmp/time.txt"
}

# kind size mode seconds peak_kb report_bytes output_bytes, one line a run
: >"$tmp/tool.tsv"
tool_pairs() {  # kind size pairs
  local report="$tmp/$1-$2.json"
  "$bin/stprop_gen_report" "$1" "$2" 1 "$report" 2>/dev/null
  local bytes
  bytes=$(stat -c %s "$report")
  for _ in $(seq "$3"); do
    for mode in no-run run; do
      read -r seconds peak < <(tool_run "$report" $mode "$tmp/out.json")
      echo "$1 $2 $mode $seconds $peak $bytes $(stat -c %s "$tmp/out.json")" >>"$tmp/tool.tsv"
    done
  done
  rm -f "$report" "$tmp/out.json"
}

echo "== host tool, $large streams of every kind" >&2
for kind in $kinds; do tool_pairs "$kind" $large 2; done
echo "== host tool, $small streams (tamrel)" >&2
tool_pairs tamrel $small 3
if [ $quick = 0 ]; then
  # The 1M report is about 1.7 GB and the completed run needs about nine
  # times that: run it only when the memory is there.
  available_kb=$(awk '/MemAvailable/ {print $2}' /proc/meminfo)
  if [ "$available_kb" -gt $((18 * 1024 * 1024)) ]; then
    echo "== host tool, $huge streams (tamrel)" >&2
    tool_pairs tamrel $huge 1
  else
    echo "== host tool, $huge streams: skipped, $((available_kb / 1024)) MB available" >&2
  fi
fi

python3 "$root/bench/summarize.py" --small $small --large $large --huge $huge \
  --road "$tmp/road.json" --hostlib "$tmp/hostlib.json" --tool "$tmp/tool.tsv" \
  --cache "$tmp/cache.txt"
echo
echo "machine: $(nproc) cores, $(date -u +%Y-%m-%d)"
