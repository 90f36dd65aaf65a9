#!/usr/bin/env bash
# The examples' tables, CSV, results files and HTML reports in SI and US
# units against their blessed copies; the results files against the schema;
# every CSV value cell read back as a number.
set -euo pipefail
exec python3 "$STPROP_SOURCE_DIR/tests/tool/outputs_examples.py" "$STPROP_BUILD_DIR/stprop" \
  "$STPROP_SOURCE_DIR"
