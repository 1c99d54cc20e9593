#!/usr/bin/env bash
# Show that the link lines between the project's own targets form no cycle:
# a library may use the layers below it, never one beside or above it, so
# the graph of "links" edges must have a topological order.
#
# Usage: check_layers.sh SOURCE_DIR WORK_DIR [CMAKE_OPTION...]
#          configures SOURCE_DIR afresh in WORK_DIR with the options given
#          (those of the tree under test) and checks the graph CMake writes
#        check_layers.sh --dot FILE
#          checks a graph already written by `cmake --graphviz`
# Exit status 0 when the graph has no cycle, 1 with every cycle named.
set -uo pipefail

usage() {
  echo "usage: check_layers.sh SOURCE_DIR WORK_DIR [CMAKE_OPTION...] | check_layers.sh --dot FILE" >&2
  exit 2
}
[ $# -ge 2 ] || usage

if [ "$1" = --dot ]; then
  [ $# -eq 2 ] || usage
  dot=$2
  [ -r "$dot" ] || { echo "FAIL: cannot read $dot"; exit 1; }
else
  source_dir=$1
  work=$2
  shift 2
  rm -rf "$work"
  mkdir -p "$work"
  # Only the targets the project defines: imported ones (GoogleTest, Qt) and
  # plain library names cannot link back into the project, so they can close
  # no cycle. One file, not one per target.
  cat >"$work/CMakeGraphVizOptions.cmake" <<'OPTIONS'
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
OPTIONS
  dot="$work/targets.dot"
  if ! out=$(cmake -S "$source_dir" -B "$work" "$@" --graphviz="$dot" 2>&1); then
    echo "FAIL: the configure that writes the target graph failed:"
    printf '%s\n' "$out" | tail -n 20
    exit 1
  fi
fi

# One "from to" line per edge, by target name. CMake writes a node as
#   "node3" [ label = "quintaro_core", shape = octagon ];
# and an edge (any style: public, private, interface) as
#   "node5" -> "node3" [ style = dashed ] // quintaro_midi -> quintaro_core
edges=$(awk '
  match($0, /^[ \t]*"[^"]+"[ \t]*\[[ \t]*label[ \t]*=[ \t]*"[^"]*"/) {
    split($0, q, "\"")
    label[q[2]] = q[4]
    next
  }
  /^[ \t]*"[^"]+"[ \t]*->[ \t]*"[^"]+"/ {
    split($0, q, "\"")
    from[++n] = q[2]
    to[n] = q[4]
  }
  END {
    for (i = 1; i <= n; i++) {
      a = (from[i] in label) ? label[from[i]] : from[i]
      b = (to[i] in label) ? label[to[i]] : to[i]
      print a, b
    }
  }' "$dot")

if [ -z "$edges" ]; then
  echo "FAIL: no link edges found in $dot: not a graph CMake wrote?"
  exit 1
fi

# tsort names each loop it has to break, one member a line, in path order.
loops=$(printf '%s\n' "$edges" | LC_ALL=C tsort 2>&1 >/dev/null)
if [ -z "$loops" ]; then
  echo "no cycle in the link lines: $(printf '%s\n' "$edges" | wc -l) edges between $(printf '%s\n' "$edges" | tr ' ' '\n' | sort -u | wc -l) targets"
  exit 0
fi

printf '%s\n' "$loops" | awk '
  /input contains a loop/ { if (n) report(); n = 0; next }
  { sub(/^tsort: /, ""); member[++n] = $0 }
  END { if (n) report() }
  function report(   i, line) {
    line = member[1]
    for (i = 2; i <= n; i++) line = line " -> " member[i]
    print "FAIL: link cycle: " line " -> " member[1]
  }'
exit 1
