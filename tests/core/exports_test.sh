#!/usr/bin/env bash
# The module's export table, checked on the built library:
#   - it exports only names of the intended list (tests/data/exports.txt):
#     no internal routine, no host-library or standard-library symbol;
#   - every name of that list is there with its linkage: plain names
#     unmangled, C++ names with the exact signature.
# The list holds one name a line: C names plain, C++ names demangled.
set -u

module="${STPROP_MODULE:?STPROP_MODULE must name the built module}"
source_dir="${STPROP_SOURCE_DIR:?STPROP_SOURCE_DIR must name the source tree}"
intended="$source_dir/tests/data/exports.txt"
required="$intended"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for f in "$module" "$intended"; do
  [[ -r "$f" ]] || { echo "cannot read $f" >&2; exit 1; }
done

# Raw dynamic symbols the module defines (any version suffix dropped).
raw=$(nm -D --defined-only "$module" | awk 'NF >= 3 { sub(/@.*/, "", $3); print $3 }' | sort -u)
if [[ -z "$raw" ]]; then
  echo "no defined dynamic symbols in $module" >&2
  exit 1
fi

declare -A intended_set=()
while IFS= read -r line; do
  [[ -z "$line" ]] && continue
  [[ -n "${intended_set[$line]+x}" ]] && fail "intended list names \"$line\" twice"
  intended_set["$line"]=1
done <"$intended"

# Exported names by linkage: plain (C) names, and demangled C++ signatures.
declare -A plain_set=() cxx_set=()
while IFS= read -r sym; do
  if [[ "$sym" == _Z* ]]; then
    demangled=$(printf '%s\n' "$sym" | c++filt)
    cxx_set["$demangled"]=1
    if [[ "$demangled" != *"("* || -z "${intended_set[$demangled]+x}" ]]; then
      fail "exported but not intended: $demangled ($sym)"
    fi
  else
    plain_set["$sym"]=1
    if [[ "$sym" == *"("* || -z "${intended_set[$sym]+x}" ]]; then
      fail "exported but not intended: $sym"
    fi
  fi
done <<<"$raw"

while IFS= read -r line; do
  [[ -z "$line" ]] && continue
  if [[ "$line" == *"("* ]]; then
    [[ -n "${cxx_set[$line]+x}" ]] || fail "missing C++ export: $line"
  else
    [[ -n "${plain_set[$line]+x}" ]] || fail "missing C export (or exported mangled): $line"
  fi
done <"$required"

if ((failures > 0)); then
  echo "$failures export-table problem(s) in $module" >&2
  exit 1
fi
echo "export table: $(wc -l <<<"$raw") symbols, all intended, none missing"
