# Bash completion for stprop: subcommands, their options, the values of
# options that take one of a fixed set, export names for `stprop call`, and
# file names elsewhere. Everything is read from the program's own --help
# (and `stprop call --list`), so the completion always matches the program.

# The option spellings of one --help text, one a line, with " VALUE" after
# those that take a value and " VALUE:{a,b}" when the value is one of a set.
_stprop_options() {
  local line spec name rest
  while IFS= read -r line; do
    [[ $line == "  -"* ]] || continue
    spec=${line#  }
    spec=${spec%%  *}
    name=${spec%% *}
    rest=
    [[ $spec == *" "* ]] && rest=${spec#* }
    local IFS=,
    for n in $name; do
      printf '%s %s\n' "$n" "$rest"
    done
  done <<<"$1"
}

_stprop() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local tool=${COMP_WORDS[0]} sub= i
  COMPREPLY=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) sub=${COMP_WORDS[i]}; break ;;
    esac
  done
  local help
  if [[ -z $sub ]]; then
    help=$("$tool" --help 2>/dev/null) || return 0
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$(_stprop_options "$help" | cut -d' ' -f1)" -- "$cur"))
    else
      local subs
      subs=$(awk '/^Subcommands:/ { on = 1; next } on && NF == 0 { on = 0 } on { print $1 }' <<<"$help")
      COMPREPLY=($(compgen -W "$subs" -- "$cur"))
    fi
    return 0
  fi
  help=$("$tool" "$sub" --help 2>/dev/null) || return 0
  local options
  options=$(_stprop_options "$help")
  # The value of the option before the cursor.
  local kind
  kind=$(awk -v o="$prev" '$1 == o { print $2 }' <<<"$options")
  if [[ -n $kind ]]; then
    if [[ $kind == *":{"*"}" ]]; then
      local set=${kind#*:\{}
      set=${set%\}}
      COMPREPLY=($(compgen -W "${set//,/ }" -- "$cur"))
    else
      COMPREPLY=($(compgen -f -- "$cur"))
    fi
    return 0
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(cut -d' ' -f1 <<<"$options")" -- "$cur"))
    return 0
  fi
  # Positionals: for `call`, the one after the store is the export.
  if [[ $sub == call ]]; then
    local positional=0 skip=
    for ((i = i + 1; i < COMP_CWORD; i++)); do
      if [[ -n $skip ]]; then skip=; continue; fi
      case ${COMP_WORDS[i]} in
        -*)
          [[ -n $(awk -v o="${COMP_WORDS[i]}" '$1 == o { print $2 }' <<<"$options") ]] && skip=1
          ;;
        *) positional=$((positional + 1)) ;;
      esac
    done
    if ((positional == 1)); then
      # Export names without an overload's parameters: the tool takes a
      # name alone when it is not overloaded.
      local names
      names=$("$tool" call --list 2>/dev/null | sed 's/[( ].*//' | sort -u)
      COMPREPLY=($(compgen -W "$names" -- "$cur"))
      return 0
    fi
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
  return 0
}
complete -o filenames -F _stprop stprop
