#!/usr/bin/env bash
# The HTML report of every example, opened in headless Chromium: no console
# errors, every stream and quantity in the table, a mark per stream in each
# plot, a screenshot of the right size that is not blank.
set -euo pipefail
exec python3 "$STPROP_SOURCE_DIR/tests/tool/html_browser.py" "$STPROP_BUILD_DIR/stprop" \
  "$STPROP_SOURCE_DIR/examples"
