#!/bin/sh
# A link keylist follows costs one open of the regular file it leads to.
# Each link on the way is held by an O_PATH descriptor while its owner is
# checked and its text read (so that no other link can be put in its place
# between the two); the file is opened once, never again through /proc or
# by an O_PATH look first. Counted with strace, in small folders (the looks in
# turn) and in one of 200 links (the looks on the read-ahead's threads).
#   link_opens_test.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped), saying why, where strace is missing.
set -u
build=$1 src=$2
keylist=$build/keylist/keylist
command -v strace >/dev/null 2>&1 || { echo "skipped: strace is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dosutils-link-opens-XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

index=$src/tests/data/index/CUST.NTX
f=$work/f
mkdir -p "$f/sub" "$work/other" "$work/real" "$work/many"
cp "$index" "$f/TSAME.NTX"
cp "$index" "$f/sub/TSUB.NTX"
cp "$index" "$work/other/TOTHER.NTX"
cp "$index" "$work/real/TREAL.NTX"
cp "$index" "$work/other/TABS.NTX"
cp "$index" "$f/TCHAIN.NTX"
cp "$index" "$f/TBACK.NTX"
mkfifo "$work/fifo"
# Each link and the target it leads to; every shape of path a link's text
# may take.
ln -s TSAME.NTX "$f/L01.NTX"
ln -s sub/TSUB.NTX "$f/L02.NTX"
ln -s ../other/TOTHER.NTX "$f/L03.NTX"
ln -s "$work/other/TABS.NTX" "$f/L04.NTX"
ln -s TCHAIN.NTX "$f/LC2"
ln -s LC2 "$f/L05.NTX"                    # a link to a link
ln -s "$work/real" "$f/DL"
ln -s DL/TREAL.NTX "$f/L06.NTX"           # through a link to a folder
ln -s sub/../TBACK.NTX "$f/L07.NTX"       # ".." of a folder
# What is never opened: a link to nothing, to a FIFO, to a folder.
ln -s NOTHERE.NTX "$f/L08.NTX"
ln -s ../fifo "$f/L09.NTX"
ln -s sub "$f/L10.NTX"
followed="TSAME.NTX TSUB.NTX TOTHER.NTX TABS.NTX TCHAIN.NTX TREAL.NTX TBACK.NTX"
# A link of another user is not followed, nor what it leads to opened (as
# root, who may make one).
if [ "$(id -u)" = 0 ] && chown -h nobody "$f/L07.NTX" 2>/dev/null; then
  ln -s TSAME.NTX "$f/L11.NTX" && chown -h nobody "$f/L11.NTX"
  followed="TSAME.NTX TSUB.NTX TOTHER.NTX TABS.NTX TCHAIN.NTX TREAL.NTX"
  never_opened=TBACK.NTX
else
  never_opened=
fi

# LeakSanitizer cannot run under strace (a sanitizer build's runs below).
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export ASAN_OPTIONS

# opens_of TRACE: the names each open that opened a file (not an O_PATH
# hold), of whatever call, asked for. (A name given as an argument is tried as a plain file first: a
# link there fails that open and opens nothing.)
opens_of() { grep -v 'O_PATH' "$1" | grep -o 'open\(at2\?\)\?([^"]*"[^"]*"' | sed 's/.*"\(.*\)"/\1/'; }
check_opens() {  # check_opens WHAT TRACE TARGETS...
  what=$1 trace=$2
  shift 2
  for t in "$@"; do
    n=$(opens_of "$trace" | grep -c "\(^\|/\)$t\$")
    [ "$n" = 1 ] || fail "$what: $t opened $n times, not once"
  done
  [ -z "$never_opened" ] || ! opens_of "$trace" | grep -q "$never_opened\$" ||
    fail "$what: the target of another user's link was opened"
  ! opens_of "$trace" | grep -q '\(^\|\/\)L[0-9][0-9]*\.NTX$\|LC2$\|DL$\|fifo$\|sub$' || fail "$what: a link, the FIFO or a folder was opened: $(opens_of "$trace" | grep '\(^\|\/\)L[0-9][0-9]*\.NTX$\|LC2$\|DL$\|fifo$\|sub$' | head -n 3)"
  ! grep -q '/proc/self/fd\|"[^"]*T[A-Z]*\.NTX".*O_PATH' "$trace" || fail "$what: a file was opened again: $(grep -m 1 '/proc/self/fd\|"[^"]*T[A-Z]*\.NTX".*O_PATH' "$trace")"
}

# (Status 1 where a link is not followed, as keylist says of it.)
(cd "$f" && strace -f -qq -e trace=open,openat,openat2 -e status=successful -o "$work/links.txt" "$keylist" 'L*.NTX' >"$work/links.out")
status=$?
expected=0
[ -z "$never_opened" ] || expected=1
[ "$status" = "$expected" ] || fail "keylist L*.NTX: status $status, not $expected"
check_opens "a pattern's links" "$work/links.txt" $followed
listed=$(grep -c '^	' "$work/links.out")
[ "$listed" = "$(echo $followed | wc -w)" ] || fail "keylist listed $listed links, not $(echo $followed | wc -w): $(cat "$work/links.out")"
(cd "$f" && DOSUTILS_READ_AHEAD=0 "$keylist" 'L*.NTX' | cmp -s - "$work/links.out") || fail "the links are listed otherwise without reading ahead"

# Names given one by one, as a shell expands a pattern.
(cd "$f" && strace -f -qq -e trace=open,openat,openat2 -e status=successful -o "$work/names.txt" "$keylist" L01.NTX L03.NTX L06.NTX >/dev/null) ||
  fail "keylist L01.NTX L03.NTX L06.NTX: status $?"
check_opens "links given by name" "$work/names.txt" TSAME.NTX TOTHER.NTX TREAL.NTX

# 200 links to 200 files of another folder: the read-ahead's threads.
i=0
while [ "$i" -lt 200 ]; do
  i=$((i + 1))
  name=$(printf '%04d' "$i")
  cp "$index" "$work/other/T$name.IDX"
  ln -s "../other/T$name.IDX" "$work/many/L$name.NTX"
done
(cd "$work/many" && strace -f -qq -e trace=open,openat,openat2 -e status=successful -o "$work/many.txt" "$keylist" '*.NTX' >"$work/many.out") ||
  fail "keylist over 200 links: status $?"
opened=$(opens_of "$work/many.txt" | grep -c 'T[0-9]*\.IDX$')
twice=$(opens_of "$work/many.txt" | grep 'T[0-9]*\.IDX$' | sort | uniq -d | head -n 3)
[ "$opened" = 200 ] && [ -z "$twice" ] || fail "200 links: $opened opens of their files, twice: $twice"
never_opened=
check_opens "200 links" "$work/many.txt"
threads=$(grep 'T[0-9]*\.IDX"' "$work/many.txt" | awk '{print $1}' | sort -u | wc -l)
[ "$threads" -ge 2 ] || echo "note: the 200 links were opened on one thread (one processor?)"
[ "$(grep -c '^	' "$work/many.out")" = 200 ] || fail "keylist listed $(grep -c '^	' "$work/many.out") of the 200 links"

[ "$failures" = 0 ] || exit 1
echo "a followed link costs one open, of its file"
