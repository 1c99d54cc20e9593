#!/usr/bin/env bash
# Show that the examples of the user guide are what the programs print today.
#
# A block of docs/guide.md that follows the line "<!-- checked -->" starts
# with "$ tabcli ARGS" or "$ quintaro ARGS"; the rest of the block must be
# the output of that command, run in examples/, standard output and
# standard error together. "<!-- checked: lines A-B -->" compares with
# lines A to B of the output only. Line ends are compared without their CR
# and without trailing blanks, which editors tend to strip.
#
# Usage: check_guide.sh [--update] SOURCE_DIR TABCLI [QUINTARO]
#   --update  rewrites the checked blocks with what the programs print now,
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
guide="$source_dir/docs/guide.md"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Split the checked blocks into work/N.cmd, work/N.range and work/N.expected.
awk -v dir="$work" '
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
' "$guide" || exit 1

tidy() {  # no CR, no trailing blanks, no trailing empty lines
  sed -e 's/\r$//' -e 's/[[:space:]]*$//' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}'
}

tabcli() { "$tabcli_program" "$@"; }
quintaro() { "$quintaro_program" "$@"; }

failures=0
count=0
for cmd_file in "$work"/*.cmd; do
  [ -e "$cmd_file" ] || break
  n=$(basename "$cmd_file" .cmd)
  count=$((count + 1))
  cmd=$(cat "$cmd_file")
  case $cmd in
    '$ tabcli '*) ;;
    '$ quintaro '*)
      if [ -z "$quintaro_program" ]; then
        echo "FAIL: block $n runs quintaro, but no quintaro program was given: $cmd"
        failures=$((failures + 1))
        continue
      fi
      ;;
    *)
      echo "FAIL: block $n does not start with \"\$ tabcli\" or \"\$ quintaro\": $cmd"
      failures=$((failures + 1))
      continue
      ;;
  esac
  range=$(cat "$work/$n.range")
  (cd "$source_dir/examples" && eval "${cmd#\$ }" </dev/null) >"$work/$n.raw" 2>&1
  if [ -n "$range" ]; then
    sed -n "${range%-*},${range#*-}p" "$work/$n.raw" | tidy >"$work/$n.actual"
  else
    tidy <"$work/$n.raw" >"$work/$n.actual"
  fi
  tidy <"$work/$n.expected" >"$work/$n.want"
  if [ $update -eq 0 ] && ! diff -u "$work/$n.want" "$work/$n.actual" >"$work/$n.diff"; then
    echo "FAIL: the guide's output of \"${cmd#\$ }\" differs from the program's:"
    cat "$work/$n.diff"
    failures=$((failures + 1))
  fi
done

if [ $update -eq 1 ]; then
  awk -v dir="$work" '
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
  ' "$guide" >"$work/guide.md" && cp "$work/guide.md" "$guide"
  echo "rewrote $count checked examples of $guide"
  exit 0
fi

if [ "$count" -eq 0 ]; then
  echo "FAIL: the guide has no checked examples"
  exit 1
fi
if [ $failures -ne 0 ]; then
  echo "$failures of $count guide examples differ"
  exit 1
fi
echo "all $count checked examples of the guide match the programs"
