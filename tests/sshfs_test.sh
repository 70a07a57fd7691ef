#!/bin/sh
# keylist and setmark over sshfs, the SFTP file system of many users' file
# servers: an sshd on loopback (started here, stopped at the end) shares a
# folder of this test's own, mounted with sshfs. The folder's entries carry
# no type there, no extended attribute is kept, and every call is a round
# trip.
#   sshfs_test.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped), saying why, where sshfs, sshd or FUSE is missing.
set -u
build=$1 src=$2
keylist=$build/keylist/keylist setmark=$build/setmark/setmark
. "$src/tests/sshfs_server.sh"

why=$(sshfs_missing)
[ -z "$why" ] || { echo "skipped: $why"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dosutils-sshfs-XXXXXX")
share=$work/share mnt=$work/mnt
cleanup() { sshfs_stop; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 1' INT TERM

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 300 index files, more than the threads wait for anywhere; beside them what
# no search offers or opens: a folder, a FIFO, a link, a dot file.
mkdir -p "$share"
i=0
for n in $(seq 300); do
  for f in "$src"/tests/data/index/*.NTX "$src"/tests/data/index/*.NDX; do
    i=$((i + 1))
    cp "$f" "$share/$(printf 'I%05d.NTX' "$i")"
    [ "$i" -lt 300 ] || break 2
  done
done
cp "$src/tests/data/index/lower.ntx" "$share/lower.ntx"
printf 'short' >"$share/SHORT.NTX"
mkdir "$share/DIR.NTX"
mkfifo "$share/FIFO.NTX"
ln -s I00001.NTX "$share/LINK.NTX"
cp "$share/I00002.NTX" "$share/.HIDDEN.NTX"
matches=$(ls "$share" | grep -c '^[^.].*\.[Nn][Tt][Xx]$')
matches=$((matches - 2))  # the folder and the FIFO

if ! sshfs_start "$work/server" "$share" "$mnt"; then
  echo "skipped: the sshfs mount could not be made"
  exit 77
fi
[ "$(stat -f -c %T "$mnt")" != "$(stat -f -c %T "$share")" ] || fail "the mount is not a FUSE mount"

# D: is the folder in each run, so that the listings can be compared byte
# for byte.
mkdir -p "$work/local-drives" "$work/sshfs-drives"
ln -s "$share" "$work/local-drives/d:"
ln -s "$mnt" "$work/sshfs-drives/d:"

local_out=$(cd "$share" && DOSDRIVES="$work/local-drives" "$keylist" 'D:*.NTX' | od -c)
sshfs_out=$(cd "$mnt" && DOSDRIVES="$work/sshfs-drives" "$keylist" 'D:*.NTX' | od -c)
sshfs_off=$(cd "$mnt" && DOSDRIVES="$work/sshfs-drives" DOSUTILS_READ_AHEAD=0 "$keylist" 'D:*.NTX' | od -c)
[ -n "$local_out" ] && [ "$local_out" = "$sshfs_out" ] || fail "keylist over sshfs lists otherwise than on the local folder"
[ "$sshfs_off" = "$sshfs_out" ] || fail "keylist over sshfs lists otherwise without reading ahead"
entries=$(cd "$mnt" && DOSDRIVES="$work/sshfs-drives" "$keylist" 'D:*.NTX' | awk '/^\t/ {n++} END {print n + 0}')
[ "$entries" = "$((matches - 1))" ] || fail "keylist listed $entries entries over sshfs, not $((matches - 1))"  # SHORT.NTX is no index

# One openat per match, on whichever thread, and never the FIFO; the
# looks are made ahead on threads of their own. (The pattern leaves
# LINK.NTX out: tests/link_opens_test.sh counts the opens of followed links.)
if command -v strace >/dev/null 2>&1; then
  mkfifo "$share/I99999.NTX"
  mkdir "$share/I99998.NTX"
  matches=300
  (cd "$mnt" && strace -f -qq -e trace=openat -o "$work/openat.txt" "$keylist" 'I*.NTX' >/dev/null)
  opened=$(grep -o 'openat([^"]*"[^"]*\.[Nn][Tt][Xx]"' "$work/openat.txt" | sed 's/.*"\(.*\)"/\1/' | sort)
  twice=$(echo "$opened" | uniq -d)
  [ -z "$twice" ] || fail "keylist opened these more than once: $(echo $twice | head -c 200)"
  [ "$(echo "$opened" | grep -c .)" = "$matches" ] ||
    fail "keylist opened $(echo "$opened" | grep -c .) of the names, not the $matches files"
  ! echo "$opened" | grep -qx 'I99999.NTX\|I99998.NTX' || fail "keylist opened the FIFO or the folder"
  # Nor opened again otherwise: through /proc, or once to look and once to read.
  again=$(grep -c 'openat(.*"/proc/self/fd/\|openat([^"]*"[^"]*\.[Nn][Tt][Xx]".*O_PATH' "$work/openat.txt")
  [ "$again" = 0 ] || fail "keylist opened $again files a second time: $(grep -m 1 'openat(.*"/proc/self/fd/\|openat([^"]*"[^"]*\.[Nn][Tt][Xx]".*O_PATH' "$work/openat.txt")"
  threads=$(grep 'openat([^"]*"I[0-9]*\.NTX"' "$work/openat.txt" | awk '{print $1}' | sort -u | wc -l)
  [ "$threads" -ge 2 ] || fail "the files were opened on $threads thread(s): no read-ahead over sshfs"
  # sshfs keeps no extended attributes: once it has said so, its other
  # files are not asked (at most once on each thread that asked at the
  # same moment), and the listing is as above.
  (cd "$mnt" && strace -f -qq -e trace=fgetxattr,getxattr,lgetxattr -o "$work/xattr.txt" "$keylist" 'I*.NTX' >"$work/xattr.out")
  asked=$(grep -c 'DOSATTRIB' "$work/xattr.txt")
  [ "$asked" -ge 1 ] && [ "$asked" -le 17 ] || fail "keylist asked sshfs $asked times for a stored value over $matches files"
  (cd "$mnt" && DOSUTILS_READ_AHEAD=0 "$keylist" 'I*.NTX' | cmp -s - "$work/xattr.out") ||
    fail "keylist lists otherwise when it asks sshfs for no stored value"
else
  echo "note: strace is not installed: the opens were not counted"
fi

# setmark: R lives in the write bits, which sshfs keeps; A, H and S have
# nowhere to go, and a change of them fails, saying why, with nothing done.
err=$(cd "$mnt" && "$setmark" I00001.NTX +R 2>&1); status=$?
[ "$status" = 0 ] && [ "$err" = "$(printf 'Attributes of file I00001.NTX successfully changed\r\n\r')" ] ||
  fail "setmark +R over sshfs: status $status, $err"
[ "$(stat -c %a "$share/I00001.NTX")" = 444 ] || fail "setmark +R left mode $(stat -c %a "$share/I00001.NTX")"
(cd "$mnt" && "$setmark" --list 'I0000?.NTX' >"$work/list.out" 2>"$work/list.err"); status=$?
first=$(head -n 1 "$work/list.out" | cut -c 7- | tr -d '\r')
printf 'setmark: The file system of %s keeps no DOS attributes: R is shown from the write bits, A, H and S are not kept there\n' \
  "$first" >"$work/list.expected"
[ "$status" = 0 ] && [ "$(head -n 1 "$work/list.out" | cut -c 1-6)" = "   R  " ] &&
  [ "$(sed -n 2p "$work/list.out" | cut -c 1-6)" = "      " ] && cmp -s "$work/list.err" "$work/list.expected" ||
  fail "setmark --list over sshfs: status $status, $(cat "$work/list.out") / $(cat "$work/list.err")"
for text in +H +HR; do
  err=$(cd "$mnt" && "$setmark" I00002.NTX "$text" 2>&1); status=$?
  [ "$status" = 1 ] &&
    [ "$err" = "$(printf '\aError changing attributes of file I00002.NTX: the file system keeps no DOS attributes\r\n\r')" ] ||
    fail "setmark $text over sshfs: status $status, $err"
  [ "$(stat -c %a "$share/I00002.NTX")" = 644 ] || fail "setmark $text changed the mode to $(stat -c %a "$share/I00002.NTX")"
done
err=$(cd "$mnt" && "$setmark" I00001.NTX -R 2>&1); status=$?
[ "$status" = 0 ] && [ "$(stat -c %a "$share/I00001.NTX")" = 644 ] || fail "setmark -R over sshfs: status $status, $err"

[ "$failures" = 0 ] || exit 1
echo "keylist and setmark over sshfs: as on the local folder ($matches matches)"
