#!/usr/bin/env bash
# The README prints the table of required and optional inputs per
# simulator kind exactly as `stprop slots` does.
set -euo pipefail
table=$("$STPROP_BUILD_DIR/stprop" slots)
readme=$(<"$STPROP_SOURCE_DIR/README.md")
if [[ $readme != *"$table"* ]]; then
  echo "FAIL: README.md's slots table differs from the output of 'stprop slots'" >&2
  exit 1
fi
echo "slots table ok"
