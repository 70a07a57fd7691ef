#!/bin/sh
# A manual page as plain text for Windows: formatted by groff for a terminal
# of 80 columns, without bold or underline, with CR LF line ends.
#   man-text.sh PAGE.1 OUT.txt
set -e
groff -t -man -Tutf8 -P-cbou "$1" | sed 's/$/\r/' > "$2.tmp"
mv "$2.tmp" "$2"
