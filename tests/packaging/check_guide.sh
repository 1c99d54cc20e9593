#!/usr/bin/env bash
# Show that the examples of the user guide and the README are what the
# programs print today.
#
# A block of docs/guide.md that follows the line "<!-- checked -->" starts
# with "$ tabcli ARGS" or "$ quintaro ARGS"; the rest of the block must be
# the output of that command, run in examples/, standard output and
# standard error together. "<!-- checked: lines A-B -->" compares with
# lines A to B of the output only. Line ends are compared without their CR
# and without trailing blanks, which editors tend to strip. The README's
# checked blocks are the same, but run in the project folder as
# "$ build/bin/tabcli ARGS" or "$ build/bin/quintaro ARGS".
#
# Usage: check_guide.sh [--update] SOURCE_DIR TABCLI [QUINTARO]
#   --update  rewrites the checked blocks of both with what the programs print now,
#             for after a deliberate change of the output; review the diff.
#   QUINTARO  the quintaro program; without it a block that runs quintaro
#             fails.
set -uo pipefail
update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
source_dir=$(cd "$1" && pwd)
tabcli_program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
quintaro_program=""
if [ -n "${3:-}" ]; then
  quintaro_program=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tidy() {  # no CR, no trailing blanks, no trailing empty lines
  sed -e 's/\r$//' -e 's/[[:space:]]*$//' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}'
}

tabcli() { "$tabcli_program" "$@"; }
quintaro() { "$quintaro_program" "$@"; }

failures=0
total=0

# check_document DOC RUN_DIR PREFIX: the checked blocks of DOC, whose
# commands name the programs after PREFIX and run in RUN_DIR.
check_document() {
  local doc=$1 run_dir=$2 prefix=$3
  local dir="$work/$(basename "$doc")"
  mkdir -p "$dir"
  # Split the checked blocks into dir/N.cmd, dir/N.range and dir/N.expected.
  awk -v dir="$dir" '
    state == 0 && /^<!-- checked(: lines [0-9]+-[0-9]+)? -->$/ {
      n++; range = ""
      if (match($0, /[0-9]+-[0-9]+/)) range = substr($0, RSTART, RLENGTH)
      print range > (dir "/" n ".range"); close(dir "/" n ".range")
      state = 1; next
    }
    state == 1 { if ($0 != "```") { print "checked marker not followed by a block" > "/dev/stderr"; exit 1 } state = 2; next }
    state == 2 { print > (dir "/" n ".cmd"); close(dir "/" n ".cmd"); printf "" > (dir "/" n ".expected"); state = 3; next }
    state == 3 && $0 == "```" { close(dir "/" n ".expected"); state = 0; next }
    state == 3 { print >> (dir "/" n ".expected") }
  ' "$doc" || return 1

  local count=0 cmd_file n cmd run range
  for cmd_file in "$dir"/*.cmd; do
    [ -e "$cmd_file" ] || break
    n=$(basename "$cmd_file" .cmd)
    count=$((count + 1))
    cmd=$(cat "$cmd_file")
    run=${cmd#\$ }
    case $cmd in
      "\$ ${prefix}tabcli "*) run=${run#"$prefix"} ;;
      "\$ ${prefix}quintaro "*)
        run=${run#"$prefix"}
        if [ -z "$quintaro_program" ]; then
          echo "FAIL: $(basename "$doc") block $n runs quintaro, but no quintaro program was given: $cmd"
          failures=$((failures + 1))
          continue
        fi
        ;;
      *)
        echo "FAIL: $(basename "$doc") block $n does not start with \"\$ ${prefix}tabcli\" or \"\$ ${prefix}quintaro\": $cmd"
        failures=$((failures + 1))
        continue
        ;;
    esac
    range=$(cat "$dir/$n.range")
    (cd "$run_dir" && eval "$run" </dev/null) >"$dir/$n.raw" 2>&1
    if [ -n "$range" ]; then
      sed -n "${range%-*},${range#*-}p" "$dir/$n.raw" | tidy >"$dir/$n.actual"
    else
      tidy <"$dir/$n.raw" >"$dir/$n.actual"
    fi
    tidy <"$dir/$n.expected" >"$dir/$n.want"
    if [ $update -eq 0 ] && ! diff -u "$dir/$n.want" "$dir/$n.actual" >"$dir/$n.diff"; then
      echo "FAIL: the output of \"${cmd#\$ }\" in $(basename "$doc") differs from the program's:"
      cat "$dir/$n.diff"
      failures=$((failures + 1))
    fi
  done
  total=$((total + count))

  if [ $update -eq 1 ]; then
    awk -v dir="$dir" '
      state == 0 && /^<!-- checked(: lines [0-9]+-[0-9]+)? -->$/ { n++; print; state = 1; next }
      state == 1 { print; state = 2; next }
      state == 2 {
        print
        file = dir "/" n ".actual"
        while ((getline line < file) > 0) print line
        close(file)
        state = 3; next
      }
      state == 3 && $0 == "```" { print; state = 0; next }
      state == 3 { next }
      { print }
    ' "$doc" >"$dir/updated" && cp "$dir/updated" "$doc"
    echo "rewrote $count checked examples of $doc"
  elif [ "$count" -eq 0 ]; then
    echo "FAIL: $doc has no checked examples"
    failures=$((failures + 1))
  fi
}

check_document "$source_dir/docs/guide.md" "$source_dir/examples" "" || exit 1
check_document "$source_dir/README.md" "$source_dir" "build/bin/" || exit 1

[ $update -eq 1 ] && exit 0
if [ $failures -ne 0 ]; then
  echo "$failures failure(s) among $total checked examples"
  exit 1
fi
echo "all $total checked examples of the guide and the README match the programs"
