# What zsh's completion offers for a command line, one match a line after "=":
#   zsh -f complete.zsh FOLDER 'tarrow-cli --home DIR in'
# An interactive zsh in a pseudo-terminal loads the completion system with the completions of FOLDER, is
# handed the line and a Tab, and prints every match added; it ends once the completion is done.
zmodload zsh/zpty || exit 2
zpty shell zsh -f -i
zpty -w shell "PS1=''; fpath=('$1' \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell 'compadd() {
    if [[ ${@[(I)-[OAD]]} -gt 0 ]]; then builtin compadd "$@"; return; fi
    local -a found; builtin compadd -O found "$@"; print -rl -- "" ${(@)found/#/=}; builtin compadd "$@"; }'
zpty -w shell 'comppostfuncs=(exit); bindkey "^I" complete-word'
zpty -w -n shell "$2"$'\t'
local line
while zpty -r shell line; do
    [[ $line == '='* ]] && print -r -- ${${line%$'\n'}%$'\r'}
done
exit 0
