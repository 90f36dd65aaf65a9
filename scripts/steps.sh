# Shared by the scripts: build parallelism and quiet, visible build steps.
#   JOBS   parallel jobs for building and testing (default: the machine's cores)
# Sourced, not run.

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a positive whole number, not \"$jobs\"" >&2
  exit 2
fi

# Copies its input to LOG and, on a terminal, shows a build's percentage on
# one line.
_step_reader() {
  local log=$1 tty=$2 line
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ -n $tty && $line =~ ^\[\ *([0-9]+)%\] ]]; then
      printf '\r  %s%%' "${BASH_REMATCH[1]}" >&2
    fi
  done
  return 0
}

# step LOG TITLE COMMAND...: runs COMMAND with its output kept in LOG,
# showing TITLE and a build's progress. On failure shows the command's own
# errors (or the end of its output) and where the whole output is, and
# returns the command's status.
step() {
  local log=$1 title=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  : >"$log"
  local tty=
  [ -t 2 ] && tty=1
  printf '%s\n' "$title" >&2
  local errexit=
  [[ $- == *e* ]] && errexit=1
  set +e
  "$@" 2>&1 | _step_reader "$log" "$tty"
  local status=${PIPESTATUS[0]}
  [ -z "$errexit" ] || set -e
  [ -z "$tty" ] || printf '\r\033[K' >&2
  if [ "$status" -ne 0 ]; then
    echo "failed (exit $status): $*" >&2
    if grep -qE 'error|Error|FAILED|\*\*\*' "$log"; then
      grep -E -B2 -A10 'error|Error|FAILED|\*\*\*' "$log" | head -n 200 >&2
    else
      tail -n 60 "$log" >&2
    fi
    echo "whole output: $log" >&2
  fi
  return "$status"
}
