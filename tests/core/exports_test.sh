#!/usr/bin/env bash
# The module's export table, checked on the built library:
#   - it exports only names of the intended list (tests/data/exports.txt):
#     no internal routine, no host-library or standard-library symbol;
#   - every name of that list is there with its linkage: plain names
#     unmangled, C++ names with the exact signature;
#   - the export table has one row per name, under the module's symbol.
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

# The export table (include/stprop_exports.h), which the tool's call, the
# fuzz driver and the embedding example are built from: one row per name of
# the list, each with the module's own symbol for it.
if [[ -n "${STPROP_EXPORT_TABLE:-}" ]]; then
  table=$("$STPROP_EXPORT_TABLE") || fail "the export table is inconsistent"
  declare -A table_names=() table_symbols=()
  while IFS=$'\t' read -r symbol name _kinds _result; do
    [[ -n "${table_names[$name]+x}" ]] && fail "the table names \"$name\" twice"
    table_names["$name"]=1
    table_symbols["$symbol"]=1
    [[ -n "${intended_set[$name]+x}" ]] || fail "the table names \"$name\", not in the list"
    if [[ "$symbol" == _Z* ]]; then
      demangled=$(printf '%s\n' "$symbol" | c++filt)
      [[ "$demangled" == "$name" ]] || fail "table symbol $symbol is $demangled, not $name"
    else
      [[ "$symbol" == "$name" ]] || fail "table symbol $symbol of the C export $name"
    fi
    grep -qxF -- "$symbol" <<<"$raw" || fail "table symbol $symbol ($name) is not exported"
  done <<<"$table"
  while IFS= read -r line; do
    [[ -z "$line" || -n "${table_names[$line]+x}" ]] || fail "the table has no row for $line"
  done <<<"$(cat "$intended")"
  [[ ${#table_symbols[@]} -eq $(wc -l <<<"$raw") ]] ||
    fail "the table has ${#table_symbols[@]} symbols, the module exports $(wc -l <<<"$raw")"
else
  fail "STPROP_EXPORT_TABLE must name the export table program"
fi

if ((failures > 0)); then
  echo "$failures export-table problem(s) in $module" >&2
  exit 1
fi
echo "export table: $(wc -l <<<"$raw") symbols, all intended, none missing"
