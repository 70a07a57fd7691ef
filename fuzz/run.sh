#!/bin/sh
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer, libFuzzer) and runs each for SECONDS, 30 by default, starting
# from its seed corpus. Everything a run writes (the corpus it grows, its
# log, what a finding leaves) is in a folder of its own in $TMPDIR, removed
# when nothing was found. Any finding ends the script with a failure; the
# folder is then kept, and the input that caused it is in its artifacts/.
set -eu
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DDOSUTILS_FUZZ=ON -DDOSUTILS_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j --target fuzz_get_key fuzz_xbase fuzz_walk fuzz_dosattrib fuzz_wildcard fuzz_dos_path fuzz_utf \
  fuzz_expression >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/dosutils-fuzz-XXXXXX")
mkdir "$work/artifacts"

for target in get_key xbase walk dosattrib wildcard dos_path utf expression; do
  corpus=$work/corpus-$target
  mkdir "$corpus"
  case $target in
    # The index readers start from every index file the tests use.
    get_key | xbase | walk)
      for f in "$root"/tests/data/formats/*.?DX "$root"/tests/data/index/* "$root"/tests/data/engine/*/* \
        "$root"/tests/data/xbase64/*.?DX "$root"/tests/data/health/*.?DX "$root"/tests/data/health/*.NTX; do
        case $f in *.DBF) continue ;; esac  # the tables
        cp "$f" "$corpus/$(basename "$(dirname "$f")")-$(basename "$f")"
      done ;;
    # Every key and FOR text of the engine's files, each before a small
    # table of the engine's and one of xbase64's (two-byte length, text,
    # table).
    expression)
      perl -MJSON::PP -e '
        my ($oracle, $dir, @tables) = @ARGV;
        my @bytes = map { local $/; open my $f, "<:raw", $_ or die "$_: $!"; scalar <$f> } @tables;
        open my $in, "<", $oracle or die "$oracle: $!";
        my ($n, %seen) = (0);
        while (<$in>) {
          my $j = decode_json($_);
          for my $e (grep { defined && length && !$seen{$_}++ } $j->{key}, $j->{for}) {
            utf8::downgrade($e);
            for my $t (@bytes) {
              open my $out, ">:raw", sprintf("%s/seed-%03d", $dir, $n++) or die;
              print $out pack("v", length $e), $e, $t;
            }
          }
        }' "$root/tests/data/engine/oracle.jsonl" "$corpus" "$root/tests/data/engine/cdx/SMALL.DBF" \
        "$root/tests/data/xbase64/MMIX.DBF" ;;
    # Samba's values are the tests' own, each after the word to set (20h).
    dosattrib)
      cp "$root/fuzz/corpus/$target/"* "$corpus/"
      for f in "$root"/tests/data/samba/*.hex; do
        perl -e 'print pack("V", 0x20); while (<>) { s/\s+//g; print pack("H*", $_) }' "$f" >"$corpus/$(basename "$f" .hex)"
      done ;;
    *) cp "$root/fuzz/corpus/$target/"* "$corpus/" ;;
  esac
  # Multi-tag files keep their tag headers and nodes far into the file.
  max_len=4096 dict=
  case $target in xbase | walk) max_len=262144 ;; esac
  [ "$target" = expression ] && max_len=32768 dict=-dict="$root/fuzz/expression.dict"
  echo "fuzz_$target: $seconds seconds"
  log=$work/fuzz_$target.log
  (cd "$work" && TMPDIR=$work "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -max_len=$max_len ${dict:+"$dict"} -artifact_prefix="$work/artifacts/$target-" "$corpus") 2>"$log" || {
    tail -n 40 "$log"
    echo "fuzz_$target found a fault; the input is in $work/artifacts/" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$log" || true
  rm -rf "$corpus"
done
rm -rf "$work"
echo "fuzzing found nothing"
