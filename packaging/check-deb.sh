#!/bin/sh
# Builds the Debian package from a configured build folder, installs it with
# apt-get, runs what it installed, and removes it again. Needs root.
set -eu
build=${1:-build}
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/dosutils_*.deb | head -n 1)
[ -f "$deb" ] || fail "cpack made no .deb"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package names no dependencies"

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

apt-get remove -y -q dosutils >/dev/null
[ ! -e /usr/bin/keylist ] && [ ! -e /usr/bin/setmark ] || fail "apt-get remove left the programs"
[ ! -e /usr/share/man/man1/keylist.1.gz ] || fail "apt-get remove left the manual page"
echo "Debian package installs, runs and removes cleanly: $deb"
