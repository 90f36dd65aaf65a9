#!/usr/bin/env bash
# The main job on a bundled example: installs missing Debian packages (as
# root), configures and builds on first use, then completes the example
# report and prints its stream table. JOBS=N sets the build parallelism
# (default: the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/.."
example=${1:-examples/tamrel.json}
shift || true
scripts/deps.sh
source scripts/steps.sh
if [ ! -f build/CMakeCache.txt ]; then
  step build/logs/configure.log "configuring build" cmake -S . -B build
fi
step build/logs/build.log "building the tool with $jobs jobs" \
  cmake --build build -j "$jobs" --target stprop_tool
mkdir -p build/completed
name=$(basename "$example" .json)
build/stprop complete "$example" -o "build/completed/$name.json" "$@"
