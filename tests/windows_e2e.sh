#!/bin/sh
# keylist.exe and setmark.exe end to end under Wine, run from the Linux side
# in a fresh temporary folder, one case per run:
#   windows_e2e.sh WINE-RUN PREFIX EXE-DIR SOURCE-DIR LINUX-BUILD CASE
# WINE-RUN is cmake/wine-run.sh, PREFIX the build's Wine prefix, EXE-DIR the
# folder of the two .exe files, SOURCE-DIR the source tree (examples/ and
# tests/data/), LINUX-BUILD a Linux build folder of the same source or an
# empty text. Given one, the Windows programs' output is also compared with
# what its keylist and setmark print in the same folder, and what setmark.exe
# stored is read back by the Linux setmark. Ends with 0 when the case holds,
# 1 when it does not, 77 when it cannot run here (saying why).
#
# Wine's drive Z: is the build folder (the prefix's drives reach nothing
# outside it), and the temporary folder is made in it: the folder
# BUILD/e2e-tmp/X is Z:\e2e-tmp\X for the Windows programs, where the Linux
# programs (without a drive map) call it C:\...\BUILD\e2e-tmp\X: the drive
# and the path of the build folder are the one difference in the DOS texts
# the two print. No pattern here names a drive that exists, a root or a
# folder above the temporary one.
set -u
wine_run=$1 prefix=$2 exe_dir=$3 source=$4 linux_build=$5 case=$6

# The temporary folder is made under e2e-tmp in the build folder (the
# prefix's parent), which is Wine's Z:. TMPDIR is left as it is for Wine,
# which keeps its server's socket there: every program run in the prefix
# must find the one wineserver.
mkdir -p "$(dirname "$prefix")/e2e-tmp" || exit 1
work=$(mktemp -d "$(dirname "$prefix")/e2e-tmp/dosutils-win.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# A signal (ctest's timeout, a closed pipe) ends the case through that too.
trap 'exit 1' HUP INT PIPE TERM
work=$(cd "$work" && pwd -P)
# The programs run in d; what they print is kept beside it, where no
# pattern of theirs finds it.
mkdir "$work/d"
here=$work/d
zroot=$(readlink -f "$prefix/dosdevices/z:") || zroot=
case $here in
  "$zroot"/*) ;;
  *) echo "FAIL: the test folder $here is not on Wine's Z: ($zroot); the prefix's Z: must be the build folder (wine-run.sh --make-prefix)"; exit 1 ;;
esac
# wpath PATH: the Linux path PATH as Wine's Z: spells it.
wpath() { printf 'Z:%s' "${1#"$zroot"}" | tr / '\\'; }
dos=$(wpath "$here" | tr a-z A-Z)
# The Linux programs' DOS path of Z:'s folder (C:\...), as a sed pattern.
lroot=$(printf 'C:%s' "$zroot" | tr / '\\' | tr a-z A-Z | sed 's|[][\\.*^$]|\\&|g')
ljroot=$(printf %s "$lroot" | sed 's/\\\\/&&/g')
: >"$work/in"
fails=0

# win PROGRAM ARGS...: PROGRAM.exe in d under Wine, $work/in on standard
# input; standard output and error in $work/out and $work/err, the exit
# status in $status.
win() {
  prog=$1
  shift
  status=0
  (cd "$here" && sh "$wine_run" "$prefix" "$exe_dir/$prog.exe" "$@" <"$work/in" >"$work/out" 2>"$work/err") ||
    status=$?
}

# linux PROGRAM ARGS...: the same with the Linux build's program, without
# any drive map of the user's; into $work/lout and $work/lerr, $lstatus.
linux() {
  prog=$1
  shift
  lstatus=0
  [ -x "$linux_build/$prog/$prog" ] || { fail "no $prog in the Linux build $linux_build"; return; }
  (cd "$here" && env -u DOSDRIVES XDG_CONFIG_HOME="$work/no-config" "$linux_build/$prog/$prog" "$@" \
    <"$work/in" >"$work/lout" 2>"$work/lerr") || lstatus=$?
}

have_linux() { [ -n "$linux_build" ]; }

# input TEXT: what the next runs read (printf's format).
input() { printf "$1" >"$work/in"; }

fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

# same FILE WANT WHAT: the bytes of $work/FILE are those of $work/WANT.
same() {
  if ! cmp -s "$work/$1" "$work/$2"; then
    fail "$3"
    echo "--- expected:"
    sed -n l "$work/$2"
    echo "--- got:"
    sed -n l "$work/$1"
  fi
}

expect_out() { same out want "${1:-standard output}"; }
expect_err() { same err want "${1:-standard error}"; }
expect_status() { [ "$status" = "$1" ] || fail "exit status $status, expected $1"; }
expect_quiet() {
  [ -s "$work/$1" ] && { fail "$1 not empty:"; sed -n l "$work/$1"; }
  return 0
}

# A keylist entry and setmark's two messages, as both hosts print them.
entry() { printf '%s\\%s:\r\n\t%s\r\n\r\n' "$1" "$2" "$3"; }
changed() { printf 'Attributes of file %s successfully changed\r\n\r\n' "$1"; }
failed() { printf '\aError changing attributes of file %s\r\n\r\n' "$1"; }

# as_z FILE: the Linux program's DOS texts in $work/FILE, Z: where Wine
# has it (the build folder's path left out), into $work/FILE.z.
# (In JSON each backslash is doubled.)
as_z() { sed "s/$ljroot/Z:/g; s/$lroot/Z:/g; s/C:/Z:/g" "$work/$1" >"$work/$1.z"; }

# like_linux PROGRAM ARGS...: the Linux program prints what the Windows one
# printed last (same input), C: where Wine has Z:.
like_linux() {
  have_linux || return 0
  linux "$@"
  as_z lout
  as_z lerr
  same out lout.z "$1 --- the Linux $1's standard output (C: read as Z:)"
  same err lerr.z "$1 --- the Linux $1's standard error (C: read as Z:)"
  [ "$status" = "$lstatus" ] || fail "exit status $status, the Linux $1's $lstatus"
}

examples() { for f in "$source"/examples/*; do cp -L "$f" "$here/"; done; }
index() { cp "$source/tests/data/index/$1" "$here/$2"; }

# flags NAME: the attribute letters Wine's attrib shows for d/NAME, in the
# order ASHR. attrib prints the letters in the columns before the path.
flags() {
  (cd "$here" && sh "$wine_run" "$prefix" attrib "$1") >"$work/attrib" 2>&1
  line=$(tr -d '\r' <"$work/attrib")
  case $line in
    *"Z:\\"*) ;;
    *) echo "attrib $1 printed: $line" >&2; echo "?"; return ;;
  esac
  letters=${line%%Z:\\*}
  r=
  for l in A S H R; do case $letters in *$l*) r=$r$l ;; esac; done
  echo "$r"
}
expect_flags() {
  got=$(flags "$1")
  [ "$got" = "$2" ] || fail "Wine's attrib shows $1 as '$got', expected '$2'"
}
# attrib_set NAME +X...: one attrib run per change (Wine 8's attrib applies
# only the last of several in one run).
attrib_set() {
  name=$1
  shift
  for a in "$@"; do
    (cd "$here" && sh "$wine_run" "$prefix" attrib "$a" "$name") >/dev/null 2>&1 || fail "attrib $a $name failed"
  done
}

# What the Linux side stores: user.DOSATTRIB (Wine's text form) and the
# owner's write permission.
stored() {
  v=$(getfattr --absolute-names --only-values -n user.DOSATTRIB "$here/$1" 2>/dev/null) || v="<none>"
  printf '%s' "$v" | tr -d '\0'
}
writable() { [ $(($(stat -c %#a "$here/$1") & 0200)) -ne 0 ]; }

# The cases take Q: for a letter that names no drive: none in the build's
# fresh prefix, which has C: and Z: alone.
no_drive_q() {
  if [ -e "$prefix/dosdevices/q:" ] || [ -L "$prefix/dosdevices/q:" ]; then
    echo "skipped: the Wine prefix $prefix has a drive Q:"
    exit 77
  fi
}

# --- keylist -----------------------------------------------------------------

case_keylist_dos_form() {
  examples
  win keylist '*.NTX'
  expect_status 0
  { entry "$dos" AMT.NTX 'STR(AMOUNT,10,2)'; entry "$dos" CUST.NTX CUSTNO; entry "$dos" NAMES.NTX LASTNAME+FIRSTNAME; } \
    >"$work/want"
  expect_out
  expect_quiet err
  like_linux keylist '*.NTX'
}

case_keylist_several_patterns() {
  examples
  index lower.ntx lower.ntx
  # From the last pattern back to the first; a lower-case name as it is.
  win keylist '*.NDX' 'c*.ntx' 'L*.NTX'
  { entry "$dos" lower.ntx 'UPPER(CITY)+LASTNAME'; entry "$dos" CUST.NTX CUSTNO
    entry "$dos" CUST.NDX CUSTNO; entry "$dos" NAMES.NDX LASTNAME+FIRSTNAME; } >"$work/want"
  expect_out
  expect_status 0
  like_linux keylist '*.NDX' 'c*.ntx' 'L*.NTX'
}

case_keylist_long() {
  examples
  win keylist --long '*.?DX'
  {
    printf '%s\\CLIENTS.CDX:\r\n' "$dos"
    printf '\t%s\r\n' 'ACTIVE: CUSTNO' '  CDX' '  FOR !DELETED()' 'BYAMOUNT: AMOUNT' '  CDX, descending' \
      'CUSTNO: CUSTNO' '  CDX, unique' 'NAME: UPPER(LASTNAME+FIRSTNAME)' '  CDX'
    printf '\r\n%s\\CUST.NDX:\r\n\tCUSTNO\r\n\t  NDX\r\n\r\n' "$dos"
    printf '%s\\CUSTOMER.MDX:\r\n' "$dos"
    printf '\t%s\r\n' 'NAMES: LASTNAME+FIRSTNAME' '  MDX, table CUSTOMER' 'BIGCITY: UPPER(CITY)' \
      '  MDX, table CUSTOMER, unique' '  FOR AMOUNT > 100' 'AMT: AMOUNT' '  MDX, table CUSTOMER, descending'
    printf '\r\n%s\\NAMES.NDX:\r\n\tLASTNAME+FIRSTNAME\r\n\t  NDX\r\n\r\n' "$dos"
  } >"$work/want"
  expect_out
  expect_status 0
  like_linux keylist --long '*.?DX'
}

case_keylist_json() {
  examples
  win keylist --json 'CUST.N*'
  expect_status 0
  expect_quiet err
  # One object per key, ending in a line feed alone. "dos" is the DOS path
  # as the entries show it; "path" is the host's own spelling of the file
  # (Wine's, on Windows: the drive and the name as found).
  j='"format":"%s","tag":null,"key":"%s","for":null,"unique":false,"descending":false,"table":null,"resembles":null,"failed_check":null}\n'
  jdos=$(printf %s "$dos" | sed 's/\\/\\\\/g')
  jpath=$(wpath "$here" | sed 's|\\|\\\\|g')
  {
    printf '{"path":"%s\\\\CUST.NDX","dos":"%s\\\\CUST.NDX",'"$j" "$jpath" "$jdos" NDX CUSTNO
    printf '{"path":"%s\\\\CUST.NTX","dos":"%s\\\\CUST.NTX",'"$j" "$jpath" "$jdos" NTX custno
  } >"$work/want"
  expect_out
  # The Linux keylist says the same but for "path", which is its own
  # spelling of the file: compared with that field left out.
  if have_linux; then
    linux keylist --json 'CUST.N*'
    sed 's/^{"path":"[^"]*",//' "$work/lout" >"$work/lout.np"
    as_z lout.np
    mv "$work/lout.np.z" "$work/lout.z"
    sed 's/^{"path":"[^"]*",//' "$work/out" >"$work/out.nopath"
    same out.nopath lout.z "the Linux keylist's JSON but for \"path\""
  fi
}

case_keylist_keys() {
  for f in engine/ntx/UCITY.NTX engine/cdx/SIX.CDX engine/nsx/ONE.NSX xbase64/MMIX.MDX health/LOOP.NTX; do
    cp "$source/tests/data/$f" "$here/"
  done
  # Every key of every tag, walked from the files; LOOP.NTX's tree loops.
  # Their text keys hold bytes of code page 437 (Z\201rich): both programs
  # decode them from it, each through its own host's converter, and give
  # the same UTF-8.
  export DOSCODEPAGE=437
  win keylist --keys '*.*'
  expect_status 1
  grep -q "$(printf '\t21 keys, then broken: a page reached twice (the page at 16384 points to 16384)\r')" "$work/out" ||
    fail "LOOP.NTX's walk does not say where it broke"
  grep -q "$(printf '\t4\tAthens              \r')" "$work/out" || fail "UCITY.NTX's first key is missing"
  grep -q "$(printf '\t123\t-49661.49\r')" "$work/out" || fail "MMIX.MDX's number is missing"
  like_linux keylist --keys '*.*'
  win keylist --json --keys UCITY.NTX ONE.NSX
  expect_status 0
  if have_linux; then
    linux keylist --json --keys UCITY.NTX ONE.NSX
    sed 's/^{"path":"[^"]*",//' "$work/lout" >"$work/lout.np"
    as_z lout.np
    mv "$work/lout.np.z" "$work/lout.z"
    sed 's/^{"path":"[^"]*",//' "$work/out" >"$work/out.nopath"
    same out.nopath lout.z "the Linux keylist's keys in JSON but for \"path\""
  fi
  win keylist --json --keys MMIX.MDX
  grep -q "$(printf '"tag":"UCITY","tag_bytes":"UCITY","record":1,"value":"Z\303\274rich              ","value_bytes":"Z\\\\u0081rich              "')" "$work/out" ||
    fail "MMIX.MDX's key Z\\201rich is not decoded in JSON, or its bytes are not beside it"
  unset DOSCODEPAGE
}

case_keylist_check() {
  for f in SOUND.NTX SOUND.DBF SOUNDFOR.NTX CHANGED.NTX CHANGED.DBF LOOP.NTX LOOP.DBF STALECDX.CDX STALECDX.DBF; do
    cp "$source/tests/data/health/$f" "$here/"
  done
  # Each tag's verdict against its table, read through the Windows files;
  # SOUNDFOR.NTX has no table beside it, and is checked in its structure.
  win keylist --check '*.NTX' '*.CDX'
  expect_status 1
  grep -q "$(printf '\tstale: 300 keys, depth 2, against CHANGED.DBF\r')" "$work/out" || fail "CHANGED.NTX is not stale"
  grep -q "$(printf '\t\tkeys not what the key expression gives for their record now: 1 (record 17)\r')" "$work/out" ||
    fail "CHANGED.NTX's record 17 is not named"
  grep -q "$(printf '\tsound: 300 keys, depth 2, against SOUND.DBF\r')" "$work/out" || fail "SOUND.NTX is not sound"
  grep -q "$(printf '\tbroken: a page reached twice (the page at 16384 points to 16384); 21 keys walked, depth 2\r')" \
    "$work/out" || fail "LOOP.NTX is not broken where it loops"
  grep -q "$(printf '\tACT: stale: 256 keys, depth 2, against STALECDX.DBF\r')" "$work/out" || fail "STALECDX.CDX's ACT is not stale"
  grep -q "$(printf '\tsound: 206 keys, depth 2; its structure only: no table SOUNDFOR.DBF beside it\r')" "$work/out" ||
    fail "SOUNDFOR.NTX is not checked in its structure"
  like_linux keylist --check '*.NTX' '*.CDX'
  # --table names the table, from the folder keylist starts in.
  mkdir "$here/sub"
  mv "$here/SOUNDFOR.NTX" "$here/sub/"
  win keylist --json --check --table SOUND.DBF 'sub\SOUNDFOR.NTX'
  expect_status 0
  grep -q '"verdict":"sound","keys":206,"depth":2,"table":"' "$work/out" || fail "SOUNDFOR.NTX is not sound against SOUND.DBF"
}

case_keylist_errors() {
  examples
  mkdir "$here/empty"
  no_drive_q
  win keylist 'Q:*.NTX' 'NOWHERE\*.NTX' 'empty\*.NTX' '*.DBF'
  printf "\aNo matching files found:  %s\\\\*.DBF\r\n\r\n\aNo matching files found:  Z:EMPTY\\\\*.NTX\r\n\r\n" "$dos" \
    >"$work/want"
  printf "\aPath not found:  Z:NOWHERE\r\n\r\n\aInvalid drive specification:  Q\r\n\r\n" >>"$work/want"
  expect_out
  # Patterns that found nothing: status 1.
  expect_status 1
  # A file too short for a header is reported.
  printf 'SHORT' >"$here/SHORT.NTX"
  win keylist 'S*.NTX'
  printf "\aInvalid index file format:  %s\\\\SHORT.NTX\r\n\r\n" "$dos" >"$work/want"
  expect_out "a file too short to be an index"
  like_linux keylist 'S*.NTX'
  # Without a drive map the Linux keylist has C: alone, so Q: is no drive there either.
  win keylist 'Q:*.NTX' 'NOWHERE\*.NTX' 'empty\*.NTX' '*.DBF'
  like_linux keylist 'Q:*.NTX' 'NOWHERE\*.NTX' 'empty\*.NTX' '*.DBF'
}

case_keylist_pauses_with_piped_input() {
  i=1
  while [ $i -le 15 ]; do
    index CUST.NTX "$(printf 'F%02d.NTX' $i)"
    i=$((i + 1))
  done
  input 'xy'
  win keylist '*.NTX' /P
  : >"$work/want"
  i=1
  while [ $i -le 15 ]; do
    entry "$dos" "$(printf 'F%02d.NTX' $i)" CUSTNO >>"$work/want"
    case $i in 7 | 14) printf '\r\nPress any key to continue...\r\n\r\n' >>"$work/want" ;; esac
    i=$((i + 1))
  done
  expect_out "paged every seven entries, a key from the pipe each time"
  expect_status 0
  like_linux keylist '*.NTX' /P
  # Input at its end does not stop the listing.
  input ''
  win keylist '*.NTX' /p
  expect_out "paged with closed input"
}

case_keylist_waits_for_a_key_at_a_terminal() { pause_at_a_terminal q; }
# An arrow key (the terminal's escape sequence, which Wine's console makes a
# key without a character) ends the pause as well.
case_keylist_an_arrow_key_ends_the_pause() { pause_at_a_terminal '\033[A'; }

# pause_at_a_terminal KEY: keylist.exe /P on a terminal goes on after KEY
# (printf's format), and not before.
pause_at_a_terminal() {
  command -v script >/dev/null 2>&1 || { echo "skipped: script(1) is missing"; exit 77; }
  for i in 1 2 3 4 5 6 7 8; do index CUST.NTX "F$i.NTX"; done
  # keylist.exe on a pseudo-terminal (made by script(1)): Wine's console,
  # the key read from it. The keys come through a FIFO, when the test says.
  mkfifo "$work/keys"
  (cd "$here" && timeout 60 script -qec "sh '$wine_run' '$prefix' '$exe_dir/keylist.exe' '*.NTX' /P" /dev/null \
    <"$work/keys" >"$work/tty" 2>&1) &
  exec 3>"$work/keys"
  shows() {
    n=0
    until grep -q "$1" "$work/tty"; do
      n=$((n + 1))
      [ $n -lt 60 ] || return 1
      sleep 0.5
    done
  }
  shows 'Press any key' || fail "no page-break prompt in 30 s"
  sleep 1
  grep -q 'F8.NTX' "$work/tty" && fail "keylist went on before a key was pressed"
  printf "$1" >&3
  shows 'F8.NTX' || fail "keylist did not go on after the key"
  sleep 1
  exec 3>&-
  wait
  # What the terminal shows, without Wine's cursor sequences and carriage
  # returns (the console puts a tab out as blanks to the next stop): the
  # key is not echoed.
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/tty" | tr -d '\r' >"$work/shown"
  : >"$work/want"
  for i in 1 2 3 4 5 6 7 8; do
    [ $i = 8 ] && printf '\nPress any key to continue...\n\n' >>"$work/want"
    printf '%s\\F%s.NTX:\n        CUSTNO\n\n' "$dos" $i >>"$work/want"
  done
  same shown want "the terminal"
}

case_keylist_typed_pattern() {
  examples
  prompt='Please enter filename (return for *.NTX):  '
  input '*.ndx\r\nignored\r\n'
  win keylist
  { printf %s "$prompt"; entry "$dos" CUST.NDX CUSTNO; entry "$dos" NAMES.NDX LASTNAME+FIRSTNAME; } >"$work/want"
  expect_out "a typed pattern"
  like_linux keylist
  # An empty line is *.NTX.
  input '\r\n'
  win keylist
  { printf %s "$prompt"; entry "$dos" AMT.NTX 'STR(AMOUNT,10,2)'; entry "$dos" CUST.NTX CUSTNO
    entry "$dos" NAMES.NTX LASTNAME+FIRSTNAME; } >"$work/want"
  expect_out "an empty typed line"
  expect_status 0
}

case_keylist_hidden_files_are_not_listed() {
  index CUST.NDX CUST.NDX
  index CUST.NDX HIDDEN.NDX
  index CUST.NDX SYSTEM.NDX
  index CUST.NDX .dot.ndx
  attrib_set HIDDEN.NDX +h
  attrib_set SYSTEM.NDX +s
  win keylist '*.NDX'
  entry "$dos" CUST.NDX CUSTNO >"$work/want"
  expect_out "hidden and system files left out"
  like_linux keylist '*.NDX'
  # A dot name is hidden to Wine, as on Linux: setmark finds it, and cannot
  # make it visible.
  win setmark '*.NDX' -H
  { failed .dot.ndx; changed CUST.NDX; changed HIDDEN.NDX; } >"$work/want"
  expect_err "setmark -H on a dot name and on hidden files"
  expect_flags HIDDEN.NDX A
  expect_flags .dot.ndx AH
  like_linux setmark '*.NDX' -H
}

case_keylist_options_and_help() {
  index CUST.NTX CUST.NTX
  # /? on its own, -h and --help give the help, whatever else is there.
  for ask in '/?' -h --help; do
    win keylist $ask
    expect_status 0
    head -c 45 "$work/out" >"$work/head"
    printf 'Usage: keylist [options] [pattern ...] [/P]\r\n' >"$work/want"
    same head want "keylist $ask gives the help"
  done
  win keylist CUST.NTX /?
  same head want "keylist CUST.NTX /? gives the help"
  # Options anywhere, the DOS form as it was.
  win keylist CUST.NTX --long
  printf '%s\\CUST.NTX:\r\n\tCUSTNO\r\n\t  NTX\r\n\r\n' "$dos" >"$work/want"
  expect_out "an option after the pattern"
  expect_status 0
  like_linux keylist CUST.NTX --long
  win keylist --bogus
  expect_status 2
  expect_quiet out
  printf "keylist: unrecognized option '--bogus'\nTry 'keylist --help' for more information.\n" >"$work/want"
  expect_err "an unknown option"
  win keylist --json --long
  expect_status 2
  printf "keylist: --json and --long exclude each other\nTry 'keylist --help' for more information.\n" >"$work/want"
  expect_err "--json with --long"
}

case_keylist_all_and_recursive() {
  index CUST.NDX CUST.NDX
  index CUST.NDX HIDDEN.NDX
  index CUST.NDX SYSTEM.NDX
  attrib_set HIDDEN.NDX +h
  attrib_set SYSTEM.NDX +s
  mkdir "$here/sub" "$here/sub/deep" "$here/Alpha"
  index CUST.NDX sub/IN.NDX
  index CUST.NDX sub/deep/DEEP.NDX
  index CUST.NDX Alpha/A.NDX
  win keylist --all '*.NDX'
  { entry "$dos" CUST.NDX CUSTNO; entry "$dos" HIDDEN.NDX CUSTNO; entry "$dos" SYSTEM.NDX CUSTNO; } >"$work/want"
  expect_out "--all"
  win keylist -r '*.NDX'
  { entry "$dos" CUST.NDX CUSTNO; entry "$dos\\ALPHA" A.NDX CUSTNO; entry "$dos\\SUB" IN.NDX CUSTNO
    entry "$dos\\SUB\\DEEP" DEEP.NDX CUSTNO; } >"$work/want"
  expect_out "-r"
  expect_status 0
  like_linux keylist -r '*.NDX'
}

case_setmark_recursive() {
  text_files a.bak
  mkdir "$here/sub"
  printf x >"$here/sub/b.bak"
  win setmark --recursive '*.BAK' +H
  { changed a.bak; changed 'sub\b.bak'; } >"$work/want"
  expect_err
  expect_status 0
  expect_flags 'sub\b.bak' AH
}

case_long_folders_are_reached_and_shown_whole() {
  # Longer than Windows' 260 characters of MAX_PATH, and than DOS's 64.
  d70=$(printf 'd%.0s' $(seq 70)) e90=$(printf 'e%.0s' $(seq 90)) f120=$(printf 'f%.0s' $(seq 120))
  mkdir -p "$here/$d70/$e90/$f120"
  index CUST.NDX "$d70/$e90/$f120/k.ndx"
  rel="$d70\\$e90\\$f120"
  win keylist "$rel\\*.ndx"
  entry "Z:$(printf %s "$rel" | tr a-z A-Z)" k.ndx CUSTNO >"$work/want"
  expect_out "keylist with a relative path of $((70 + 90 + 120 + 2)) characters"
  like_linux keylist "$rel\\*.ndx"
  win keylist "$dos\\$rel\\*.NDX"
  entry "$dos\\$(printf %s "$rel" | tr a-z A-Z)" k.ndx CUSTNO >"$work/want"
  expect_out "keylist with the whole path"
  win setmark "$rel\\K.NDX" +H
  changed k.ndx >"$work/want"
  expect_err "setmark in the long folder"
  [ "$(stored "$d70/$e90/$f120/k.ndx")" = 0x2 ] || fail "k.ndx stores '$(stored "$d70/$e90/$f120/k.ndx")', expected 0x2"
}

# An NTX whose key holds the byte 9Dh: O-slash in code page 850, the yen
# sign in 437.
national_ntx() {
  index CUST.NTX CITY.NTX
  printf 'CITY+"\235"+street\0' | dd of="$here/CITY.NTX" bs=1 seek=22 conv=notrunc 2>/dev/null
}

case_keylist_code_pages() {
  national_ntx
  # Into a file, UTF-8 alone: the code page given, or without one the
  # system's OEM code page (which Wine takes from the locale), as the
  # console shows it.
  win keylist --codepage 850 CITY.NTX
  expect_status 0
  entry "$dos" CITY.NTX "$(printf 'CITY+"\303\230"+STREET')" >"$work/want"
  expect_out "the key decoded from code page 850"
  like_linux keylist --codepage 850 CITY.NTX
  win keylist --codepage=cp437 CITY.NTX
  entry "$dos" CITY.NTX "$(printf 'CITY+"\302\245"+STREET')" >"$work/want437"
  same out want437 "the key decoded from code page 437"
  like_linux keylist --codepage=cp437 CITY.NTX
  export LC_ALL=de_DE.UTF-8
  win keylist CITY.NTX
  unset LC_ALL
  expect_out "the key decoded from the OEM code page of a German locale (850)"
  export LC_ALL=en_US.UTF-8
  win keylist CITY.NTX
  unset LC_ALL
  same out want437 "the key decoded from the OEM code page of an American locale (437)"
  # JSON: the decoded key, and its bytes beside it.
  win keylist --json --codepage 850 CITY.NTX
  expect_status 0
  grep -q "$(printf '"key":"CITY+\\\\"\303\230\\\\"+street","key_bytes":"CITY+\\\\"\\\\u009d\\\\"+street"')" "$work/out" ||
    fail "JSON does not give the decoded key and its bytes: $(cat "$work/out")"
  if have_linux; then
    linux keylist --json --codepage 850 CITY.NTX
    sed 's/^{"path":"[^"]*",//' "$work/lout" >"$work/lout.np"
    as_z lout.np
    mv "$work/lout.np.z" "$work/lout.z"
    sed 's/^{"path":"[^"]*",//' "$work/out" >"$work/out.nopath"
    same out.nopath lout.z "the Linux keylist's JSON but for \"path\""
  fi
  # A code page the system does not have, or one of more than a byte a
  # character.
  win keylist --codepage 9999 CITY.NTX
  expect_status 2
  printf 'keylist: unknown code page 9999 (--codepage)\r\n' >"$work/want"
  expect_err
  expect_quiet out
  export DOSCODEPAGE=932
  win setmark --list CITY.NTX
  unset DOSCODEPAGE
  expect_status 2
  printf 'setmark: unknown code page 932 (DOSCODEPAGE)\n' >"$work/want"
  expect_err
}

case_plain_messages_in_json_and_list_modes() {
  examples
  no_drive_q
  win keylist --json 'Q:*.NTX' 'NOWHERE\*.NTX'
  printf 'keylist: Path not found: Z:NOWHERE\nkeylist: Invalid drive specification: Q\n' >"$work/want"
  expect_err
  expect_quiet out
  like_linux keylist --json 'Q:*.NTX' 'NOWHERE\*.NTX'
  win setmark --list '*.NONE'
  expect_status 1
  printf 'setmark: No matching files found: *.NONE\n' >"$work/want"
  expect_err
  like_linux setmark --list '*.NONE'
}

case_help_names_the_text_pages() {
  win keylist --help
  grep -q 'See keylist.txt\.' "$work/out" || fail "keylist --help does not name keylist.txt"
  win setmark --help
  grep -q 'See setmark.txt\.' "$work/out" || fail "setmark --help does not name setmark.txt"
  expect_status 0
}

case_names_go_out_as_utf8() {
  # Into a file the names are UTF-8 whatever Wine's code page, as on Linux.
  index CUST.NTX 'Ünïcode.ntx'
  index NAMES.NTX 'ÆBLE.NTX'
  win keylist '*.NTX'
  { entry "$dos" 'ÆBLE.NTX' LASTNAME+FIRSTNAME; entry "$dos" 'Ünïcode.ntx' CUSTNO; } >"$work/want"
  expect_out "keylist's names in UTF-8"
  like_linux keylist '*.NTX'
  # A typed pattern is read as UTF-8, found without regard to case.
  input 'üNÏ*.ntx\r\n'
  win keylist
  { printf 'Please enter filename (return for *.NTX):  '; entry "$dos" 'Ünïcode.ntx' CUSTNO; } >"$work/want"
  expect_out "a typed pattern in UTF-8"
  like_linux keylist
  input 'æble.ntx\r\nH\r\n+\r\n'
  win setmark
  { printf '\r\n\r\nPlease enter filename:  \r\n\r\nPlease enter attributes (A/H/R/S):  '
    printf '\r\n\r\nPlease enter operation (+/-):  '; changed 'ÆBLE.NTX'; } >"$work/want"
  expect_err "setmark's typed name and its message in UTF-8"
  expect_flags 'ÆBLE.NTX' AH
}

case_non_ascii_command_line_arguments() {
  # The same names given on the command line, as Windows passes them (in
  # UTF-16) to the programs.
  index CUST.NTX 'Ünïcode.ntx'
  win keylist 'üNÏ*.ntx'
  entry "$dos" 'Ünïcode.ntx' CUSTNO >"$work/want"
  expect_out "keylist with a non-ASCII pattern argument"
  like_linux keylist 'üNÏ*.ntx'
  win setmark 'üNÏCODE.NTX' +H
  changed 'Ünïcode.ntx' >"$work/want"
  expect_err "setmark with a non-ASCII pattern argument"
  expect_flags 'Ünïcode.ntx' AH
}

case_drives_start_where_the_shell_left_them() {
  # T: is made a drive of the prefix, the folder t beside d (Wine's own
  # drive links, in dosdevices), for this case alone.
  t=$prefix/dosdevices/t:
  if [ -e "$t" ] || [ -L "$t" ]; then echo "skipped: the Wine prefix $prefix has a drive T: already"; exit 77; fi
  mkdir -p "$work/t/sub"
  ln -sn "$work/t" "$t" || exit 1
  trap 'rm -f "$t"; rm -rf "$work"' EXIT
  cp "$source/tests/data/index/CUST.NTX" "$work/t/sub/IN_SUB.NTX"
  cp "$source/tests/data/index/NAMES.NTX" "$work/t/AT_ROOT.NTX"
  index AMT.NTX HERE.NTX
  # On a prefix just made, Wine's drive list may take a moment to show a
  # new link (seen once the first programs start its services).
  n=0
  while win keylist 'T:NONE.XYZ' && grep -q 'Invalid drive' "$work/out"; do
    n=$((n + 1))
    [ $n -lt 20 ] || { fail "Wine showed no drive T: to keylist.exe in 10 s"; return; }
    sleep 0.5
  done
  [ $n -eq 0 ] || echo "Wine showed T: after $n waits of 0.5 s"
  winexe=$(wpath "$(cd "$exe_dir" && pwd -P)/keylist.exe")
  windir=$(wpath "$here")
  # The command shell keeps T:'s current directory (its =T: variable) when
  # it moves on to Z:; keylist, started on Z:, finds T: there. The drive
  # given without a directory, the entry shows that directory without its
  # drive, as DOS did.
  # (Wine passes a quoted program name on to cmd with its quotes escaped,
  # which cmd does not take: the name goes unquoted.)
  case $winexe in *' '*) echo "skipped: the path of keylist.exe has a blank"; exit 77 ;; esac
  (cd "$here" && sh "$wine_run" "$prefix" cmd /c "cd /d T:\\sub & cd /d $windir & $winexe T:*.NTX *.NTX") \
    <"$work/in" >"$work/out" 2>"$work/err"
  { entry "$dos" HERE.NTX 'STR(AMOUNT,10,2)'; entry '\SUB' IN_SUB.NTX CUSTNO; } >"$work/want"
  expect_out "keylist started by the shell"
  # Started alone, T: is at its root.
  win keylist 'T:*.NTX'
  entry '\' AT_ROOT.NTX LASTNAME+FIRSTNAME >"$work/want"
  expect_out "keylist with T: at its root"
}

case_dosdrives_is_said_to_be_unused() {
  examples
  no_drive_q
  # A map that would make Q: a folder of the test's own, were it used.
  mkdir "$here/sub" "$work/map"
  index CUST.NDX sub/Q.NDX
  ln -s "$here/sub" "$work/map/q:"
  export DOSDRIVES="$work/map"
  win keylist 'Q:*.NDX' 'NAMES.N*'
  unset DOSDRIVES
  { entry "$dos" NAMES.NDX LASTNAME+FIRSTNAME; entry "$dos" NAMES.NTX LASTNAME+FIRSTNAME
    printf '\aInvalid drive specification:  Q\r\n\r\n'; } >"$work/want"
  expect_out "keylist with DOSDRIVES set"
  printf "keylist: DOSDRIVES is not used on Windows; drives are the system's\r\n" >"$work/want"
  expect_err "keylist's word on DOSDRIVES"
  # Q: is no drive here: status 1.
  expect_status 1
  export DOSDRIVES="$work/map"
  win setmark NAMES.NDX +H
  unset DOSDRIVES
  { printf "setmark: DOSDRIVES is not used on Windows; drives are the system's\r\n"; changed NAMES.NDX; } >"$work/want"
  expect_err "setmark with DOSDRIVES set"
  expect_flags NAMES.NDX AH
}

# --- names as spelled, case twins, order -----------------------------------

case_case_twins_are_told_apart() {
  # Two names that differ only in case, as a Linux folder (or a Windows one
  # that keeps case apart) has them: the one spelled is the one found.
  index CUST.NTX long.NTX
  index NAMES.NTX loNG.NTX
  win keylist long.NTX
  entry "$dos" long.NTX CUSTNO >"$work/want"
  expect_out "keylist long.NTX beside loNG.NTX"
  like_linux keylist long.NTX
  win keylist loNG.NTX
  entry "$dos" loNG.NTX LASTNAME+FIRSTNAME >"$work/want"
  expect_out "keylist loNG.NTX beside long.NTX"
  like_linux keylist loNG.NTX
  # A spelling neither has: the first in the listing's order.
  win keylist LONG.NTX
  entry "$dos" loNG.NTX LASTNAME+FIRSTNAME >"$work/want"
  expect_out "keylist LONG.NTX"
  like_linux keylist LONG.NTX
  win setmark long.NTX +R
  changed long.NTX >"$work/want"
  expect_err "setmark long.NTX +R"
  expect_status 0
  if writable long.NTX; then fail "long.NTX is still writable after +R"; fi
  writable loNG.NTX || fail "loNG.NTX, the other spelling, lost its write permission"
  win setmark loNG.NTX +H
  changed loNG.NTX >"$work/want"
  expect_err "setmark loNG.NTX +H"
  [ "$(stored loNG.NTX)" = 0x2 ] || fail "loNG.NTX stores '$(stored loNG.NTX)', expected 0x2"
  [ "$(stored long.NTX)" = "<none>" ] || fail "long.NTX stores '$(stored long.NTX)', expected nothing"
}

case_a_file_does_not_hide_a_folder() {
  # A file "sub" beside a folder "SUB": a path through sub is the folder.
  : >"$here/sub"
  mkdir "$here/SUB"
  index CUST.NTX SUB/IN.NTX
  win keylist 'sub\*.NTX'
  entry 'Z:SUB' IN.NTX CUSTNO >"$work/want"
  expect_out "keylist sub\\*.NTX with a file sub and a folder SUB"
  like_linux keylist 'sub\*.NTX'
  win setmark 'sub\in.ntx' +H
  changed IN.NTX >"$work/want"
  expect_err "setmark sub\\in.ntx +H"
  [ "$(stored SUB/IN.NTX)" = 0x2 ] || fail "SUB/IN.NTX stores '$(stored SUB/IN.NTX)', expected 0x2"
  # Only a file of that name: no folder, as DOS said.
  rm -r "$here/SUB"
  win keylist 'sub\*.NTX'
  printf '\aPath not found:  Z:SUB\r\n\r\n' >"$work/want"
  expect_out "keylist sub\\*.NTX with a file sub alone"
  like_linux keylist 'sub\*.NTX'
}

case_a_closed_pipe_is_quiet() {
  # More than a pipe holds: empty files, each a message on standard output.
  i=1
  while [ $i -le 3000 ]; do
    : >"$here/F$i.NTX"
    i=$((i + 1))
  done
  # The reader takes one line and goes; keylist.exe stops without a word.
  status=0
  (cd "$here" && sh "$wine_run" "$prefix" "$exe_dir/keylist.exe" '*.NTX' <"$work/in" 2>"$work/err" |
    head -1 >"$work/out") || status=$?
  expect_status 0
  printf '\aInvalid index file format:  %s\\F1.NTX\r\n' "$dos" >"$work/want"
  expect_out "the line head read"
  expect_quiet err
}

case_listing_order_is_the_linux_one() {
  # ASCII and non-ASCII names mixed, some that fold alike on one host
  # and not on the other: listed in one order on both.
  for n in 'zeta.ntx' 'Ärger.ntx' 'apfel.NTX' 'Øre.ntx' 'éclair.ntx' 'Eclair.ntx' 'ÉCLAIR.NTX' 'ſort.ntx' \
    'Sort.ntx' 'ßig.ntx' 'µm.ntx' 'Ωmega.ntx' 'Straße.ntx' '_under.ntx' 'Zebra.ntx' 'ı.ntx' 'İ.ntx' 'ǅ.ntx' \
    'Ǆ.ntx' '𐐀.ntx' '𐐨.ntx'; do
    index CUST.NTX "$n"
  done
  win keylist '*.NTX'
  have_linux || { echo "skipped: no Linux build given (DOSUTILS_LINUX_BUILD)"; exit 77; }
  linux keylist '*.NTX'
  as_z lout
  same out lout.z "the order of the Linux keylist's listing"
}

# --- setmark -----------------------------------------------------------------

text_files() { for f in "$@"; do printf '%s' "$f" >"$here/$f"; done; }

case_setmark_hidden_read_only_system() {
  text_files REPORT.TXT notes.txt a.bak b.bak
  win setmark '*.BAK' +H
  { changed a.bak; changed b.bak; } >"$work/want"
  expect_err
  expect_quiet out
  expect_status 0
  [ "$(stored a.bak)" = 0x2 ] || fail "a.bak stores '$(stored a.bak)', expected 0x2"
  win setmark REPORT.TXT +R
  changed REPORT.TXT >"$work/want"
  expect_err
  if writable REPORT.TXT; then fail "REPORT.TXT is still writable after +R"; fi
  writable notes.txt || fail "notes.txt lost its write permission"
  # Several texts, joined: the file ends up hidden and not read-only.
  win setmark REPORT.TXT -R +H
  expect_err
  writable REPORT.TXT || fail "REPORT.TXT is still read-only after -R"
  [ "$(stored REPORT.TXT)" = 0x2 ] || fail "REPORT.TXT stores '$(stored REPORT.TXT)', expected 0x2"
  # A system file is no longer found, unless --system is asked.
  win setmark notes.txt +S
  changed notes.txt >"$work/want"
  expect_err "+S"
  win setmark notes.txt -S
  printf '\aNo matching files found:  notes.txt\r\n\r\n' >"$work/want"
  expect_err "-S, which finds no system file"
  expect_status 1
  [ "$(stored notes.txt)" = 0x4 ] || fail "notes.txt stores '$(stored notes.txt)', expected 0x4"
  win setmark --system notes.txt -S
  changed notes.txt >"$work/want"
  expect_err "--system -S"
  expect_flags notes.txt A
}

case_setmark_read_only_file() {
  text_files LOCKED.TXT
  chmod 0444 "$here/LOCKED.TXT"
  # Hidden and system can be set on a read-only file, and it stays read-only.
  win setmark LOCKED.TXT +H
  changed LOCKED.TXT >"$work/want"
  expect_err "+H on a read-only file"
  expect_status 0
  if writable LOCKED.TXT; then fail "LOCKED.TXT became writable"; fi
  [ "$(stored LOCKED.TXT)" = 0x2 ] || fail "LOCKED.TXT stores '$(stored LOCKED.TXT)', expected 0x2"
  win setmark LOCKED.TXT -R
  expect_err "-R on a read-only file"
  writable LOCKED.TXT || fail "LOCKED.TXT still read-only after -R"
  expect_flags LOCKED.TXT AH
}

case_setmark_archive() {
  text_files a.bak
  win setmark a.bak +A
  changed a.bak >"$work/want"
  expect_err "+A"
  expect_status 0
  expect_flags a.bak A
  win setmark a.bak -A
  expect_err "-A"
  if [ "$(flags a.bak)" = A ]; then
    echo "skipped: Wine reports archive on every file and SetFileAttributesW cannot clear it;" \
      "setmark.exe -A reported success, attrib shows A still"
    exit 77
  fi
  expect_flags a.bak ""
}

case_setmark_no_match() {
  text_files notes.txt
  win setmark '*.DBF' +H
  printf '\aNo matching files found:  *.DBF\r\n\r\n' >"$work/want"
  expect_err "a pattern that matches nothing"
  expect_quiet out
  expect_status 1
  like_linux setmark '*.DBF' +H
  # All three prompts, from a pipe; nothing matches an empty pattern.
  input '\r\n\r\n\r\n'
  win setmark
  printf '\r\n\r\nPlease enter filename:  \r\n\r\nPlease enter attributes (A/H/R/S):  ' >"$work/want"
  printf '\r\n\r\nPlease enter operation (+/-):  ' >>"$work/want"
  cp "$work/want" "$work/prompts"
  printf '\aNo matching files found:  \r\n\r\n' >>"$work/want"
  expect_err "the three prompts"
  expect_status 1
  like_linux setmark
  # Answers from the pipe.
  input 'notes.txt\r\nh\r\n+\r\n'
  win setmark
  cp "$work/prompts" "$work/want"
  changed notes.txt >>"$work/want"
  expect_err "the three prompts answered"
  [ "$(stored notes.txt)" = 0x2 ] || fail "notes.txt stores '$(stored notes.txt)', expected 0x2"
}

case_setmark_command_line() {
  text_files a.bak b.bak notes.txt
  # Every pattern, in the order given, each file once.
  win setmark b.bak a.bak '*.BAK' +H
  { changed b.bak; changed a.bak; } >"$work/want"
  expect_err "two patterns and a wildcard over them"
  expect_status 0
  [ "$(stored a.bak)" = 0x2 ] || fail "a.bak stores '$(stored a.bak)', expected 0x2"
  like_linux setmark b.bak a.bak '*.BAK' +H
  # /? on its own is the help, as Windows commands take it.
  win setmark '/?'
  expect_status 0
  grep -q 'Usage: setmark' "$work/out" || fail "setmark /? printed no help"
  expect_quiet err
  # A mistyped option changes nothing: status 2.
  win setmark --hidden notes.txt
  printf "setmark: unrecognized option '--hidden'\r\nTry 'setmark --help' for more information.\r\n" >"$work/want"
  expect_err "an unknown option"
  expect_status 2
  [ "$(stored notes.txt)" = "<none>" ] || fail "notes.txt stores '$(stored notes.txt)' after an unknown option"
  win setmark notes.txt -L
  expect_status 2
  # A change that fails is status 1: an attribute text with no sign first.
  win setmark notes.txt -- +H
  { failed notes.txt; printf '\aNo matching files found:  +H\r\n\r\n'; } >"$work/want"
  expect_err "-- makes +H a pattern, and no attribute text is left"
  expect_status 1
}

case_setmark_list() {
  text_files a.txt b.txt c.txt d.txt
  chmod 0444 "$here/c.txt"
  win setmark b.txt +H
  win setmark --system d.txt +S
  win setmark --list '*.TXT'
  # The four bits as Windows has them (Wine shows archive on every file);
  # no stored value to mark with "?". The path as Windows spells it.
  printf 'A     %s\\%s\r\n' "$(wpath "$here")" a.txt >"$work/want"
  printf 'A H   %s\\%s\r\n' "$(wpath "$here")" b.txt >>"$work/want"
  printf 'A  R  %s\\%s\r\n' "$(wpath "$here")" c.txt >>"$work/want"
  printf 'AS    %s\\%s\r\n' "$(wpath "$here")" d.txt >>"$work/want"
  expect_out "--list"
  expect_quiet err
  expect_status 0
}

# --- attributes both ways between setmark.exe and Wine's attrib ---------------

case_attrib_reads_what_setmark_set() {
  text_files h.txt r.txt s.txt hr.txt
  win setmark h.txt +H
  win setmark r.txt +R
  win setmark s.txt +S
  win setmark hr.txt +RH
  expect_flags h.txt AH
  expect_flags r.txt AR
  expect_flags s.txt AS
  expect_flags hr.txt AHR
  win setmark --system '*.txt' -SHR
  for f in h.txt r.txt s.txt hr.txt; do expect_flags $f A; done
}

case_setmark_reads_what_attrib_set() {
  text_files h.txt r.txt s.txt
  attrib_set h.txt +h
  attrib_set r.txt +r
  attrib_set s.txt +s +h
  win setmark --list '*.txt'
  p="$(wpath "$here")"
  printf 'A H   %s\\h.txt\r\nA  R  %s\\r.txt\r\nASH   %s\\s.txt\r\n' "$p" "$p" "$p" >"$work/want"
  expect_out "--list of what attrib set"
  # Cleared by attrib, gone in setmark's view too.
  attrib_set h.txt -h
  attrib_set r.txt -r
  win setmark --list 'h.txt' 'r.txt'
  printf 'A     %s\\h.txt\r\nA     %s\\r.txt\r\n' "$p" "$p" >"$work/want"
  expect_out "--list of what attrib cleared"
  # setmark.exe changes what attrib made hidden: found (hidden files are).
  attrib_set h.txt +h
  win setmark h.txt -H
  changed h.txt >"$work/want"
  expect_err "-H on a file attrib hid"
  expect_flags h.txt A
}

case_linux_setmark_reads_what_setmark_exe_set() {
  have_linux || { echo "skipped: no Linux build given (DOSUTILS_LINUX_BUILD)"; exit 77; }
  text_files h.txt r.txt
  win setmark h.txt +H
  win setmark r.txt +R
  linux setmark --list '*.TXT'
  # Linux shows archive only where it is stored: Wine stores H and S alone.
  printf '  H   C:%s\\h.txt\r\n   R  C:%s\\r.txt\r\n' "$(printf %s "$here" | tr / '\\')" \
    "$(printf %s "$here" | tr / '\\')" >"$work/want"
  same lout want "the Linux setmark --list"
  [ "$lstatus" = 0 ] || fail "the Linux setmark --list ended with $lstatus"
}

command -v "case_$case" >/dev/null 2>&1 || { echo "no case $case"; exit 1; }
"case_$case"
if [ "$fails" -gt 0 ]; then
  if [ -s "$work/err" ]; then
    echo "--- standard error of the last run:"
    sed -n l "$work/err"
  fi
  exit 1
fi
echo "ok: $case"
