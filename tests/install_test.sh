#!/bin/sh
# Installs the build into a temporary prefix and runs what was installed:
# the programs, --help and --version, and the manual pages.
set -eu
build=$1
source_dir=$2
expected_version=$3
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for prog in keylist setmark; do
  [ -x "$prefix/bin/$prog" ] || fail "$prog not installed in bin/"
  page="$prefix/share/man/man1/$prog.1.gz"
  [ -f "$page" ] || fail "$prog.1 not installed in share/man/man1/"

  version=$("$prefix/bin/$prog" --version) || fail "$prog --version exited non-zero"
  [ "$(printf "%s" "$version" | tr -d "\r")" = "$prog $expected_version" ] || fail "$prog --version printed '$version'"
  help=$("$prefix/bin/$prog" --help) || fail "$prog --help exited non-zero"
  printf '%s' "$help" | grep -q "^Usage: $prog " || fail "$prog --help printed no usage"

  # The page renders without a warning from groff, or from mandoc's lint.
  warnings=$(zcat "$page" | groff -ww -mandoc -Tutf8 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff warns on $prog.1: $warnings"
  if command -v mandoc >/dev/null; then
    zcat "$page" > "$work/$prog.1"
    lint=$(mandoc -T lint -W warning "$work/$prog.1" 2>&1) || fail "mandoc lint on $prog.1: $lint"
  fi
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "man -l cannot show $prog.1"
  fi
done

# The installed keylist on the shipped index files, and a file named --help.
cp "$source_dir/examples/CUST.NDX" "$work/--help"
out=$(cd "$work" && "$prefix/bin/keylist" ./--help | tr -d '\r')
printf '%s\n' "$out" | grep -q "^	CUSTNO$" || fail "installed keylist did not list ./--help: $out"
out=$(cd "$source_dir" && "$prefix/bin/keylist" 'examples/*.NTX' | tr -d '\r')
printf '%s\n' "$out" | grep -q "^C:EXAMPLES\\\\CUST.NTX:$" || fail "installed keylist did not list examples: $out"
printf 'x' > "$work/f.txt"
err=$(cd "$work" && "$prefix/bin/setmark" f.txt +A 2>&1 | tr -d '\r')
[ "$err" = "Attributes of file f.txt successfully changed" ] || fail "installed setmark printed: $err"
echo "install test passed"
