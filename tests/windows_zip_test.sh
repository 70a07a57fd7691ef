#!/bin/sh
# The Windows zip, made by CPack from the build into a temporary folder:
# it holds the manual pages as Windows text, the README for Windows users,
# the licence and each program the build made.
#   windows_zip_test.sh CPACK CMAKE BUILD-DIR SOURCE-DIR PROGRAM.exe...
set -u
cpack=$1 cmake=$2 build=$3 source_dir=$4
shift 4
work=$(mktemp -d "${TMPDIR:-/tmp}/dosutils-zip.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"; exit 1; }
set -- "$work"/*.zip "$@"
zip=$1
shift
[ -f "$zip" ] || { echo "no zip made"; ls "$work"; exit 1; }
# Its one top folder is named as the zip.
package=$(basename "$zip" .zip)
"$cmake" -E tar tf "$zip" >"$work/list" || exit 1
echo "the zip holds:"; cat "$work/list"
mkdir "$work/x"
(cd "$work/x" && "$cmake" -E tar xf "$zip") || exit 1
fails=0
for page in keylist.txt setmark.txt; do
  f=$work/x/$package/$page
  name=${page%.txt}
  # UTF-8 with its byte order mark, CR LF line ends, the page's NAME section.
  if [ ! -f "$f" ]; then echo "FAIL: $page is not in the zip"; fails=1; continue; fi
  [ "$(head -c 3 "$f" | od -An -tx1 | tr -d ' ')" = efbbbf ] || { echo "FAIL: $page has no byte order mark"; fails=1; }
  head -n 1 "$f" | od -An -c | grep -q '\\r  *\\n' || { echo "FAIL: $page lines do not end in CR LF"; fails=1; }
  sed -n '/^NAME/{n;p;q;}' "$f" | grep -q "^ *$name " || { echo "FAIL: $page does not begin with $name's NAME section"; fails=1; }
  if grep -q "$(printf '\b')" "$f"; then echo "FAIL: $page has overstrike"; fails=1; fi
done
# The pages are Windows' own: no drive map, no Linux tools or places, no
# shell prompt or single quotes in their examples (cmd takes them as part of
# the name).
for page in keylist.txt setmark.txt; do
  f=$work/x/$package/$page
  [ -f "$f" ] || continue
  for linux_only in DOSDRIVES XDG_CONFIG_HOME '~/.config' getfattr setfattr '/srv/' 'the file'"'"'s Linux path'; do
    if grep -qF -- "$linux_only" "$f"; then
      echo "FAIL: $page speaks of $linux_only:"; grep -nF -- "$linux_only" "$f"; fails=1
    fi
  done
  if grep -nE '^ +\$ |'"'"'[^'"'"' ]*\*[^'"'"' ]*'"'" "$f"; then
    echo "FAIL: $page has a Linux shell example (above)"; fails=1
  fi
  grep -q 'C:\\DATA> keylist\|C:\\DATA> setmark' "$f" || { echo "FAIL: $page has no cmd example"; fails=1; }
done
# The README for cmd users: Windows text, naming the zip's folder, with
# examples at a cmd prompt and a word for Wine users.
f=$work/x/$package/README.txt
if [ ! -f "$f" ]; then echo "FAIL: README.txt is not in the zip"; fails=1
else
  [ "$(grep -c "$(printf '\r')\$" "$f")" = "$(wc -l < "$f")" ] || { echo "FAIL: README.txt lines do not end in CR LF"; fails=1; }
  grep -q "$package" "$f" || { echo "FAIL: README.txt does not name the folder $package"; fails=1; }
  grep -q 'C:\\DATA> keylist \*\.NTX' "$f" || { echo "FAIL: README.txt has no cmd example"; fails=1; }
  grep -q 'Wine' "$f" || { echo "FAIL: README.txt says nothing for Wine users"; fails=1; }
  if LC_ALL=C grep -q '[^ -~'"$(printf '\r')"']' "$f"; then echo "FAIL: README.txt is not plain ASCII"; fails=1; fi
fi
# The licence, LICENSE with CR LF line ends.
f=$work/x/$package/LICENSE.txt
if [ ! -f "$f" ]; then echo "FAIL: LICENSE.txt is not in the zip"; fails=1
elif [ "$(tr -d '\r' < "$f" | od -An -tx1)" != "$(od -An -tx1 < "$source_dir/LICENSE")" ] ||
     [ "$(grep -c "$(printf '\r')\$" "$f")" != "$(wc -l < "$f")" ]; then
  echo "FAIL: LICENSE.txt is not LICENSE with CR LF line ends"; fails=1
fi
# The notices of the runtime the programs carry (winpthreads' licence).
f=$work/x/$package/NOTICES.txt
if [ ! -f "$f" ]; then echo "FAIL: NOTICES.txt is not in the zip"; fails=1
elif [ "$(tr -d '\r' < "$f" | od -An -tx1)" != "$(od -An -tx1 < "$source_dir/packaging/windows/NOTICES.txt")" ]; then
  echo "FAIL: NOTICES.txt is not packaging/windows/NOTICES.txt with CR LF line ends"; fails=1
fi
for exe in "$@"; do
  f=$work/x/$package/$exe
  if [ ! -f "$f" ]; then echo "FAIL: $exe is not in the zip"; fails=1; continue; fi
  [ "$(head -c 2 "$f")" = MZ ] || { echo "FAIL: $exe is not a Windows program"; fails=1; }
done
exit $fails
