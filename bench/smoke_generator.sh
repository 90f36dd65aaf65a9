#!/usr/bin/env bash
# The report generator at a tiny size: the same arguments give the same
# bytes, another seed another report, and every kind's report loads and
# completes in the host tool, with composition objects built for a kind
# that imports components.
#   smoke_generator.sh GENERATOR TOOL
set -euo pipefail
gen=$1
tool=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for kind in tamrel vokel quesna dalvor morkin zyk; do
  "$gen" "$kind" 20 7 "$dir/$kind.json" 2>/dev/null
  "$gen" "$kind" 20 7 "$dir/$kind-again.json" 2>/dev/null
  cmp "$dir/$kind.json" "$dir/$kind-again.json"
  "$tool" complete "$dir/$kind.json" -o "$dir/$kind.out.json" --quiet
done
"$gen" tamrel 20 8 "$dir/other.json" 2>/dev/null
if cmp -s "$dir/tamrel.json" "$dir/other.json"; then
  echo "seeds 7 and 8 gave the same report" >&2
  exit 1
fi
grep -q "Composition Temp Object" "$dir/tamrel.out.json"
