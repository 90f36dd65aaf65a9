#!/usr/bin/env bash
# Reproduces every figure of bench/README.md in one run: builds Release in
# build-bench, generates the reports into a temporary directory, runs the
# benchmarks, and times the host tool beside its I/O floor, then prints the
# table of figures against their targets. Exits 1 when a target is missed
# or a figure could not be taken.
#
#   bench/run.sh           50k, 100k and 1M streams (tamrel and vokel) for the
#                          tool, best of three each; the road at 10k and 100k,
#                          best of five each side (about 15 minutes)
#   bench/run.sh --quick   2k and 20k streams for the tool, the road at 1k and
#                          10k (about a minute)
#
# Ratios are the results: each pair is measured in the same run, the
# tool's complete and its floor alternating. Absolute times depend on the
# machine. Every program runs under nice, so others on the machine keep
# their share.
set -euo pipefail

quick=0
[ "${1:-}" = "--quick" ] && quick=1

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
if [ ! -x /usr/bin/time ]; then
  echo "run.sh needs GNU time (/usr/bin/time): apt-get install time" >&2
  exit 2
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTPROP_BUILD_BENCH=ON >/dev/null
nice cmake --build "$build" -j "$jobs" --target stprop_tool stprop_gen_report stprop_road_bench \
  stprop_cache_reads stprop_hostlib_bench stprop_io_floor >/dev/null
# What the build wrote is on the disk before anything is timed.
sync

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bin="$build/bench"
tool="$build/stprop"
tool_kinds="tamrel vokel"
if [ $quick = 1 ]; then
  road_small=1000 road_large=10000
  tool_sizes="2000 20000"
  repeats=2
else
  road_small=10000 road_large=100000
  tool_sizes="50000 100000 1000000"
  repeats=3
fi

echo "== road against its replay, $road_small and $road_large streams" >&2
nice "$bin/stprop_road_bench" --sizes=$road_small,$road_large --benchmark_min_time=0 \
  --benchmark_repetitions=5 --benchmark_out="$tmp/road.json" --benchmark_out_format=json \
  >/dev/null

echo "== the slot-value cache in the property batch, $road_small streams" >&2
nice "$bin/stprop_cache_reads" --sizes=$road_small >"$tmp/cache.txt" || true

echo "== hostlib" >&2
nice "$bin/stprop_hostlib_bench" --sizes=$road_small --benchmark_out="$tmp/hostlib.json" \
  --benchmark_out_format=json >/dev/null

# kind size what seconds peak_kb report_bytes output_bytes, one line a run;
# what is complete (the tool) or floor (stprop_io_floor on the same files).
: >"$tmp/tool.tsv"
tool_runs() {  # kind size repeats
  local report="$tmp/$1-$2.json" out="$tmp/out.json" floor_out="$tmp/floor.json"
  nice "$bin/stprop_gen_report" "$1" "$2" 1 "$report" 2>/dev/null
  local bytes seconds peak floor
  bytes=$(stat -c %s "$report")
  # Each timed program writes a new file, on a file system with nothing of
  # an earlier step still being written or freed: the report's writeback is
  # over first, and the tool's output of the run before is removed (as the
  # floor's own is) and its freeing synced, so neither side pays for what
  # the other or the generator left.
  sync -f "$report"
  for _ in $(seq "$3"); do
    rm -f "$out"
    sync -f "$tmp"
    nice /usr/bin/time -f "%e %M" -o "$tmp/time.txt" \
      "$tool" complete "$report" -o "$out" --quiet --no-table
    read -r seconds peak <"$tmp/time.txt"
    echo "$1 $2 complete $seconds $peak $bytes $(stat -c %s "$out")" >>"$tmp/tool.tsv"
    floor=$(nice "$bin/stprop_io_floor" "$report" "$out" "$floor_out" | awk '{print $2}')
    echo "$1 $2 floor $floor 0 $bytes $(stat -c %s "$out")" >>"$tmp/tool.tsv"
    rm -f "$floor_out"
    sync -f "$tmp"
  done
  rm -f "$report" "$out"
}

for size in $tool_sizes; do
  runs=$repeats
  if [ "$size" -ge 1000000 ]; then
    # A 1M report is 1.7 to 2 GB: it is measured, as the sizes before are,
    # at its best of three (1M / 100k compares the same statistic at both
    # sizes), and only when the memory and the disk it will take are there
    # with a quarter to spare, scaled by 11 from the largest figures at the
    # size before; otherwise its figures are not measured. Memory: the
    # larger of complete's peak and the floor's, which holds the input and
    # the completed report whole. Disk: the report, the completed report
    # and the floor's copy of it.
    available_kb=$(awk '/MemAvailable/ {print $2}' /proc/meminfo)
    need_kb=$(awk '$3 == "complete" {if ($5 > m) m = $5; f = ($6 + $7) / 1024; if (f > m) m = f}
      END {print int(m * 11 * 1.25)}' "$tmp/tool.tsv")
    [ "$need_kb" -gt 0 ] || need_kb=$((16 * 1024 * 1024))
    disk_kb=$(df -Pk "$tmp" | awk 'NR == 2 {print $4}')
    disk_need_kb=$(awk '$3 == "complete" {f = ($6 + 2 * $7) / 1024; if (f > m) m = f}
      END {print int(m * 11 * 1.25)}' "$tmp/tool.tsv")
    [ "$disk_need_kb" -gt 0 ] || disk_need_kb=$((16 * 1024 * 1024))
    if [ "$available_kb" -lt "$need_kb" ] || [ "$disk_kb" -lt "$disk_need_kb" ]; then
      echo "== host tool, $size streams: skipped, $((available_kb / 1024)) MB of memory" \
        "available, about $((need_kb / 1024)) MB needed; $((disk_kb / 1024)) MB of disk" \
        "free, about $((disk_need_kb / 1024)) MB needed" >&2
      continue
    fi
  fi
  for kind in $tool_kinds; do
    echo "== host tool and its I/O floor, $kind $size streams" >&2
    tool_runs "$kind" "$size" "$runs"
  done
done

# The raw measurements stay in the build tree, so the table can be made
# again (bench/summarize.py) without running everything once more.
mkdir -p "$build/last-run"
cp "$tmp/road.json" "$tmp/hostlib.json" "$tmp/tool.tsv" "$tmp/cache.txt" "$build/last-run/"
status=0
python3 "$root/bench/summarize.py" --road-small $road_small --road-large $road_large \
  --tool-sizes "$tool_sizes" --tool-kinds "$tool_kinds" \
  --road "$tmp/road.json" --hostlib "$tmp/hostlib.json" --tool "$tmp/tool.tsv" \
  --cache "$tmp/cache.txt" || status=$?
echo
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%d)"
exit $status
