#!/bin/sh
# Runs a Windows program under Wine for the cross build's tests:
#   wine-run.sh PREFIX PROGRAM ARGS...
# in the Wine prefix PREFIX, with no display and no debug chatter. Standard
# input, output and error, and the exit status, pass through unchanged.
#   wine-run.sh PREFIX --make-prefix
# makes a fresh prefix there and waits until Wine has written it out.
set -e
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
# No Mono and no Gecko: nothing here needs them, and offering to install
# them would want a display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

wine=
for w in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$w" >/dev/null 2>&1; then wine=$w; break; fi
done
if [ -z "$wine" ]; then
  echo "wine-run.sh: no wine64 found (apt-get install wine64)" >&2
  exit 127
fi

server=$(dirname "$(command -v "$wine")")/wineserver
[ -x "$server" ] || server=wineserver

if [ "${1-}" = --make-prefix ]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init
  "$server" -w
  exit 0
fi
# The program's standard error goes through a file: Wine's own processes
# (services, explorer, winedevice) that the first program of a run starts
# inherit it and hold it open for seconds after the program has ended, and
# ctest would wait for that pipe to close. Standard output is not theirs;
# it, standard input and the exit status pass through as they are, and the
# bytes of standard error follow when the program has ended.
err=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$err"' EXIT
status=0
"$wine" "$@" 2>"$err" || status=$?
cat "$err" >&2
exit "$status"
