# The benchmark's ways of measuring, sourced by run.sh, check.sh and
# windows.sh after they set $runs (rounds) and $work (their temporary
# folder). Commands to time are functions cmd_NAME, run alternately so that
# a change in the machine's load falls on all of them alike; a command's
# own exit status does not stop the benchmark.

now() { date +%s%N; }

# measure NAME...: times[NAME] holds the run times in ns; median NAME gives
# their median in seconds.
declare -A times
measure() {
  local name i t0 t1
  for name in "$@"; do times[$name]=""; "cmd_$name" >/dev/null 2>&1 || true; done  # warm the caches
  for ((i = 0; i < runs; i++)); do
    for name in "$@"; do
      t0=$(now); "cmd_$name" >/dev/null 2>&1 || true; t1=$(now)
      times[$name]+="$((t1 - t0)) "
    done
  done
}
median() { tr ' ' '\n' <<<"${times[$1]}" | grep . | sort -n | awk '{a[NR]=$1} END {printf "%.4f", a[int((NR+1)/2)]/1e9}'; }

# measure_rounds NAME...: rounds[NAME,i] in ns, one round of every command
# after another; round_ratio A B is the median of the rounds' own ratios,
# which pairs each run of A with the run of B beside it. Every other round
# runs the commands in the reverse order, so that no command always follows
# the same one (a program started right after another pays for processors
# that went idle, more or less by what ran before).
declare -A rounds
measure_rounds() {
  local name i t0 t1 order
  for name in "$@"; do "cmd_$name" >/dev/null 2>&1 || true; done  # warm the caches
  for ((i = 0; i < runs; i++)); do
    order=("$@")
    if ((i % 2)); then
      order=()
      for name in "$@"; do order=("$name" "${order[@]}"); done
    fi
    for name in "${order[@]}"; do
      t0=$(now); "cmd_$name" >/dev/null 2>&1 || true; t1=$(now)
      rounds[$name,$i]=$((t1 - t0))
    done
  done
}
# median_of [FORMAT]: the median of the numbers on standard input
# ($median_format, else %.4f, when no FORMAT is given).
median_of() { sort -g | awk -v f="${1:-${median_format:-%.4f}}" '{a[NR]=$1} END {printf f, a[int((NR+1)/2)]}'; }
round_median() { local i; for ((i = 0; i < runs; i++)); do echo "${rounds[$1,$i]}"; done | awk '{print $1 / 1e9}' | median_of; }
round_ratio() { local i; for ((i = 0; i < runs; i++)); do echo "${rounds[$1,$i]} ${rounds[$2,$i]}"; done | awk '{print $1 / $2}' | median_of %.2f; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
per_file() { awk -v a="$1" -v n="$2" 'BEGIN {printf "%.2f", a / n}'; }
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
syscalls() {  # total system calls of a command, its children included
  strace -f -c -o "$work/strace.txt" "$@" >/dev/null 2>&1 || true
  awk '$NF == "total" {print $(NF-2) ~ /^[0-9]+$/ ? $(NF-2) : $(NF-1)}' "$work/strace.txt"
}
bytes_read() {  # total bytes the command's reads returned
  strace -f -e trace=pread64,read -o "$work/reads.txt" "$@" >/dev/null 2>&1 || true
  # A read during which strace shows another thread's call is two lines,
  # "pread64(... <unfinished ...>" and "<... pread64 resumed>...) = N": its
  # result is on the second.
  awk '/^[0-9]+ +(p?read(64)?\(|<\.\.\. p?read(64)? resumed>)/ && $NF ~ /^[0-9]+$/ {n += $NF} END {print n + 0}' "$work/reads.txt"
}

# The keylist to compare with: BASELINE_KEYLIST=<program>, or
# BASELINE_REV=<git revision>, whose keylist is built in release mode in
# the temporary folder; empty when neither is named.
baseline_keylist() {
  local baseline=${BASELINE_KEYLIST:-}
  if [ -z "$baseline" ] && [ -n "${BASELINE_REV:-}" ]; then
    mkdir -p "$work/baseline-src"
    git -C "$root" archive "$BASELINE_REV" | tar -x -C "$work/baseline-src"
    cmake -S "$work/baseline-src" -B "$work/baseline-build" -DCMAKE_BUILD_TYPE=Release -DDOSUTILS_TESTS=OFF >/dev/null
    cmake --build "$work/baseline-build" -j8 --target keylist >/dev/null
    baseline=$work/baseline-build/keylist/keylist
  fi
  echo "$baseline"
}
