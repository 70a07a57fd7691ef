#!/usr/bin/env bash
# Measures keylist --check against cat of the same files (warm cache): a
# table and its NTX of 100,000 keys, and a 64 MiB NTX over its table, both
# made by bench/make_check_files; then the header listing of 10,000 NTX
# files against an earlier keylist, to show that --keys and --check leave
# it alone. Prints the tables of docs/performance.md.
#   bench/check.sh          (RUNS=11 to change; BASELINE_KEYLIST=<program>
#                            or BASELINE_REV=<git revision> for the listing)
# bench/run.sh runs it at its end. Builds in release mode into build-bench/,
# makes the files in a temporary folder ($TMPDIR), removes them afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
runs=${RUNS:-11}

for tool in strace /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/check.sh needs $tool (Debian packages strace and time)" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDOSUTILS_TESTS=OFF -DDOSUTILS_BENCH=ON >/dev/null
cmake --build "$build" -j8 >/dev/null
keylist=$build/keylist/keylist

work=$(mktemp -d "${TMPDIR:-/tmp}/dosutils-check-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$root/bench/measure.sh"

printf '| files | keys | bytes | check s | cat s | check x cat | structure only s | x cat | peak RSS KiB | bytes read x bytes |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
# NAME RECORDS KEY_LENGTH: 100,000 keys of 20 bytes; 780,000 keys of 64
# bytes make an NTX of 64 MiB (its table 57 MB).
for set in "CHK 100000 20" "BIG 780000 64"; do
  read -r base records key <<<"$set"
  dir=$work/$base
  mkdir -p "$dir/alone"
  "$build/bench/make_check_files" "$dir" "$base" "$records" "$key" >/dev/null
  cp "$dir/$base.NTX" "$dir/alone/"
  ntx=$(stat -c %s "$dir/$base.NTX"); dbf=$(stat -c %s "$dir/$base.DBF")
  cmd_check() { (cd "$dir" && "$keylist" --check "$base.NTX"); }
  cmd_cat() { cat "$dir/$base.NTX" "$dir/$base.DBF"; }
  cmd_alone() { (cd "$dir/alone" && "$keylist" --check "$base.NTX"); }
  cmd_cat_alone() { cat "$dir/alone/$base.NTX"; }
  (cd "$dir" && "$keylist" --check "$base.NTX") | grep -q 'sound:' || { echo "$base.NTX is not sound" >&2; exit 1; }
  measure check cat alone cat_alone
  c=$(median check); k=$(median cat); a=$(median alone); ka=$(median cat_alone)
  mem=$(cd "$dir" && peak_kib "$keylist" --check "$base.NTX")
  read_bytes=$(cd "$dir" && bytes_read "$keylist" --check "$base.NTX")
  printf '| %s.NTX + %s.DBF | %s | %s + %s | %s | %s | %s | %s | %s | %s | %s |\n' "$base" "$base" "$records" "$ntx" "$dbf" \
    "$c" "$k" "$(ratio "$c" "$k")" "$a" "$(ratio "$a" "$ka")" "$mem" "$(ratio "$read_bytes" $((ntx + dbf)))"
done

# The header listing, with and without the options built in.
baseline=$(baseline_keylist)
if [ -n "$baseline" ]; then
  dir=$work/list
  mkdir -p "$dir"
  "$build/bench/make_files" "$dir" 10000 2048 "$root"/tests/data/index/*.N?X
  cmd_now() { (cd "$dir" && "$keylist" '*.NTX'); }
  cmd_then() { (cd "$dir" && "$baseline" '*.NTX'); }
  measure now then
  printf '\n| files | header listing s | earlier keylist s | x earlier |\n|---:|---:|---:|---:|\n'
  printf '| 10000 | %s | %s | %s |\n' "$(median now)" "$(median then)" "$(ratio "$(median now)" "$(median then)")"
fi
