#!/bin/sh
# Installs the build into a temporary prefix and runs what was installed:
# the programs, --help and --version, the manual pages, and the licence.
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

  # The page renders without a warning from groff, or from mandoc's lint,
  # down to its style messages (but for the pages it cannot find, such as
  # the other program's, not installed where mandoc looks).
  warnings=$(zcat "$page" | groff -ww -mandoc -Tutf8 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff warns on $prog.1: $warnings"
  if command -v mandoc >/dev/null; then
    zcat "$page" > "$work/$prog.1"
    lint=$(mandoc -T lint -W style "$work/$prog.1" 2>&1 | grep -v -e 'referenced manual not found' -e 'outdated mandoc.db' || true)
    [ -z "$lint" ] || fail "mandoc lint on $prog.1: $lint"
  fi
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "man -l cannot show $prog.1"
  fi
done

cmp -s "$prefix/share/doc/dosutils/LICENSE" "$source_dir/LICENSE" || fail "LICENSE not installed in share/doc/dosutils/"

# Each message of DIAGNOSTICS is shown whole: no word of it is taken for
# a macro (mdoc's No once swallowed the word "No").
text=$(MANWIDTH=80 man -l "$prefix/share/man/man1/keylist.1.gz" 2>/dev/null)
for message in "Invalid drive specification: X" "Path not found: dir" "No matching files found: dir\\ pattern" \
               "Cannot read folder dir: reason" "Out of memory"; do
  printf '%s\n' "$text" | grep -qF -- "$message" || fail "keylist(1) does not show '$message'"
done
text=$(MANWIDTH=80 man -l "$prefix/share/man/man1/setmark.1.gz" 2>/dev/null)
for message in "No matching files found: pattern" "Cannot read folder dir: reason, Out of memory" \
               "Link name not followed"; do
  printf '%s\n' "$text" | grep -qF -- "$message" || fail "setmark(1) does not show '$message'"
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
