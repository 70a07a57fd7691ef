#!/usr/bin/env bash
# Measures keylist and setmark against small reference programs that make
# the same system calls with nothing around them, and prints one table.
#   bench/run.sh            (RUNS=7 SIZES="1000 10000 100000" ARG_FILES=3000 to change;
#                            WINDOWS_BENCH=0 to leave out the Windows rows under Wine;
#                            BENCH_TMPFS=/dev/shm for the tmpfs rows)
# Builds in release mode into build-bench/, makes the file sets in a
# temporary folder ($TMPDIR, and $BENCH_TMPFS when named), and removes them
# afterwards. Needs strace and GNU time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
runs=${RUNS:-7}
all_runs=$runs
sizes=${SIZES:-"1000 10000 100000"}
tag_sizes=${TAG_SIZES:-"1000 10000"}

for tool in strace /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh needs $tool (Debian packages strace and time)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDOSUTILS_TESTS=OFF -DDOSUTILS_BENCH=ON >/dev/null
cmake --build "$build" -j >/dev/null
keylist=$build/keylist/keylist
setmark=$build/setmark/setmark
bare=$build/bench/ref_keylist_bare
same=$build/bench/ref_keylist_same
ref_setmark=$build/bench/ref_setmark
data=$root/tests/data

work=$(mktemp -d "${TMPDIR:-/tmp}/dosutils-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$root/bench/measure.sh"

printf '| files | program | median s | x bare | x same-work | syscalls/file | peak RSS KiB |\n'
printf '|---:|---|---:|---:|---:|---:|---:|\n'
declare -A per_file_time
for n in $sizes; do
  dir=$work/set$n
  mkdir -p "$dir"
  "$build/bench/make_files" "$dir" "$n" 2048 "$data"/index/*.N?X "$data"/index/lower.ntx
  cmd_keylist() { (cd "$dir" && "$keylist" '*.NTX'); }
  cmd_same() { "$same" "$dir"; }
  cmd_bare() { "$bare" "$dir"; }
  measure keylist same bare
  k=$(median keylist); s=$(median same); b=$(median bare)
  per_file_time[$n]=$(awk -v t="$k" -v n="$n" 'BEGIN {print t / n}')
  for prog in keylist same bare; do
    case $prog in
      keylist) label=keylist; t=$k; calls=$(cd "$dir" && syscalls "$keylist" '*.NTX'); mem=$(cd "$dir" && peak_kib "$keylist" '*.NTX') ;;
      same) label="reference, same work"; t=$s; calls=$(syscalls "$same" "$dir"); mem=$(peak_kib "$same" "$dir") ;;
      bare) label="reference, bare"; t=$b; calls=$(syscalls "$bare" "$dir"); mem=$(peak_kib "$bare" "$dir") ;;
    esac
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$n" "$label" "$t" "$(ratio "$t" "$b")" "$(ratio "$t" "$s")" \
      "$(per_file "$calls" "$n")" "$mem"
  done
  if [ "$n" = 10000 ]; then
    cmd_setmark() { (cd "$dir" && "$setmark" '*.NTX' +A && "$setmark" '*.NTX' -A); }
    cmd_refset() { "$ref_setmark" "$dir" +A && "$ref_setmark" "$dir" -A; }
    measure setmark refset
    m=$(median setmark); r=$(median refset)
    calls=$(( $(cd "$dir" && syscalls "$setmark" '*.NTX' +A) + $(cd "$dir" && syscalls "$setmark" '*.NTX' -A) ))
    rcalls=$(( $(syscalls "$ref_setmark" "$dir" +A) + $(syscalls "$ref_setmark" "$dir" -A) ))
    mem=$(cd "$dir" && peak_kib "$setmark" '*.NTX' +A)
    printf '| %s | setmark +A then -A | %s | | %s (x reference) | %s | %s |\n' "$n" "$m" "$(ratio "$m" "$r")" \
      "$(per_file "$calls" $((2 * n)))" "$mem"
    printf '| %s | reference, setmark +A then -A | %s | | 1.00 | %s | |\n' "$n" "$r" "$(per_file "$rcalls" $((2 * n)))"
  fi
  rm -rf "$dir"
done

# Multi-tag files: dBASE IV and FoxPro indexes, every tag listed.
for n in $tag_sizes; do
  dir=$work/tags$n
  mkdir -p "$dir"
  "$build/bench/make_files" --keep-extension "$dir" "$n" 16384 \
    "$data"/formats/CUSTOMER.MDX "$data"/formats/CLIENTS.CDX "$data"/formats/ORDERS.MDX
  cmd_keylist_tags() { (cd "$dir" && "$keylist" '*.?DX'); }
  cmd_ref_tags() { "$same" "$dir" tags; }
  measure keylist_tags ref_tags
  k=$(median keylist_tags); r=$(median ref_tags)
  calls=$(cd "$dir" && syscalls "$keylist" '*.?DX'); rcalls=$(syscalls "$same" "$dir" tags)
  mem=$(cd "$dir" && peak_kib "$keylist" '*.?DX')
  printf '| %s | keylist, MDX and CDX | %s | | %s | %s | %s |\n' "$n" "$k" "$(ratio "$k" "$r")" "$(per_file "$calls" "$n")" "$mem"
  printf '| %s | reference, MDX and CDX | %s | | 1.00 | %s | |\n' "$n" "$r" "$(per_file "$rcalls" "$n")"
  rm -rf "$dir"
done

# Many-tag CDX files: the engine's CDX of 120 tags, and one of 1,200 tags
# made by make_many_tags, over and over; then one folder of every file the
# engine wrote. Bytes read per file are
# the pread results strace sees, beside the size of the file.
many_tag_files=${MANY_TAG_FILES:-200}
dir=$work/many120
mkdir -p "$dir"
"$build/bench/make_files" --keep-extension "$dir" "$many_tag_files" "$(stat -c %s "$data/engine/cdx/MANY120.CDX")" \
  "$data/engine/cdx/MANY120.CDX"
cmd_keylist_many() { (cd "$dir" && "$keylist" '*.CDX'); }
cmd_ref_many() { "$same" "$dir" tags; }
measure keylist_many ref_many
k=$(median keylist_many); r=$(median ref_many)
calls=$(cd "$dir" && syscalls "$keylist" '*.CDX'); rcalls=$(syscalls "$same" "$dir" tags)
mem=$(cd "$dir" && peak_kib "$keylist" '*.CDX')
read_bytes=$(cd "$dir" && bytes_read "$keylist" '*.CDX')
size=$(stat -c %s "$data/engine/cdx/MANY120.CDX")
printf '| %s | keylist, CDX of 120 tags (%s bytes read per file of %s) | %s | | %s | %s | %s |\n' "$many_tag_files" \
  "$((read_bytes / many_tag_files))" "$size" "$k" "$(ratio "$k" "$r")" "$(per_file "$calls" "$many_tag_files")" "$mem"
printf '| %s | reference, CDX of 120 tags | %s | | 1.00 | %s | |\n' "$many_tag_files" "$r" "$(per_file "$rcalls" "$many_tag_files")"
rm -rf "$dir"

dir=$work/tags1200
mkdir -p "$dir"
"$build/bench/make_many_tags" "$work/T1200.CDX" 1200
size=$(stat -c %s "$work/T1200.CDX")
"$build/bench/make_files" --keep-extension "$dir" "$many_tag_files" "$size" "$work/T1200.CDX"
measure keylist_many ref_many
k=$(median keylist_many); r=$(median ref_many)
calls=$(cd "$dir" && syscalls "$keylist" '*.CDX'); rcalls=$(syscalls "$same" "$dir" tags)
mem=$(cd "$dir" && peak_kib "$keylist" '*.CDX')
read_bytes=$(cd "$dir" && bytes_read "$keylist" '*.CDX')
printf '| %s | keylist, CDX of 1,200 tags (%s bytes read per file of %s) | %s | | %s | %s | %s |\n' "$many_tag_files" \
  "$((read_bytes / many_tag_files))" "$size" "$k" "$(ratio "$k" "$r")" "$(per_file "$calls" "$many_tag_files")" "$mem"
printf '| %s | reference, CDX of 1,200 tags | %s | | 1.00 | %s | |\n' "$many_tag_files" "$r" "$(per_file "$rcalls" "$many_tag_files")"
rm -rf "$dir" "$work/T1200.CDX"

dir=$work/engine
mkdir -p "$dir"
for f in "$data"/engine/*/*.*; do
  case $f in *.DBF) ;; *) cp "$f" "$dir/" ;; esac  # the index files, not their tables
done
engine_files=$(ls "$dir" | wc -l)
engine_size=$(cat "$dir"/* | wc -c)
cmd_keylist_engine() { (cd "$dir" && "$keylist" '*.*'); }
cmd_ref_engine() { "$same" "$dir" all; }
measure keylist_engine ref_engine
k=$(median keylist_engine); r=$(median ref_engine)
calls=$(cd "$dir" && syscalls "$keylist" '*.*'); rcalls=$(syscalls "$same" "$dir" all)
mem=$(cd "$dir" && peak_kib "$keylist" '*.*')
read_bytes=$(cd "$dir" && bytes_read "$keylist" '*.*')
printf '| %s | keylist, the engine files (%s bytes read of %s) | %s | | %s | %s | %s |\n' "$engine_files" \
  "$read_bytes" "$engine_size" "$k" "$(ratio "$k" "$r")" "$(per_file "$calls" "$engine_files")" "$mem"
printf '| %s | reference, the engine files | %s | | 1.00 | %s | |\n' "$engine_files" "$r" "$(per_file "$rcalls" "$engine_files")"
rm -rf "$dir"

# Names as the shell expands an unquoted pattern: one argument per file,
# each looked up by name (ahead of its turn, on the read-ahead's threads),
# against the one quoted pattern over the same files.
n=${ARG_FILES:-3000}
dir=$work/args$n
mkdir -p "$dir"
"$build/bench/make_files" "$dir" "$n" 2048 "$data"/index/*.N?X "$data"/index/lower.ntx
names=()
while IFS= read -r name; do names+=("$name"); done < <(cd "$dir" && ls)
cmd_keylist_args() { (cd "$dir" && "$keylist" "${names[@]}"); }
cmd_keylist_one() { (cd "$dir" && "$keylist" '*.NTX'); }
measure keylist_args keylist_one
a=$(median keylist_args); o=$(median keylist_one)
# The two run one after the other in each round: the ratio within each
# round, the median over the rounds (a shared machine's load drifts).
paired=$(paste -d ' ' <(tr ' ' '\n' <<<"${times[keylist_args]}" | grep .) <(tr ' ' '\n' <<<"${times[keylist_one]}" | grep .) |
  awk '{print $1 / $2}' | sort -g | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]}')
calls=$(cd "$dir" && syscalls "$keylist" "${names[@]}"); ocalls=$(cd "$dir" && syscalls "$keylist" '*.NTX')
mem=$(cd "$dir" && peak_kib "$keylist" "${names[@]}")
printf '| %s | keylist, one name per argument | %s | | %s (x one pattern) | %s | %s |\n' "$n" "$a" "$paired" \
  "$(per_file "$calls" "$n")" "$mem"
printf '| %s | keylist, one pattern over the same files | %s | | 1.00 | %s | |\n' "$n" "$o" "$(per_file "$ocalls" "$n")"
rm -rf "$dir"

# --recursive over a tree: the same files in one folder, and spread over
# folders of 10 files each (a tree of TREE_FOLDERS folders, each of the
# wide ones holding a few deep ones); the second row also against the
# shell's way, find | xargs keylist. Peak memory at a tenth of the folders
# and at all of them: a walk holds a folder per level, so it stays flat.
tf=${TREE_FOLDERS:-1000}
flat=$work/treeflat; tree=$work/tree; small=$work/treesmall
mkdir -p "$flat" "$tree" "$small"
"$build/bench/make_files" "$flat" $((10 * tf)) 2048 "$data"/index/*.N?X
make_tree() {  # make_tree DIR FOLDERS
  local i=0 d
  while [ "$i" -lt "$2" ]; do
    d=$1/W$((i / 10))
    [ $((i % 10)) -eq 0 ] || d=$d/D$((i % 10))
    mkdir -p "$d"
    "$build/bench/make_files" "$d" 10 2048 "$data"/index/*.N?X
    i=$((i + 1))
  done
}
make_tree "$tree" "$tf"
make_tree "$small" $((tf / 10))
cmd_flat() { (cd "$flat" && "$keylist" '*.NTX'); }
cmd_tree() { (cd "$tree" && "$keylist" -r '*.NTX'); }
cmd_find() { (cd "$tree" && find . -name '*.NTX' -print0 | xargs -0 "$keylist"); }
measure flat tree find
f=$(median flat); t=$(median tree); x=$(median find)
printf '| %s | keylist, one folder | %s | | 1.00 | | %s |\n' $((10 * tf)) "$f" "$(cd "$flat" && peak_kib "$keylist" '*.NTX')"
printf '| %s | keylist -r, %s folders | %s | | %s (x one folder) | | %s (%s at %s folders) |\n' $((10 * tf)) "$tf" "$t" \
  "$(ratio "$t" "$f")" "$(cd "$tree" && peak_kib "$keylist" -r '*.NTX')" "$(cd "$small" && peak_kib "$keylist" -r '*.NTX')" \
  $((tf / 10))
printf '| %s | find \\| xargs keylist, the same tree | %s | | %s (x one folder) | | |\n' $((10 * tf)) "$x" "$(ratio "$x" "$f")"
rm -rf "$flat" "$tree" "$small"

first=${sizes%% *}; last=${sizes##* }
if [ "$first" != "$last" ]; then
  printf '\nkeylist time per file at %s files over that at %s files: %s\n' "$last" "$first" \
    "$(awk -v a="${per_file_time[$last]}" -v b="${per_file_time[$first]}" 'BEGIN {printf "%.2f", a / b}')"
fi

# Against minimal C programs doing the same work, on each file system: the
# single-threaded same-work reader (ref_c_keylist: readdir, open, fstat,
# fgetxattr, one 4 KiB read, close, the key printed), the same with 8
# threads, and keylist with and without reading ahead (DOSUTILS_READ_AHEAD=0).
# Each round runs all of them once, one after the other; the ratios are
# taken within each round and the median over the rounds is shown.
#   FS_SIZES="10 1000 10000 100000" (add 1000000 for the million row; it
#   takes some minutes per file system), FUSE_SIZES likewise for the FUSE
#   mount (bindfs over the ext4 set; every call there is slow).
fs_sizes=${FS_SIZES:-"10 1000 10000 100000"}
fuse_sizes=${FUSE_SIZES:-"10 1000 10000 100000"}
ref_c=$build/bench/ref_c_keylist
ref_c_set=$build/bench/ref_c_setmark

futex_share() {  # system calls per file, and of them futex, of a command
  strace -f -c -o "$work/strace.txt" "$@" >/dev/null 2>&1 || true
  awk '$NF == "total" {t = $(NF-2) ~ /^[0-9]+$/ ? $(NF-2) : $(NF-1)} $NF == "futex" {f = $4 ~ /^[0-9]+$/ ? $4 : $3}
       END {print t + 0, f + 0}' "$work/strace.txt"
}

# As many threads as keylist's read-ahead takes on a local disk: one fewer
# than the processors, at most 4.
local_threads=$(( $(nproc) - 1 )); [ "$local_threads" -le 4 ] || local_threads=4; [ "$local_threads" -ge 1 ] || local_threads=1
fs_row_header() {
  printf '\n| file system | files | keylist s | keylist x C reader | keylist x C reader, %s threads | no read-ahead x C reader | C reader, 8 threads x C reader | C reader s | keylist syscalls/file (futex) | keylist peak RSS KiB |\n' "$local_threads"
  printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
}
fs_rows() {  # fs_rows LABEL DIR_OF_SETS SIZES
  local label=$1 base=$2 n dir calls runs
  for n in $3; do
    # Ten times the rounds for a set of 10 files, where a run takes
    # milliseconds and a round's ratio moves by a tenth.
    runs=$all_runs
    [ "$n" -gt 10 ] || runs=$((all_runs * 10))
    dir=$base/c$n
    [ -d "$dir" ] || { mkdir -p "$dir"; "$build/bench/make_files" "$dir" "$n" 2048 "$data"/index/*.N?X "$data"/index/lower.ntx; }
    cmd_kl() { (cd "$dir" && "$keylist" '*.NTX'); }
    cmd_kl_off() { (cd "$dir" && DOSUTILS_READ_AHEAD=0 "$keylist" '*.NTX'); }
    # Each through a subshell that enters the folder, as keylist is run.
    cmd_c1() { (cd "$dir" && "$ref_c" . 1); }
    cmd_c8() { (cd "$dir" && "$ref_c" . 8); }
    cmd_cn() { (cd "$dir" && "$ref_c" . "$local_threads"); }
    measure_rounds kl kl_off c1 c8 cn
    if [ "$n" -le 100000 ]; then
      read -r total futex < <(cd "$dir" && futex_share "$keylist" '*.NTX')
      calls="$(per_file "$total" "$n") ($(per_file "$futex" "$n"))"
    else
      calls="not counted"
    fi
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$n" "$(round_median kl)" \
      "$(round_ratio kl c1)" "$(round_ratio kl cn)" "$(round_ratio kl_off c1)" "$(round_ratio c8 c1)" "$(round_median c1)" \
      "$calls" "$(cd "$dir" && peak_kib "$keylist" '*.NTX')"
  done
}

fs_row_header
ext4_base=$work/fs
mkdir -p "$ext4_base"
fs_rows "$(findmnt -n -o FSTYPE -T "$ext4_base" 2>/dev/null | head -n 1 | grep . || stat -f -c %T "$ext4_base")" "$ext4_base" "$fs_sizes"

# The tmpfs rows are made in $BENCH_TMPFS, a tmpfs folder one names to be
# written in (BENCH_TMPFS=/dev/shm), else in the temporary folder when that
# is a tmpfs: the benchmark writes nowhere else.
shm=${BENCH_TMPFS:-${TMPDIR:-/tmp}}
if [ "$(stat -f -c %T "$shm" 2>/dev/null)" = tmpfs ] && shm_base=$(mktemp -d "$shm/dosutils-bench-XXXXXX"); then
  trap 'rm -rf "$work" "$shm_base"' EXIT
  fs_rows tmpfs "$shm_base" "$fs_sizes"
  rm -rf "$shm_base"
else
  printf '| tmpfs | | skipped: %s is not a tmpfs one may write to (BENCH_TMPFS names one) | | | | | | | |\n' "$shm"
fi

fuse_skip=""
if ! command -v bindfs >/dev/null; then fuse_skip="bindfs is not installed (Debian package bindfs)"
elif [ ! -c /dev/fuse ]; then fuse_skip="there is no /dev/fuse"
else
  # The ext4 sets, seen through the mount.
  fuse_mnt=$work/fuse-mnt
  mkdir -p "$fuse_mnt"
  for n in $fuse_sizes; do
    [ -d "$ext4_base/c$n" ] || { mkdir -p "$ext4_base/c$n"; "$build/bench/make_files" "$ext4_base/c$n" "$n" 2048 "$data"/index/*.N?X "$data"/index/lower.ntx; }
  done
  if bindfs "$ext4_base" "$fuse_mnt" 2>"$work/bindfs.err"; then
    # (set -e holds in the trap too: a mount already gone must not stop the removal.)
    trap 'fusermount -u "$fuse_mnt" 2>/dev/null || umount "$fuse_mnt" 2>/dev/null || true; rm -rf "$work" ${shm_base:+"$shm_base"}' EXIT
    fs_rows "FUSE (bindfs)" "$fuse_mnt" "$fuse_sizes"
    fusermount -u "$fuse_mnt" 2>/dev/null || umount "$fuse_mnt"
  else
    fuse_skip="bindfs cannot mount: $(head -n 1 "$work/bindfs.err")"
  fi
fi
[ -z "$fuse_skip" ] || printf '| FUSE | | skipped: %s | | | | | | | |\n' "$fuse_skip"

# The program that starts keylist: bash (this script, which holds
# descriptor 255, so that the table of descriptors is big already), sh and
# Python (whose children hold 0, 1 and 2 only). Timed in Python for all
# three, so that each start is measured alike; keylist against the C
# reader with as many threads as keylist's read-ahead takes here (one
# fewer than the processors, at most 4), started the same way.
#   LAUNCH_SIZES="300 100000"
launch_sizes=${LAUNCH_SIZES:-"300 100000"}
launch_rows() {  # launch_rows LABEL DIR_OF_SETS
  local n dir rounds_here
  # Three times the rounds: a round's ratio moves by a twentieth here, about
  # as much as the difference measured.
  rounds_here=$((3 * runs))
  for n in $launch_sizes; do
    dir=$2/l$n
    [ -d "$dir" ] || { mkdir -p "$dir"; "$build/bench/make_files" "$dir" "$n" 2048 "$data"/index/*.N?X "$data"/index/lower.ntx; }
    for how in bash sh python; do
      # bash and sh run a script that starts the program, as a user's
      # script would; Python starts it itself.
      case $how in
        python) shell=() ;;  # (bash 5.2 expands an empty array under set -u)
        *) shell=("$how" "$work/start_in.sh") ;;
      esac
      # keylist and the C reader in rounds of their own, the run without
      # reading ahead against the C reader in others: a run of a second on
      # one thread leaves the other processors idle, and on this virtual
      # machine the program run next then starts on processors slow to
      # wake (keylist 1.05 to 1.15 x the C reader after it, 1.37 x after a
      # sleep of a second, against 0.95 after the C reader).
      python3 "$root/bench/launch.py" "$rounds_here" "$dir" "${shell[@]}" "$keylist" '*.NTX' -- \
        "$dir" "${shell[@]}" "$ref_c" "$dir" "$local_threads" >"$work/launch.txt"
      python3 "$root/bench/launch.py" "$rounds_here" "$dir" "${shell[@]}" env DOSUTILS_READ_AHEAD=0 "$keylist" '*.NTX' -- \
        "$dir" "${shell[@]}" "$ref_c" "$dir" "$local_threads" >"$work/launch-off.txt"
      printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$n" "$how" \
        "$(awk '{print $1 / 1e9}' "$work/launch.txt" | median_of)" "$(awk '{print $2 / 1e9}' "$work/launch.txt" | median_of)" \
        "$(awk '{print $1 / $2}' "$work/launch.txt" | median_of %.2f)" "$(awk '{print $1 / $2}' "$work/launch-off.txt" | median_of %.2f)"
    done
  done
}
printf '"$@"\n' >"$work/start_in.sh"
if command -v python3 >/dev/null; then
  printf '\n| file system | files | started from | keylist s | C reader, %s threads s | keylist x C reader | no read-ahead x C reader |\n' "$local_threads"
  printf '|---|---:|---|---:|---:|---:|---:|\n'
  launch_rows "$(findmnt -n -o FSTYPE -T "$ext4_base" 2>/dev/null | head -n 1 | grep . || stat -f -c %T "$ext4_base")" "$ext4_base"
  if [ "$(stat -f -c %T "$shm" 2>/dev/null)" = tmpfs ] && shm_base=$(mktemp -d "$shm/dosutils-bench-XXXXXX"); then
    launch_rows tmpfs "$shm_base"
    rm -rf "$shm_base"
  fi
else
  printf '\n(the rows started from sh and Python are skipped: python3 is not installed)\n'
fi

# Over sshfs: SFTP to an sshd on loopback that the benchmark starts
# (tests/sshfs_server.sh: its keys, config and log in the temporary
# folder), sharing the ext4 sets. Every call is a round trip there, and the
# folder's entries carry no type. keylist against the C reader at 1, 4 and
# 16 threads; "x best C" is against the fastest of the three in each round.
#   SSHFS_SIZES="1000 10000"
sshfs_sizes=${SSHFS_SIZES:-"1000 10000"}
. "$root/tests/sshfs_server.sh"
sshfs_skip=$(sshfs_missing)
if [ -z "$sshfs_skip" ]; then
  for n in $sshfs_sizes; do
    [ -d "$ext4_base/c$n" ] || { mkdir -p "$ext4_base/c$n"; "$build/bench/make_files" "$ext4_base/c$n" "$n" 2048 "$data"/index/*.N?X "$data"/index/lower.ntx; }
  done
  if sshfs_start "$work/sshd" "$ext4_base" "$work/sshfs-mnt" 2>"$work/sshfs.err"; then
    trap 'sshfs_stop; fusermount -u "$work/fuse-mnt" 2>/dev/null || true; rm -rf "$work" ${shm_base:+"$shm_base"}' EXIT
    printf '\n| file system | files | keylist s | keylist x best C | no read-ahead s | C reader s | C, 4 threads s | C, 16 threads s | keylist openat/file | keylist syscalls/file (futex) |\n'
    printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
    for n in $sshfs_sizes; do
      dir=$work/sshfs-mnt/c$n
      cmd_kl() { (cd "$dir" && "$keylist" '*.NTX'); }
      cmd_kl_off() { (cd "$dir" && DOSUTILS_READ_AHEAD=0 "$keylist" '*.NTX'); }
      cmd_c1() { (cd "$dir" && "$ref_c" . 1); }
      cmd_c4() { (cd "$dir" && "$ref_c" . 4); }
      cmd_c16() { (cd "$dir" && "$ref_c" . 16); }
      measure_rounds kl kl_off c1 c4 c16
      best=$(for ((i = 0; i < runs; i++)); do
               b=${rounds[c1,$i]}; [ "${rounds[c4,$i]}" -lt "$b" ] && b=${rounds[c4,$i]}; [ "${rounds[c16,$i]}" -lt "$b" ] && b=${rounds[c16,$i]}
               echo "${rounds[kl,$i]} $b"
             done | awk '{print $1 / $2}' | median_of %.2f)
      (cd "$dir" && strace -f -qq -e trace=openat -o "$work/openat.txt" "$keylist" '*.NTX' >/dev/null 2>&1) || true
      opens=$(grep -c 'openat([^"]*"[^"]*\.[Nn][Tt][Xx]"' "$work/openat.txt")
      read -r total futex < <(cd "$dir" && futex_share "$keylist" '*.NTX')
      printf '| sshfs | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$n" "$(round_median kl)" "$best" "$(round_median kl_off)" \
        "$(round_median c1)" "$(round_median c4)" "$(round_median c16)" "$(per_file "$opens" "$n")" \
        "$(per_file "$total" "$n") ($(per_file "$futex" "$n"))"
    done
    sshfs_stop
  else
    sshfs_skip=$(head -n 1 "$work/sshfs.err")
  fi
fi
[ -z "$sshfs_skip" ] || printf '\n(the sshfs rows are skipped: %s)\n' "$sshfs_skip"

# setmark against the minimal C program that makes only the calls its work
# needs (open, fstat, fgetxattr, fsetxattr, read-back fgetxattr, close).
n=10000
dir=$ext4_base/c$n
[ -d "$dir" ] || { mkdir -p "$dir"; "$build/bench/make_files" "$dir" "$n" 2048 "$data"/index/*.N?X; }
cmd_sm() { (cd "$dir" && "$setmark" '*.NTX' +A && "$setmark" '*.NTX' -A); }
cmd_csm() { "$ref_c_set" "$dir" +A && "$ref_c_set" "$dir" -A; }
measure_rounds sm csm
calls=$(( $(cd "$dir" && syscalls "$setmark" '*.NTX' +A) + $(cd "$dir" && syscalls "$setmark" '*.NTX' -A) ))
rcalls=$(( $(syscalls "$ref_c_set" "$dir" +A) + $(syscalls "$ref_c_set" "$dir" -A) ))
printf '\n| files | setmark +A then -A s | x minimal C | minimal C s | setmark syscalls/file | minimal C syscalls/file |\n'
printf '|---:|---:|---:|---:|---:|---:|\n'
printf '| %s | %s | %s | %s | %s | %s |\n' "$n" "$(round_median sm)" "$(round_ratio sm csm)" "$(round_median csm)" \
  "$(per_file "$calls" $((2 * n)))" "$(per_file "$rcalls" $((2 * n)))"

# keylist against an earlier build of itself, at 10 files, where no thread
# starts: BASELINE_REV=<git revision> builds that revision's keylist (in
# release mode, in the temporary folder), BASELINE_KEYLIST=<program> takes
# one already built. Ten times the rounds, since a run takes milliseconds.
baseline=$(baseline_keylist)
if [ -n "$baseline" ]; then
  printf '\n| file system | files | keylist s | earlier keylist s | keylist x earlier |\n|---|---:|---:|---:|---:|\n'
  saved_runs=$runs
  runs=$((10 * runs))
  for base in "$ext4_base" ${shm:+"$shm"}; do
    [ "$base" = "$shm" ] && { [ "$(stat -f -c %T "$shm" 2>/dev/null)" = tmpfs ] || continue; base=$(mktemp -d "$shm/dosutils-bench-XXXXXX"); }
    dir=$base/b10
    mkdir -p "$dir"
    "$build/bench/make_files" "$dir" 10 2048 "$data"/index/*.N?X
    cmd_now() { (cd "$dir" && "$keylist" '*.NTX'); }
    cmd_then() { (cd "$dir" && "$baseline" '*.NTX'); }
    measure_rounds now then
    printf '| %s | 10 | %s | %s | %s |\n' "$(findmnt -n -o FSTYPE -T "$dir" 2>/dev/null | head -n 1 | grep . || stat -f -c %T "$dir")" \
      "$(round_median now)" "$(round_median then)" "$(round_ratio now then)"
    [ "$base" = "$ext4_base" ] || rm -rf "$base"
  done
  runs=$saved_runs
fi

# keylist.exe under Wine against a minimal Win32 program (bench/windows.sh;
# WINDOWS_BENCH=0 leaves it out).
if [ "${WINDOWS_BENCH:-1}" != 0 ]; then
  RUNS=$runs BENCH_BUILD_DIR=$build "$root/bench/windows.sh"
fi

# keylist --check against cat of the same files, and the header listing
# beside an earlier build (bench/check.sh, which says how).
BENCH_BUILD_DIR=$build RUNS=$runs bash "$root/bench/check.sh"
