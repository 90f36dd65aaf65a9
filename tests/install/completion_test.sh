#!/usr/bin/env bash
# The bash completion, sourced into this shell and asked as bash asks it:
# subcommands, options, option values, export names and file names.
set -euo pipefail
build=${STPROP_BUILD_DIR:?}
src=${STPROP_SOURCE_DIR:?}
cd "$src"
PATH=$build:$PATH
source tools/completion/stprop.bash
failures=0
# expect "WORDS..." "EXPECTED COMPLETIONS": the cursor is on the last word.
expect() {
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _stprop
  local got="${COMPREPLY[*]}"
  if [[ $got != "$2" ]]; then
    echo "FAIL: \"$1\" completes to \"$got\", expected \"$2\"" >&2
    failures=$((failures + 1))
  fi
}
[[ $(complete -p stprop) == *"-F _stprop"* ]] || { echo "FAIL: no completion for stprop" >&2; exit 1; }
expect "stprop com" "complete"
expect "stprop i" "identify import-table"
expect "stprop --v" "--version"
expect "stprop complete --s" "--simulator --stream-check --streams --strict"
expect "stprop complete --in" "--in-place"
expect "stprop complete --stream-check " "vokel vokex"
expect "stprop complete --units " "us si metric as-stored"
expect "stprop query --simulator f" "fenwik"
expect "stprop complete examples/tamrel." "examples/tamrel.json"
expect "stprop call examples/tamrel.json st_prop_check_heat_stream_v" "st_prop_check_heat_stream_vokel"
expect "stprop call -o out.json examples/tamrel.json st_prop_remove" "st_prop_remove_comp"
expect "stprop call examples/tamrel.json st_prop_terminate_init examples/tamrel." "examples/tamrel.json"
((failures == 0)) || exit 1
echo "completion ok"
