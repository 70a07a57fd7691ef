#!/usr/bin/env bash
# keylist.exe under Wine against a minimal Win32 program that lists the
# folder and opens, reads, closes and prints each file (ref_win32_keylist),
# in the same Wine, paired: each round runs both, one after the other, and
# the ratio is taken within each round, its median over the rounds shown.
# Then one name per argument against the one pattern over the same files.
#   bench/windows.sh        (RUNS=7 WINDOWS_SIZES="1000 10000" NAME_FILES="1000 2000"
#                            to change; bench/run.sh calls it last)
# Builds keylist.exe and the reference in release mode into
# build-bench-windows/, makes its own Wine prefix and the file sets in a
# temporary folder ($TMPDIR; the prefix's Z: is that folder, no drive
# leads outside it), and removes them afterwards. The Linux keylist of
# build-bench/ runs on the same folders for comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_WINDOWS_BUILD_DIR:-$root/build-bench-windows}
linux_build=${BENCH_BUILD_DIR:-$root/build-bench}
runs=${RUNS:-7}
sizes=${WINDOWS_SIZES:-"1000 10000"}
name_files=${NAME_FILES:-"1000 2000"}
wine_run=$root/cmake/wine-run.sh

wine=
for w in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$w" >/dev/null 2>&1; then wine=$(command -v "$w"); break; fi
done
skip() { printf '\n| Windows under Wine | skipped: %s |\n' "$1"; exit 0; }
[ -n "$wine" ] || skip "no wine64 (Debian package wine64)"
command -v x86_64-w64-mingw32-g++-posix >/dev/null || skip "no MinGW-w64 (Debian package g++-mingw-w64-x86-64-posix)"
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver

# quietly BUILD-COMMAND...: its output shown only when it fails.
quietly() {
  local log
  log=$("$@" 2>&1) || { printf '%s\n' "$log" >&2; echo "bench/windows.sh: $* failed" >&2; exit 1; }
}
quietly cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DDOSUTILS_TESTS=OFF -DDOSUTILS_BENCH=ON
quietly cmake --build "$build" -j8 --target keylist ref_win32_keylist
if [ ! -x "$linux_build/bench/make_files" ] || [ ! -x "$linux_build/keylist/keylist" ]; then
  quietly cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DDOSUTILS_TESTS=OFF -DDOSUTILS_BENCH=ON
  quietly cmake --build "$linux_build" -j8 --target keylist make_files
fi
data=$root/tests/data

work=$(mktemp -d "${TMPDIR:-/tmp}/dosutils-winbench-XXXXXX")
work=$(cd "$work" && pwd -P)
prefix=$work/wineprefix
export WINEPREFIX=$prefix WINEDEBUG=-all
cleanup() {
  "$server" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The prefix's Z: is $work (wine-run.sh makes it so); the programs beside
# the file sets in it.
sh "$wine_run" "$prefix" --make-prefix >/dev/null 2>&1
cp "$build/keylist.exe" "$build/ref_win32_keylist.exe" "$work/"
# One wineserver for all runs, as a Windows session has one system.
"$server" -p
z() { printf 'Z:%s' "${1#"$work"}" | tr / '\\'; }

. "$root/bench/measure.sh"
median_format=%.3f
win() { sh "$wine_run" "$prefix" "$@"; }

make_set() {  # make_set DIR COUNT
  mkdir -p "$1"
  "$linux_build/bench/make_files" "$1" "$2" 2048 "$data"/index/*.N?X "$data"/index/lower.ntx
}

printf '\n| files (Wine %s) | keylist.exe s | minimal Win32 s | keylist.exe x minimal Win32 | Linux keylist s |\n' \
  "$("$wine" --version 2>/dev/null | sed 's/^wine-//')"
printf '|---:|---:|---:|---:|---:|\n'
for n in $sizes; do
  dir=$work/w$n
  make_set "$dir" "$n"
  cmd_exe() { (cd "$dir" && win "$work/keylist.exe" '*.NTX'); }
  cmd_ref() { (cd "$dir" && win "$work/ref_win32_keylist.exe" "$(z "$dir")"); }
  cmd_linux() { (cd "$dir" && "$linux_build/keylist/keylist" '*.NTX'); }
  measure_rounds exe ref linux
  # The two list the same files: the entries keylist.exe prints are the
  # reference's.
  [ "$( (cd "$dir" && win "$work/keylist.exe" '*.NTX') | grep -c '^Z:')" = "$n" ] ||
    echo "keylist.exe did not list the $n files" >&2
  printf '| %s | %s | %s | %s | %s |\n' "$n" "$(round_median exe)" "$(round_median ref)" "$(round_ratio exe ref)" \
    "$(round_median linux)"
  rm -rf "$dir"
done

# One name per argument, as a shell that expands the pattern gives them
# (Windows' command line holds about 2,000 such names at most), against
# the one pattern over the same files.
printf '\n| files | keylist.exe, one name per argument s | keylist.exe, one pattern s | names x one pattern |\n'
printf '|---:|---:|---:|---:|\n'
for n in $name_files; do
  dir=$work/n$n
  make_set "$dir" "$n"
  names=()
  while IFS= read -r name; do names+=("$name"); done < <(cd "$dir" && ls)
  cmd_names() { (cd "$dir" && win "$work/keylist.exe" "${names[@]}"); }
  cmd_one() { (cd "$dir" && win "$work/keylist.exe" '*.NTX'); }
  measure_rounds names one
  printf '| %s | %s | %s | %s |\n' "$n" "$(round_median names)" "$(round_median one)" "$(round_ratio names one)"
  rm -rf "$dir"
done
