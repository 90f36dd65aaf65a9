#!/usr/bin/env bash
# The main job on a bundled example: installs missing Debian packages (as
# root), configures and builds on first use, then completes the example
# report and prints its stream table.
set -euo pipefail
cd "$(dirname "$0")/.."
example=${1:-examples/tamrel.json}
shift || true
scripts/deps.sh
if [ ! -x build/stprop ]; then
  cmake -S . -B build >/dev/null
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake --build build -j "$jobs" --target stprop_tool >/dev/null
mkdir -p build/completed
name=$(basename "$example" .json)
build/stprop complete "$example" -o "build/completed/$name.json" "$@"
