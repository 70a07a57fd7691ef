# Completes one command line in a real interactive zsh (on a pseudo
# terminal, through zpty) with the completion system started from FPATH-DIR
# (and the rest of zsh's own fpath), and prints every match the completion
# functions added, one per line.
#   zsh -f completion_zsh.zsh FPATH-DIR WORK-DIR LINE
# Run in WORK-DIR, with PATH as given. The matches are caught by a compadd
# that records the words it is given that match before it adds them (the
# calls that only ask which words match, with -O, -A or -D before the
# words, are let through).
zmodload zsh/zpty || exit 1
fpath_dir=$1 work=$2 line=$3
out=$work/.matches
rm -f $out

zpty -b shell zsh -f -i || exit 1
zpty -w shell "PS1='> '; cd ${(q)work}; fpath=(${(q)fpath_dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "compadd() {
  if (( \${\${@[1,\${@[(i)--]}-1]}[(I)-[OAD]]} )); then builtin compadd \"\$@\"; return; fi
  local -a caught; builtin compadd -O caught \"\$@\"
  (( \$#caught )) && print -rl -- \$caught >> ${(q)out}
  builtin compadd \"\$@\"
}"
# Waits until the shell has written MARK to the file of matches.
await() {
  integer waited=0
  while [[ ! -f $out ]] || ! grep -qxF -- $1 $out; do
    zpty -rt shell discard 2>/dev/null
    (( ++waited > 600 )) && { print -u2 "zsh did not get to $1: $line"; zpty -d shell; exit 1 }
    sleep 0.05
  done
}
# zle drops keys typed ahead of its prompt, so each step waits for the one
# before it.
zpty -w shell "print -r -- '<ready>' >> ${(q)out}"
await '<ready>'
# The line and a Tab; then the line is dropped and a mark written, which
# zle takes after the completion has ended.
zpty -w -n shell "$line"$'\t'
zpty -w -n shell $'\C-e\C-u'
zpty -w shell "print -r -- '<end>' >> ${(q)out}"
await '<end>'
zpty -w shell 'exit'
zpty -d shell
grep -vx -e '<ready>' -e '<end>' $out
exit 0
