#!/bin/sh
# A manual page as one host's build has it: the lines between a
# '.\" @linux' or '.\" @windows' marker and '.\" @end' kept for that host
# only, and the host's DRIVES section put in at the '.\" @DRIVES_SECTION@'
# line, with EXT as the extension of its example pattern.
#   man-page.sh HOST PAGE.1 DRIVES.mdoc EXT OUT.1
set -e
host=$1 page=$2 drives=$3 ext=$4 out=$5
case $host in
  linux) other=windows ;;
  windows) other=linux ;;
  *) echo "man-page.sh: no host $host" >&2; exit 1 ;;
esac
sed "s/@DRIVES_EXAMPLE_EXT@/$ext/g" "$drives" > "$out.drives"
sed -e "/^\.\\\\\" @$other\$/,/^\.\\\\\" @end\$/d" \
    -e "/^\.\\\\\" @$host\$/d" -e "/^\.\\\\\" @end\$/d" \
    -e "/^\.\\\\\" @DRIVES_SECTION@\$/{
r $out.drives
d
}" "$page" > "$out.tmp"
rm -f "$out.drives"
mv "$out.tmp" "$out"
