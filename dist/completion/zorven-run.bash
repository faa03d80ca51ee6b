# bash completion for zorven-run. The options, their argument words and the
# device names come from the program's own --help, so they always match the
# installed program.

_zorven_run_help() {
  if [[ -z ${_zorven_run_help_text-} ]]; then
    _zorven_run_help_text=$("${1:-zorven-run}" --help 2>/dev/null)
  fi
  printf '%s\n' "$_zorven_run_help_text"
}

# The argument words of an option ("FILE", "K DIR", ...), empty for a switch.
_zorven_run_argument() {
  _zorven_run_help "$1" | sed -n "s/^  $2 \\([A-Z][^ ]*\\( [A-Z][^ ]*\\)*\\) .*/\\1/p" | head -n 1
}

_zorven_run() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local program=${COMP_WORDS[0]}
  COMPREPLY=()
  # The word after an option that takes a value.
  local i argument="" position=0
  for ((i = COMP_CWORD - 1; i >= 1 && i >= COMP_CWORD - 2; i--)); do
    local word=${COMP_WORDS[i]}
    [[ $word == --* ]] || continue
    local args
    args=$(_zorven_run_argument "$program" "$word")
    [[ -n $args ]] || break
    local -a parts=($args)
    position=$((COMP_CWORD - i))
    if ((position <= ${#parts[@]})); then argument=${parts[position-1]}; fi
    break
  done
  case $argument in
    DEVICE)
      local list
      if [[ $prev == --expansion ]]; then
        list=$(_zorven_run_help "$program" | sed -n 's/^Expansion devices ([^)]*): //p')
      else
        list=$(_zorven_run_help "$program" | sed -n 's/^Port devices ([^)]*): //p')
      fi
      COMPREPLY=($(compgen -W "$list" -- "$cur"))
      return ;;
    FILE | FILE... | SCRIPT)
      [[ $prev == --fds-bios ]] && COMPREPLY=($(compgen -W builtin -- "$cur"))
      COMPREPLY+=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    DIR)
      COMPREPLY=($(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    "") ;;
    *) return ;;   # a number, an address, a name: nothing to offer
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_zorven_run_help "$program" | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p')" -- "$cur"))
    return
  fi
  # The game: images, archives and everything else a user may point at.
  COMPREPLY=($(compgen -f -- "$cur"))
  compopt -o filenames 2>/dev/null
}
complete -F _zorven_run zorven-run
