#!/bin/sh
# Builds the Debian package from a configured build folder, checks it with
# lintian, installs it with apt-get, runs what it installed, and removes it
# again. Needs root, and lintian, bash-completion and zsh.
set -eu
build=${1:-build}
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/dosutils_*.deb | head -n 1)
[ -f "$deb" ] || fail "cpack made no .deb"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package names no dependencies"
# lintian: no error and no warning (its informational tags are shown too).
command -v lintian >/dev/null || fail "lintian is not installed"
lintian --display-info --fail-on error,warning "$deb" || fail "lintian found errors or warnings in $deb"
[ "$(dpkg-parsechangelog -l "$(dirname "$0")/changelog" -S Version)" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "packaging/changelog's last version is not the package's"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$(realpath "$deb")" >/dev/null
[ "$(keylist --version | tr -d '\r')" = "keylist $(dpkg-deb -f "$deb" Version)" ] || fail "installed keylist --version"
setmark --help | grep -q '^Usage: setmark' || fail "installed setmark --help"
# Names that differ only in the case of a letter beyond ASCII are one name
# to the installed keylist: ICU's folding, linked in from its archive (or,
# where the host has none, named as a dependency), is there.
fold_dir=$(mktemp -d "${TMPDIR:-/tmp}/dosutils-check-fold-XXXXXX")
cp "$(dirname "$0")/../tests/data/index/CUST.NTX" "$fold_dir/ÄRGER.NTX"
(cd "$fold_dir" && keylist 'ärger.ntx') | grep -q 'RGER.NTX:' || { rm -rf "$fold_dir"; fail "installed keylist does not fold the case of a non-ASCII name"; }
rm -rf "$fold_dir"
man -w keylist | grep -q '^/usr/share/man/man1/keylist.1.gz$' || fail "man cannot find keylist(1)"
man -w setmark >/dev/null || fail "man cannot find setmark(1)"
[ -f /usr/share/doc/dosutils/copyright ] || fail "no copyright file"
# The completions, where Debian's bash-completion and zsh look for them.
for prog in keylist setmark; do
  completion=$(env -u XDG_DATA_DIRS bash --norc --noprofile -c \
    '. /usr/share/bash-completion/bash_completion && __load_completion "$0" && complete -p "$0"' $prog) ||
    fail "bash-completion finds no completion for $prog"
  [ "$completion" = "complete -F _dosutils $prog" ] || fail "bash-completion's completion for $prog: $completion"
  comp=$(zsh -f -c 'autoload -Uz compinit && compinit -u -D && print -r -- $_comps[$0]' $prog) ||
    fail "zsh's compinit failed"
  [ "$comp" = _dosutils ] || fail "zsh finds no completion for $prog: '$comp'"
done

apt-get remove -y -q dosutils >/dev/null
[ ! -e /usr/bin/keylist ] && [ ! -e /usr/bin/setmark ] || fail "apt-get remove left the programs"
[ ! -e /usr/share/man/man1/keylist.1.gz ] || fail "apt-get remove left the manual page"
[ ! -e /usr/share/bash-completion/completions/keylist ] && [ ! -e /usr/share/zsh/vendor-completions/_dosutils ] ||
  fail "apt-get remove left the completions"
echo "Debian package installs, runs and removes cleanly: $deb"
