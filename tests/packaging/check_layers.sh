#!/usr/bin/env bash
# Show that the link lines between the project's own targets keep to the
# layers: every link from a library of the layers is one that layers.txt
# allows it, no program's folder uses another's, and the graph of "links"
# edges has no cycle (it has a topological order).
#
# Usage: check_layers.sh [--layers FILE] SOURCE_DIR WORK_DIR [CMAKE_OPTION...]
#          configures SOURCE_DIR afresh in WORK_DIR with the options given
#          (those of the tree under test) and checks the graph CMake writes
#        check_layers.sh [--layers FILE] --dot FILE
#          checks a graph already written by `cmake --graphviz`
# The allowed links are read from FILE, by default layers.txt beside this
# script. Exit status 0 when every link is allowed and the graph has no
# cycle, 1 with every link not allowed and every cycle named, 2 for a
# wrong command line.
set -uo pipefail

usage() {
  echo "usage: check_layers.sh [--layers FILE] SOURCE_DIR WORK_DIR [CMAKE_OPTION...] | check_layers.sh [--layers FILE] --dot FILE" >&2
  exit 2
}

layers=$(dirname "$0")/layers.txt
if [ "${1-}" = --layers ]; then
  [ $# -ge 2 ] || usage
  layers=$2
  shift 2
fi
[ $# -ge 2 ] || usage
[ -r "$layers" ] || { echo "FAIL: cannot read the table of allowed links $layers"; exit 1; }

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
  # no cycle and break no layer. One file, not one per target.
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
status=0
loops=$(printf '%s\n' "$edges" | LC_ALL=C tsort 2>&1 >/dev/null)
if [ -z "$loops" ]; then
  echo "no cycle in the link lines: $(printf '%s\n' "$edges" | wc -l) edges between $(printf '%s\n' "$edges" | tr ' ' '\n' | sort -u | wc -l) targets"
else
  status=1
  printf '%s\n' "$loops" | awk '
    /input contains a loop/ { if (n) report(); n = 0; next }
    { sub(/^tsort: /, ""); member[++n] = $0 }
    END { if (n) report() }
    function report(   i, line) {
      line = member[1]
      for (i = 2; i <= n; i++) line = line " -> " member[i]
      print "FAIL: link cycle: " line " -> " member[1]
    }'
fi

# Each edge against the table, in the order CMake wrote them.
# A fault in the table itself is named by its line, and no edge is judged
# against a table that does not hold.
table=$(printf '%s\n' "$edges" | awk -v name="$(basename "$layers")" '
  function fault(line, text) { print "FAIL: " name ":" line ": " text; faults++ }
  # What follows the "NAME:" that match() just found, without blanks around.
  function rest_of(line,   rest) {
    rest = substr(line, RLENGTH + 1)
    gsub(/^[ \t]+/, "", rest)
    return rest
  }
  function claim(target, row) {
    if (target in row_of) fault(FNR, target " is already in the row of line " row_of[target])
    else row_of[target] = FNR
    owner[target] = row
  }
  part == "rules" {
    line = $0
    sub(/#.*/, "", line)
    gsub(/^[ \t]+|[ \t]+$/, "", line)
    if (line == "") next
    if (match(line, /^program[ \t]+[^ \t:]+\/:([ \t]|$)/)) {
      folder = substr(line, 1, RLENGTH)
      sub(/^program[ \t]+/, "", folder)
      sub(/:[ \t]*$/, "", folder)
      n = split(rest_of(line), member, /[ \t]+/)
      if (n == 0) fault(FNR, "the folder " folder " has no targets")
      for (i = 1; i <= n; i++) {
        claim(member[i], "program")
        folder_of[member[i]] = folder
      }
      next
    }
    if (match(line, /^[^ \t:]+:([ \t]|$)/)) {
      library = substr(line, 1, RLENGTH)
      sub(/:[ \t]*$/, "", library)
      claim(library, "library")
      libraries++
      allowed_list[library] = ""
      n = split(rest_of(line), use, /[ \t]+/)
      for (i = 1; i <= n; i++) {
        if (use[i] == library) fault(FNR, library " may not link itself")
        allowed[library, use[i]] = 1
        uses++
        use_line[uses] = FNR
        use_from[uses] = library
        use_to[uses] = use[i]
        allowed_list[library] = allowed_list[library] (i > 1 ? ", " : "") use[i]
      }
      next
    }
    fault(FNR, "neither \"LIBRARY: TARGET...\" nor \"program FOLDER/: TARGET...\": " line)
    next
  }
  faults == 0 && !checked_table {
    checked_table = 1
    if (libraries == 0) { print "FAIL: " name ": no library has a row"; faults++ }
    for (i = 1; i <= uses; i++)
      if (owner[use_to[i]] != "library")
        fault(use_line[i], use_from[i] " may link " use_to[i] ", which has no row of a library")
  }
  faults { next }
  {
    a = $1; b = $2
    if ((a, b) in judged) next
    judged[a, b] = 1
    if (owner[a] == "library") {
      from_libraries++
      if (!((a, b) in allowed)) {
        print "FAIL: link not allowed: " a " -> " b " (" a " may link " \
          (allowed_list[a] == "" ? "nothing of the project" : "only " allowed_list[a]) ")"
        refused++
      }
    } else if (owner[a] == "program") {
      from_programs++
      if (owner[b] == "program" && folder_of[b] != folder_of[a]) {
        print "FAIL: link not allowed: " a " -> " b " (" a " of " folder_of[a] \
          " uses " folder_of[b] ", another program'"'"'s folder)"
        refused++
      }
    }
  }
  END {
    if (faults || refused) exit
    print "every link allowed by " name ": " from_libraries+0 " from the layers'"'"' libraries, " \
      from_programs+0 " from the programs'"'"' folders"
  }' part=rules "$layers" part=edges -)
printf '%s\n' "$table"
grep -q '^FAIL: ' <<<"$table" && status=1
exit "$status"
