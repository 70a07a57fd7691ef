#!/bin/sh
# The shell completions, installed by `cmake --install` into a temporary
# prefix and found there as bash-completion and zsh find them (the prefix's
# share/bash-completion/completions through XDG_DATA_DIRS, its
# share/zsh/site-functions in fpath), then asked to complete options and
# file names in a folder of the test's own.
#   completion_test.sh BUILD-DIR SOURCE-DIR
# Exits with 77 (skipped) when bash-completion or zsh is missing.
set -u
build=$1 source_dir=$2
bash_completion=/usr/share/bash-completion/bash_completion
[ -f "$bash_completion" ] || { echo "bash-completion is not installed: skipped"; exit 77; }
command -v zsh >/dev/null || { echo "zsh is not installed: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dosutils-completion.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
mkdir -p "$work/home" "$work/data/sub" "$work/fake"
for f in CUST.NTX names.ntx ORDERS.CDX notes.txt -x.txt; do : > "$work/data/$f"; done
# Nothing of the user's own is read: a home of the test's, and the
# system's folders after the prefix's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$prefix/share:/usr/share"
export PATH="$prefix/bin:$PATH"

# The matches of bash for the command line given, completed at its end:
# bash-completion loads the completion as it does at a first Tab, by the
# command's name, and its function is called as `complete -F` calls it.
bash_complete() {
  (cd "$work/data" && bash --norc --noprofile -c '
    . "$0" || exit 1
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    __load_completion "${COMP_WORDS[0]}" || { echo "no completion found for $1" >&2; exit 1; }
    # As bash looks: the completion of the command word, else of its last part.
    registered=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null || complete -p "${COMP_WORDS[0]##*/}") || exit 1
    function=${registered#*-F }; function=${function%% *}
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$1 COMP_POINT=${#1}
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' "$bash_completion" "$1")
}
# The matches of zsh for the command line given, completed at its end.
zsh_complete() {
  zsh -f "$source_dir/tests/completion_zsh.zsh" "$prefix/share/zsh/site-functions" "$work/data" "$1"
}

fails=0
# check SHELL LINE "OFFERED ..." "NOT OFFERED ..."
check() {
  shell=$1 line=$2 offered=$3 not_offered=$4
  got=$(${shell}_complete "$line")
  for want in $offered; do
    printf '%s\n' "$got" | grep -qxF -- "$want" || {
      echo "FAIL: $shell, '$line': $want not offered; offered:" $got; fails=1; }
  done
  for unwanted in $not_offered; do
    if printf '%s\n' "$got" | grep -qxF -- "$unwanted"; then
      echo "FAIL: $shell, '$line': $unwanted offered; offered:" $got; fails=1
    fi
  done
}

# A keylist whose --help names other options: the completion offers those.
cat > "$work/fake/keylist" <<'EOF'
#!/bin/sh
[ "$1" = --help ] && echo 'Usage: keylist [-z|--zap] [--codepage=CP] [pattern ...]'
EOF
chmod +x "$work/fake/keylist"

for shell in bash zsh; do
  # Options, as each program's --help names them.
  check $shell "keylist -" "--long -l --json --keys --all -a --recursive -r --help -h --version" "-A"
  check $shell "keylist --r" "--recursive" "--long"
  check $shell "keylist --l" "--long" "--json -l"
  check $shell "setmark -" "--list -l --system --help --version -A -H -R -S" "--long"
  check $shell "setmark --s" "--system" "--list"
  check $shell "setmark --r" "--recursive" "--system"
  check $shell "setmark +" "+A +H +R +S" ""
  check $shell "keylist /" "/P" ""
  check $shell "$work/fake/keylist -" "--zap -z --codepage= --help" "--long"
  # File names for patterns: index files (and folders) for keylist, any
  # file for setmark; after "--" a word that starts with "-" is a file.
  check $shell "keylist " "CUST.NTX names.ntx ORDERS.CDX sub" "notes.txt -x.txt"
  check $shell "keylist C" "CUST.NTX" "notes.txt"
  check $shell "setmark n" "names.ntx notes.txt" ""
  check $shell "setmark -- -" "-x.txt" "--list"
done
[ $fails = 0 ] && echo "bash and zsh complete options and file names"
exit $fails
