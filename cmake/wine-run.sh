#!/bin/sh
# Runs a Windows program under Wine for the cross build's tests:
#   wine-run.sh PREFIX PROGRAM ARGS...
# in the Wine prefix PREFIX, with no display and no debug chatter. Standard
# input, output and error, and the exit status, pass through unchanged.
#   wine-run.sh PREFIX --make-prefix
# makes a fresh prefix there and waits until Wine has written it out.
#
# The prefix's drives stay inside the build folder (the prefix's parent):
# Wine's default Z:, the host's root, is made the build folder itself when
# the prefix is made, and no program is run while a drive of the prefix
# leads anywhere else, so that nothing run here reaches the machine's files.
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

build=$(cd "$(dirname "$WINEPREFIX")" && pwd -P)

if [ "${1-}" = --make-prefix ]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init
  "$server" -w
  rm -f "$WINEPREFIX/dosdevices/z:"
  ln -s "$build" "$WINEPREFIX/dosdevices/z:"
fi

# Every drive of the prefix inside the build folder, or nothing runs.
for drive in "$WINEPREFIX"/dosdevices/?:; do
  [ -e "$drive" ] || [ -L "$drive" ] || continue
  target=$(readlink -f "$drive")
  case $target/ in
    "$build"/*) ;;
    *)
      echo "wine-run.sh: the drive ${drive##*/} of $WINEPREFIX leads to $target, outside the build folder $build" >&2
      exit 125
      ;;
  esac
done
[ "${1-}" = --make-prefix ] && exit 0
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
