#!/usr/bin/env bash
# The embedding example: loading the module with dlopen and calling it by
# name on one stream of each of two reports, it writes what the tool writes
# on that stream (the tool's completed report, printed the example's way),
# and it refuses a stream the report does not have.
set -euo pipefail
build=${STPROP_BUILD_DIR:?}
module=${STPROP_MODULE:?}
src=${STPROP_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
example=$build/examples/host/stprop_host_example
cd "$src"
for case in "tamrel FEED tamrel" "dalvor D2 dalvor"; do
  read -r report stream kind <<<"$case"
  "$example" "$module" "examples/$report.json" "$stream" >"$work/example.txt" ||
    fail "the example failed on $report $stream"
  head -n 1 "$work/example.txt" | grep -q "^simulator $kind (code [0-9]), stream $stream, phase " ||
    fail "the example's first line: $(head -n 1 "$work/example.txt")"
  "$build/stprop" complete "examples/$report.json" -q --no-table -o "$work/tool.json"
  python3 - "$work/tool.json" "$stream" >"$work/tool.txt" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
stream = sys.argv[2]
files = {f["path"]: f for f in doc["files"]}
def show(path, cls):
    obj = next(o for o in files[path]["objects"] if o["class"] == cls and o["name"] == stream)
    print(f"{path} {cls}:{stream}")
    for slot, v in sorted(obj["slots"].items()):
        if "number" in v:
            print(f"  {slot:<36} {'%.6g' % v['number']} {v.get('units', '')}")
        elif "list" in v:
            items = ", ".join(f'"{i}"' for i in v["list"])
            print(f"  {slot:<36} [{items}]")
        else:
            print(f"  {slot:<36} {v['text']}")
for path, f in files.items():
    if any(o["class"] == 705 and o["name"] == stream for o in f["objects"]):
        show(path, 705)
for path, f in files.items():
    if any(o["class"] == 3005 and o["name"] == stream for o in f["objects"]):
        show(path, 3005)
PY
  tail -n +2 "$work/example.txt" | grep -v '^message: ' >"$work/example-slots.txt"
  diff -u "$work/tool.txt" "$work/example-slots.txt" >&2 ||
    fail "the example and the tool disagree on $report $stream"
done
if "$example" "$module" examples/tamrel.json "NO SUCH STREAM" >/dev/null 2>"$work/err"; then
  fail "the example accepted a stream the report does not have"
fi
grep -q "no stream NO SUCH STREAM" "$work/err" || fail "the example's refusal: $(cat "$work/err")"
echo "host example ok"
