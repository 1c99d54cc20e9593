#!/usr/bin/env bash
# Show that an install puts every file where the system's users and desktops
# look for it, that the installed programs and shell completion work from
# there, and that the manual pages and the desktop entry pass their linters.
#
# Usage: check_install.sh SOURCE_DIR BUILD_DIR HAS_TAB MAN_SUFFIX HELP_FILE
#   HAS_TAB     1 when the build has the desktop program tab, else 0
#   MAN_SUFFIX  ".gz" when the pages are installed compressed, else empty
#   HELP_FILE   name of tab's help file under share/quintaro, or empty
set -uo pipefail

source_dir=$1
build_dir=$2
has_tab=$3
man_suffix=$4
help_file=$5

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pages=(tabcli)
[ "$has_tab" = 1 ] && pages+=(tab)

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
  printf '%s\n' "$options" | grep -q "^\.BI\? \\\\-$s\b" || fail "tabcli.1 does not document -$s under OPTIONS"
done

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

# ---- the installed program runs from its new place --------------------------------
out=$("$prefix/bin/tabcli" -v)
status=$?
[ $status -eq 0 ] || fail "installed tabcli -v ended with status $status"
printf '%s\n' "$out" | grep -qx "This is version 1.9 of QUINTARO, completed 05/18/95." ||
  fail "installed tabcli -v printed: $out"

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

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed layout, pages, desktop entry and completion: all checks passed"
