#!/usr/bin/env bash
# Show that the layer check fails on a cycle and names every one, fails on
# every link that the table of allowed links (layers.txt) does not allow and
# names each, passes a layered graph whatever the style of its edges and the
# project's real graph, refuses a table it cannot read whole, and does not
# pass a file in which it finds no graph at all. The graphs are small copies
# of what `cmake --graphviz` writes.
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

# links NAME: the same from "TARGET: TARGET..." lines, one a target that
# links others, the ids given in order of first sight. Edges take the three
# styles in turn.
links() {
  local file="$work/$1.dot"
  awk '
    function id(label) {
      if (!(label in ids)) {
        ids[label] = "node" nodes++
        printf "    \"%s\" [ label = \"%s\", shape = octagon ];\n", ids[label], label
      }
      return ids[label]
    }
    BEGIN {
      print "digraph \"quintaro\" {"
      style[0] = ""; style[1] = " [ style = dashed ]"; style[2] = " [ style = dotted ]"
    }
    {
      sub(/:$/, "", $1)
      from = id($1)
      for (i = 2; i <= NF; i++)
        edge[++edges] = "    \"" from "\" -> \"" id($i) "\"" style[edges % 3] " // " $1 " -> " $i
    }
    END {
      for (i = 1; i <= edges; i++) print edge[i]
      print "}"
    }' >"$file"
  echo "$file"
}

# expect NAME STATUS PATTERN...: the check of graph NAME ends with STATUS
# and its output has a line matching each extended regular expression.
# With table set, the check reads that table of allowed links.
table=
expect() {
  local name=$1 status=$2 out rc pattern
  shift 2
  out=$(bash "$check" ${table:+--layers "$table"} --dot "$work/$name.dot" 2>&1)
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
expect layered 0 '^no cycle in the link lines: 6 edges between 5 targets$' \
  "^every link allowed by layers.txt: 3 from the layers' libraries, 3 from the programs' folders$"

# fails NAME COUNT: the check of graph NAME fails with COUNT links not
# allowed, and names no others.
fails() {
  local name=$1 count=$2 out named
  out=$(bash "$check" --dot "$work/$name.dot" 2>&1)
  named=$(grep -c '^FAIL: link not allowed: ' <<<"$out")
  [ "$named" -eq "$count" ] || fail "$name: $named links refused, expected $count; output:
$out"
}

# The modern layer into the classic engine, from its lowest library and its
# highest, into a library that has no row, and from one writer into another
# beside it: each is named with what its library may link, though no cycle
# is closed, and a link written twice is named once; the modern layer's own
# links are not named.
links modern_into_classic >/dev/null <<'G'
quintaro_arranger: quintaro_score quintaro_harmony
quintaro_tabtext: quintaro_writer quintaro_arranger quintaro_score quintaro_midi_generator
quintaro_musicxml: quintaro_writer quintaro_tabtext quintaro_driver
quintaro_score: quintaro_core quintaro_core
quintaro_driver: quintaro_midi quintaro_core
G
expect modern_into_classic 1 \
  '^no cycle in the link lines: 13 edges between 10 targets$' \
  '^FAIL: link not allowed: quintaro_musicxml -> quintaro_tabtext \(quintaro_musicxml may link only quintaro_writer, quintaro_arranger, quintaro_rhythm, quintaro_score, quintaro_pugixml, quintaro_web_pugixml\)$' \
  '^FAIL: link not allowed: quintaro_score -> quintaro_core \(quintaro_score may link nothing of the project\)$' \
  '^FAIL: link not allowed: quintaro_musicxml -> quintaro_driver \(quintaro_musicxml may link only quintaro_writer, quintaro_arranger, quintaro_rhythm, quintaro_score, quintaro_pugixml, quintaro_web_pugixml\)$' \
  '^FAIL: link not allowed: quintaro_tabtext -> quintaro_midi_generator \(quintaro_tabtext may link only quintaro_writer, quintaro_arranger, quintaro_rhythm, quintaro_score\)$'
fails modern_into_classic 4

# A lower layer of the classic engine linking a higher one, in a graph where
# that closes no cycle; and the classic engine into the modern layer.
links classic_upwards >/dev/null <<'G'
quintaro_chords: quintaro_core
quintaro_tablature: quintaro_chords quintaro_midi
quintaro_midi: quintaro_core
quintaro_core: quintaro_harmony
G
expect classic_upwards 1 \
  '^no cycle in the link lines: 5 edges between 5 targets$' \
  '^FAIL: link not allowed: quintaro_tablature -> quintaro_midi \(quintaro_tablature may link only quintaro_chords, quintaro_core\)$' \
  '^FAIL: link not allowed: quintaro_core -> quintaro_harmony \(quintaro_core may link nothing of the project\)$'
fails classic_upwards 2

# A program's folder may use any library and its own targets, never another
# program's folder, and no library may link a program's target. Tests and
# tools (in no row) use whatever they test, programs of two folders at once.
links programs >/dev/null <<'G'
tabcli: quintaro_cli quintaro_engine
quintaro_cli: quintaro_engine quintaro_midi_builder
quintaro_console: quintaro_console_output quintaro_driver quintaro_musicxml quintaro_cli
quintaro: quintaro_console
tab: quintaro_tab_model quintaro_platform_qt quintaro_console_output
quintaro_tab_model: quintaro_engine quintaro_musicxml
quintaro_platform_qt: quintaro_platform_rules
quintaro_driver: quintaro_cli
same_as_tabcli_test: quintaro tabcli quintaro_console
tab_qt_test: tab quintaro_tab_model quintaro_cli
G
expect programs 1 \
  "^FAIL: link not allowed: quintaro_console -> quintaro_cli \(quintaro_console of console/ uses cli/, another program's folder\)$" \
  "^FAIL: link not allowed: tab -> quintaro_console_output \(tab of windows/ uses console/, another program's folder\)$" \
  '^FAIL: link not allowed: quintaro_driver -> quintaro_cli \(quintaro_driver may link only quintaro_midi, quintaro_tablature, quintaro_chords, quintaro_core\)$'
fails programs 3

# A cycle that the table allows (inside a program's folder) still fails,
# as a cycle only.
links cycle_in_folder >/dev/null <<'G'
quintaro_console: quintaro_console_output quintaro_core
quintaro_console_output: quintaro_console
G
expect cycle_in_folder 1 \
  '^FAIL: link cycle: (quintaro_console -> quintaro_console_output -> quintaro_console|quintaro_console_output -> quintaro_console -> quintaro_console_output)$' \
  "^every link allowed by layers.txt: 0 from the layers' libraries, 3 from the programs' folders$"
fails cycle_in_folder 0

# The project's real graph (a configure with the desktop program and the
# tests), every edge of it: the table allows all of it.
links real >/dev/null <<'G'
quintaro_console_output: quintaro_core
quintaro_console: quintaro_console_output quintaro_driver quintaro_json quintaro_musicxml quintaro_score quintaro_tabtext
quintaro_chords: quintaro_core
quintaro_driver: quintaro_chords quintaro_core quintaro_midi quintaro_tablature
quintaro_midi: quintaro_core quintaro_tablature
quintaro_tablature: quintaro_chords quintaro_core
quintaro_arranger: quintaro_harmony quintaro_score
quintaro_json: quintaro_arranger quintaro_writer
quintaro_writer: quintaro_arranger
quintaro_musicxml: quintaro_arranger quintaro_writer
quintaro_tabtext: quintaro_arranger quintaro_writer
quintaro: quintaro_console
arranger_behaviour_test: quintaro quintaro_midi_builder quintaro_program_runner
arranger_check_test: quintaro quintaro_midi_generator quintaro_program_runner
arranger_test: quintaro_arranger quintaro_midi_builder quintaro_midi_generator
bounded_output_test: quintaro quintaro_midi_builder quintaro_program_runner
quintaro_engine: quintaro_driver
chords_test: quintaro_engine quintaro_test_support
quintaro_test_support: quintaro_engine quintaro_midi_builder
quintaro_cli: quintaro_engine
cli_test: quintaro_cli quintaro_test_support
console_parts_test: quintaro_console_output quintaro_program_runner
console_test: quintaro quintaro_arranger quintaro_midi_builder quintaro_midi_generator quintaro_program_runner quintaro_score
core_test: quintaro_core
corpus_reference_test: quintaro_midi_builder quintaro_score
driver_test: quintaro_engine quintaro_test_support
fingering_test: quintaro_arranger quintaro_midi_generator
golden_test: quintaro_midi_builder quintaro_program_runner tabcli
tabcli: quintaro_cli
harmony_test: quintaro_harmony
hostile_test: quintaro_midi_builder quintaro_program_runner tabcli
input_reading_test: quintaro quintaro_midi_builder quintaro_program_runner
midi_generator_test: quintaro_midi_generator
midi_test: quintaro_engine quintaro_test_support
musescore_test: quintaro quintaro_midi_builder quintaro_midi_generator quintaro_program_runner
musicxml_test: quintaro_midi_builder quintaro_musicxml
output_sink_test: quintaro_console_output quintaro_program_runner
playable_json_test: quintaro_json quintaro_midi_builder quintaro_midi_generator
quintaro_bench: quintaro_engine quintaro_midi_generator
quintaro_corpus: quintaro_arranger quintaro_tabtext
quintaro_generate: quintaro_midi_generator
quintaro_make_examples: quintaro_midi_builder
quintaro_platform_headless: quintaro_platform_rules
quintaro_platform_qt: quintaro_platform_rules
quintaro_tab_model: quintaro_engine quintaro_musicxml quintaro_tabtext
run_program_test: quintaro_program_runner runner_child
same_as_tabcli_test: quintaro quintaro_midi_builder quintaro_midi_generator quintaro_program_runner tabcli
score_test: quintaro_midi_builder quintaro_midi_generator quintaro_score
suggest_test: quintaro_arranger quintaro_midi_builder quintaro_midi_generator
tab: quintaro_platform_qt quintaro_tab_front_end quintaro_tab_model
tab_model_test: quintaro_midi_builder quintaro_platform_headless quintaro_tab_front_end quintaro_tab_model
tab_qt_test: quintaro_midi_builder quintaro_platform_qt quintaro_tab_front_end quintaro_tab_model tab
tab_reading_test: quintaro_midi_builder quintaro_platform_headless quintaro_tab_front_end quintaro_tab_model
tablature_test: quintaro_engine quintaro_test_support
tabtext_test: quintaro_midi_builder quintaro_midi_generator quintaro_tabtext
writer_budget_test: quintaro_json quintaro_midi_builder quintaro_musicxml quintaro_tabtext
G
expect real 0 '^no cycle in the link lines: 135 edges between 65 targets$' \
  "^every link allowed by layers.txt: 19 from the layers' libraries, 18 from the programs' folders$"

# A table that does not hold is refused by its line, and no edge is judged
# against it. Each case: the table's text, then what the check says.
while IFS='|' read -r text pattern; do
  table="$work/table.txt"
  printf '%b' "$text" >"$table"
  expect layered 1 "$pattern"
  out=$(bash "$check" --layers "$table" --dot "$work/layered.dot" 2>&1)
  ! grep -q 'link not allowed' <<<"$out" || fail "a link was judged against the table \"$text\": $out"
done <<'T'
quintaro_core:\nquintaro_core quintaro_chords\n|^FAIL: table.txt:2: neither "LIBRARY: TARGET..." nor "program FOLDER/: TARGET...": quintaro_core quintaro_chords$
quintaro_core:\n# comment\nquintaro_core: quintaro_midi\n|^FAIL: table.txt:3: quintaro_core is already in the row of line 1$
quintaro_core:\nprogram cli/: tabcli quintaro_core\n|^FAIL: table.txt:2: quintaro_core is already in the row of line 1$
quintaro_core:\nquintaro_midi: quintaro_core quintaro_chords\n|^FAIL: table.txt:2: quintaro_midi may link quintaro_chords, which has no row of a library$
quintaro_core:\nquintaro_driver: tabcli\nprogram cli/: tabcli\n|^FAIL: table.txt:2: quintaro_driver may link tabcli, which has no row of a library$
quintaro_core: quintaro_core\n|^FAIL: table.txt:1: quintaro_core may not link itself$
quintaro_core:\nprogram cli/:\n|^FAIL: table.txt:2: the folder cli/ has no targets$
# only a comment\n\n|^FAIL: table.txt: no library has a row$
T
table="$work/no_such_table.txt"
expect layered 1 '^FAIL: cannot read the table of allowed links '
table=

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
echo "layer check: cycles and links not allowed named, layered and real graphs passed, bad tables and empty input refused"
