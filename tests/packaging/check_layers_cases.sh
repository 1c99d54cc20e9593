#!/usr/bin/env bash
# Show that the layer check fails on a cycle and names every one, passes a
# layered graph whatever the style of its edges, and does not pass a file in
# which it finds no graph at all. The graphs are small copies of what
# `cmake --graphviz` writes.
#
# Usage: check_layers_cases.sh CHECK_LAYERS_SCRIPT
set -uo pipefail
check=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# graph NAME: a dot file from "id label" node lines and "id id [style]" edge
# lines on standard input, with the legend CMake puts first.
graph() {
  local file="$work/$1.dot" kind a b style
  {
    echo 'digraph "quintaro" {'
    echo 'subgraph clusterLegend {'
    echo '  legendNode0 [ label = "Executable", shape = egg ];'
    echo '  legendNode1 [ label = "Static Library", shape = octagon ];'
    echo '  legendNode0 -> legendNode1 [ style = solid ];'
    echo '}'
    while read -r kind a b style; do
      case $kind in
        node) echo "    \"$a\" [ label = \"$b\", shape = octagon ];" ;;
        edge) echo "    \"$a\" -> \"$b\" ${style:+[ style = $style ]} // $a -> $b" ;;
      esac
    done
    echo '}'
  } >"$file"
  echo "$file"
}

# expect NAME STATUS PATTERN...: the check of graph NAME ends with STATUS
# and its output has a line matching each extended regular expression.
expect() {
  local name=$1 status=$2 out rc pattern
  shift 2
  out=$(bash "$check" --dot "$work/$name.dot" 2>&1)
  rc=$?
  [ "$rc" -eq "$status" ] || fail "$name: status $rc, expected $status; output:
$out"
  for pattern in "$@"; do
    grep -Eq -- "$pattern" <<<"$out" || fail "$name: no line matches /$pattern/ in:
$out"
  done
}

# Two separate cycles beside a clean part: both are named, each as the path
# it takes, and nothing outside them is.
graph two_cycles >/dev/null <<'G'
node n0 tabcli
node n1 quintaro_core
node n2 quintaro_midi
node n3 quintaro_tablature
node n4 quintaro_chords
node n5 quintaro_driver
edge n0 n5
edge n5 n2
edge n2 n3 dashed
edge n3 n4
edge n4 n2 dotted
edge n5 n1
edge n1 n5
G
expect two_cycles 1 \
  '^FAIL: link cycle: (quintaro_midi -> quintaro_tablature -> quintaro_chords -> quintaro_midi|quintaro_tablature -> quintaro_chords -> quintaro_midi -> quintaro_tablature|quintaro_chords -> quintaro_midi -> quintaro_tablature -> quintaro_chords)$' \
  '^FAIL: link cycle: (quintaro_core -> quintaro_driver -> quintaro_core|quintaro_driver -> quintaro_core -> quintaro_driver)$'
out=$(bash "$check" --dot "$work/two_cycles.dot" 2>&1)
! grep -q 'tabcli' <<<"$out" || fail "two_cycles: a target outside the cycles is named: $out"

# Layers one way only, with public, private and interface edges and a
# target that two others use: no cycle.
graph layered >/dev/null <<'G'
node n0 tabcli
node n1 quintaro_cli
node n2 quintaro_driver
node n3 quintaro_midi
node n4 quintaro_core
edge n0 n1
edge n0 n2 dotted
edge n1 n2 dashed
edge n2 n3
edge n2 n4
edge n3 n4
G
expect layered 0 '^no cycle in the link lines: 6 edges between 5 targets$'

# Nothing that reads as an edge: the check must not pass an empty graph.
graph empty >/dev/null </dev/null
expect empty 1 '^FAIL: no link edges found in '
printf 'not a graph\n' >"$work/text.dot"
expect text 1 '^FAIL: no link edges found in '
expect missing 1 '^FAIL: cannot read '

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "layer check: cycles named, layered graph passed, empty input refused"
