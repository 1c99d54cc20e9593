#!/usr/bin/env bash
# Show that an install puts every file where the system's users and desktops
# look for it, that the installed programs and shell completion work from
# there, and that the manual pages and the desktop entry pass their linters.
#
# Usage: check_install.sh SOURCE_DIR BUILD_DIR HAS_TAB MAN_SUFFIX HELP_FILE [HAS_QUINTARO]
#   HAS_TAB       1 when the build has the desktop program tab, else 0
#   MAN_SUFFIX    ".gz" when the pages are installed compressed, else empty
#   HELP_FILE     name of tab's help file under share/quintaro, or empty
#   HAS_QUINTARO  1 when the build has the console program quintaro (default 0)
set -uo pipefail

source_dir=$1
build_dir=$2
has_tab=$3
man_suffix=$4
help_file=$5
has_quintaro=${6:-0}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pages=(tabcli)
[ "$has_tab" = 1 ] && pages+=(tab)
[ "$has_quintaro" = 1 ] && pages+=(quintaro)

# ---- the manual pages are clean for both formatters ------------------------------
for page in "${pages[@]}"; do
  src="$source_dir/docs/man/$page.1"
  if [ ! -f "$src" ]; then
    fail "manual page $page.1 is missing"
    continue
  fi
  if command -v mandoc >/dev/null 2>&1; then
    out=$(mandoc -T lint "$src" 2>&1)
    [ -z "$out" ] || fail "mandoc -T lint $page.1: $out"
  fi
  if command -v groff >/dev/null 2>&1; then
    out=$(groff -ww -man -z "$src" 2>&1)
    [ -z "$out" ] || fail "groff -ww -man -z $page.1: $out"
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    grep -qx "\.SH \"\?$section\"\?" "$src" || fail "$page.1 has no section $section"
  done
done

# ---- every switch of the usage text has its entry under OPTIONS --------------------
usage=$(printf '\n' | "$build_dir/bin/tabcli" 2>&1)
switches=$(printf '%s\n' "$usage" | sed -n 's/^-\([a-z]\) .*/\1/p')
[ "$(printf '%s\n' "$switches" | wc -l)" -ge 15 ] || fail "usage text of tabcli lists too few switches: $switches"
options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$source_dir/docs/man/tabcli.1")
for s in $switches; do
  grep -q "^\.BI\? \\\\-$s\b" <<<"$options" || fail "tabcli.1 does not document -$s under OPTIONS"
done

# ---- every option of quintaro's --help has its entry under OPTIONS -------------------
if [ "$has_quintaro" = 1 ]; then
  help=$("$build_dir/bin/quintaro" --help 2>&1)
  # "  -o, --output=FILE  ..." and "      --crlf  ...": the option words of each entry.
  names=$(printf '%s\n' "$help" | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' | tr ',' '\n' |
    sed -E 's/^ +//; s/=.*//')
  [ "$(printf '%s\n' "$names" | wc -l)" -ge 25 ] || fail "quintaro --help lists too few options: $names"
  options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$source_dir/docs/man/quintaro.1")
  for name in $names; do
    # "-o" as \-o in roff, not the end of \-\-output or the start of \-\-output\-dir
    pattern="(^|[^-])${name//-/\\\\-}([^-a-z\\\\]|\$)"
    grep '^\.B[IR]\? ' <<<"$options" | grep -E -- "$pattern" >/dev/null ||
      fail "quintaro.1 does not document $name under OPTIONS"
  done
fi

# ---- the desktop entry -------------------------------------------------------------
desktop="$source_dir/packaging/quintaro-tab.desktop"
if command -v desktop-file-validate >/dev/null 2>&1; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
fi

# ---- the icons are of the sizes their folders promise ------------------------------
png_size() {  # width x height from the IHDR chunk
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}
for size in 48 256; do
  got=$(png_size "$source_dir/packaging/icons/quintaro-tab-$size.png")
  [ "$got" = "${size}x${size}" ] || fail "quintaro-tab-$size.png is $got"
done

# ---- install into a fresh prefix ---------------------------------------------------
prefix="$work/prefix"
if ! out=$(cmake --install "$build_dir" --prefix "$prefix" 2>&1); then
  fail "cmake --install: $out"
  echo "$failures check(s) failed"
  exit 1
fi

expect_file() {
  [ -f "$prefix/$1" ] || fail "not installed: $1"
}
expect_absent() {
  [ ! -e "$prefix/$1" ] || fail "installed although the build has no tab: $1"
}

expect_file bin/tabcli
[ -x "$prefix/bin/tabcli" ] || fail "bin/tabcli is not executable"
expect_file "share/man/man1/tabcli.1$man_suffix"
expect_file share/bash-completion/completions/tabcli
expect_file share/doc/quintaro/guide.md
# Every picture the guide shows is installed beside it.
for picture in $(grep -o 'images/[A-Za-z0-9_-]*\.png' "$source_dir/docs/guide.md" | sort -u); do
  expect_file "share/doc/quintaro/$picture"
done
expect_file share/doc/quintaro/copyright
# The guide's examples run on these songs, beside it.
examples="$prefix/share/doc/quintaro/examples"
for song in "$source_dir"/examples/*.mid; do
  installed="$examples/$(basename "$song")"
  if [ ! -f "$installed" ]; then
    fail "not installed: share/doc/quintaro/examples/$(basename "$song")"
  else
    cmp -s "$song" "$installed" || fail "installed $(basename "$song") is not examples/$(basename "$song")"
  fi
done
expect_file "share/doc/quintaro/changelog$man_suffix"

desktop_files=(share/applications/quintaro-tab.desktop
  share/icons/hicolor/scalable/apps/quintaro-tab.svg
  share/icons/hicolor/48x48/apps/quintaro-tab.png
  share/icons/hicolor/256x256/apps/quintaro-tab.png)
if [ "$has_tab" = 1 ]; then
  expect_file bin/tab
  expect_file "share/man/man1/tab.1$man_suffix"
  for f in "${desktop_files[@]}"; do expect_file "$f"; done
  [ -z "$help_file" ] || expect_file "share/quintaro/$help_file"
  # The entry names what was installed: its program and its icon.
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  icon_name=$(sed -n 's/^Icon=//p' "$desktop")
  [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
  [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon_name.png" ] || fail "Icon=$icon_name is not an installed icon"
  if [ -n "$man_suffix" ]; then
    cmp -s <(gzip -dc "$prefix/share/man/man1/tab.1.gz") "$source_dir/docs/man/tab.1" ||
      fail "installed tab.1.gz is not docs/man/tab.1"
  fi
else
  expect_absent bin/tab
  expect_absent share/applications/quintaro-tab.desktop
  expect_absent "share/man/man1/tab.1$man_suffix"
fi
if [ -n "$man_suffix" ]; then
  cmp -s <(gzip -dc "$prefix/share/man/man1/tabcli.1.gz") "$source_dir/docs/man/tabcli.1" ||
    fail "installed tabcli.1.gz is not docs/man/tabcli.1"
fi
quintaro_files=(bin/quintaro "share/man/man1/quintaro.1$man_suffix" share/bash-completion/completions/quintaro)
if [ "$has_quintaro" = 1 ]; then
  for f in "${quintaro_files[@]}"; do expect_file "$f"; done
  [ -x "$prefix/bin/quintaro" ] || fail "bin/quintaro is not executable"
  if [ -n "$man_suffix" ]; then
    cmp -s <(gzip -dc "$prefix/share/man/man1/quintaro.1.gz") "$source_dir/docs/man/quintaro.1" ||
      fail "installed quintaro.1.gz is not docs/man/quintaro.1"
  fi
else
  for f in "${quintaro_files[@]}"; do
    [ ! -e "$prefix/$f" ] || fail "installed although the build has no quintaro: $f"
  done
fi

# ---- the installed program runs from its new place --------------------------------
out=$("$prefix/bin/tabcli" -v)
status=$?
[ $status -eq 0 ] || fail "installed tabcli -v ended with status $status"
grep -qx "This is version 1.9 of QUINTARO, completed 05/18/95." <<<"$out" ||
  fail "installed tabcli -v printed: $out"

# ---- the installed quintaro runs from its new place and converts ------------------
if [ "$has_quintaro" = 1 ]; then
  out=$("$prefix/bin/quintaro" --version)
  status=$?
  [ $status -eq 0 ] || fail "installed quintaro --version ended with status $status"
  [ "$out" = "quintaro 1.9" ] || fail "installed quintaro --version printed: $out"
  # With the classic fingering, the same tablature as tabcli's, with LF line
  # ends, from the installed songs as the guide runs them.
  (cd "$examples" && "$prefix/bin/quintaro" --fingering classic --chord-line --chord-diagrams -a chords.mid) \
    >"$work/quintaro.txt" 2>"$work/quintaro.err"
  status=$?
  [ $status -eq 0 ] || fail "installed quintaro chords.mid ended with status $status: $(cat "$work/quintaro.err")"
  [ ! -s "$work/quintaro.err" ] || fail "installed quintaro chords.mid wrote to standard error: $(cat "$work/quintaro.err")"
  (cd "$examples" && "$prefix/bin/tabcli" -h -a chords.mid) | tr -d '\r' >"$work/tabcli.txt"
  grep -q '^|K' "$work/quintaro.txt" || fail "installed quintaro chords.mid wrote no tablature"
  cmp -s "$work/quintaro.txt" "$work/tabcli.txt" ||
    fail "installed quintaro chords.mid differs from tabcli -h -a: $(diff "$work/tabcli.txt" "$work/quintaro.txt" | head -5)"
fi

# ---- the installed completion completes what tabcli takes ---------------------------
mkdir -p "$work/songs/folder"
touch "$work/songs/a.mid" "$work/songs/B.MID" "$work/songs/notes.txt"
completion=$(cd "$work/songs" && bash -c '
  source "$1"
  complete_words() {
    COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); _tabcli
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "; echo
  }
  complete_words tabcli -g ""
  complete_words tabcli ""
  complete_words tabcli -n ""
  complete_words tabcli -n -g ""
  complete_words tabcli -G 2 ""
  complete_words tabcli -t ""
  complete_words tabcli -
' bash "$prefix/share/bash-completion/completions/tabcli" 2>&1)
expected_completion="0 1 2 3 
B.MID a.mid folder 
B.MID a.mid folder notes.txt 
B.MID a.mid folder 
B.MID a.mid folder 
 
-a -c -d -f -g -h -l -n -o -p -r -s -t -v -w "
[ "$completion" = "$expected_completion" ] || fail "completion gave:
$completion
expected:
$expected_completion"

# ---- the installed completion completes what quintaro takes -------------------------
# Names with blanks come back whole; MIDI files are found in any case of
# their extension, whatever the shell's globbing options.
if [ "$has_quintaro" = 1 ]; then
  mkdir -p "$work/songs/my tabs"
  touch "$work/songs/my song.mid" "$work/songs/C.Midi" "$work/songs/d.KAR" "$work/songs/e.midx"
  completion=$(cd "$work/songs" && bash -c '
    source "$1"
    complete_words() {
      COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); _quintaro
      printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" "|"; echo
    }
    complete_words quintaro ""
    complete_words quintaro "my"
    complete_words quintaro "my\\ s"
    complete_words quintaro "\"my s"
    shopt -s nocaseglob extglob
    complete_words quintaro -a ""
    complete_words quintaro -o ""
    complete_words quintaro --output-dir ""
    complete_words quintaro -g ""
    complete_words quintaro --tuning = "d"
    complete_words quintaro --tuning=open
    complete_words quintaro --format ""
    complete_words quintaro --fingering ""
    complete_words quintaro --style ""
    complete_words quintaro --techniques o
    complete_words quintaro --width ""
    complete_words quintaro -fw 30 ""
    complete_words quintaro -- "-"
    complete_words quintaro --ch
  ' bash "$prefix/share/bash-completion/completions/quintaro" 2>&1)
  midi="B.MID|C.Midi|a.mid|d.KAR|folder|my song.mid|my tabs|"
  expected_completion="$midi
my song.mid|my tabs|
my song.mid|
my song.mid|
$midi
B.MID|C.Midi|a.mid|d.KAR|e.midx|folder|my song.mid|my tabs|notes.txt|
folder|my tabs|
auto|d-modal|dadgad|drop-c|drop-d|full-step-down|half-step-down|open-a|open-c|open-d|open-e|open-g|standard|
d-modal|dadgad|drop-c|drop-d|
--tuning=open-a|--tuning=open-c|--tuning=open-d|--tuning=open-e|--tuning=open-g|
json|jsonl|musicxml|text|
classic|playable|
auto|open|position|
off|on|
|
$midi
|
--channel-line|--channels|--check|--chord-diagrams|--chord-line|"
  [ "$completion" = "$expected_completion" ] || fail "completion of quintaro gave:
$completion
expected:
$expected_completion"
fi

# ---- file names are candidates as they are, never patterns ------------------------
# "[ab].mid" and "*.mid" once came back as the files they match; MIDI files
# of every extension and case are offered by both completions.
mkdir -p "$work/patterns/folder"
touch "$work/patterns/a.mid" "$work/patterns/b.mid" "$work/patterns/[ab].mid" "$work/patterns/*.mid" \
  "$work/patterns/my song.MIDI" "$work/patterns/c.Kar" "$work/patterns/notes.txt"
programs=(tabcli)
[ "$has_quintaro" = 1 ] && programs+=(quintaro)
for program in "${programs[@]}"; do
  completion=$(cd "$work/patterns" && bash -c '
    source "$1"
    program=$2
    complete_words() {
      COMP_WORDS=("$program" "$@"); COMP_CWORD=$#; "_$program"
      printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" "|"; echo
    }
    complete_words ""
    shopt -s nullglob
    complete_words ""
    shopt -u nullglob
    shopt -s failglob nocaseglob extglob
    complete_words "["
    complete_words "\"my"
    complete_words "my\\ s"
  ' bash "$prefix/share/bash-completion/completions/$program" "$program" 2>&1)
  midi="*.mid|[ab].mid|a.mid|b.mid|c.Kar|folder|my song.MIDI|"
  expected_completion="$midi
$midi
[ab].mid|
my song.MIDI|
my song.MIDI|"
  [ "$completion" = "$expected_completion" ] || fail "completion of $program among patterns gave:
$completion
expected:
$expected_completion"
done

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed layout, pages, desktop entry and completion: all checks passed"
