#!/bin/sh
# The Windows console at a terminal, under Wine: a program on a pseudo-
# terminal (made by script(1)) reads one key without echo, then a line that
# the console echoes, and writes through the Console API.
#   console_tty_test.sh WINE-RUN PREFIX CONSOLE-PROBE
# Ends with 77 (skipped) where script(1) is missing.
set -eu
command -v script >/dev/null 2>&1 || { echo "script(1) is missing: skipped"; exit 77; }
run=$1 prefix=$2 probe=$3
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The pauses let Wine start before the keys come, as a user's would.
(sleep 3; printf 'y'; sleep 1; printf 'A\r'; sleep 1; printf 'B\r'; sleep 2) |
  timeout 60 script -qec "'$run' '$prefix' '$probe' key-line" /dev/null > "$out"
# What the terminal shows, without Wine's cursor sequences and carriage
# returns: the y is not there before the program names it.
shown=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$out" | tr -d '\r')
expected=$(printf 'A\nkey y line A\nB\nmore')
if [ "$shown" != "$expected" ]; then
  echo "the terminal showed:"; od -c "$out"
  exit 1
fi
echo "key read without echo, line echoed, output through the console"
