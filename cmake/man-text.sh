#!/bin/sh
# A manual page as plain text for Windows: formatted by groff for a terminal
# of 80 columns, without bold or underline, in UTF-8 with a byte order mark
# (so that every Notepad reads it as UTF-8) and CR LF line ends.
#   man-text.sh PAGE.1 OUT.txt
set -e
{
  printf '\357\273\277'
  groff -t -man -Tutf8 -P-cbou "$1" | sed 's/$/\r/'
} > "$2.tmp"
mv "$2.tmp" "$2"
